// The test build's service-reply row (0x081): the receive line in the
// panel's log, with the Chinese prefix "接受:" in every edition; the reply is
// not read.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace test_build {

void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace test_build
