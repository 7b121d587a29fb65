// The runtime monitor's heartbeat page row (0x080): scrubber pages from nodes
// 29, 41 and 43; water-flow captions for customers 18, 16 and 17; no panel
// steps; the SepEx controller's first detection lists "28".
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace runtime_monitor {

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace runtime_monitor
