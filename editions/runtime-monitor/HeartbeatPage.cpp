/*
 * Hands each heartbeat page to the shared scrubber handler under this tool's page rules.
 */
#include "editions/runtime-monitor/HeartbeatPage.h"

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/scrubber/HeartbeatPage.h"

namespace runtime_monitor {

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    // The rules are built on first use and then kept. They take the base rules' scrubber nodes and
    // the English builds' water-flow customers, with the last two flags false and true.
    static const diag::scrubber::PageRules rules{diag::scrubber::BasePageRules().scrubberNodes,
                                                 diag::EnglishBuildsWaterFlowCustomerIds(), false, true};
    diag::scrubber::HandleHeartbeatPage(ctx, frame, rules);
}

}  // namespace runtime_monitor
