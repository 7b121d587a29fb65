#include "diag/panel/PanelCore.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "diag/monitor/CustomerRules.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace diag {

using ui::text::ReadTypedByte;

const char* const kPanelTitle = "ZQMT3120 Virtual Control Panel";

namespace {

using P = PanelControlKind;

constexpr PanelControlInfo kControls[] = {
    {"Brush_On", &PanelModel::Brush_On, P::Button},
    {"Brush_Off", &PanelModel::Brush_Off, P::Button},
    {"BruD_Up", &PanelModel::BruD_Up, P::Button},
    {"BruD_Off", &PanelModel::BruD_Off, P::Button},
    {"BruD_Down", &PanelModel::BruD_Down, P::Button},
    {"Auto_On", &PanelModel::Auto_On, P::Button},
    {"Auto_Off", &PanelModel::Auto_Off, P::Button},
    {"Vacuum_On", &PanelModel::Vacuum_On, P::Button},
    {"Vacuum_Off", &PanelModel::Vacuum_Off, P::Button},
    {"Squee_Up", &PanelModel::Squee_Up, P::Button},
    {"Squee_Off", &PanelModel::Squee_Off, P::Button},
    {"Squee_Down", &PanelModel::Squee_Down, P::Button},
    {"Purge_On", &PanelModel::Purge_On, P::Button},
    {"Purge_Off", &PanelModel::Purge_Off, P::Button},
    {"Aux1_On", &PanelModel::Aux1_On, P::Button},
    {"Aux1_Off", &PanelModel::Aux1_Off, P::Button},
    {"Direction_Rvs", &PanelModel::Direction_Rvs, P::Button},
    {"Direction_Mid", &PanelModel::Direction_Mid, P::Button},
    {"Direction_Fwd", &PanelModel::Direction_Fwd, P::Button},
    {"Command2", &PanelModel::Command2, P::Button},
    {"Command3", &PanelModel::Command3, P::Button},
    {"Aux2_On", &PanelModel::Aux2_On, P::Button},
    {"Aux2_Off", &PanelModel::Aux2_Off, P::Button},
    {"Bru_Spd_Low", &PanelModel::Bru_Spd_Low, P::Button},
    {"Bru_Speed_Mid", &PanelModel::Bru_Speed_Mid, P::Button},
    {"Bru_Speed_High", &PanelModel::Bru_Speed_High, P::Button},
    {"Valve_On", &PanelModel::Valve_On, P::Button},
    {"Valve_Off", &PanelModel::Valve_Off, P::Button},
    {"Tra_Speed_Low", &PanelModel::Tra_Speed_Low, P::Button},
    {"Tra_Speed_Mid", &PanelModel::Tra_Speed_Mid, P::Button},
    {"Tra_Speed_High", &PanelModel::Tra_Speed_High, P::Button},
    {"Alarm_On", &PanelModel::Alarm_On, P::Button},
    {"Alarm_Off", &PanelModel::Alarm_Off, P::Button},
    {"Bru_Pressure_Low", &PanelModel::Bru_Pressure_Low, P::Button},
    {"Bru_Pressure_Mid", &PanelModel::Bru_Pressure_Mid, P::Button},
    {"Bru_Pressure_High", &PanelModel::Bru_Pressure_High, P::Button},
    {"Brake_On", &PanelModel::Brake_On, P::Button},
    {"Brake_Off", &PanelModel::Brake_Off, P::Button},
    {"Vac_Spd_Low", &PanelModel::Vac_Spd_Low, P::Button},
    {"Vac_Speed_Mid", &PanelModel::Vac_Speed_Mid, P::Button},
    {"Vac_Speed_High", &PanelModel::Vac_Speed_High, P::Button},
    {"Brush_Unload_On", &PanelModel::Brush_Unload_On, P::Button},
    {"Brush_Unload_Off", &PanelModel::Brush_Unload_Off, P::Button},
    {"Brush_Load_On", &PanelModel::Brush_Load_On, P::Button},
    {"Brush_Load_Off", &PanelModel::Brush_Load_Off, P::Button},
    {"Command1", &PanelModel::Command1, P::Button},
    {"Hearbeat_to_MC", &PanelModel::Hearbeat_to_MC, P::Button},
    {"Label1", &PanelModel::Label1, P::Label},
    {"Label2", &PanelModel::Label2, P::Label},
    {"Label3", &PanelModel::Label3, P::Label},
    {"Label6", &PanelModel::Label6, P::Label},
    {"Label4", &PanelModel::Label4, P::Label},
    {"Label5", &PanelModel::Label5, P::Label},
    {"Label7", &PanelModel::Label7, P::Label},
    {"Label8", &PanelModel::Label8, P::Label},
    {"Label9", &PanelModel::Label9, P::Label},
    {"Label10", &PanelModel::Label10, P::Label},
    {"Label11", &PanelModel::Label11, P::Label},
    {"Label12", &PanelModel::Label12, P::Label},
    {"Label13", &PanelModel::Label13, P::SmallLabel},
    {"Label14", &PanelModel::Label14, P::SmallLabel},
    {"Controller_ID", &PanelModel::Controller_ID, P::TextBox},
    {"Screen_Lock", &PanelModel::Screen_Lock, P::TextBox},
    {"Bat_Low", &PanelModel::Bat_Low, P::TextBox},
    {"Bat_Very_Low", &PanelModel::Bat_Very_Low, P::TextBox},
    {"Dirty_Water_Full", &PanelModel::Dirty_Water_Full, P::TextBox},
    {"Water_Flow_Pos", &PanelModel::Water_Flow_Pos, P::TextBox},
    {"Spd_Limit_Pos", &PanelModel::Spd_Limit_Pos, P::TextBox},
    {"Reserved", &PanelModel::Reserved, P::TextBox},
    {"Aux2_Level", &PanelModel::Aux2_Level, P::TextBox},
    {"Valve_Level", &PanelModel::Valve_Level, P::TextBox},
};

// The label on each setting's row, for messages about that setting.
constexpr ui::PlacedControl PanelModel::*const kSettingLabels[8] = {
    &PanelModel::Label3, &PanelModel::Label6, &PanelModel::Label4, &PanelModel::Label5,
    &PanelModel::Label7, &PanelModel::Label8, &PanelModel::Label9, &PanelModel::Label10,
};

}  // namespace

std::span<const PanelControlInfo> PanelControls()
{
    return kControls;
}

const std::array<uint8_t PanelCore::*, 8> PanelCore::kSettings = {
    &PanelCore::Controller_ID_temp, &PanelCore::Screen_Lock_temp,      &PanelCore::Bat_Low_temp,
    &PanelCore::Bat_Very_Low_temp,  &PanelCore::Dirty_Water_Full_temp, &PanelCore::Water_Flow_Pos_temp,
    &PanelCore::Spd_Limit_Pos_temp, &PanelCore::Reverved_temp,
};

const std::array<void (PanelCore::*)(int16_t), 8> PanelCore::kSettingKeyPress = {
    &PanelCore::Controller_ID_KeyPress, &PanelCore::Screen_Lock_KeyPress,      &PanelCore::Bat_Low_KeyPress,
    &PanelCore::Bat_Very_Low_KeyPress,  &PanelCore::Dirty_Water_Full_KeyPress, &PanelCore::Water_Flow_Pos_KeyPress,
    &PanelCore::Spd_Limit_Pos_KeyPress, &PanelCore::Reserved_KeyPress,
};

PanelCore::PanelCore(const PanelProfile& p) : profile(p)
{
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
    for (const auto& [name, caption] : profile.captions)
        for (const PanelControlInfo& info : PanelControls())
            if (name == info.name) (m.*info.member).Text = caption;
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
    for (int i = 0; i < 8; ++i) this->*kSettings[i] = ReadTypedByte((m.*kPanelSettingBoxes[i]).Text).value_or(0);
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

bool SendPanelCommandTo(connection::CanAdapter& adapter, connection::ConnectionState& conn,
                        std::optional<uint8_t> node, const PanelCommandBytes& cmd, ui::TextBox& log)
{
    // The node is the caller's, or comes from the monitor's latest heartbeat
    // page; without a usable node number there is nobody to address.
    if (!node) node = ReadTypedByte(conn.Controller_Code);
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

bool SendLoggedFrame(connection::CanAdapter& adapter, connection::ConnectionState& conn,
                     const CanFrameRecord& frame, ui::TextBox& log)
{
    const int32_t result = adapter.Transmit(conn.AdapterDeviceType, 0, conn.AdapterChannel, &frame, 1);
    ui::Pause(100);
    conn.SendFailed = 1;
    const bool chinese = conn.ChineseTexts == 1;
    if (!TransmitSucceeded(result)) {
        log.Text = PanelSendErrorText(chinese) + "\r\n";
        return false;
    }
    conn.SendFailed = 0;
    log.Text = PanelSendLine(frame, chinese);
    return true;
}

void PanelCore::ClickCommand(const std::string& name, const std::string& customerIdText)
{
    const PanelCommandEntry* e = FindPanelCommand(name);
    if (!e || !profile.Has(name)) return;
    const PanelCommandBytes bytes = profile.BytesOf(*e);
    switch (e->kind) {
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
    const bool levelForm = profile.levelForm == PanelLevelForm::Always ||
                           (profile.levelForm == PanelLevelForm::ByCustomerId &&
                            diag::PanelLayoutFor(ReadCustomerId(customerIdText)).levelMode);
    if (!levelForm) {
        SendPanelCommand(plainOn.group, plainOn.item, plainOn.levelFlag, plainOn.value);
        return;
    }
    const auto level = ReadTypedByte(levelBox.Text);
    if (!level) {
        const std::string& what = (&levelBox == &m.Aux2_Level ? m.Label11 : m.Label12).Text;
        Refuse(what, levelBox.Text, Chinese() ? "未发送。" : "Nothing was sent.");
        return;
    }
    SendPanelCommand(plainOn.group, plainOn.item, 0x01, *level);
}

void PanelCore::SettingKeyPress(int index, int16_t keyCode)
{
    if (index < 0 || index >= 8 || keyCode != 13) return;
    const ui::PlacedControl& box = m.*kPanelSettingBoxes[index];
    const auto v = ReadTypedByte(box.Text);
    if (!v) {
        const std::string stays = ui::text::DecimalText(this->*kSettings[index]);
        Refuse((m.*kSettingLabels[index]).Text, box.Text,
               Chinese() ? "设置仍为 " + stays + "。" : "The setting stays " + stays + ".");
        return;
    }
    this->*kSettings[index] = *v;
}

void PanelCore::HeartbeatTick()
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = this->*kSettings[i];
    const CanFrameRecord frame = PanelHeartbeatFrame(bytes);
    const int32_t result = adapter().Transmit(conn().AdapterDeviceType, 0, conn().AdapterChannel, &frame, 1);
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
    const diag::PanelLayout layout = diag::PanelLayoutFor(ReadCustomerId(customerIdText));
    m.Purge_On.Visible = layout.purgeButtons;
    m.Purge_Off.Visible = layout.purgeButtons;

    const bool level = layout.levelMode;
    for (auto c : {&PanelModel::Label11, &PanelModel::Label12, &PanelModel::Aux2_Level, &PanelModel::Valve_Level})
        (m.*c).Visible = level;
    m.Label8.Text = "Valve/Alarm Volt Lvl";
    m.Label10.Text = "Aux1/Aux2 Volt Lvl";
    for (auto c : {&PanelModel::Label4, &PanelModel::Label5, &PanelModel::Label7, &PanelModel::Label8,
                   &PanelModel::Label10, &PanelModel::Bat_Low, &PanelModel::Bat_Very_Low, &PanelModel::Dirty_Water_Full,
                   &PanelModel::Water_Flow_Pos, &PanelModel::Reserved, &PanelModel::Label13, &PanelModel::Label14})
        (m.*c).Visible = !level;
    m.Spd_Limit_Pos.Top = m.Label9.Top = level ? 4680 : 6120;
    m.Aux2_Level.Top = m.Label11.Top = level ? 5040 : 6840;
    m.Valve_Level.Top = m.Label12.Top = level ? 5400 : 7200;
}

void PanelCore::Form3_Form_Unload()
{
    connection::CloseAdapterIfOpen(conn(), adapter());
    ui::EndProgram(0);
}

}  // namespace diag
