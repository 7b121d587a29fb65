/*
 * A lock code reaches the controller as four setup-value writes, one per character, each made of a
 * send state and a wait state for the same character index n. FindLockIndexes locates the four
 * lock variables in the received setup table, giving the controller index each write carries. A
 * send state loads character n, sends CmdWriteSetup and moves to wait state n. In the wait state,
 * "B2" moves on to the next send state, or after character 3 clears the row and returns to
 * ST_UPDATE_MODE. "F7" restores the row and reads the page again, and any other reply goes through
 * the engine's wait rule. All eight handlers share one LockCodeSession by reference.
 */
#include "host/link/LockCodeStates.h"

#include <algorithm>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/BoxTitle.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

LockIndexes FindLockIndexes(const LinkValues& v)
{
    LockIndexes out;
    // Only entries that were both received and counted are searched, and a negative
    // TotalSetupVariables counts as zero: with 50 values held and a total of 40, only the first 40
    // are scanned.
    const size_t held = std::min(v.SetupValues.size(), size_t(std::max<int16_t>(v.TotalSetupVariables, 0)));
    // Each id takes its first matching entry; an id with no match leaves its index at 0.
    for (size_t n = 0; n < kLockCodeIds.size(); ++n) {
        bool found = false;
        for (size_t i = 0; i < held && !found; ++i)
            if (v.SetupValues[i].id == kLockCodeIds[n]) {
                out.index[n] = int32_t(i);
                found = true;
            }
        // Only the first absent id, in kLockCodeIds order, is recorded.
        if (!found && !out.missingKind) out.missingKind = kLockCodeIds[n];
    }
    return out;
}

std::string LockRefusalReason(const std::string& code, int32_t paramIndex, const std::string& rowName, bool chinese)
{
    // Code "11" is the only one with a Chinese form; an unknown code is shown as received.
    if (code == "11")
        return (chinese ? "更新参数无效  ( " : "Invalid Setup Variable  ( ") + ui::text::DecimalText(paramIndex) + " )";
    if (code == "22") return rowName + " Validation Error";
    if (code == "33") return "Invalid Page";
    return "Undefined ( " + code + " )";
}

std::string WriteTimeoutNoReplyText(bool chinese)
{
    return chinese ? "等待控制器响应" : "Timeout Waiting  \r\nfor Response ";
}

std::string WriteTimeoutOtherCodeText(const std::string& code, const std::string& rxByte3, bool chinese)
{
    if (chinese) return "等待控制器更新参数 " + rxByte3 + "\r\n响应 " + code;
    return "Timeout Receiving \r\nUpdate Response " + code + " " + rxByte3;
}

namespace {

// Paired by character: kSendStates[n] always hands over to kWaitStates[n].
constexpr int16_t kSendStates[4] = {ST_UPDATE_LOCK0, ST_UPDATE_LOCK1, ST_UPDATE_LOCK2, ST_UPDATE_LOCK3};
constexpr int16_t kWaitStates[4] = {ST_UPDATE_LOCK0_WAIT, ST_UPDATE_LOCK1_WAIT, ST_UPDATE_LOCK2_WAIT,
                                    ST_UPDATE_LOCK3_WAIT};

// The write of character n: its own index and value, whatever an earlier
// write left behind.
void LoadWrite(LinkValues& v, const LockCodeWrite& w, int n)
{
    v.UpdateParamIndex = w.index[size_t(n)];
    v.UpdateValueHigh = 0;
    v.UpdateValueLow = w.chars[size_t(n)];
}

std::string ResendText(int n, const WaitTextArgs& a)
{
    // The English text is the same for every character; the Chinese text differs for character 3,
    // and for character 2 the ">" has no trailing space.
    const std::string count = ui::text::DecimalText(a.retry);
    if (!a.chinese) return "Resending Update Command \r\n" + count;
    if (n == 3) return "重新发送更新命令\r\n第" + count + "次";
    return std::string("重新发送参数更新命令\r\n") + (n == 2 ? ">" : "> ") + count;
}

// After a refusal or a timeout the page is read again from its first variable.
void ReadPageAgain(LockCodeSession& s)
{
    if (s.page.restartRead) s.page.restartRead();
}

StepEnd SendStep(ProtocolEngine& e, LockCodeSession& s, int n)
{
    LinkValues& v = e.Values();
    e.Debug().Label6.Caption = EngineStateNameOf(kSendStates[n]);
    LoadWrite(v, s.write, n);
    // The pending flag is cleared before the send and again after it, so it is false when the step
    // returns, whatever the send changes.
    v.CommandPending = kFalse;
    SendCommand(e.Link(), CmdWriteSetup);
    v.CommState = kWaitStates[n];
    // The wait state for this character runs 25 ms later.
    e.Link().SetTick(25);
    v.CommandPending = kFalse;
    return StepEnd::Normal;
}

bool LevelNamesVariable(const std::string& level)
{
    // Only levels "0", "1" and "2" get the success status; at any other level the row is still
    // cleared.
    return level == "0" || level == "1" || level == "2";
}

void Accepted(ProtocolEngine& e, LockCodeSession& s, int n)
{
    LinkValues& v = e.Values();
    HostLink& link = e.Link();
    // Characters 0 to 2: the heard queue and the reply code are cleared so that the next
    // character's write starts on an empty reply, 25 ms later.
    if (n < 3) {
        v.CommandPending = kFalse;
        link.SetStatus("Successful to update lock code " + ui::text::DecimalText(n));
        connection::ClearQueue(v.heard, link.adapter, link.conn);
        v.ReplyCode.clear();
        v.CommState = kSendStates[n + 1];
        link.SetTick(25);
        return;
    }
    // The final acceptance names the lock row that was edited; the typed code
    // leaves its box and is kept nowhere.
    const std::string level = s.page.accessLevel ? s.page.accessLevel() : std::string();
    if (LevelNamesVariable(level))
        link.SetStatus((link.Chinese() ? "成功地更新了" : "Setup Variable Updated successfully") + std::string("\r\n") +
                       s.write.rowName);
    if (s.page.clearRow) s.page.clearRow(s.write.row);
    s.write.chars = {};
    ResetReply(link, 0);
    // After the fourth acceptance the link returns to the update mode on a slower 300 ms tick.
    v.CommState = ST_UPDATE_MODE;
    link.SetTick(300);
}

void Refused(ProtocolEngine& e, LockCodeSession& s)
{
    LinkValues& v = e.Values();
    HostLink& link = e.Link();
    // The page's own row name is preferred; without that callback, the name stored with the write
    // is used.
    const std::string name = s.page.rowName ? s.page.rowName(s.write.row) : s.write.rowName;
    // The refusal code is the fourth received byte; UpdateParamIndex still holds the refused
    // write's index, since LoadWrite set it for this character.
    const std::string reason = LockRefusalReason(v.RxBytes[3], v.UpdateParamIndex, name, link.Chinese());
    ui::AskMessage("Controller Update error\r\n" + reason, DefaultBoxTitle(),
                   ui::BoxStyle{ui::BoxButtons::OkCancel, ui::BoxIcon::Question, false});
    link.SetStatus("Controller Update Error\r\n" + reason);
    // The row is restored and a repaint is requested before events are pumped, so the message and
    // repaint are handled before the reply is reset and the page is reread.
    if (s.page.restoreRow) s.page.restoreRow(s.write.row);
    s.write.chars = {};
    v.RepaintRequested = kTrue;
    if (s.page.repaintUpdateFrame) s.page.repaintUpdateFrame();
    link.PumpEvents();
    ResetReply(link, 0);
    ReadPageAgain(s);
    // A refusal drops the rest of the code, so no later character is sent.
    v.CommState = ST_UPDATE_POLL;
}

StepEnd WaitStep(ProtocolEngine& e, LockCodeSession& s, int n, const std::string& reply)
{
    LinkValues& v = e.Values();
    e.Debug().Label6.Caption = EngineStateNameOf(kWaitStates[n]);
    if (reply == "B2") {
        Accepted(e, s, n);
    } else if (reply == "F7") {
        Refused(e, s);
    } else {
        // Neither acceptance nor refusal: the engine's wait rule for CmdWriteSetup decides whether
        // to resend or time out. A timeout falls back to ST_UPDATE_POLL on a 500 ms tick.
        ReplyWait rule;
        rule.request = CmdWriteSetup;
        rule.resendTickMs = 0;
        rule.resendText = [n](const WaitTextArgs& a) { return ResendText(n, a); };
        rule.timeoutNoReply = [](const WaitTextArgs& a) { return WriteTimeoutNoReplyText(a.chinese); };
        rule.timeoutOtherCode = [](const WaitTextArgs& a) {
            return WriteTimeoutOtherCodeText(a.code, a.rxByte3, a.chinese);
        };
        rule.fallbackState = ST_UPDATE_POLL;
        rule.tickAfterTimeoutMs = 500;
        // Captures the session by reference, which holds because the session outlives the engine;
        // on a timeout the row is restored and the page reread, as after a refusal.
        rule.onTimeout = [&s] {
            if (s.page.restoreRow) s.page.restoreRow(s.write.row);
            s.write.chars = {};
            ReadPageAgain(s);
        };
        // A resend carries the same bytes as the first write.
        LoadWrite(v, s.write, n);
        // A silent tick ends the tick at once and leaves the pending flag untouched.
        if (e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick) return StepEnd::EndTick;
    }
    v.CommandPending = kFalse;
    return StepEnd::Normal;
}

}  // namespace

void RegisterLockCodeStates(ProtocolEngine& engine, LockCodeSession& session)
{
    // The handlers capture n by value and the session by reference.
    for (int n = 0; n < 4; ++n) {
        engine.Register(kSendStates[n],
                        [&session, n](ProtocolEngine& e, const std::string&) { return SendStep(e, session, n); });
        engine.Register(kWaitStates[n], [&session, n](ProtocolEngine& e, const std::string& reply) {
            return WaitStep(e, session, n, reply);
        });
    }
}

}  // namespace host
