/*
 * Assembles the base monitor build the first time it is asked for, and returns that same
 * descriptor on every later call. The descriptor holds the tick period and its ordered steps, the
 * frame-id dispatch table, the link-loss threshold, one keep-alive timer row, the recorder layouts
 * and the base panel profile. The monitor window and its core run whatever it holds.
 */
#include "diag/BaseMonitorBuild.h"

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelProfile.h"
#include "protocol/Protocol.h"

namespace diag {

const MonitorBuild& BaseMonitorBuild()
{
    // A function-local static set by an immediately called lambda is built once, on first call,
    // and C++ makes that start thread-safe. The returned reference stays valid for the life of the
    // program.
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "base";
        b.tick.periodMs = 5;
        // Steps run in this order on every tick. Receive comes before dispatch, so frames read in
        // a tick are dispatched in that same tick, and the display refresh runs last.
        b.tick.steps = {
            {"hide undetected options", HideUndetectedOptions},
            {"identity query", identity::RequestIdentity},
            {"co-processor query", identity::RequestCoProcessorVersion},
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"link loss", HandleLinkLoss},
            {"display refresh", RefreshDisplay},
        };
        // The panel-command id and the command-echo id share one handler.
        b.tick.dispatch.entries = {
            {protocol::IdIdentityReply, identity::HandleIdentityReply},
            {protocol::IdIdentityExtra, identity::HandleIdentityExtra},
            {protocol::IdServiceReply, identity::DecodeServiceReply, identity::LogServiceReply},
            {protocol::IdCrPage, crsepex::HandleCrPage},
            {protocol::IdCr372, nullptr},  // recognised; its value has no box on this window
            {protocol::IdCr371, nullptr},
            {protocol::IdHeartbeatPage, heartbeat::HandleHeartbeatPage},
            {protocol::IdPropelDebug, crsepex::HandlePropelDebug},
            {protocol::IdPanelCommand, crsepex::HandleCommandFrame},
            {protocol::IdCommandEcho, crsepex::HandleCommandFrame},
        };
        // At the 5 ms period, 50 ticks spans 250 ms.
        b.tick.linkLossAfterTicks = 50;
        b.window.timers = {KeepAliveTimerRow(identity::SendKeepAlive)};
        b.recorders = recorders::BaseRecorderLayouts();
        b.panel = &BasePanelProfile();
        return b;
    }();
    return build;
}

}  // namespace diag
