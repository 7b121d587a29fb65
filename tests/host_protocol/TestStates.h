// Stand-ins for the setup-variable states, for tests and benchmarks of the
// engine against a controller: a read of every setup variable (on "86" the
// next read goes out at once, the last one ends it) and one setup write.
#pragma once

#include <string>

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ProtocolEngine.h"
#include "host/link/protocol/WordConversion.h"

namespace hosttest {

struct TestStateLog {
    int reads = 0;    // read requests sent by the states
    int resends = 0;  // requests the wait rule sent again
    int timeouts = 0;
    std::string refusal;       // RxBytes(3) of the last "F7"
    std::string writeVerdict;  // "B2" or "F7"
};

inline host::ReplyWait ReadWaitRule(int16_t request, int retryLimit = host::ReplyWait{}.retryLimit)
{
    host::ReplyWait r;
    r.request = request;
    r.retryLimit = retryLimit;
    r.fallbackState = host::ST_CONNECTED;
    return r;
}

inline host::StepEnd Waiting(host::ProtocolEngine& e, TestStateLog& log, int16_t request, const std::string& reply,
                             int retryLimit)
{
    switch (e.ApplyWaitRule(ReadWaitRule(request, retryLimit), reply)) {
    case host::WaitOutcome::SilentTick: return host::StepEnd::EndTick;
    case host::WaitOutcome::Resent: ++log.resends; break;
    case host::WaitOutcome::TimedOut: ++log.timeouts; break;
    }
    return host::StepEnd::Normal;
}

// retryLimit: the wait rule's limit (a real-time host raises it: a busy
// machine can leave the simulated one silent past the usual one while the
// host's ticks go on).
inline void RegisterTestStates(host::ProtocolEngine& engine, TestStateLog& log,
                               int retryLimit = host::ReplyWait{}.retryLimit)
{
    using namespace host;
    engine.Register(ST_UPDATE_POLL, [&log, retryLimit](ProtocolEngine& e, const std::string& reply) {
        LinkValues& v = e.Values();
        if (reply != "86") return Waiting(e, log, CmdReadSetup, reply, retryLimit);
        if (v.ReadIndex < v.TotalSetupVariables) {
            v.retry = 0;
            SendCommand(e.Link(), CmdReadSetup);
            ++log.reads;
        } else {
            v.CommState = ST_UPDATE_MODE;
        }
        return StepEnd::Normal;
    });
    engine.Register(ST_UPDATE_REPLY_WAIT, [&log, retryLimit](ProtocolEngine& e, const std::string& reply) {
        LinkValues& v = e.Values();
        if (reply != "B2" && reply != "F7") return Waiting(e, log, CmdWriteSetup, reply, retryLimit);
        log.writeVerdict = reply;
        if (reply == "F7") log.refusal = v.RxBytes[3];
        v.CommState = ST_UPDATE_MODE;
        return StepEnd::Normal;
    });
    for (int16_t idle : {ST_CONNECTED, ST_UPDATE_MODE})
        engine.Register(idle, [](ProtocolEngine& e, const std::string&) {
            e.Values().CommandPending = kFalse;
            return StepEnd::Normal;
        });
}

inline void StartReadAll(host::HostLink& link, TestStateLog& log)
{
    link.values.ReadIndex = 0;
    link.values.CommState = host::ST_UPDATE_POLL;
    host::ResetReply(link, 0);
    host::SendCommand(link, host::CmdReadSetup);
    ++log.reads;
}

inline void StartWrite(host::HostLink& link, int index, int value)
{
    host::WordBytes b = host::SplitWord(value);
    link.values.UpdateParamIndex = index;
    link.values.UpdateValueHigh = b.high;
    link.values.UpdateValueLow = b.low;
    link.values.CommState = host::ST_UPDATE_REPLY_WAIT;
    host::ResetReply(link, 0);
    host::SendCommand(link, host::CmdWriteSetup);
}

}  // namespace hosttest
