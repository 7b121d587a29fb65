/*
 * Handles one scrubber heartbeat frame. It first runs the optional panel step, then stores the
 * page into the page image. Only a stored page goes through the decode steps, in a fixed order:
 * items, captions, the build's hook, the panel layout, drain items, performance values, then the
 * flag rows.
 */
#include "diag/monitor/scrubber/ScrubberPage.h"

#include "diag/monitor/scrubber/ScrubberDecode.h"

namespace diag::scrubber {

void HandleScrubberPage(MonitorContext& ctx, const CanFrameRecord& frame, const ScrubberPageRules& rules)
{
    if (rules.panelSteps) {
        int16_t& allowed = ctx.state.panel.Control_Panel_Allowed;
        // Only a zero is raised to -1, so a value that is already set is left as it is.
        if (allowed == 0) allowed = -1;
    }

    // A page number outside 1..10 stores nothing; the displays then keep what
    // the last stored page showed.
    ScrubberState& state = ctx.state.scrubber;
    if (!StorePage(state, frame.Payload)) return;

    auto& view = ctx.view.scrubber;
    DecodeItems(state, view, rules.midForOtherDirections);
    ApplyCaptions(view, rules.waterFlowCustomers);
    if (rules.afterCaptions) rules.afterCaptions(ctx);
    if (rules.panelSteps && ctx.hooks.ApplyPanelLayout) ctx.hooks.ApplyPanelLayout();
    DecodeDrainItems(state, view);
    ComputePerformance(view);
    RefreshInputFlags(state, view);
    RefreshErrorFlagsAndSwitches(state, view);
}

}  // namespace diag::scrubber
