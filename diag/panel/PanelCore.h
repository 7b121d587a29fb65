// Plain logic of the panel window Form3: command sends, the operator settings
// and their heartbeat, the two logs and the layout by customer id.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "diag/panel/PanelCommands.h"
#include "diag/panel/PanelModel.h"
#include "diag/panel/PanelProfile.h"

namespace connection {
class CanAdapter;
struct ConnectionState;
}  // namespace connection

namespace diag {

class PanelCore;

// One operator setting: its box, the value the heartbeat sends, the box's
// key handler and the label of its row (for messages about it).
struct PanelSettingRow {
    ui::PlacedControl PanelModel::*box;
    uint8_t PanelCore::*temp;
    void (PanelCore::*keyPress)(int16_t);
    ui::PlacedControl PanelModel::*label;
};

class PanelCore {
public:
    // Uses the process's adapter and connection state, looked up at each use.
    explicit PanelCore(const PanelProfile& profile = BasePanelProfile());
    // Uses the given ones (benchmarks, tests without the process-wide state).
    PanelCore(connection::CanAdapter& adapter, connection::ConnectionState& conn,
              const PanelProfile& profile = BasePanelProfile());

    const PanelProfile& profile;

    PanelModel m;

    // Heartbeat button's own toggle: 1 while it has the heartbeat on.
    int16_t heartbeat_click = 0;
    // The operator settings the heartbeat sends, D0 to D7, each as last taken
    // from its box (at load or by Enter).
    uint8_t Controller_ID_temp = 0;
    uint8_t Screen_Lock_temp = 0;
    uint8_t Bat_Low_temp = 0;
    uint8_t Bat_Very_Low_temp = 0;
    uint8_t Dirty_Water_Full_temp = 0;
    uint8_t Water_Flow_Pos_temp = 0;
    uint8_t Spd_Limit_Pos_temp = 0;
    uint8_t Reverved_temp = 0;
    // The settings in heartbeat byte order (D0 first).
    static const std::array<PanelSettingRow, 8> kSettingRows;

    // Window load: heartbeat off, settings taken from the boxes.
    void Form3_Form_Load();

    // Sends one command frame to the profile's node (the number in
    // Controller_Code for the base panel) into the command log
    // (SendPanelCommandTo).
    void SendPanelCommand(uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value);
    // Click of a command button by its control name; customerIdText is the
    // monitor's "Customer ID" box. Unknown names and controls the profile
    // leaves out do nothing.
    void ClickCommand(const std::string& name, const std::string& customerIdText);
    void Aux2_On_Click(const std::string& customerIdText);
    void Valve_On_Click(const std::string& customerIdText);

    // A key typed into setting box `index` (0 = Controller_ID ... 7 = Reserved);
    // Enter (13) takes the box's text as the new setting.
    void SettingKeyPress(int index, int16_t keyCode);
    // The same, one handler per setting box.
    void Controller_ID_KeyPress(int16_t keyCode) { SettingKeyPress(0, keyCode); }
    void Screen_Lock_KeyPress(int16_t keyCode) { SettingKeyPress(1, keyCode); }
    void Bat_Low_KeyPress(int16_t keyCode) { SettingKeyPress(2, keyCode); }
    void Bat_Very_Low_KeyPress(int16_t keyCode) { SettingKeyPress(3, keyCode); }
    void Dirty_Water_Full_KeyPress(int16_t keyCode) { SettingKeyPress(4, keyCode); }
    void Water_Flow_Pos_KeyPress(int16_t keyCode) { SettingKeyPress(5, keyCode); }
    void Spd_Limit_Pos_KeyPress(int16_t keyCode) { SettingKeyPress(6, keyCode); }
    void Reserved_KeyPress(int16_t keyCode) { SettingKeyPress(7, keyCode); }

    // One heartbeat: sends the settings and logs the outcome in Text2.
    void HeartbeatTick();
    // Heartbeat button: switches the heartbeat to the opposite of what it is
    // doing now. Returns whether the heartbeat timer should run.
    bool Hearbeat_to_MC_Click(bool timerRunning);

    // Service-reply lines from the monitor go into the command log.
    void AppendCommandLog(const std::string& text);

    // Layout for the customer id in the monitor's "Customer ID" box.
    void ApplyPanelLayout(const std::string& customerIdText);

    // Closing the window: closes the adapter when open, then ends the program.
    void Form3_Form_Unload();

    // Lines the heartbeat log keeps.
    static constexpr std::size_t kHeartbeatLogLines = 15;
    // Lines the command log keeps while service replies keep coming in.
    static constexpr std::size_t kCommandLogLines = 500;

private:
    void ApplyProfileCaptions();
    bool Chinese() const;
    void SendLevelCommand(const PanelCommandBytes& plainOn, const ui::PlacedControl& levelBox,
                          const std::string& customerIdText);
    void Refuse(const std::string& what, const std::string& text, const std::string& consequence);

    connection::CanAdapter& adapter() const;
    connection::ConnectionState& conn() const;

    connection::CanAdapter* adapter_ = nullptr;
    connection::ConnectionState* conn_ = nullptr;
};

// The pause every logged command sender makes after its transmit.
inline constexpr int kLoggedSendPauseMs = 100;
// Sends one frame as every logged command sender does: one transmit, a pause
// of pauseMs (kLoggedSendPauseMs; 0 for none) whatever the result, SendFailed 1
// and back to 0 when the transmit went out (TransmitSucceeded), and the log box
// replaced by the frame's send line or by the failure text and CR LF (Chinese
// when ChineseTexts is 1). Returns whether the transmit went out.
bool SendLoggedFrame(connection::CanAdapter& adapter, connection::ConnectionState& conn, const CanFrameRecord& frame,
                     ui::TextBox& log, int pauseMs = kLoggedSendPauseMs);

// Appends a received line to the command log within its bound
// (PanelCore::kCommandLogLines), so one line costs the same however long the
// log has grown.
void AppendCommandLogLine(ui::TextBox& log, const std::string& line);

// Sends one command frame through SendLoggedFrame to `node`, or when unset to
// the number in Controller_Code; without a usable node it sends nothing and
// says so in a box ("Controller Code: "" is not a number from 0 to 255.
// Nothing was sent."). Returns whether the transmit went out.
bool SendPanelCommandTo(connection::CanAdapter& adapter, connection::ConnectionState& conn, std::optional<uint8_t> node,
                        const PanelCommandBytes& cmd, ui::TextBox& log);

// Title of the panel window (also of its message boxes).
extern const char* const kPanelTitle;

}  // namespace diag
