#include "editions/comm-mode/CommModeBuild.h"

#include "diag/monitor/ExtraControls.h"
#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelProfile.h"
#include "editions/comm-mode/HeartbeatPage.h"
#include "protocol/Protocol.h"

namespace comm_mode {

using namespace diag;

const MonitorBuild& CommModeBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "comm-mode";
        b.tickMilliseconds = 5;
        b.tick = {
            {"hide undetected options", HideUndetectedOptions},
            {"identity query while unknown", identity::RequestIdentityWhileUnknown},
            {"co-processor query from the start", identity::RequestCoProcessorFromStart},
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"empty tick", ReadErrorsOnEmptyTick},
            {"display refresh", RefreshDisplay},
        };
        b.dispatch.entries = {
            {protocol::IdIdentityReply, identity::HandleIdentityReply},
            {protocol::IdCrPage, crsepex::HandleCrPage},
            {protocol::IdCr372, nullptr},
            {protocol::IdCr371, nullptr},
            {protocol::IdHeartbeatPage, comm_mode::HandleHeartbeatPage},
            // The reply is logged only: its co-processor version is not read.
            {protocol::IdServiceReply, identity::LogServiceReply},
            {protocol::IdPanelCommand, crsepex::HandleCommandFrame},
            {protocol::IdCommandEcho, crsepex::HandleCommandFrame},
        };
        b.keepAliveMilliseconds = 50;
        b.keepAlive = identity::SendKeepAlive;
        b.recorders = recorders::LayoutCRecorderLayouts();
        b.hasPanel = true;
        b.panel = &EnglishBuildsPanelProfile();
        b.addWindowControls = [](MonitorWindowParts& w) { AddStm8VerBox(w); };
        b.window.leftOut = {"Firmware_Minor_Minor", "Label4", "STM8_Major", "Label10",
                            "STM8_Minor",           "Control_Panel", "Frame1"};
        return b;
    }();
    return build;
}

}  // namespace comm_mode
