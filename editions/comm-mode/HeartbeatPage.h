// The communication-mode build's heartbeat page row (0x080): scrubber pages
// from nodes 29, 41 and 43; water-flow captions for customers 18, 16 and 17;
// no panel steps.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace comm_mode {

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace comm_mode
