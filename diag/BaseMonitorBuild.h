// The base diagnostic build: the monitor as the base editions run it, with
// the base panel. Its descriptor sits beside the program's start, like the
// editions' builds; the monitor window and its core only run what they are given.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace diag {

const MonitorBuild& BaseMonitorBuild();

}  // namespace diag
