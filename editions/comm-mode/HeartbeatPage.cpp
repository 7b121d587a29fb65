#include "editions/comm-mode/HeartbeatPage.h"

#include "diag/monitor/scrubber/HeartbeatPage.h"

namespace comm_mode {

namespace {
constexpr double kWaterFlowCustomers[] = {18, 16, 17};
}  // namespace

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    // The base build's scrubber nodes, its own water-flow customers.
    static const diag::scrubber::PageRules rules{diag::scrubber::BasePageRules().scrubberNodes, kWaterFlowCustomers,
                                                 false, false};
    diag::scrubber::HandleHeartbeatPage(ctx, frame, rules);
}

}  // namespace comm_mode
