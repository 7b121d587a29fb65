#include "editions/comm-mode/HeartbeatPage.h"

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/scrubber/HeartbeatPage.h"

namespace comm_mode {

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    // The base build's scrubber nodes, the English builds' water-flow customers.
    static const diag::scrubber::PageRules rules{diag::scrubber::BasePageRules().scrubberNodes,
                                                 diag::EnglishBuildsWaterFlowCustomerIds(), false, false};
    diag::scrubber::HandleHeartbeatPage(ctx, frame, rules);
}

}  // namespace comm_mode
