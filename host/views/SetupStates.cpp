/*
 * Registers the engine's handlers for connecting, reading the controller's setup variables and
 * waiting on the answer to a setup-variable write. Each handler works on the shared LinkValues
 * (retry counters, reply code, pending flag) and moves the engine by setting CommState. UpdatePoll
 * asks for variables with CmdReadSetup until ReadIndex reaches the total, then copies and shows
 * the table. ReplyWaitStep takes an accepted write, restores the box after a refusal, or leaves
 * the wait to the engine's wait rule. The lambdas capture the window by reference, so it must
 * outlive the engine's handlers.
 */
#include "host/views/SetupStates.h"

#include "host/link/Detection.h"
#include "host/link/LockCodeStates.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/DebugFrame.h"
#include "ui/NumberText.h"

namespace host {

namespace {

using ui::text::DecimalText;

constexpr int kPollTickMs = 25;
constexpr int16_t kNoReplyLimit = 15;
constexpr int16_t kOtherCodeLimit = 30;
constexpr int16_t kHalfReplyLimit = 30;
const char* const kDots = " .  ";

// chineseGap lets the two Chinese waits differ only in the space before the retry count; the
// English text ignores it.
std::string ConnectWaitText(bool chinese, int16_t retry, const char* chineseGap)
{
    if (chinese) return std::string("等待通讯\r\n打开电源.\r\n等待重试 >") + chineseGap + DecimalText(retry);
    return "Waiting to Communicate\r\nCycle Controller Power > " + DecimalText(retry);
}

StepEnd Connect(ProtocolEngine& e, WardexCore& w, const std::string&)
{
    HostLink& link = e.Link();
    LinkValues& v = e.Values();
    WardexModel& m = w.model;
    // Whatever way the engine came here, connect replies are taken again.
    RestartDetection(link);
    m.Mode_frame.Visible = false;
    for (ui::PlacedControl* f : {&m.Update_frame, &m.Runtime_mon_frame, &m.EE_xfer_frame}) f->Visible = false;
    for (ui::OptionButton* b : {&m.Update_mode, &m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button})
        b->Value = false;
    // A request left pending by the state before (a time-out falls back here)
    // is not repeated: the connect state asks for the identity.
    if (!v.CommandPending || v.last_command != CmdIdentify) SendCommand(link, CmdIdentify);
    // The request just sent counts: its "80" is the code this step acts on.
    const std::string reply = v.ReplyCode;
    e.Debug().Label6.Caption = "ST_CONNECT " + reply;
    const bool cn = link.Chinese();
    // On "80" the status shows the retry before it is raised, and every seventh retry asks for a
    // repaint: retry 6 becomes 7 and repaints.
    if (reply == "80") {
        link.SetStatus(ConnectWaitText(cn, v.retry, ""));
        if (cn) {
            e.Debug().Identity.Caption = "连接不上";
            m.type_n_version.Text = "连接不上";
        }
        v.retry = AddCount(v.retry, 1);
        if (v.retry % 7 == 0) v.RepaintRequested = kTrue;
        dbg_Resend_Click(link);
        return StepEnd::EndTick;
    }
    // Any other code also raises the retry and resends, but with a 100 ms tick and a repaint on
    // every third retry.
    v.retry = AddCount(v.retry, 1);
    dbg_Resend_Click(link);
    link.SetTick(100);
    link.SetStatus(ConnectWaitText(cn, v.retry, " "));
    if (v.retry % 3 == 0) v.RepaintRequested = kTrue;
    return StepEnd::Normal;
}

StepEnd Connected(ProtocolEngine& e, WardexCore& w)
{
    e.Values().CommandPending = kFalse;
    e.Debug().Label6.Caption = "ST_CONNECTED";
    if (w.config.AccessLevel() == "3") StartProductionProgram(w);
    w.model.EE_xfer_button.Visible = false;
    return StepEnd::Normal;
}

void ReadTimeout(ProtocolEngine& e)
{
    HostLink& link = e.Link();
    LinkValues& v = e.Values();
    link.SetStatus(link.Chinese() ? "控制器没有发送参数\r\n请检查和控制器的连接"
                                  : "Controller Did Not Send Setup Variables\r\nCheck Connections to Controller");
    // The read is dropped: the engine falls back to ST_CONNECT with the reply and the half-reply
    // count cleared, polling every 25 ms.
    v.CommandPending = kFalse;
    v.CommState = ST_CONNECT;
    ResetReply(link, 0);
    v.HalfReplyCount = 0;
    link.SetTick(kPollTickMs);
}

// The read request once more, or the timeout past the limit.
void ReadAgain(ProtocolEngine& e, int16_t limit)
{
    HostLink& link = e.Link();
    LinkValues& v = e.Values();
    // The retry is compared before it is raised: with limit 30, retries 0 to 29 resend, and the
    // call that finds 30 gives up.
    if (v.retry >= limit) return ReadTimeout(e);
    link.SetTick(kPollTickMs);
    link.SetStatus(link.Status() + kDots);
    ResetReply(link, AddCount(v.retry, 1));
    SendCommand(link, CmdReadSetup);
}

void ReadComplete(ProtocolEngine& e, WardexCore& w)
{
    LinkValues& v = e.Values();
    // ReplyCode "80" and zeroed counters let the next wait start fresh; the table is copied before
    // the page is shown.
    v.ReplyCode = "80";
    v.retry = 0;
    v.HalfReplyCount = 0;
    w.CopySetupTable();
    w.ShowSetupPage();
    v.CommState = ST_UPDATE_MODE;
    v.CommandPending = kFalse;
}

StepEnd UpdatePoll(ProtocolEngine& e, WardexCore& w, const std::string& reply)
{
    HostLink& link = e.Link();
    LinkValues& v = e.Values();
    e.Debug().Label6.Caption = "ST_UPDATE_POLL";
    e.Debug().Debug_Stat.Text = "ST_UPDATE_POLL retry = " + DecimalText(v.retry);
    // A controller without setup variables has nothing to send.
    if (v.TotalSetupVariables <= 0) {
        ReadComplete(e, w);
        return StepEnd::Normal;
    }
    if (reply == "80") {
        link.SetStatus(link.Status() + kDots);
        // Same rule as ReadAgain at kNoReplyLimit: the poll that finds retry 15 gives up.
        if (v.retry >= kNoReplyLimit) {
            ReadTimeout(e);
        } else {
            link.SetTick(kPollTickMs);
            link.SetStatus(link.Status() + kDots);
            ResetReply(link, AddCount(v.retry, 1));
            v.CommandPending = kFalse;
            SendCommand(link, CmdReadSetup);
        }
    } else if (reply == "85") {
        // The first "85" only counts; from the second one the read is sent again, and the 31st
        // times out.
        v.HalfReplyCount = AddCount(v.HalfReplyCount, 1);
        if (v.HalfReplyCount > kHalfReplyLimit) {
            ReadTimeout(e);
        } else if (v.HalfReplyCount >= 2) {
            link.SetTick(kPollTickMs);
            link.SetStatus(link.Status() + kDots);
            ResetReply(link, AddCount(v.retry, 1));
            SendCommand(link, CmdReadSetup);
            v.ReplyCode = "80";
        }
    } else if (reply == "86" && v.ReadIndex >= v.TotalSetupVariables) {
        ReadComplete(e, w);
    } else if (reply == "86" && v.ReadIndex > v.ReadRequestIndex) {
        link.SetStatus(link.Chinese() ? "正在请求控制器的参数" : "Requesting Values from Controller");
        link.SetTick(kPollTickMs);
        v.CommandPending = kFalse;
        SendCommand(link, CmdReadSetup);
        v.ReplyCode = "80";
        v.retry = 0;
        v.HalfReplyCount = 0;
    } else {
        // Any other code, and an "86" that did not advance the read.
        ReadAgain(e, kOtherCodeLimit);
    }
    return StepEnd::Normal;
}

ReplyWait WriteWaitRule(LinkValues& values)
{
    ReplyWait r;
    r.form = WaitForm::SilentTicks;
    r.silentTicks = 5;
    r.retryLimit = 10;
    r.request = CmdWriteSetup;
    r.resendTickMs = 25;
    r.resendText = [](const WaitTextArgs& a) {
        return a.chinese ? "重新发送参数更新命令\r\n>" + DecimalText(a.retry)
                         : "Resending Update Command \r\n" + DecimalText(a.retry);
    };
    r.timeoutNoReply = [](const WaitTextArgs& a) { return WriteTimeoutNoReplyText(a.chinese); };
    r.timeoutOtherCode = [](const WaitTextArgs& a) { return WriteTimeoutOtherCodeText(a.code, a.rxByte3, a.chinese); };
    r.fallbackState = ST_UPDATE_POLL;
    r.tickAfterTimeoutMs = 500;
    // The lambda keeps a reference to values, so the LinkValues passed in must outlive the rule.
    // On a timeout it restarts the read, so the fallback poll asks for variable 0 again.
    r.onTimeout = [&values] { RestartSetupRead(values); };
    return r;
}

// The definition of the row last written, when it is on the page.
ParamRecord* WrittenDefinition(WardexCore& w)
{
    const int row = w.model.onscreen_index;
    // Returns nullptr for an index outside the page's rows or the row-to-id map, so such a reply
    // changes no definition.
    if (row < 0 || row >= w.model.setupRows.Count() || size_t(row) >= w.setup.RowIds.size()) return nullptr;
    return Configuration().ParamDefs.Find(w.setup.RowIds[size_t(row)]);
}

StepEnd ReplyWaitStep(ProtocolEngine& e, WardexCore& w, const std::string& reply)
{
    HostLink& link = e.Link();
    LinkValues& v = e.Values();
    WardexModel& m = w.model;
    e.Debug().Label6.Caption = "ST_UPDATE_REPLY_WAIT";
    const bool cn = link.Chinese();
    const std::string level = w.config.AccessLevel();
    if (reply == "B2") {
        // The success text is shown only at access levels 0 to 2; the edited flag is cleared at
        // any level.
        if (level == "0" || level == "1" || level == "2")
            link.SetStatus((cn ? "成功地更新了 \r\n" : "Setup Variable Updated successfully\r\n") +
                           w.RowName(m.onscreen_index));
        if (m.onscreen_index >= 0 && size_t(m.onscreen_index) < m.Update_value_Edited.size())
            m.Update_value_Edited[size_t(m.onscreen_index)] = false;
        // The accepted value is what the row shows from now on.
        if (ParamRecord* def = WrittenDefinition(w)) def->ValueText = m.setupRows.value[size_t(m.onscreen_index)].Text;
        ResetReply(link, 0);
        v.CommState = ST_UPDATE_MODE;
        link.SetTick(300);
    } else if (reply == "F7") {
        // The refused row is validate_index, while the success path uses onscreen_index.
        link.SetStatus((cn ? "控制器更新参数错误\r\n" : "Controller Update Error\r\n") +
                       RefusalReason(v.RxBytes[3], w));
        const int row = m.validate_index;
        if (row >= 0 && row < m.setupRows.Count()) {
            // The box shows again what it showed before the edit.
            const ParamRecord* def = row < int(w.setup.RowIds.size())
                                         ? Configuration().ParamDefs.Find(w.setup.RowIds[size_t(row)])
                                         : nullptr;
            if (def) m.setupRows.value[size_t(row)].Text = def->ValueText;
            if (size_t(row) < m.Update_value_Edited.size()) m.Update_value_Edited[size_t(row)] = false;
            m.Focus.control = ElementName("Update_value", row);
        }
        v.RepaintRequested = kTrue;
        // Events are pumped after the repaint request, before the setup read starts over from
        // variable 0.
        link.PumpEvents();
        ResetReply(link, 0);
        RestartSetupRead(v);
        v.CommState = ST_UPDATE_POLL;
    } else {
        // A silent tick ends the tick early and keeps CommandPending set; every other outcome
        // clears it below.
        if (e.ApplyWaitRule(WriteWaitRule(v), reply) == WaitOutcome::SilentTick) return StepEnd::EndTick;
    }
    v.CommandPending = kFalse;
    return StepEnd::Normal;
}

}  // namespace

void RestartSetupRead(LinkValues& values)
{
    values.ReadIndex = 0;
    values.HalfReplyCount = 0;
}

std::string RefusalReason(const std::string& code, const WardexCore& w)
{
    const bool cn = w.config.Chinese();
    // Codes are compared as hexadecimal texts; any code other than the three known ones goes into
    // the "Undefined" text.
    if (code == "11")
        return (cn ? "更新参数无效( " : "Invalid Setup Variable  ( ") + DecimalText(w.link.values.UpdateParamIndex) +
               " )";
    if (code == "22") {
        const std::string level = w.config.AccessLevel();
        // Outside access levels 0 to 2, a validation refusal gives an empty reason.
        if (level != "0" && level != "1" && level != "2") return "";
        return w.RowName(w.model.validate_index) + (cn ? "确认错误" : " Validation Error");
    }
    if (code == "33") return cn ? "无效页码" : "Invalid Page";
    return (cn ? "未知错误代码 ( " : "Undefined ( ") + code + " )";
}

void StartProductionProgram(WardexCore& w)
{
    WardexModel& m = w.model;
    // Hides six buttons, selects the write option, resets the progress to 0 and places the
    // transfer panel at the design's mode-frame position.
    for (ui::OptionButton* b : {&m.Update_mode, &m.EE_xfer_mode, &m.Runtime_mon_mode, &m.Reprogram_button,
                                &m.EE_read_button, &m.Opt_Auxilary_Read})
        b->Visible = false;
    m.EE_write_button.Value = true;
    m.ProgressBarValue = 0;
    m.EE_xfer_frame.Left = w.design.modeFrameLeft;
    m.EE_xfer_frame.Top = kModeFrameTop;
    m.EE_xfer_frame.Visible = true;
    w.link.values.CommState = ST_EEPROM_WRITE_INIT;
    // The list as "Program" shows it: clear of the action button beside it.
    m.ShowFileList();
}

void RegisterSetupStates(ProtocolEngine& engine, WardexCore& w)
{
    engine.Register(ST_CONNECT, [&w](ProtocolEngine& e, const std::string& r) { return Connect(e, w, r); });
    engine.Register(ST_CONNECTED, [&w](ProtocolEngine& e, const std::string&) { return Connected(e, w); });
    // ST_150 only clears the pending flag and ends the tick.
    engine.Register(ST_150, [](ProtocolEngine& e, const std::string&) {
        e.Values().CommandPending = kFalse;
        return StepEnd::EndTick;
    });
    engine.Register(ST_UPDATE_POLL, [&w](ProtocolEngine& e, const std::string& r) { return UpdatePoll(e, w, r); });
    engine.Register(ST_REENTER_UPDATE, [](ProtocolEngine& e, const std::string&) {
        e.Debug().Label6.Caption = "ST_REENTER_UPDATE";
        // Waits 500 ms, then the mode screen is shown again through ST_UPDATE_MODE.
        e.Link().SetTick(500);
        e.Values().CommState = ST_UPDATE_MODE;
        return StepEnd::EndTick;
    });
    engine.Register(ST_UPDATE_MODE, [&w](ProtocolEngine& e, const std::string&) {
        e.Debug().Label6.Caption = "ST_UPDATE_MODE";
        e.Debug().Debug_Stat.Text = "ST_UPDATE_MODE";
        e.Link().SetTick(kPollTickMs);
        w.ShowModeScreen();
        return StepEnd::Normal;
    });
    engine.Register(ST_UPDATE_REPLY_WAIT,
                    [&w](ProtocolEngine& e, const std::string& r) { return ReplyWaitStep(e, w, r); });
}

}  // namespace host
