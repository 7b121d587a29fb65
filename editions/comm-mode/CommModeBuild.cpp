#include "editions/comm-mode/CommModeBuild.h"

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/TickSteps.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelProfile.h"

namespace comm_mode {

using namespace diag;

const MonitorBuild& CommModeBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "comm-mode";
        b.tick.periodMs = 5;
        b.tick.steps = AskingFromTheStartTick({"clear unless send failed", ClearUnlessSendFailed});
        // The service reply is logged only: its co-processor version is not read.
        b.tick.dispatch = AskingFromTheStartDispatch(nullptr, identity::LogServiceReply);
        // The base's nodes and frames; the English builds' water-flow customers, no panel steps.
        b.pages.heartbeat = {.scrubber = {.waterFlowCustomers = WaterFlowCaptionCustomerIds(), .panelSteps = false}};
        b.window.timers = {KeepAliveTimerRow(identity::SendKeepAlive)};
        b.recorders = recorders::LayoutCRecorderLayouts();
        b.panel = &Node29PanelProfile();
        // The co-processor version in one box instead of two.
        b.window.rows = With(Without(BaseWindowRows(), {"Firmware_Minor_Minor", "Label4", "STM8_Major", "Label10",
                                                        "STM8_Minor", "Control_Panel", "Frame1"}),
                             {CoProcessorVersionRow()});
        return b;
    }();
    return build;
}

}  // namespace comm_mode
