#include "diag/monitor/MonitorBuild.h"

#include "protocol/Protocol.h"

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"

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
            {protocol::IdIdentityReply, identity::HandleIdentityReply},
            {protocol::IdIdentityExtra, identity::HandleIdentityExtra},
            {protocol::IdServiceReply, identity::HandleServiceReply},
            {protocol::IdCrPage, crsepex::HandleCrPage},
            {protocol::IdCr372, nullptr},  // recognised; its value has no box on this window
            {protocol::IdCr371, nullptr},
            {protocol::IdHeartbeatPage, heartbeat::HandleHeartbeatPage},
            {protocol::IdPropelDebug, crsepex::HandlePropelDebug},
            {protocol::IdPanelCommand, crsepex::HandleCommandFrame},
            {protocol::IdCommandEcho, crsepex::HandleCommandFrame},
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

std::vector<TickStep> AskingFromTheStartTick(TickStep clear)
{
    return {
        {"hide undetected options", HideUndetectedOptions},
        {"identity query while unknown", identity::RequestIdentityWhileUnknown},
        {"co-processor query from the start", identity::RequestCoProcessorFromStart},
        {"receive", ReceiveFrames},
        clear,
        {"dispatch", DispatchFrames},
        {"empty tick", ReadErrorsOnEmptyTick},
        {"display refresh", RefreshDisplay},
    };
}

DispatchTable AskingFromTheStartDispatch(FrameHandler serviceReply)
{
    DispatchTable t;
    t.entries = {
        {protocol::IdIdentityReply, identity::HandleIdentityReply},
        {protocol::IdCrPage, crsepex::HandleCrPage},
        {protocol::IdCr372, nullptr},
        {protocol::IdCr371, nullptr},
        {protocol::IdServiceReply, serviceReply},
        {protocol::IdHeartbeatPage, heartbeat::HandleHeartbeatPage},
        {protocol::IdPanelCommand, crsepex::HandleCommandFrame},
        {protocol::IdCommandEcho, crsepex::HandleCommandFrame},
    };
    return t;
}

}  // namespace diag
