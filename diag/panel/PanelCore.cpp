/*
 * Holds the panel's logic over its model: the eight operator settings and their heartbeat, command
 * sending with a logged result, and the layout chosen by customer id. Each setting keeps a byte
 * value apart from its box text. Enter checks the text and stores it, and the heartbeat sends the
 * stored values. The adapter and connection are the injected ones or, when none were given, the
 * global ones.
 */
#include "diag/panel/PanelCore.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "diag/monitor/CustomerRules.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace diag {

using ui::text::ReadTypedByte;

const char* const kPanelTitle = "ZQMT3120 Virtual Control Panel";

// Each row ties a setting box to its stored byte, its Enter handler and its caption label. Row i
// is byte i of the heartbeat frame.
const std::array<PanelSettingRow, 8> PanelCore::kSettingRows = {{
    {&PanelModel::Controller_ID, &PanelCore::Controller_ID_temp, &PanelCore::Controller_ID_KeyPress,
     &PanelModel::Label3},
    {&PanelModel::Screen_Lock, &PanelCore::Screen_Lock_temp, &PanelCore::Screen_Lock_KeyPress, &PanelModel::Label6},
    {&PanelModel::Bat_Low, &PanelCore::Bat_Low_temp, &PanelCore::Bat_Low_KeyPress, &PanelModel::Label4},
    {&PanelModel::Bat_Very_Low, &PanelCore::Bat_Very_Low_temp, &PanelCore::Bat_Very_Low_KeyPress, &PanelModel::Label5},
    {&PanelModel::Dirty_Water_Full, &PanelCore::Dirty_Water_Full_temp, &PanelCore::Dirty_Water_Full_KeyPress,
     &PanelModel::Label7},
    {&PanelModel::Water_Flow_Pos, &PanelCore::Water_Flow_Pos_temp, &PanelCore::Water_Flow_Pos_KeyPress,
     &PanelModel::Label8},
    {&PanelModel::Spd_Limit_Pos, &PanelCore::Spd_Limit_Pos_temp, &PanelCore::Spd_Limit_Pos_KeyPress,
     &PanelModel::Label9},
    {&PanelModel::Reserved, &PanelCore::Reverved_temp, &PanelCore::Reserved_KeyPress, &PanelModel::Label10},
}};

PanelCore::PanelCore(const PanelProfile& p) : profile(p)
{
    // Captions are applied before Form3_Form_Load, so the stored settings are read from the texts
    // the profile set.
    ApplyProfileCaptions();
    Form3_Form_Load();
}

PanelCore::PanelCore(connection::CanAdapter& adapter, connection::ConnectionState& conn, const PanelProfile& p)
    : profile(p), adapter_(&adapter), conn_(&conn)
{
    ApplyProfileCaptions();
    Form3_Form_Load();
}

void PanelCore::ApplyProfileCaptions()
{
    // Profile captions whose name is not in the control table are ignored.
    for (const auto& [name, caption] : profile.captions)
        if (const PanelControlRow* row = FindPanelControl(name)) (m.*row->member).Text = caption;
}

connection::CanAdapter& PanelCore::adapter() const
{
    return adapter_ ? *adapter_ : connection::Adapter();
}

connection::ConnectionState& PanelCore::conn() const
{
    return conn_ ? *conn_ : connection::Conn();
}

bool PanelCore::Chinese() const
{
    return conn().ChineseTexts == 1;
}

void PanelCore::Form3_Form_Load()
{
    heartbeat_click = 0;
    // A box text that is not a byte starts its setting at 0.
    for (const PanelSettingRow& s : kSettingRows) this->*s.temp = ReadTypedByte((m.*s.box).Text).value_or(0);
}

namespace {
void RefuseNotAByte(bool chinese, const std::string& what, const std::string& text, const std::string& consequence)
{
    std::string msg = what + ": \"" + text + "\" ";
    msg += chinese ? "不是 0 到 255 之间的数。" : "is not a number from 0 to 255. ";
    msg += consequence;
    ui::ShowMessage(msg, kPanelTitle);
}
}  // namespace

void PanelCore::Refuse(const std::string& what, const std::string& text, const std::string& consequence)
{
    RefuseNotAByte(Chinese(), what, text, consequence);
}

bool SendPanelCommandTo(connection::CanAdapter& adapter, connection::ConnectionState& conn, std::optional<uint8_t> node,
                        const PanelCommandBytes& cmd, ui::TextBox& log)
{
    // The node is the caller's, or comes from the monitor's latest heartbeat
    // page; without a usable node number there is nobody to address.
    if (!node) node = ReadTypedByte(conn.Controller_Code);
    // Example: with no profile node and Controller_Code "300", no byte is read, a message names
    // the text, and nothing is sent.
    if (!node) {
        const bool chinese = conn.ChineseTexts == 1;
        RefuseNotAByte(chinese, chinese ? "控制器节点" : "Controller Code", conn.Controller_Code,
                       chinese ? "未发送。" : "Nothing was sent.");
        return false;
    }
    return SendLoggedFrame(adapter, conn, PanelCommandFrame(*node, cmd), log);
}

void PanelCore::SendPanelCommand(uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value)
{
    SendPanelCommandTo(adapter(), conn(), profile.node, {group, item, levelFlag, value}, m.Text1);
}

bool SendLoggedFrame(connection::CanAdapter& adapter, connection::ConnectionState& conn, const CanFrameRecord& frame,
                     ui::TextBox& log, int pauseMs)
{
    const int32_t result = adapter.Transmit(conn.AdapterDeviceType, 0, conn.AdapterChannel, &frame, 1);
    if (pauseMs > 0) ui::Pause(pauseMs);
    // SendFailed is set before the check and cleared only after a successful transmit, so it stays
    // 1 on failure.
    conn.SendFailed = 1;
    const bool chinese = conn.ChineseTexts == 1;
    if (!TransmitSucceeded(result)) {
        // Either outcome replaces the whole log text rather than appending to it.
        log.Text = PanelSendErrorText(chinese) + "\r\n";
        return false;
    }
    conn.SendFailed = 0;
    log.Text = PanelSendLine(frame, chinese);
    return true;
}

void PanelCore::ClickCommand(const std::string& name, const std::string& customerIdText)
{
    const PanelControlRow* row = FindPanelCommand(name);
    // Names that are not in the command table or not in this build's profile do nothing.
    if (!row || !profile.Has(name)) return;
    const PanelCommandBytes bytes = profile.BytesOf(*row);
    switch (row->click.kind) {
    case PanelClickKind::None: break;
    case PanelClickKind::Fixed: SendPanelCommand(bytes.group, bytes.item, bytes.levelFlag, bytes.value); break;
    case PanelClickKind::Aux2Level: SendLevelCommand(bytes, m.Aux2_Level, customerIdText); break;
    case PanelClickKind::ValveLevel: SendLevelCommand(bytes, m.Valve_Level, customerIdText); break;
    }
}

void PanelCore::Aux2_On_Click(const std::string& customerIdText)
{
    ClickCommand("Aux2_On", customerIdText);
}

void PanelCore::Valve_On_Click(const std::string& customerIdText)
{
    ClickCommand("Valve_On", customerIdText);
}

void PanelCore::SendLevelCommand(const PanelCommandBytes& plainOn, const ui::PlacedControl& levelBox,
                                 const std::string& customerIdText)
{
    // Level form applies always, or by customer id when the profile says so and that id's layout
    // is in level mode; otherwise the plain bytes go out.
    const bool levelForm =
        profile.levelForm == PanelLevelForm::Always || (profile.levelForm == PanelLevelForm::ByCustomerId &&
                                                        diag::PanelLayoutFor(ReadCustomerId(customerIdText)).levelMode);
    if (!levelForm) {
        SendPanelCommand(plainOn.group, plainOn.item, plainOn.levelFlag, plainOn.value);
        return;
    }
    // In level form the level flag becomes 0x01 and the value is the typed level. For example,
    // Aux2_Level "40" sends the plain command's group and item with 0x01 and 40.
    const auto level = ReadTypedByte(levelBox.Text);
    if (!level) {
        // The refusal names the caption of the box's label: Label11 for Aux2, Label12 for the
        // valve.
        const std::string& what = (&levelBox == &m.Aux2_Level ? m.Label11 : m.Label12).Text;
        Refuse(what, levelBox.Text, Chinese() ? "未发送。" : "Nothing was sent.");
        return;
    }
    SendPanelCommand(plainOn.group, plainOn.item, 0x01, *level);
}

void PanelCore::SettingKeyPress(int index, int16_t keyCode)
{
    // Out-of-range rows and any key except Enter (13) are ignored.
    if (index < 0 || index >= int(kSettingRows.size()) || keyCode != 13) return;
    const PanelSettingRow& row = kSettingRows[std::size_t(index)];
    const ui::PlacedControl& box = m.*row.box;
    const auto v = ReadTypedByte(box.Text);
    // A bad text keeps the previous value, and the message says which value stays, e.g. "The
    // setting stays 20."
    if (!v) {
        const std::string stays = ui::text::DecimalText(this->*row.temp);
        Refuse((m.*row.label).Text, box.Text,
               Chinese() ? "设置仍为 " + stays + "。" : "The setting stays " + stays + ".");
        return;
    }
    this->*row.temp = *v;
}

void PanelCore::HeartbeatTick()
{
    // Sends the stored values, not the current box texts, so an edit without Enter is not sent.
    uint8_t bytes[kSettingRows.size()];
    for (std::size_t i = 0; i < kSettingRows.size(); ++i) bytes[i] = this->*kSettingRows[i].temp;
    const CanFrameRecord frame = PanelHeartbeatFrame(bytes);
    const int32_t result = adapter().Transmit(conn().AdapterDeviceType, 0, conn().AdapterChannel, &frame, 1);
    // A failure overwrites the heartbeat log with the error line; a success appends a line and
    // keeps at most kHeartbeatLogLines.
    if (!TransmitSucceeded(result)) {
        m.Text2.Text = PanelSendErrorText(Chinese()) + "\r\n";
        return;
    }
    ui::AppendBounded(m.Text2, PanelSendLine(frame, Chinese()), kHeartbeatLogLines);
}

bool PanelCore::Hearbeat_to_MC_Click(bool timerRunning)
{
    // The heartbeat can also have been started or stopped by the monitor's
    // "Panel" button, so the press goes by what is running, not by the last press.
    heartbeat_click = timerRunning ? 0 : 1;
    return heartbeat_click == 1;
}

void PanelCore::AppendCommandLog(const std::string& text)
{
    AppendCommandLogLine(m.Text1, text);
}

void AppendCommandLogLine(ui::TextBox& log, const std::string& line)
{
    ui::AppendBounded(log, line, PanelCore::kCommandLogLines);
}

void PanelCore::ApplyPanelLayout(const std::string& customerIdText)
{
    // An unreadable id gives no value, and the layout for no id applies.
    const diag::PanelLayout layout = diag::PanelLayoutFor(ReadCustomerId(customerIdText));
    m.Purge_On.Visible = layout.purgeButtons;
    m.Purge_Off.Visible = layout.purgeButtons;

    // Level mode shows the two level boxes and their labels and hides the voltage settings with
    // Label13 and Label14; otherwise the reverse.
    const bool level = layout.levelMode;
    for (auto c : {&PanelModel::Label11, &PanelModel::Label12, &PanelModel::Aux2_Level, &PanelModel::Valve_Level})
        (m.*c).Visible = level;
    m.Label8.Text = "Valve/Alarm Volt Lvl";
    m.Label10.Text = "Aux1/Aux2 Volt Lvl";
    for (auto c : {&PanelModel::Label4, &PanelModel::Label5, &PanelModel::Label7, &PanelModel::Label8,
                   &PanelModel::Label10, &PanelModel::Bat_Low, &PanelModel::Bat_Very_Low, &PanelModel::Dirty_Water_Full,
                   &PanelModel::Water_Flow_Pos, &PanelModel::Reserved, &PanelModel::Label13, &PanelModel::Label14})
        (m.*c).Visible = !level;
    // The rows move up in level mode: Spd_Limit_Pos and Label9 go to 4680 instead of 6120 twips,
    // and the level rows to 5040 and 5400 instead of 6840 and 7200.
    m.Spd_Limit_Pos.Top = m.Label9.Top = level ? 4680 : 6120;
    m.Aux2_Level.Top = m.Label11.Top = level ? 5040 : 6840;
    m.Valve_Level.Top = m.Label12.Top = level ? 5400 : 7200;
}

void PanelCore::Form3_Form_Unload()
{
    // Closing the panel closes the adapter if it is open and ends the whole program with code 0.
    connection::CloseAdapterIfOpen(conn(), adapter());
    ui::EndProgram(0);
}

}  // namespace diag
