/*
 * Handles the runtime monitor and the error read, display and clear states, all sharing one
 * RuntimeErrorSession and reaching its window only when one is set. The runtime state keeps
 * requesting runtime data item by item on "91", with its own silent-tick and resend rule. The
 * error dump reads the error slots one at a time on each "A0", then the hour meters, and on "A1"
 * hands over to the display state. The display state builds an ErrorViewFill from the buffers and
 * shows it. The clear state waits for "BB". Silent and unexpected replies of the error states go
 * through the engine's wait rule built by ErrorWait.
 */
#include "host/link/RuntimeErrorStates.h"

#include <algorithm>

#include "host/link/BoxTitle.h"
#include "host/link/protocol/AnswersOwed.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

std::string ErrorTimeoutText(const std::string& code, bool chinese)
{
    if (chinese) return "参数导出超时\r\n响应代码:" + code + "\r\n检查控制器的连接";
    return "Timeout receiving Controller\r\nEEPROM Values " + code + "\r\nCheck Connections to Controller";
}

ErrorViewFill ErrorViewFillFrom(std::array<std::string, 256>& errorBuffer,
                                const std::array<std::string, 16>& hourMeterBytes)
{
    ErrorViewFill fill;
    // The hour meter comes from the first four of the sixteen received bytes.
    fill.hourMeters = HourMetersFromBytes({hourMeterBytes[0], hourMeterBytes[1], hourMeterBytes[2], hourMeterBytes[3]});
    fill.hourMeterShown = fill.hourMeters <= kLargestHourMeter;
    // An out-of-range hour meter is broken down as 0 and marked not shown.
    fill.parts = BreakDownHourMeter(fill.hourMeterShown ? fill.hourMeters : 0);

    const ui::text::HexReading newest = ui::text::ReadHexText(errorBuffer[8]);
    // Slot 8 holds the newest-slot number; an empty or unreadable value is reset to "0" in the
    // caller's buffer itself.
    if (errorBuffer[8].empty() || !newest.fits(8)) errorBuffer[8] = "0";
    const int p = errorBuffer[8] == "0" ? 0 : int(newest.value);
    for (int k = 1; k <= 8; ++k) {
        const ui::text::HexReading code = ui::text::ReadHexText(errorBuffer[size_t(k - 1)]);
        // A code that does not fit 0xFF is looked up as -1.
        fill.errorTexts[size_t(k - 1)] = ErrorTextOf(code.fits(0xFF) ? int(code.value) : -1);
    }
    // The newest box is marked only for a slot of 1 or more, except slot 1 when the first error
    // text is blank: with slot 3, box 3 is marked.
    if (p >= 1 && !(p == 1 && fill.errorTexts[0] == " ")) fill.newestBox = p;
    return fill;
}

namespace {

const char* Pick(bool chinese, const char* zh, const char* en)
{
    return chinese ? zh : en;
}

// ---- 400 ----

StepEnd RuntimeStep(ProtocolEngine& e, RuntimeErrorSession& s, const std::string& reply)
{
    LinkValues& v = e.Values();
    HostLink& link = e.Link();
    const bool zh = link.Chinese();
    e.Debug().Debug_Stat.Text = "ST_RUNTIME_MON_MODE";
    e.Debug().Label6.Caption = "ST_RUNTIME_MON_MODE";
    if (reply == "91") {
        link.SetStatus(Pick(zh, "控制器正在传送实时数据", "Controller Reporting Runtime Data "));
        if (s.window) s.window->SetModeChanged();
        ResetReply(link, 0);
        ++v.RuntimeIndex;
        // The index wraps after the last item: with 5 items, indexes 0 to 4 are read, and reaching
        // 5 completes a pass and resets the index to 0.
        if (v.RuntimeIndex > v.RuntimeItemCount - 1) {
            if (s.window) s.window->RuntimePassComplete();
            v.RuntimeIndex = 0;
        }
        SendCommand(link, CmdReadRuntime);
        link.SetTick(10);
        return StepEnd::Normal;
    }
    // Every other code, silence included, counts as a silent tick of this
    // state's own rule: 20 silent ticks per request, up to ten resends.
    if (v.retry == 0) link.SetStatus(Pick(zh, "重新发送获取实时数据的命令", "Resending Runtime Data Command "));
    v.msg_wait = AddCount(v.msg_wait, 1);
    if (v.msg_wait < 20) {
        link.SetTick(200);
        link.SetStatus(Pick(zh, "等待完整数据 ", "Waiting for full message ") + ui::text::DecimalText(v.msg_wait));
        return StepEnd::EndTick;
    }
    // Up to ten resends, each resetting the reply with the raised retry count; after the tenth the
    // link falls back to ST_CONNECTED and the old runtime display is blanked.
    if (v.retry < 10) {
        link.SetStatus(link.Status() + " > ");
        ResetReply(link, AddCount(v.retry, 1));
        SendCommand(link, CmdReadRuntime);
    } else {
        link.SetStatus(Pick(zh, "获取实时数据超时", "Timeout Receiving \r\nRuntime Data Response "));
        ResetReply(link, 0);
        link.SetTick(500);
        v.CommState = ST_CONNECTED;
        if (s.window) s.window->BlankOldRuntimeDisplay();
    }
    return StepEnd::Normal;
}

// ---- 500, 520: the two forms of the reply wait rule ----

const char* const kUnexpectedTitle = "Unexpected Response to ERRORS READ ";
const char* const kDots = " .  ";

// Both error-state rules allow 5 silent ticks and 10 retries, add dots to the status on each
// resend, use one timeout text for both cases, and fall back to ST_CONNECT before the reply is
// reset.
ReplyWait ErrorWait(WaitForm form, int16_t request, int tickAfterTimeoutMs)
{
    ReplyWait r;
    r.form = form;
    r.silentTicks = 5;
    r.retryLimit = 10;
    r.request = request;
    r.resendTickMs = 100;
    r.resendText = [](const WaitTextArgs& a) { return a.status + kDots; };
    r.timeoutNoReply = [](const WaitTextArgs& a) { return ErrorTimeoutText(a.code, a.chinese); };
    r.timeoutOtherCode = r.timeoutNoReply;
    r.unexpectedBoxTitle = kUnexpectedTitle;
    r.fallbackState = ST_CONNECT;
    r.fallbackBeforeReset = true;
    r.tickAfterTimeoutMs = tickAfterTimeoutMs;
    return r;
}

// "80": silent ticks; " .  " when the fifth comes, before retry is raised.
StepEnd WaitSilently(ProtocolEngine& e, int16_t request, int tickAfterTimeoutMs, const std::string& reply)
{
    if (e.Values().msg_wait + 1 >= 5) e.Link().SetStatus(e.Link().Status() + kDots);
    if (e.ApplyWaitRule(ErrorWait(WaitForm::SilentTicks, request, tickAfterTimeoutMs), reply) ==
        WaitOutcome::SilentTick)
        return StepEnd::EndTick;
    return StepEnd::Normal;
}

StepEnd AnswerUnexpected(ProtocolEngine& e, int16_t request, const std::string& reply)
{
    // The rule's outcome is ignored; the step always ends normally.
    e.ApplyWaitRule(ErrorWait(WaitForm::UnexpectedReply, request, 500), reply);
    return StepEnd::Normal;
}

void DebugRetry(ProtocolEngine& e, const char* name)
{
    e.Debug().Debug_Stat.Text = std::string(name) + " retry = " + ui::text::DecimalText(e.Values().retry);
    e.Debug().Label6.Caption = name;
}

// Two full rereads are allowed; a third disagreement ends the read with the failure message.
constexpr int kErrorReadsAgain = 2;

StepEnd ErrorDumpStep(ProtocolEngine& e, RuntimeErrorSession& s, const std::string& reply)
{
    LinkValues& v = e.Values();
    HostLink& link = e.Link();
    DebugRetry(e, "ST_ERROR_DUMP_MODE");
    if (reply == "80") return WaitSilently(e, kResendLastCommand, 500, reply);
    // Only reached when "A0" arrives after the last slot has been read, before the hour meters are
    // requested.
    if (reply == "A0" && v.ErrorIndex >= std::min<int>(v.ErrorCount, kLastErrorSlot)) {
        // A drive that repeated an answer may have pushed a code onto the
        // next slot: the codes in doubt are read again first, and when one
        // differs, all are read again (now each into a quiet bus).
        const SettledAnswers settled = SettleAnswers(link);
        // While the answers in doubt are still being read again, the tick ends and the step waits.
        if (settled.pending) return StepEnd::EndTick;
        if (!settled.lines.empty()) {
            if (s.readsAgain >= kErrorReadsAgain) {
                s.readsAgain = 0;
                const std::string text =
                    "Error codes could not be confirmed:\r\nthe controller's answers did not agree.";
                link.SetStatus(text);
                ui::ShowMessage(text, "ERROR READ FAILED");
                ResetReply(link, 0);
                link.SetTick(500);
                v.CommState = ST_CONNECTED;
                return StepEnd::Normal;
            }
            ++s.readsAgain;
            // A full reread starts again from slot 0.
            v.ErrorIndex = 0;
            SendCommand(link, CmdReadError);
            return StepEnd::Normal;
        }
        // The answers agreed, so the reread count starts over for the next read.
        s.readsAgain = 0;
    }
    if (reply == "A0") {
        if (s.window) s.window->ErrorReadStarted();
        link.SetStatus("Loading Error Codes from Controller");
        ResetReply(link, 0);
        link.SetTick(200);
        ui::Pause(s.busyPauseMs);
        if (s.window) s.window->SetProgressBarValue(0);
        const int lastSlot = std::min<int>(v.ErrorCount, kLastErrorSlot);
        // ErrorIndex is raised before each read: with 3 errors (under kLastErrorSlot), slots 1 to
        // 3 are requested, then the hour meters.
        if (v.ErrorIndex < lastSlot) {
            ++v.ErrorIndex;
            SendCommand(link, CmdReadError);
            link.SetStatus("Loading Error Codes from Controller");
        } else {
            SendCommand(link, CmdReadHourMeters);
            link.SetStatus("Loading Hour Meters from Controller");
        }
        return StepEnd::Normal;
    }
    if (reply == "A1") {
        link.SetStatus("Loading Hour Meters from Controller");
        ui::Pause(s.busyPauseMs);
        ResetReply(link, 0);
        link.SetTick(200);
        v.CommState = ST_DISPLAY_ERRORS;
        // Cleared so that an out-of-range hour meter is reported once for this new read.
        s.tooLargeReported = false;
        ResetReply(link, 0);
        return StepEnd::Normal;
    }
    // Any other reply is treated as unexpected, with CmdReadHourMeters as the request to repeat.
    return AnswerUnexpected(e, CmdReadHourMeters, reply);
}

StepEnd DisplayErrorsStep(ProtocolEngine& e, RuntimeErrorSession& s, const std::string&)
{
    LinkValues& v = e.Values();
    DebugRetry(e, "ST_DISPLAY_ERRORS");
    if (s.window) s.window->HideTransferFrame();
    const ErrorViewFill fill = ErrorViewFillFrom(v.ErrorBuffer, v.HourMeterBytes);
    // An hour meter beyond its range is reported once per read; the view is
    // shown all the same, so that its buttons stay reachable.
    if (!fill.hourMeterShown && !s.tooLargeReported) {
        s.tooLargeReported = true;
        ui::AskMessage("Error To many Years!!", DefaultBoxTitle(), ui::BoxStyle{});
    }
    if (s.window) s.window->ShowErrorView(fill);
    // The state stays the same, so each tick rebuilds the fill and shows the view again.
    v.CommState = ST_DISPLAY_ERRORS;
    return StepEnd::Normal;
}

StepEnd WaitErrorClearStep(ProtocolEngine& e, RuntimeErrorSession& s, const std::string& reply)
{
    LinkValues& v = e.Values();
    HostLink& link = e.Link();
    DebugRetry(e, "ST_WAIT_ERROR_CLEAR");
    if (reply == "80") return WaitSilently(e, CmdClearErrors, 200, reply);
    if (reply == "BB") {
        if (s.window) s.window->ErrorsCleared();
        ResetReply(link, 0);
        link.SetTick(200);
        v.CommState = ST_CONNECTED;
        return StepEnd::Normal;
    }
    // An unexpected reply repeats the last command, with a 500 ms tick after a timeout.
    return AnswerUnexpected(e, kResendLastCommand, reply);
}

}  // namespace

// The handlers capture the session by reference, so it must stay alive as long as the engine can
// run them.
void RegisterRuntimeErrorStates(ProtocolEngine& engine, RuntimeErrorSession& session)
{
    engine.Register(ST_RUNTIME_MON_MODE,
                    [&session](ProtocolEngine& e, const std::string& r) { return RuntimeStep(e, session, r); });
    engine.Register(ST_ERROR_DUMP_MODE,
                    [&session](ProtocolEngine& e, const std::string& r) { return ErrorDumpStep(e, session, r); });
    engine.Register(ST_DISPLAY_ERRORS,
                    [&session](ProtocolEngine& e, const std::string& r) { return DisplayErrorsStep(e, session, r); });
    engine.Register(ST_WAIT_ERROR_CLEAR,
                    [&session](ProtocolEngine& e, const std::string& r) { return WaitErrorClearStep(e, session, r); });
}

}  // namespace host
