/*
 * Runs the firmware-upgrade dialogue as engine states over the shared CommState. The init state
 * shows the "*.hex" list and moves to the file wait. A click or a scroll selects an entry and arms
 * the button. The button checks that the file opens and moves to the second confirmation, and the
 * third confirmation sends the bootloader request. The ack wait then applies the wait rule until
 * its timeout falls back to the connected state. Each handler sets the next state and often the
 * tick delay. The engine calls the registered state on its next tick.
 */
#include "host/views/FirmwareUpgrade.h"

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "ui/Files.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

FirmwareUpgrade::FirmwareUpgrade(HostLink& link, FirmwarePanel& panel, TransferWindowPart* window)
    : link_(link), panel_(panel), window_(window)
{
}

void FirmwareUpgrade::SetWorkingFolder(const std::string& folder)
{
    panel_.FW_write_fileselect.SetFolder(folder);
}

// Each click or scroll puts the dialogue back in the file wait, with the button labelled and
// enabled, even after an earlier choice had moved it on.
void FirmwareUpgrade::ArmUpgradeButton()
{
    panel_.FW_xfer_button.Text = "UPGRADE  FIRMWARE";
    panel_.FW_xfer_button.Enabled = true;
    panel_.FW_xfer_button.Visible = true;
    ++panel_.frameRepaints;
    link_.values.CommState = ST_FW_WRITE_WAIT;
}

void FirmwareUpgrade::FW_write_fileselect_Click(int index)
{
    panel_.FW_write_fileselect.Select(index);
    ArmUpgradeButton();
}

void FirmwareUpgrade::FW_write_fileselect_Scroll(int top)
{
    panel_.FW_write_fileselect.ScrollTo(top);
    ArmUpgradeButton();
}

// The button either falls back (no selection goes to the connected state after 300; an unreadable
// file stays in the file wait with the reason shown) or records the name and moves on to the
// second confirmation.
void FirmwareUpgrade::FW_xfer_button_Click()
{
    LinkValues& v = link_.values;
    const bool chinese = link_.Chinese();
    const std::string name = panel_.FW_write_fileselect.FileName();
    if (name.empty()) {
        link_.SetStatus(chinese ? "没有选择文件" : "No file selected ");
        v.CommState = ST_CONNECTED;
        link_.SetTick(300);
        return;
    }
    // The name is resolved in the list's folder; the file is opened only to
    // see that it can be read.
    const std::string path = panel_.FW_write_fileselect.PathOf(name);
    const ui::OpenedFile file = ui::OpenRegularFile(path);
    if (!file) {
        link_.SetStatus("Firmware file could not be opened\r\n< " + name + " >\r\n" + file.problem());
        v.CommState = ST_FW_WRITE_WAIT;
        return;
    }
    // Only the bare name is kept, not the path built from the list's folder.
    firmware_pathfile = name;
    v.CommState = ST_FW_WRITE_CONFIRM2;
    panel_.FW_xfer_frame.Text = "Upgrade File Selected";
    link_.SetStatus(chinese ? "已选择文件" : "Upgrade File Selected ");
}

// First confirmation. OK leads to the file list, and any other answer goes back to the connected
// state. The next tick comes after 100 either way.
StepEnd FirmwareUpgrade::Verify(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    e.Debug().Debug_Stat.Text = "ST_VERIFY_BOOTLOAD_MODE";
    link_.SetStatus("PLEASE   C O N F I R M\r\nFIRMWARE   U P G R A D E\r\n NOT FOR SETUP VALUES ! ! ! ");
    const ui::BoxAnswer answer = ui::AskMessage(
        "Selecting OK will force\r\nF I R M W A R E\r\nU P G R A D E  of Controller\r\n N O T   F O R   "
        "S E T U P   V A L U E S  ! ! ! ",
        "CONFIRM   F I R M W A R E    U P G R A D E ", ui::kConfirmStyle);
    if (answer == ui::BoxAnswer::Ok) {
        link_.SetStatus("F i r m w a r e   U p g r a d e \r\nStage 1 Confirmed");
        if (window_) window_->ShowModeScreen();
        e.Debug().Debug_raw.Text = "Stage 1 Bootload Command Confirmed";
        v.CommState = ST_FW_WRITE_INIT;
    } else {
        link_.SetStatus("Firmware Upgrade Aborted");
        e.Debug().Debug_raw.Text = "Firmware Upgrade aborted";
        v.CommState = ST_CONNECTED;
    }
    link_.SetTick(100);
    return StepEnd::Normal;
}

// Second confirmation, reached after a file is chosen. OK disables the button and moves to the
// third confirmation after 100. Any other answer clears the button's text and returns to the
// connected state after 500.
StepEnd FirmwareUpgrade::Confirm2(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    e.Debug().Debug_Stat.Text = "Allow User to abort if mistake";
    link_.SetStatus("PLEASE  CONFIRM \r\nF I R M W A R E   \r\n    U P G R A D E");
    const ui::BoxAnswer answer = ui::AskMessage("Selecting OK will force \r\nF I R M W A R E    U P G R A D E",
                                                "CONFIRM   F I R M W A R E    U P G R A D E", ui::kConfirmStyle);
    if (answer == ui::BoxAnswer::Ok) {
        panel_.FW_xfer_button.Enabled = false;
        link_.SetStatus("F I R M W A R E \r\n  U P G R A D E\r\n    C O N F I R M E D ");
        e.Debug().Debug_raw.Text = "F I R M W A R E     U P G R A D E   Confirmed";
        v.CommState = ST_ENTER_BOOTLOAD_MODE;
        link_.SetTick(100);
    } else {
        panel_.FW_xfer_button.Text.clear();
        panel_.FW_xfer_button.Enabled = false;
        link_.SetStatus("FIRMWARE \r\n  U P G R A D E    Aborted");
        e.Debug().Debug_raw.Text = "FIRMWARE   U P G R A D E   Aborted";
        link_.SetTick(500);
        v.CommState = ST_CONNECTED;
    }
    return StepEnd::Normal;
}

// Third confirmation. On OK the request is sent and the ack wait is entered. On any other answer
// the dialogue goes back to the connected state after 25.
StepEnd FirmwareUpgrade::Enter(ProtocolEngine& e)
{
    LinkValues& v = link_.values;
    const ui::BoxAnswer answer = ui::AskMessage(
        "R E C O N F I R M   Controller\r\n  FIRMWARE    U P G R A D E \r\n    N O T   F O R   S E T U P   V A L U E S "
        " "
        "! ! ! ",
        "RECONFIRM   F I R M W A R E    U P G R A D E", ui::kConfirmStyle);
    if (answer == ui::BoxAnswer::Ok) {
        link_.SetStatus("Starting Firmware Upgrade \r\nof Controller ");
        if (window_) window_->ShowModeScreen();
        // The reply and the pending flag are cleared before the request goes out, so the ack wait
        // starts from this request.
        ResetReply(link_, 0);
        v.CommandPending = kFalse;
        SendCommand(link_, CmdEnterBootload);
        v.CommState = ST_BOOTLOAD_ACK_WAIT;
        link_.SetTick(100);
    } else {
        link_.SetStatus("Firmware Upgrade Aborted");
        e.Debug().Debug_raw.Text = "Bootload Mode aborted";
        link_.SetTick(25);
        v.CommState = ST_CONNECTED;
    }
    return StepEnd::Normal;
}

StepEnd FirmwareUpgrade::AckWait(ProtocolEngine& e, const std::string& reply)
{
    // No frame reports the bootloader ready: every code, "B4" included, goes
    // by the wait rule and the dialogue ends in its timeout.
    ReplyWait rule;
    rule.request = CmdEnterBootload;
    rule.resendText = [](const WaitTextArgs& a) {
        return "Resending Firmware Upgrade Command \r\n" + ui::text::DecimalText(a.retry);
    };
    rule.timeoutNoReply = [](const WaitTextArgs& a) {
        return "Timeout Receiving \r\n  Firmware Upgrade Response " + a.code + " " + a.rxByte3;
    };
    // A timeout shows the same text whether no reply came or another code did. Both end in the
    // connected state.
    rule.timeoutOtherCode = rule.timeoutNoReply;
    rule.fallbackState = ST_CONNECTED;
    // A silent tick ends the engine's tick at once; every other outcome finishes it normally.
    return e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick ? StepEnd::EndTick : StepEnd::Normal;
}

// Each state is registered as a lambda that captures this. The FirmwareUpgrade must therefore
// outlive the engine's use of these states.
void FirmwareUpgrade::RegisterStates(ProtocolEngine& engine)
{
    engine.RegisterNamed(ST_VERIFY_BOOTLOAD_MODE, [this](ProtocolEngine& e, const std::string&) { return Verify(e); });
    engine.RegisterNamed(ST_FW_WRITE_INIT, [this](ProtocolEngine& e, const std::string&) {
        link_.values.CommandPending = kFalse;
        e.Debug().Debug_Stat.Text = "ST_FW_WRITE_INIT";
        link_.SetStatus("To  U P G R A D E\r\nController  F I R M W A R E , \r\nChoose File Name");
        // The pattern is set before Show, because Show reads the folder again with it. Letters
        // match without case, so ".HEX" files are listed too.
        panel_.FW_write_fileselect.Pattern = "*.hex";
        panel_.FW_write_fileselect.Show();
        panel_.FW_write_fileselect.Enabled = true;
        panel_.FW_xfer_button.Enabled = false;
        link_.values.CommState = ST_FW_WRITE_WAIT;
        return StepEnd::Normal;
    });
    // The file wait sets its own state again and clears the pending flag. Only the button's click
    // moves the dialogue on.
    engine.RegisterNamed(ST_FW_WRITE_WAIT, [this](ProtocolEngine& e, const std::string&) {
        link_.values.CommandPending = kFalse;
        link_.values.CommState = ST_FW_WRITE_WAIT;
        e.Debug().Debug_Stat.Text = "Stay here until filed selected from list";
        panel_.FW_xfer_frame.Text = "CHOOSE FILE FOR UPGRADE";
        return StepEnd::Normal;
    });
    engine.RegisterNamed(ST_FW_WRITE_CONFIRM2, [this](ProtocolEngine& e, const std::string&) { return Confirm2(e); });
    engine.RegisterNamed(ST_ENTER_BOOTLOAD_MODE, [this](ProtocolEngine& e, const std::string&) { return Enter(e); });
    engine.RegisterNamed(ST_BOOTLOAD_ACK_WAIT,
                         [this](ProtocolEngine& e, const std::string& reply) { return AckWait(e, reply); });
}

}  // namespace host
