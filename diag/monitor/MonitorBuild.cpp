/*
 * Builds shared parts that monitor builds put together: a keep-alive timer row, the ordered
 * receive-tick steps of the builds that ask from the start, and their dispatch table. The tick
 * list places the build's own clear step between receive and dispatch.
 */
#include "diag/monitor/MonitorBuild.h"

#include "protocol/Protocol.h"

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/identity/IdentityFrames.h"

namespace diag {

BuildTimer KeepAliveTimerRow(void (*step)(MonitorContext&))
{
    // The other BuildTimer fields keep their defaults: the window's load starts it, and the
    // widgets refresh at the display's rate.
    return {.name = identity::KeepAliveTimer, .periodMs = 50, .step = step};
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

DispatchTable AskingFromTheStartDispatch(FrameHandler serviceReply, FrameHandler serviceLog)
{
    DispatchTable t;
    // The null-handled 0x372 and 0x371 lines are found by Find but do nothing. Both command
    // identifiers share one handler. The service line's log, when given, also sees frames that
    // fail IsControllerFrame.
    t.entries = {
        {protocol::IdIdentityReply, identity::HandleIdentityReply},
        {protocol::IdCrPage, crsepex::HandleCrPage},
        {protocol::IdCr372, nullptr},
        {protocol::IdCr371, nullptr},
        {protocol::IdServiceReply, serviceReply, serviceLog},
        {protocol::IdHeartbeatPage, heartbeat::HandleHeartbeatPage},
        {protocol::IdPanelCommand, crsepex::HandleCommandFrame},
        {protocol::IdCommandEcho, crsepex::HandleCommandFrame},
    };
    return t;
}

}  // namespace diag
