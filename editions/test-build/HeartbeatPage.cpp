/*
 * Hands heartbeat pages to the shared scrubber handler. Its rules are made once: the protocol's
 * scrubber node alone, no water-flow customer list, and flags false and true.
 */
#include "editions/test-build/HeartbeatPage.h"

#include "diag/monitor/scrubber/HeartbeatPage.h"
#include "protocol/Protocol.h"

namespace test_build {

namespace {
constexpr int kScrubberNodes[] = {protocol::NodeScrubber};
}  // namespace

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    static const diag::scrubber::PageRules rules{kScrubberNodes, std::nullopt, false, true};
    diag::scrubber::HandleHeartbeatPage(ctx, frame, rules);
}

}  // namespace test_build
