/*
 * Each service reply only becomes a log line, through the shared identity helper called with true.
 */
#include "editions/test-build/ServiceReply.h"

#include "diag/monitor/identity/IdentityFrames.h"

namespace test_build {

void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    diag::identity::LogServiceReplyLine(ctx, frame, true);
}

}  // namespace test_build
