// The English test build's monitor: no queries and no link state, five
// identifiers, layout D without a period box, the shared English builds'
// panel shown with the monitor, and a window whose top row holds the
// controller code list and the scrubber's firmware version in place of the
// identity boxes.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace test_build {

const diag::MonitorBuild& TestBuild();

}  // namespace test_build
