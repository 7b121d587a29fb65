// Handling of every heartbeat page frame (0x080).
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace diag::scrubber {

// Node and page bytes on the debug boxes, detection of the scrubber and SepEx
// controllers, the group boxes of the selected controller, the SepEx page,
// and for the scrubber controller its page image and displays.
void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace diag::scrubber