// The English communication-mode build's monitor: the identity asked on every
// tick until it comes, the co-processor asked at node 29 on the first 11
// ticks, no link-loss state, eight identifiers, layout C without a period
// box, the shared English builds' panel shown with the monitor, and a window
// with one co-processor box and no propulsion debugging.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace comm_mode {

const diag::MonitorBuild& CommModeBuild();

}  // namespace comm_mode
