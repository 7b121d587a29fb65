#include "host/link/protocol/ProtocolEngine.h"

#include "host/link/protocol/AnswersOwed.h"
#include "host/link/protocol/CommandSender.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

void ProtocolEngine::Register(int16_t code, Step step)
{
    steps_[code] = std::move(step);
}

void ProtocolEngine::RegisterNamed(int16_t code, Step step)
{
    const char* name = EngineStateNameOf(code);
    Register(code, [name = std::string(name ? name : ""), step = std::move(step)](ProtocolEngine& e,
                                                                                  const std::string& reply) {
        e.Debug().Label6.Caption = name;
        return step(e, reply);
    });
}

void ProtocolEngine::Tick()
{
    LinkValues& v = link_.values;
    // A tick that falls due while another runs (inside one of its event pumps:
    // a step's reset of the reply state, the frame's own pumps) runs nothing:
    // one step never starts inside another. The timer gives the next tick.
    // A box shown by a step keeps its own tick waiting: no step runs under it.
    if (ticking_ || v.FormClosing || ui::OpenMessageBoxes() > 0) return;
    ticking_ = true;
    struct EndOfTick {
        bool& ticking;
        ~EndOfTick() { ticking = false; }
    } endOfTick{ticking_};
    if (v.RepaintRequested) {
        if (link_.parts.mainWindow) link_.parts.mainWindow->Repaint();
        v.RepaintRequested = kFalse;
    }
    link_.PumpEvents();
    if (v.FormClosing) return;
    if (link_.parts.mainWindow) link_.parts.mainWindow->TakeModeButtonsOutOfTabOrder();
    if (link_.debug.Pause.Value) return;
    link_.PumpEvents();
    if (ui::OpenMessageBoxes() > 0) return;
    // A request held back for answers owed: no step runs (nor counts a
    // silent tick) until it has gone out. The hold is bounded (AnswersOwed.h):
    // past its bound, or once a transfer heard another node, the step runs.
    if (RequestHeldBack(link_)) return;

    int16_t code = v.CommState;
    std::string reply = v.ReplyCode;
    ++stepsRun_;
    auto it = steps_.find(code);
    StepEnd end = it != steps_.end() ? it->second(*this, reply) : DefaultStep(code);
    if (end == StepEnd::Normal) link_.debug.int_disp.Caption = ui::text::DecimalText(link_.Tick());
}

StepEnd ProtocolEngine::DefaultStep(int16_t code)
{
    std::string text = "INVALID STATE: " + ui::text::DecimalText(code);
    link_.debug.Label6.Caption = text;
    link_.debug.Debug_Stat.Text = text;
    link_.SetTick(25);
    return StepEnd::Normal;
}

WaitTextArgs ProtocolEngine::Args(const std::string& reply) const
{
    WaitTextArgs a;
    a.retry = link_.values.retry;
    a.code = reply;
    a.rxByte3 = link_.values.RxBytes[3];
    a.status = link_.Status();
    a.chinese = link_.Chinese();
    return a;
}

void ProtocolEngine::Resend(const ReplyWait& rule, const WaitTextArgs& args)
{
    LinkValues& v = link_.values;
    if (rule.resendText) link_.SetStatus(rule.resendText(args));
    if (!rule.raiseRetryFirst) ResetReply(link_, AddCount(v.retry, 1));
    if (v.FormClosing) return;
    if (rule.repaintEveryRetries > 0 && v.retry % rule.repaintEveryRetries == 0) v.RepaintRequested = kTrue;
    if (rule.resendTickMs > 0) link_.SetTick(rule.resendTickMs);
    if (rule.request == kResendLastCommand)
        SendCommand(link_, v.last_command);
    else if (rule.request != kResendNothing)
        SendCommand(link_, rule.request);
}

void ProtocolEngine::TimeOut(const ReplyWait& rule, const std::string& reply)
{
    LinkValues& v = link_.values;
    const WaitText& text = reply == "80" ? rule.timeoutNoReply : rule.timeoutOtherCode;
    if (text) link_.SetStatus(text(Args(reply)));
    if (rule.onTimeout) rule.onTimeout();
    if (rule.fallbackBeforeReset) v.CommState = rule.fallbackState;
    ResetReply(link_, 0);
    link_.SetTick(rule.tickAfterTimeoutMs);
    v.CommState = rule.fallbackState;
}

WaitOutcome ProtocolEngine::ApplyWaitRule(const ReplyWait& rule, const std::string& reply)
{
    LinkValues& v = link_.values;
    if (rule.countTickMs > 0) link_.SetTick(rule.countTickMs);
    if (rule.form == WaitForm::SilentTicks) {
        v.msg_wait = AddCount(v.msg_wait, 1);
        if (v.msg_wait < rule.silentTicks) return WaitOutcome::SilentTick;
        v.retry = AddCount(v.retry, v.msg_wait);
    } else if (rule.form == WaitForm::SixTickResend) {
        v.msg_wait = AddCount(v.msg_wait, 1);
        if (v.msg_wait < rule.silentTicks) return WaitOutcome::SilentTick;
        link_.SetStatus(link_.Status() + " .  ");
        if (v.msg_wait <= rule.silentTicks) return WaitOutcome::SilentTick;
        v.msg_wait = 0;
        if (rule.raiseRetryFirst) v.retry = AddCount(v.retry, 1);
    } else {
        ResetReply(link_, AddCount(v.retry, 1));
    }
    if (v.retry < rule.retryLimit) {
        Resend(rule, Args(reply));
        return WaitOutcome::Resent;
    }
    if (rule.form == WaitForm::UnexpectedReply) ui::ShowMessage("Response code " + reply, rule.unexpectedBoxTitle);
    TimeOut(rule, reply);
    return WaitOutcome::TimedOut;
}

}  // namespace host
