// The runtime-monitor tool's monitor: a 10 ms tick that asks the identity
// until it comes and the co-processor at node 29 on the first 11 ticks,
// clears after every receive, keeps no link state; no panel; layout C without
// a period box; switch states 0 from the load; a window with one co-processor
// box, the controller list and a fifth error-flag box.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace runtime_monitor {

const diag::MonitorBuild& RuntimeMonitorBuild();

}  // namespace runtime_monitor
