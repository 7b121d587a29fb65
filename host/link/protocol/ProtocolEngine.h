// The protocol engine: the main window's Timer1 tick, the registry of state
// steps, and the reply wait rule that every waiting state applies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

// How a state's step ended: normally, or ending the tick early (the interval
// display of the tick's end is then skipped).
enum class StepEnd { Normal, EndTick };

// Texts the reply wait rule shows are made when shown, from these values.
struct WaitTextArgs {
    int16_t retry = 0;
    std::string code;     // the reply code the step read at its start
    std::string rxByte3;  // RxBytes(3)
    std::string status;   // the status text before the change
    bool chinese = false;
};
using WaitText = std::function<std::string(const WaitTextArgs&)>;

enum class WaitForm {
    SilentTicks,      // every code not awaited counts as a silent tick
    UnexpectedReply,  // a code not awaited is answered at once
    SixTickResend,    // "80" while a line transfer waits: " .  " on the 5th and
                      // 6th silent tick, the resend or timeout on the 6th
};

// What a resend sends: a command number, the last command, or nothing.
constexpr int16_t kResendLastCommand = -1;
constexpr int16_t kResendNothing = -2;

// The parameters of one waiting state's use of the reply wait rule.
struct ReplyWait {
    WaitForm form = WaitForm::SilentTicks;
    int silentTicks = 5;                   // S
    int retryLimit = 10;                   // L
    int16_t request = kResendLastCommand;  // sent again
    int resendTickMs = 25;                 // tick set before sending again (0: unchanged)
    WaitText resendText;                   // status text of a resend (unset: unchanged)
    WaitText timeoutNoReply;               // status text of a timeout on "80"
    WaitText timeoutOtherCode;             // status text of a timeout naming another code
    std::string unexpectedBoxTitle;        // title of the box of the unexpected-reply form
    int16_t fallbackState = ST_CONNECT;
    int tickAfterTimeoutMs = 500;
    bool fallbackBeforeReset = false;  // ResetReply(0) then sees the fallback state
    std::function<void()> onTimeout;   // the state's own steps of a timeout (a file closed)
    int countTickMs = 0;               // tick set before counting (0: unchanged)
    // Six-tick form: retry rises by one before the limit is tested and the
    // resend keeps the reply state (no ResetReply); else ResetReply(retry + 1).
    bool raiseRetryFirst = false;
    int repaintEveryRetries = 0;  // a resend at a multiple of it asks for a repaint
};

enum class WaitOutcome {
    SilentTick,  // counted; the tick ends (the six-tick form's 5th tick too)
    Resent,      // the request went out again
    TimedOut,    // the fallback state is set
};

class ProtocolEngine {
public:
    // A state's step gets the reply code read at its start.
    using Step = std::function<StepEnd(ProtocolEngine&, const std::string& reply)>;

    explicit ProtocolEngine(HostLink& link) : link_(link) {}

    void Register(int16_t code, Step step);
    // The same, the step preceded by the state's name in Label6.
    void RegisterNamed(int16_t code, Step step);
    bool HasStep(int16_t code) const { return steps_.count(code) != 0; }

    // One tick of Timer1.
    void Tick();

    // The reply wait rule for a code the state does not await.
    WaitOutcome ApplyWaitRule(const ReplyWait& rule, const std::string& reply);

    HostLink& Link() { return link_; }
    LinkValues& Values() { return link_.values; }
    DebugFrameModel& Debug() { return link_.debug; }

    // Ticks that ran a step (any, the default step included).
    uint64_t StepsRun() const { return stepsRun_; }

private:
    StepEnd DefaultStep(int16_t code);
    void Resend(const ReplyWait& rule, const WaitTextArgs& args);
    void TimeOut(const ReplyWait& rule, const std::string& reply);
    WaitTextArgs Args(const std::string& reply) const;

    HostLink& link_;
    std::map<int16_t, Step> steps_;
    uint64_t stepsRun_ = 0;
    bool ticking_ = false;
};

}  // namespace host
