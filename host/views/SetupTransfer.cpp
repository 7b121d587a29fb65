#include "host/views/SetupTransfer.h"

#include <algorithm>
#include <utility>

#include "host/link/protocol/AnswersOwed.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "host/views/TransferStop.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

// Why a download ended without success: the status text (in the window's
// language), and the reason its box and error-output line name.
struct DownloadFailure {
    std::string status, english, chinese;
    bool linesNotHeld = false;  // it names lines the drive does not hold
};

namespace {

const char* const kCrLf = "\r\n";
const char* const kDots = " .  ";

int64_t NowNs()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

uint8_t ByteOfText(const std::string& text)
{
    return static_cast<uint8_t>(ui::text::ReadHexText(text).value & 0xFF);
}

std::string Field0Text(const EepromLineBytes& bytes)
{
    return ui::text::HexText(unsigned(bytes[0]) << 8 | bytes[1], 4);
}

// The lines a transfer could not confirm, each by its address text.
std::string LinesText(const std::vector<int>& lines, bool download)
{
    std::string out;
    for (int line : lines) {
        const std::string field = ui::text::HexText(unsigned(line) * 16u, 4);
        out += (out.empty() ? "" : ", ") + (download ? SetupAddressText(field) : field);
    }
    return out;
}

// A copy whose lines could not all be confirmed keeps no file.
SetupFileProblem CopyNotConfirmed(const std::vector<int>& lines, bool chinese)
{
    const std::string named = LinesText(lines, false);
    if (chinese)
        return {"无法确认第 " + named + " 行参数:\r\n控制器的响应不一致\r\n未保存文件, 请重新导出", "参数导出失败"};
    return {std::string(lines.size() > 1 ? "EEPROM lines " : "EEPROM line ") + named +
                " could not be confirmed:\r\nthe controller's answers did not agree.\r\n" +
                "No file was saved; copy again.",
            "EEPROM READ FAILED"};
}

// A copy that heard another node keeps no file.
SetupFileProblem CopyDisturbed(bool chinese)
{
    if (chinese)
        return {"另一个工具正在与控制器通讯:\r\n无法分辨控制器的响应\r\n未保存文件, 请在其停止后重新导出",
                "参数导出失败"};
    return {
        "Another tool is talking to the controller:\r\nits answers cannot be told from this copy's.\r\n"
        "No file was saved; copy again once it has stopped.",
        "EEPROM READ FAILED"};
}

// A copy whose line went unanswered keeps no file: the link was lost (nothing
// heard for longer than the link-loss rule allows) while it waited for the
// line, or the controller, still heard, did not answer.
SetupFileProblem CopyUnanswered(int line, bool heard, bool chinese)
{
    const std::string field = ui::text::HexText(unsigned(line) * 16u, 4);
    if (chinese)
        return {heard ? "控制器没有回应第 " + field + " 行参数\r\n未保存文件, 请检查连接后重新导出"
                      : "与控制器的连接在第 " + field + " 行参数时中断\r\n未保存文件, 请在连接恢复后重新导出",
                "参数导出失败"};
    return {heard ? "The controller did not answer EEPROM line " + field +
                        ".\r\nNo file was saved; check the connections and copy again."
                  : "The link to the controller was lost at EEPROM line " + field +
                        ".\r\nNo file was saved; copy again once the controller is heard.",
            "EEPROM READ FAILED"};
}

// Lines the drive does not hold (or that could not be read back).
DownloadFailure NotHeld(const std::vector<int>& lines, bool chinese)
{
    const std::string named = LinesText(lines, true);
    const std::string line = lines.size() > 1 ? "lines " : "line ";
    return {chinese ? "控制器第 " + named + " 行参数与文件不符\r\n请重新导入"
                    : "The controller does not hold the file's data\r\nin Address " + line + named +
                          "\r\nWrite the file again.",
            "the controller does not hold the file's data in Address " + line + named,
            "控制器第 " + named + " 行参数与文件不符", true};
}

// Another node heard during the download.
DownloadFailure Disturbed(bool chinese)
{
    return {
        chinese
            ? "另一个工具正在与控制器通讯:\r\n无法分辨控制器的响应\r\n控制器可能只有部分新参数, 请在其停止后重新导入"
            : "Another tool is talking to the controller:\r\nits answers cannot be told from this "
              "download's.\r\nThe controller may hold part of the file:\r\nwrite the file again once it "
              "has stopped.",
        "another tool is talking to the controller: its answers cannot be told from this download's",
        "另一个工具正在与控制器通讯，无法分辨控制器的响应"};
}

}  // namespace

SetupTransfer::SetupTransfer(HostLink& link, TransferPanel& panel, TransferWindowPart* window,
                             SetupTransferOptions options)
    : link_(link), panel_(panel), window_(window), options_(options)
{
}

void SetupTransfer::SetWorkingFolder(const std::string& folder)
{
    panel_.EE_write_fileselect.SetFolder(folder);
}

std::string SetupTransfer::T(const char* english, const char* chinese) const
{
    return link_.Chinese() ? chinese : english;
}

std::string SetupTransfer::Level() const
{
    return link_.parts.config ? link_.parts.config->AccessLevel() : std::string();
}

bool SetupTransfer::Production() const
{
    return ui::text::ReadLeadingNumber(Level()) == 3;
}

SetupIdentity SetupTransfer::ConnectedIdentity() const
{
    const LinkValues& v = link_.values;
    SetupIdentity id;
    id.controlCode = static_cast<int16_t>(ui::text::ReadLeadingNumber(v.ControllerCodeText));
    id.firmwareMajor = static_cast<int16_t>(v.FirmwareMajor);
    id.firmwareMinor = static_cast<int16_t>(v.FirmwareMinor);
    id.totalParameters = v.TotalSetupVariables;
    return id;
}

std::string SetupTransfer::CurrentAddressText() const
{
    const LinkValues& v = link_.values;
    const int i = v.SetupFileLineIndex;
    if (i < 1 || size_t(i) > v.SetupFileFields.size()) return std::string();
    return SetupAddressText(ui::text::HexText(v.SetupFileFields[size_t(i) - 1].address, 4));
}

void SetupTransfer::SetModeButtonsEnabled(bool enabled)
{
    if (window_) window_->SetModeButtonsEnabled(enabled);
}

// ---- Handlers of the panel ----

void SetupTransfer::EE_read_button_Click()
{
    panel_.EE_read_button.Value = true;
    panel_.EE_write_button.Value = panel_.Opt_Auxilary_Read.Value = false;
    link_.SetStatus(T("Saving Values from Controller\r\nChoose Filename ", "从控制器导出参数\r\n选择参数保存的文件名"));
    panel_.EE_write_fileselect.Visible = false;
    ++panel_.frameRepaints;
    link_.values.CommState = ST_EEPROM_READ_INIT;
    panel_.ShowNameBox();
    panel_.ArmTransferButton(T("READ AND SAVE", "导出,保存"), Level());
    panel_.EE_xfer_button.Visible = false;
}

void SetupTransfer::EE_write_button_Click()
{
    panel_.EE_write_button.Value = true;
    panel_.EE_read_button.Value = panel_.Opt_Auxilary_Read.Value = false;
    panel_.EE_xfer_frame.Visible = true;
    link_.values.CommState = ST_EEPROM_WRITE_INIT;
    panel_.ShowFileList();
    panel_.EE_xfer_button.Visible = false;
}

void SetupTransfer::EE_save_textbox_Change()
{
    panel_.ArmTransferButton(T("READ AND SAVE", "导出,保存"), Level());
}

void SetupTransfer::ArmWriteNow()
{
    panel_.ArmTransferButton(T("WRITE NOW", "开始导入"), Level());
}

void SetupTransfer::EE_write_fileselect_Click(int index)
{
    panel_.EE_write_fileselect.Select(index);
    ArmWriteNow();
}

void SetupTransfer::EE_write_fileselect_GotFocus()
{
    if (link_.values.CommState != ST_EEPROM_READ) ArmWriteNow();
}

void SetupTransfer::EE_write_fileselect_Scroll(int top)
{
    panel_.EE_write_fileselect.ScrollTo(top);
    ArmWriteNow();
}

void SetupTransfer::RefuseName()
{
    panel_.EE_save_textbox.Text.clear();
    panel_.TransferFocus.control = "EE_save_textbox";
    panel_.EE_xfer_button.Visible = false;
    ++panel_.frameRepaints;
}

void SetupTransfer::EE_xfer_button_Click()
{
    LinkValues& v = link_.values;
    if (panel_.EE_write_button.Value) {
        // The selected entry is taken: the one clicked, or the top one after a
        // scroll. At level "3" the remembered file is selected first.
        FileListBox& list = panel_.EE_write_fileselect;
        const bool production = Level() == "3";
        if (production && !FileSaveforProduction.empty()) {
            list.Refresh();
            list.SelectName(FileSaveforProduction);
        }
        const std::string name = list.FileName();
        if (name.empty()) {
            link_.SetStatus(T("No file selected ", "没有选择文件"));
            return;
        }
        if (production && FileSaveforProduction.empty()) FileSaveforProduction = name;
        write_filename = name;
        write_pathfile = list.PathOf(name);
        v.CommState = ST_EEPROM_WRITE_CONFIRM;
        return;
    }
    if (panel_.EE_read_button.Value) {
        const std::string name = panel_.EE_save_textbox.Text;
        if (SetupFileProblem refused = writer_.Create(panel_.EE_write_fileselect.Folder(), name, ConnectedIdentity());
            refused.any()) {
            ui::ShowMessage(refused.text, refused.title);
            RefuseName();
            return;
        }
        panel_.EE_xfer_button.Text = T("READING EEPROM", "导出参数中");
        panel_.EE_xfer_button.Enabled = false;
        save_filename = name + ".stu";
        save_pathfile = save_filename;
        linkLostAtLine_ = -1;
        v.CommState = ST_EEPROM_READ;
        v.CommandPending = kFalse;
        SendCommand(link_, CmdEepromReadFirst);
        return;
    }
    panel_.EE_save_textbox.Visible = false;
    panel_.EE_write_fileselect.Visible = false;
    panel_.EE_xfer_button.Text.clear();
    panel_.EE_xfer_button.Enabled = false;
    panel_.Opt_Auxilary_Read.Enabled = false;
}

void SetupTransfer::WindowClosing()
{
    // Nothing goes out after the write mode's end: no line, no resend.
    if (link_.parts.engineTimer) link_.parts.engineTimer->Stop();
    writer_.Abandon();
    const bool cutShort = std::exchange(writing_, false);
    const bool owed = writeModeOpen_;
    // Straight to the adapter, the frames built when the write began: at
    // exit, what the engine builds lazily may be gone already.
    const WriteModeLeft left = owed ? EndAndWait() : WriteModeLeft::Closed;
    writeModeOpen_ = false;  // nothing goes out any more
    if (cutShort) {
        SayWriteEnding(Interrupted(left), link_.Chinese(), this);
    } else if (owed && left != WriteModeLeft::Closed && failed_) {
        failed_->left = left;
        SayWriteEnding(*failed_, link_.Chinese(), this);
    }
    failed_.reset();
}

void SetupTransfer::AfterReceive(bool took)
{
    // Never into a write under way: its own end pair closes it.
    if (!writing_) FollowWriteEnd(took);
    ShowEndedLine();
}

void SetupTransfer::Suspending()
{
    if (writing_) {
        writing_ = false;
        stopWrite_ = true;
        // Straight to the adapter: the engine's step may be the one waiting.
        // Not heard across it, the end stays owed: it goes again once the
        // program goes on.
        const WriteModeLeft left = !writeModeOpen_                         ? WriteModeLeft::Closed
                                   : EndAndWait() == WriteModeLeft::Closed ? WriteModeLeft::Closed
                                                                           : WriteModeLeft::Owed;
        const WriteEnding ending = Interrupted(left);
        endBase_ = doubtBase_ = endShown_ = WriteEndingText(ending, link_.Chinese());
        link_.SetStatus(endShown_);
        failed_ = ending;
        endDoubtSaid_ = left == WriteModeLeft::Owed;
        endSaid_ = true;
        // The line now, the box once the program goes on.
        SayWriteEnding(ending, link_.Chinese(), this);
        return;
    }
    // A write that ended with its end not yet known delivered: it goes once
    // more before the program stops; not heard across it, what it leaves is
    // said (once) if it has not been.
    if (!writeModeOpen_ || EndAndWait() == WriteModeLeft::Closed) return;
    if (failed_ && !endSaid_) {
        failed_->left = WriteModeLeft::Owed;
        endSaid_ = true;
        SayWriteEnding(*failed_, link_.Chinese(), this);
    }
}

StepEnd SetupTransfer::WriteStopped()
{
    LinkValues& v = link_.values;
    stopWrite_ = false;
    // Once more from the step: a begin pair the suspend came between goes
    // after the end it sent.
    if (options_.opensWriteMode) writeModeOpen_ = true;
    CloseWriteMode();
    panel_.EE_xfer_frame.Visible = false;
    TransferEnded();
    ResetReply(link_, 0);
    link_.SetTick(500);
    v.CommState = ST_CONNECTED;
    return StepEnd::Normal;
}

// A copy or download that disabled the mode buttons and the options gives
// them back when it ends, however it ends: the user can go on.
void SetupTransfer::TransferEnded()
{
    SetModeButtonsEnabled(true);
    panel_.SetOptionsEnabled(true);
    panel_.EE_save_textbox.Enabled = true;
}

// ---- Copy ----

void SetupTransfer::CopyFailed(const SetupFileProblem& problem)
{
    LinkValues& v = link_.values;
    writer_.Abandon();
    TransferEnded();
    link_.SetStatus(problem.text);
    ui::ShowMessage(problem.text, problem.title);
    ResetReply(link_, 0);
    link_.SetTick(500);
    v.CommState = ST_CONNECTED;
}

StepEnd SetupTransfer::Read(ProtocolEngine& e, const std::string& reply)
{
    LinkValues& v = link_.values;
    e.Debug().Debug_Stat.Text = "ST_EEPROM_READ retry = " + ui::text::DecimalText(v.retry);
    if (AnotherNodeHeard(v)) {
        CopyFailed(CopyDisturbed(link_.Chinese()));
        return StepEnd::Normal;
    }
    // A lost link is what the copy's failure names, whatever it led to (no
    // answer, answers that could not be confirmed once it was back).
    if (linkLostAtLine_ < 0 && !ControllerIsHeard()) linkLostAtLine_ = v.EepromLineCounter;
    if (const int line = TakeUnconfirmedAnswer(v); line >= 0) {
        CopyFailed(linkLostAtLine_ >= 0 ? CopyUnanswered(linkLostAtLine_, false, link_.Chinese())
                                        : CopyNotConfirmed({line}, link_.Chinese()));
        return StepEnd::Normal;
    }

    auto timeoutText = [](const WaitTextArgs& a) {
        return a.chinese
                   ? "参数导出超时\r\n响应代码:" + a.code + "\r\n检查控制器的连接"
                   : "Timeout receiving Controller\r\nEEPROM Values " + a.code + "\r\nCheck Connections to Controller";
    };
    auto dots = [](const WaitTextArgs& a) { return a.status + kDots; };
    ReplyWait rule;
    rule.retryLimit = 10;
    rule.resendText = dots;
    rule.timeoutNoReply = timeoutText;
    rule.timeoutOtherCode = timeoutText;
    rule.fallbackState = ST_CONNECT;
    rule.fallbackBeforeReset = true;
    rule.tickAfterTimeoutMs = 500;
    rule.onTimeout = [this, reply] {
        writer_.Abandon();
        TransferEnded();
        // Unanswered: the box says why and that no file was kept (another
        // code has had its own box from the rule).
        if (reply == "80") {
            const bool lost = linkLostAtLine_ >= 0 || !ControllerIsHeard();
            const SetupFileProblem why = CopyUnanswered(
                linkLostAtLine_ >= 0 ? linkLostAtLine_ : link_.values.EepromLineCounter, !lost, link_.Chinese());
            ui::ShowMessage(why.text, why.title);
        }
    };

    if (reply == "80") {
        rule.form = WaitForm::SixTickResend;
        rule.silentTicks = 5;
        rule.request = kResendLastCommand;
        rule.resendTickMs = 0;
        return e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick ? StepEnd::EndTick : StepEnd::Normal;
    }
    if (reply != "B6" && reply != "B7") {
        rule.form = WaitForm::UnexpectedReply;
        rule.request = CmdEepromReadAgain;
        rule.resendTickMs = 100;
        rule.unexpectedBoxTitle = "Unexpected Response to EE READ ";
        e.ApplyWaitRule(rule, reply);
        return StepEnd::Normal;
    }

    panel_.EE_xfer_button.Text = T("READING EEPROM", "导出参数中");
    panel_.EE_xfer_button.Enabled = false;
    SetModeButtonsEnabled(false);
    panel_.SetOptionsEnabled(false);
    panel_.EE_save_textbox.Enabled = false;

    // Before the last line is stored, what was taken on trust and then put in
    // doubt is read again; the step waits for it with its code.
    if (reply == "B7") {
        const SettledAnswers settled = SettleAnswers(link_);
        if (settled.pending) return StepEnd::EndTick;
        if (!settled.lines.empty()) {
            CopyFailed(CopyNotConfirmed(settled.lines, link_.Chinese()));
            return StepEnd::Normal;
        }
    }
    EepromLineBytes bytes{};
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = ByteOfText(v.RxLineBytes[3 + k]);
    if (SetupFileProblem failed = writer_.AppendLine(bytes); failed.any()) {
        CopyFailed(failed);
        return StepEnd::Normal;
    }
    const std::string field0 = Field0Text(bytes);
    link_.SetStatus(T("Saving EEPROM from Controller\r\nAddress Line  ", "正从控制器导出第 ") + field0 +
                    T("", " 行参数"));
    if (reply == "B6") {
        // The resend limit is each line's: a drive slow enough to need a
        // resend for every line still gets the whole image copied.
        v.retry = 0;
        SendCommand(link_, CmdEepromReadNext);
        ui::Pause(1);
        return StepEnd::Normal;
    }
    if (SetupFileProblem failed = writer_.Finish(Level()); failed.any()) {
        CopyFailed(failed);
        return StepEnd::Normal;
    }
    panel_.EE_xfer_frame.Visible = false;
    TransferEnded();
    if (link_.Chinese())
        link_.SetStatus("控制器最后一行( " + field0 + " ) 参数已导出" + kCrLf + "存入文件 " + "< " + save_filename +
                        " >");
    else
        link_.SetStatus("EEPROM SAVED last line = " + field0 + kCrLf + "File Saved as" + kCrLf + "< " + save_filename +
                        " >");
    if (link_.Chinese())
        ui::ShowMessage("导出的参数文件名为 " + save_pathfile, "参数已导出且保存成功");
    else
        ui::ShowMessage("New File Name " + save_pathfile, "EEPROM READ AND SAVED");
    ResetReply(link_, 0);
    link_.SetTick(200);
    v.CommState = ST_CONNECTED;
    return StepEnd::Normal;
}

// ---- Program ----

// The controller is heard while the link is not judged lost: a frame came
// within the empty receive ticks the link-loss rule allows. A drive that
// broadcasts only every 100 or 500 ms is heard between its broadcasts.
bool SetupTransfer::ControllerIsHeard() const
{
    return link_.values.no_data_cnt <= kSilentTicksBeforeLoss;
}

// A frame of the controller's own came within the link-loss time.
bool SetupTransfer::DriveHeardLately() const
{
    const std::optional<int64_t> last = link_.values.heard.LastHeardNs();
    return last && NowNs() - *last <= kLinkLossNs;
}

bool SetupTransfer::MayHoldAll(bool linesNotHeld) const
{
    return !linesNotHeld && linesSent_ >= SetupFileLineCount;
}

WriteEnding SetupTransfer::Interrupted(WriteModeLeft left) const
{
    WriteEnding ending{true, {}, {}, HeldLines(), left};
    ending.mayHoldAll = MayHoldAll();
    return ending;
}

PartialSetup SetupTransfer::HeldLines() const
{
    return {linesConfirmed_, linesSent_ > linesConfirmed_, SetupFileLineCount};
}

void SetupTransfer::WriteFailed(const std::string& english, const std::string& chinese, bool counted, bool linesNotHeld)
{
    WriteEnding ending{false, english, chinese, std::nullopt, WriteModeLeft::Closed};
    if (counted) ending.held = HeldLines();
    ending.mayHoldAll = MayHoldAll(linesNotHeld);
    CloseWriteMode();
    // Not yet known delivered: said owed where it cannot be soon (refused,
    // or the controller not heard lately), else left to the status and the
    // close should it not be.
    if (writeModeOpen_) ending.left = endTaken_ && DriveHeardLately() ? WriteModeLeft::Sent : WriteModeLeft::Owed;
    endBase_ = doubtBase_ = endShown_ = link_.Status();
    endDoubtSaid_ = ending.left == WriteModeLeft::Owed;
    endSaid_ = true;
    failed_ = ending;
    SayWriteEnding(ending, link_.Chinese(), this);
}

// The drive does not hold the file in some lines (or they could not be read
// back), or another node was heard: the user hears it, and write mode is
// closed. The lines the drive confirmed are not counted: they are in doubt.
void SetupTransfer::DownloadNotConfirmed(const DownloadFailure& why)
{
    LinkValues& v = link_.values;
    link_.SetStatus(why.status);
    panel_.EE_xfer_frame.Visible = false;
    TransferEnded();
    WriteFailed(why.english, why.chinese, false, why.linesNotHeld);
    ResetReply(link_, 0);
    link_.SetTick(500);
    v.CommState = ST_CONNECTED;
}

StepEnd SetupTransfer::Confirm(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    e.Debug().Debug_Stat.Text = "Allow User to abort if mistake";
    ui::BoxAnswer answer = ui::BoxAnswer::Ok;
    if (!Production()) {
        link_.SetStatus(T("PLEASE CONFIRM \r\nSETUP DOWNLOAD", "请确认是否要导入参数"));
        answer = ui::AskMessage(
            T("Selecting OK will force \r\nDOWNLOAD SETUP to Controller EEPROM", "选择OK将会强制导入参数到控制器\r\n"),
            T("CONFIRM SETUP DOWNLOAD  ", "确认导入参数  "), ui::kConfirmStyle);
    }
    if (answer == ui::BoxAnswer::Ok) {
        panel_.EE_xfer_button.Enabled = false;
        link_.SetStatus(T("EEPROM SETUP DOWNLOAD   \r\nConfirmed", "已确认导入参数"));
        e.Debug().Debug_raw.Text = "EEPROM SETUP DOWNLOAD  Confirmed";
        v.CommState = ST_VERIFY_EE_FILE;
        link_.SetTick(100);
    } else {
        panel_.EE_xfer_button.Text.clear();
        panel_.EE_xfer_button.Visible = false;
        link_.SetStatus(T("EEPROM SETUP DOWNLOAD   Aborted", "导入参数操作取消"));
        e.Debug().Debug_raw.Text = "Setup SETUP DOWNLOAD  Aborted";
        link_.SetTick(500);
        v.CommState = ST_CONNECTED;
    }
    return StepEnd::Normal;
}

StepEnd SetupTransfer::Verify(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    panel_.EE_xfer_button.Text = T("Verifying Data", "验证数据");
    panel_.EE_xfer_button.Enabled = false;
    e.Debug().Debug_Stat.Text = "Verify data in file selected ";

    SetupCheckTarget target;
    target.connected = ConnectedIdentity();
    target.firmwareCustomerId = link_.values.FirmwareCustomerId;
    target.chinese = link_.Chinese();
    target.checksCustomerId = options_.checksCustomerId;
    const SetupCheckResult result = CheckSetupFile(write_pathfile, target);
    SetupFileLineCount = result.lineCount;

    switch (result.failure) {
    case SetupCheckFailure::None: break;
    case SetupCheckFailure::LineSum:
    case SetupCheckFailure::Address:
        link_.SetStatus(result.text);
        ui::AskMessage(
            result.text,
            result.failure == SetupCheckFailure::LineSum ? "FILE CHECKSUM ERROR  " : "FILE VERIFICATION ERROR  ",
            ui::kConfirmStyle);
        EE_write_button_Click();
        link_.SetTick(300);
        link_.SetStatus("Please Choose another File  ");
        v.CommState = ST_EEPROM_WRITE_INIT;
        return StepEnd::EndTick;
    default:
        EE_write_button_Click();
        link_.SetStatus(result.text);
        ui::AskMessage(result.text, "FILE VERIFICATION ERROR  ", ui::kConfirmStyle);
        link_.SetTick(500);
        return StepEnd::EndTick;
    }

    // Only the lines the check read are sent; the file is not read again.
    v.SetupFileFields.clear();
    for (const auto& fields : result.lines) {
        SetupLineFields line;
        line.address = fields[0];
        for (size_t k = 0; k < line.words.size(); ++k) line.words[k] = fields[k + 1];
        v.SetupFileFields.push_back(line);
    }
    std::string last;
    for (uint16_t f : result.lines.back()) last += (last.empty() ? "&H" : " &H") + ui::text::HexText(f, 4);
    e.Debug().Debug_Stat.Text = last;
    EE_write_button_Click();
    link_.SetStatus(result.text);
    writing_ = true;
    linesConfirmed_ = linesSent_ = 0;
    failed_.reset();
    endTry_.reset();
    endTaken_.reset();
    firstEndTaken_.reset();
    endDoubtSaid_ = endSaid_ = endedLineOwed_ = false;
    if (options_.opensWriteMode) {
        writeModeOpen_ = true;
        // The claims that the write mode ended rest on this controller's
        // frames.
        v.heard.Follow(ConnectedControllerFrames(v));
        const CommandTable& rows = link_.commands ? *link_.commands : CommandRows();
        writeEndFrames_ = BuildCommandFrames(CmdSetupWriteEnd, v, rows).frames;
        for (int k = 0; k < 2; ++k) {
            SendCommand(link_, CmdSetupWriteBegin);
            ui::Pause(10);
        }
    }
    v.CommState = ST_EEPROM_WRITE_SETUP;
    v.SetupFileLineIndex = 1;
    return StepEnd::Normal;
}

StepEnd SetupTransfer::WriteSetup(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    if (stopWrite_) return WriteStopped();
    e.Debug().Debug_Stat.Text = "ST_EEPROM_WRITE_SETUP";
    if (link_.Chinese())
        link_.SetStatus("正从参数文件 <" + write_filename + " > \r\n导入参数到控制器 ");
    else
        link_.SetStatus("Writing Setup File \r\n<" + write_filename + " >\r\nto Controller ");
    link_.SetTick(300);
    panel_.EE_xfer_button.Text = T("Writing", "导入参数中");
    panel_.EE_xfer_button.Enabled = false;
    panel_.EE_write_fileselect.Visible = false;
    panel_.EE_write_fileselect.Enabled = false;
    panel_.SetOptionsEnabled(false);
    SetModeButtonsEnabled(false);
    v.SetupFileLineIndex = 1;
    linesSent_ = 1;
    SendCommand(link_, CmdEepromWriteLine);
    v.CommState = ST_EEPROM_WRITE;
    v.retry = 0;
    v.msg_wait = 0;
    return StepEnd::Normal;
}

StepEnd SetupTransfer::Write(ProtocolEngine& e, const std::string& reply)
{
    LinkValues& v = link_.values;
    if (stopWrite_) return WriteStopped();
    e.Debug().Debug_Stat.Text = "ST_EEPROM_WRITE";
    const std::string address = CurrentAddressText();
    if (AnotherNodeHeard(v)) {
        DownloadNotConfirmed(Disturbed(link_.Chinese()));
        return StepEnd::Normal;
    }
    ReplyWait rule;
    rule.retryLimit = 10;
    rule.request = CmdEepromWriteLine;
    rule.tickAfterTimeoutMs = 500;
    rule.onTimeout = [this, reply, address] {
        TransferEnded();
        if (reply != "80" && !reply.empty())
            WriteFailed("the controller answered Address line " + address + " with response code " + reply,
                        "控制器以响应代码 " + reply + " 回应第 " + address + " 行数据");
        else if (ControllerIsHeard())
            WriteFailed("the controller did not acknowledge Address line " + address,
                        "控制器没有确认第 " + address + " 行数据");
        else
            WriteFailed("the link to the controller was lost at Address line " + address,
                        "与控制器的连接在第 " + address + " 行数据时中断");
    };
    if (reply == "80") {
        rule.form = WaitForm::SixTickResend;
        rule.raiseRetryFirst = true;
        rule.resendTickMs = 100;
        rule.repaintEveryRetries = 3;
        rule.resendText = [address](const WaitTextArgs& a) {
            const std::string r = ui::text::DecimalText(a.retry);
            return a.chinese ? "等待控制器对第 " + address + " 数据\r\n导入的确认 > " + r
                             : "Waiting for Acknowlegement \r\nfrom Controller > " + r + "\r\nAddress line " + address;
        };
        rule.timeoutNoReply = [](const WaitTextArgs& a) {
            return std::string(a.chinese ? "等待控制器确认超时 \r\n请检查连接或重启电源"
                                         : "Acknowlegement timeout \r\nCheck connections or cycle power");
        };
        rule.fallbackState = ST_CONNECT;
        e.ApplyWaitRule(rule, reply);
        return StepEnd::EndTick;
    }
    if (reply != "B8") {
        rule.form = WaitForm::SilentTicks;
        rule.countTickMs = 25;
        rule.resendTickMs = 0;
        rule.resendText = [address](const WaitTextArgs& a) {
            return "Resending EEPROM Data " + ui::text::DecimalText(a.retry) + "\r\nAddress line " + address +
                   "\r\nresponse_code = " + a.code;
        };
        rule.timeoutOtherCode = [address](const WaitTextArgs& a) {
            return "Unsuccessful  Response Code " + a.code + "\r\nAddress line " + address;
        };
        rule.fallbackState = ST_CONNECTED;
        return e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick ? StepEnd::EndTick : StepEnd::Normal;
    }

    SetModeButtonsEnabled(false);
    // The last line's step runs again on every tick of the quiet wait that
    // follows: the count is the lines confirmed, not the steps.
    linesConfirmed_ = v.SetupFileLineIndex;
    if (v.SetupFileLineIndex < SetupFileLineCount) {
        if (link_.Chinese())
            link_.SetStatus("成功地导入了\r\n 第 " + address + " 行数据");
        else
            link_.SetStatus("Successful Sending of \r\n Address line " + address);
        ++v.SetupFileLineIndex;
        v.retry = 0;  // each line has its own resends, as in the copy
        linesSent_ = v.SetupFileLineIndex;
        SendCommand(link_, CmdEepromWriteLine);
        link_.SetTick(100);
        return StepEnd::Normal;
    }
    // Lines whose acknowledgement could not be attributed are read back first.
    const SettledAnswers settled = SettleAnswers(link_);
    if (AnotherNodeHeard(v)) {
        DownloadNotConfirmed(Disturbed(link_.Chinese()));
        return StepEnd::Normal;
    }
    if (settled.pending) return StepEnd::EndTick;
    if (!settled.lines.empty()) {
        DownloadNotConfirmed(NotHeld(settled.lines, link_.Chinese()));
        return StepEnd::Normal;
    }
    link_.SetTick(300);
    panel_.EE_xfer_frame.Visible = false;
    CloseWriteMode();
    endBase_ = endShown_ = link_.Chinese()
                               ? "成功地导入了 \r\n最后一行 " + address + " 数据\r\n全部参数都已导入完毕"
                               : "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line " + address;
    doubtBase_ = T("Successful Sending of \r\nNew EEPROM Data", "全部参数都已导入完毕");
    link_.SetStatus(endShown_);
    if (!writeModeOpen_) {
        // The whole file confirmed and no write mode to close: an earlier
        // write's partial setup is no longer what the controller holds.
        connection::TakeBackEndUnfinished(this);
    } else {
        // Written, the end not yet known delivered: until the controller is
        // heard across it the program's end is unfinished (nothing said yet:
        // a close or signal meanwhile says it); refused, or not confirmed
        // within the link-loss time, the status says write mode may still be
        // open and the end goes again (FollowWriteEnd).
        WriteEnding ending;
        ending.written = true;
        ending.held = PartialSetup{linesConfirmed_, false, SetupFileLineCount};
        ending.left = WriteModeLeft::Owed;
        failed_ = ending;
        connection::MarkEndUnfinished(this);
        if (!endTaken_) SayEndInDoubt();
    }
    TransferEnded();
    if (!Production()) {
        v.CommState = ST_CONNECTED;
        return StepEnd::Normal;
    }
    ui::Beep();
    ui::ShowMessage("Turn Power OFF to the controller", window_ ? window_->ApplicationTitle() : std::string());
    link_.SetTick(300);
    v.CommState = ST_CONNECT;
    return StepEnd::Normal;
}

// ---- Registration ----

void SetupTransfer::RegisterStates(ProtocolEngine& engine)
{
    engine.RegisterNamed(ST_EEPROM_XFER_MODE, [this](ProtocolEngine&, const std::string&) {
        writer_.Abandon();
        panel_.EE_xfer_frame.Visible = true;
        if (window_) window_->ShowModeScreen();
        link_.SetStatus(T("Choose Operation", "操作选择"));
        return StepEnd::Normal;
    });
    engine.RegisterNamed(ST_EEPROM_READ_INIT, [this](ProtocolEngine&, const std::string&) {
        writer_.Abandon();
        panel_.EE_write_fileselect.Visible = false;
        return StepEnd::Normal;
    });
    engine.RegisterNamed(ST_EEPROM_READ,
                         [this](ProtocolEngine& e, const std::string& reply) { return Read(e, reply); });
    engine.RegisterNamed(ST_EEPROM_WRITE_INIT, [this](ProtocolEngine& e, const std::string&) {
        writer_.Abandon();
        e.Debug().Debug_Stat.Text = "send command to check against connect data ";
        // The list is read again; a file the user clicked since "Program"
        // (the tick may come after the click) stays selected.
        FileListBox& list = panel_.EE_write_fileselect;
        const std::string clicked = list.FileName();
        list.Pattern = "*.stu";
        list.Show();
        if (!clicked.empty()) list.SelectName(clicked);
        link_.values.CommandPending = kFalse;
        link_.values.CommState = ST_VERIFY_CONTROL_EE;
        return StepEnd::Normal;
    });
    engine.RegisterNamed(ST_VERIFY_CONTROL_EE, [this](ProtocolEngine& e, const std::string& reply) {
        LinkValues& v = link_.values;
        e.Debug().Debug_Stat.Text = "ST_VERIFY_CONTROL_EE";
        // Nothing outstanding (the empty code after a reset) waits for the user
        // too: a timeout to the idle state would hide "WRITE NOW" on every tick.
        if (reply == "80" || reply.empty()) {
            v.msg_wait = AddCount(v.msg_wait, 1);
            link_.SetTick(100);
            if (v.retry % 3 == 0) v.RepaintRequested = kTrue;
            return StepEnd::EndTick;
        }
        ReplyWait rule;
        rule.countTickMs = 25;
        rule.resendTickMs = 25;
        rule.request = kResendNothing;
        rule.resendText = [](const WaitTextArgs& a) {
            return "Resending Verify Command \r\n" + ui::text::DecimalText(a.retry);
        };
        rule.timeoutOtherCode = [](const WaitTextArgs& a) {
            return "Timeout Receiving \r\nIndentity Response " + a.code + " " + a.rxByte3;
        };
        rule.timeoutNoReply = rule.timeoutOtherCode;
        rule.fallbackState = ST_CONNECTED;
        return e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick ? StepEnd::EndTick : StepEnd::Normal;
    });
    engine.RegisterNamed(ST_EE_WRITE_WAIT, [this](ProtocolEngine& e, const std::string&) {
        link_.values.CommState = ST_EE_WRITE_WAIT;
        e.Debug().Debug_Stat.Text = "Stay here until filed selected from list";
        if (Level() == "3" && !FileSaveforProduction.empty())
            panel_.EE_write_fileselect.SelectName(FileSaveforProduction);
        return StepEnd::Normal;
    });
    engine.RegisterNamed(ST_EEPROM_WRITE_CONFIRM, [this](ProtocolEngine& e, const std::string&) { return Confirm(e); });
    engine.RegisterNamed(ST_VERIFY_EE_FILE, [this](ProtocolEngine& e, const std::string&) { return Verify(e); });
    engine.RegisterNamed(ST_EEPROM_WRITE_SETUP,
                         [this](ProtocolEngine& e, const std::string&) { return WriteSetup(e); });
    engine.RegisterNamed(ST_EEPROM_WRITE,
                         [this](ProtocolEngine& e, const std::string& reply) { return Write(e, reply); });
}

}  // namespace host
