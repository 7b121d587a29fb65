// The runtime monitor's service-reply row (0x081): a co-processor version
// reply while the last heartbeat page came from a scrubber node shows
// "1." and the version in STM8_Ver and ends the queries; nothing is logged.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace runtime_monitor {

void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace runtime_monitor
