// The last two frame rows of this build: service replies (0x081) logged in
// the panel's command log, and panel commands seen on the bus (0x001) lighting
// the Dashboard Check lamps.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace output_test {

// 0x081: the reply's receive line, "接受:" in every language, appended to the
// panel's command log (the panel created hidden on first use).
void LogServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);

// 0x001: a command to the scrubber controller sets its Dashboard Check lamp;
// any other frame changes nothing.
void ShowCommandLamps(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace output_test
