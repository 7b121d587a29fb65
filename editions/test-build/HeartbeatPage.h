// The test build's heartbeat page row (0x080): scrubber pages from node 29
// only, no water-flow captions, no panel steps; the SepEx controller's first
// detection lists "28" in Controller_Code_Array.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace test_build {

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace test_build
