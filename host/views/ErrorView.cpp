/*
 * Drives the error and hour-meter view from the runtime and error states, and handles its buttons.
 * AuxWindow is the window side those states call: ErrorReadStarted locks the mode buttons,
 * ShowErrorView fills the frame from a finished read, and ErrorsCleared blanks it. The click
 * handlers start the read, the clear request or the return to the connect state by setting
 * CommState and sending a command. The engine's later ticks then act on that state. CMD_Save only
 * reads the view's boxes and appends them to the log.
 */
#include "host/views/ErrorView.h"

#include "host/link/BoxTitle.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "ui/Files.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

ErrorHourMeterView::ErrorHourMeterView()
{
    // Box 0 starts empty and boxes 1..7 start as a single space.
    for (size_t k = 0; k < Txt_error.size(); ++k) Txt_error[k].box.Text = k == 0 ? "" : " ";
}

void AuxWindow::RuntimePassComplete()
{
    ScaleRuntimeValues(runtime, w_.link.values, config_);
    ShowRuntimePage(w_, runtime, config_);
    w_.model.Runtime_mon_frame.Visible = true;
    ++runtimePasses;
}

void AuxWindow::BlankOldRuntimeDisplay()
{
    for (ui::TextBox& b : w_.model.RT_D) b.Text = " ";
}

void AuxWindow::ErrorReadStarted()
{
    WardexModel& m = w_.model;
    m.EE_xfer_button.Enabled = true;
    for (ui::OptionButton* o : {&m.Update_mode, &m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button,
                                &m.EE_read_button, &m.EE_write_button, &m.Opt_Auxilary_Read})
        o->Enabled = false;
    m.EE_save_textbox.Enabled = false;
}

void AuxWindow::ShowErrorView(const ErrorViewFill& fill)
{
    WardexModel& m = w_.model;
    const std::string level = w_.config.AccessLevel();
    // Only level "2" shows the clear button. Any other level leaves its visibility as it was.
    if (level == "0" || level == "1" || level == "3") view.Opt_Clear_Errors.Visible = false;
    if (level == "2") view.Opt_Clear_Errors.Visible = true;
    m.Error_HourMeter_mon_FRM.Visible = true;
    m.Error_HourMeter_mon_FRM.Top = 1980;
    m.Error_HourMeter_mon_FRM.Left = 60;
    m.Window.Height = 8000;
    // With the hour meter not shown, the count is 0 and all five part boxes are emptied.
    view.HourMeters = fill.hourMeterShown ? fill.hourMeters : 0;
    const HourMeterParts& p = fill.parts;
    ui::TextBox* boxes[] = {&view.Txt_Years, &view.Txt_Days, &view.Txt_Hours, &view.Txt_Minutes, &view.Txt_Seconds};
    const uint32_t parts[] = {p.Years, p.Days, p.Hours, p.Minutes, p.Seconds};
    for (size_t k = 0; k < 5; ++k) boxes[k]->Text = fill.hourMeterShown ? HourMeterPartText(parts[k]) : "";
    // newestBox is 1-based, so the value 3 turns Txt_error[2] red. A value outside 1..8 marks no
    // box. This loop sets no box back to white; ErrorsCleared does that.
    for (size_t k = 0; k < 8; ++k) {
        view.Txt_error[k].box.Text = fill.errorTexts[k];
        if (fill.newestBox == int(k) + 1) view.Txt_error[k].BackColor = kRed;
    }
}

void AuxWindow::ErrorsCleared()
{
    view.Opt_Clear_Errors.Caption = "Errors Cleared";
    view.Opt_Clear_Errors.Enabled = false;
    for (ColouredTextBox& b : view.Txt_error) {
        b.box.Text.clear();
        b.BackColor = kWhite;
    }
}

// Starts the error and hour-meter read. The state is set and the reply index zeroed before the
// request goes out, so the error-dump state handles the replies from the first one on.
void Opt_Auxilary_Read_Click(AuxWindow& a)
{
    WardexCore& w = a.Window();
    HostLink& link = w.link;
    LinkValues& v = link.values;
    WardexModel& m = w.model;
    m.Opt_Auxilary_Read.Value = true;
    link.SetStatus("Retreving Data from Controler\r\nPlease Wait ");
    m.EE_save_textbox.Visible = false;
    m.EE_xfer_button.Visible = false;
    v.CommState = ST_ERROR_DUMP_MODE;
    v.CommandPending = kFalse;
    v.ErrorIndex = 0;
    SendCommand(link, CmdReadError);
    m.EE_write_fileselect.Visible = false;
    m.EE_save_textbox.Visible = false;
    v.CommState = ST_ERROR_DUMP_MODE;
    // The caption is given only when a window has set armTransferButton; otherwise the button is
    // left as it was.
    if (a.armTransferButton) a.armTransferButton("LOAD Aux DATA");
    m.EE_xfer_button.Visible = false;
}

void Opt_Clear_Errors_Click(AuxWindow& a)
{
    WardexCore& w = a.Window();
    HostLink& link = w.link;
    LinkValues& v = link.values;
    const std::string level = w.config.AccessLevel();
    a.view.Opt_Clear_Errors.Value = true;
    // Only level "2" sends the clear request. The wait state then gets its first tick after 100.
    if (level == "2") {
        v.CommState = ST_WAIT_ERROR_CLEAR;
        ResetReply(link, 0);
        SendCommand(link, CmdClearErrors);
        link.SetTick(100);
        return;
    }
    // At a level other than "0" to "3" the button only stays pressed, and no state changes.
    if (level == "0" || level == "1" || level == "3") {
        ui::AskMessage("This option is not available with this version of Velkor Host", DefaultBoxTitle(),
                       ui::BoxStyle{});
        a.view.Opt_Clear_Errors.Value = false;
        a.view.Opt_Clear_Errors.Enabled = true;
        v.CommState = ST_CONNECTED;
    }
}

// The detection timer is started and the dispatch timer stopped, so the bus goes back to
// detection. CommState is ST_CONNECT and the reply is reset before either timer runs.
void CMD_Exit_Click(AuxWindow& a)
{
    WardexCore& w = a.Window();
    HostLink& link = w.link;
    LinkValues& v = link.values;
    w.model.Error_HourMeter_mon_FRM.Visible = false;
    w.model.Opt_Auxilary_Read.Value = false;
    v.CommState = ST_CONNECT;
    ResetReply(link, 0);
    v.CommandPending = kFalse;
    if (link.parts.detectionTimer) link.parts.detectionTimer->Start();
    if (link.parts.dispatchTimer) link.parts.dispatchTimer->Stop();
}

std::string ErrorLogPath(const std::string& folder)
{
    return ui::PathInFolder(folder, "ErrorLog.log");
}

// One entry holds the save time, the hour-meter count, the five part texts and the eight error
// texts, taken as the boxes show them. A blank box is saved as it is.
bool CMD_Save_Click(const ErrorHourMeterView& view, const std::string& folder, bool chinese)
{
    ErrorLogValues values;
    values.savedAt = LogDateTime();
    values.hourMeters = view.HourMeters;
    values.years = view.Txt_Years.Text;
    values.days = view.Txt_Days.Text;
    values.hours = view.Txt_Hours.Text;
    values.minutes = view.Txt_Minutes.Text;
    values.seconds = view.Txt_Seconds.Text;
    for (size_t k = 0; k < 8; ++k) values.errors[k] = view.Txt_error[k].box.Text;
    const std::string path = ErrorLogPath(folder);
    // AppendToFile gives no value on success and the reason on failure. That reason ends the
    // message shown to the user.
    const std::optional<std::string> failure = AppendToFile(path, ErrorLogEntry(values));
    if (!failure) return true;
    const char* title = chinese ? "错误记录未保存" : "Error log not saved";
    ui::AskMessage(std::string(title) + "\r\n" + path + "\r\n" + *failure, title, ui::BoxStyle{});
    return false;
}

}  // namespace host
