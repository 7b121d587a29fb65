#include "diag/monitor/MonitorBuild.h"

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/monitor/scrubber/HeartbeatPage.h"

namespace diag {

const MonitorBuild& BaseMonitorBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "base";
        b.tickMilliseconds = 5;
        b.tick = {
            {"hide undetected options", HideUndetectedOptions},
            {"identity query", identity::RequestIdentity},
            {"co-processor query", identity::RequestCoProcessorVersion},
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"link loss", HandleLinkLoss},
            {"display refresh", RefreshDisplay},
        };
        b.dispatch.entries = {
            {0x087, identity::HandleIdentityReply},
            {0x097, identity::HandleIdentityExtra},
            {0x081, identity::HandleServiceReply},
            {0x340, crsepex::HandleCrPage},
            {0x372, nullptr},  // recognised; its value has no box on this window
            {0x371, nullptr},
            {0x080, scrubber::HandleHeartbeatPage},
            {0x060, crsepex::HandlePropelDebug},
            {0x001, crsepex::HandleCommandFrame},
            {0x041, crsepex::HandleCommandFrame},
        };
        b.linkLossAfterTicks = 50;
        b.keepAliveMilliseconds = 50;
        b.keepAlive = identity::SendKeepAlive;
        b.recorders = recorders::BaseRecorderLayouts();
        b.hasPanel = true;
        return b;
    }();
    return build;
}

} // namespace diag
