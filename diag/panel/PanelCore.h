// Plain logic of the panel window Form3: command sends, the operator settings
// and their heartbeat, the two logs and the layout by customer id.
#pragma once

#include <cstdint>
#include <string>

#include "diag/panel/PanelCommands.h"
#include "diag/panel/PanelModel.h"

class CanAdapter;
struct ConnectionState;

class PanelCore {
public:
    // Uses the process's adapter and connection state, looked up at each use.
    PanelCore();
    // Uses the given ones (benchmarks, tests without the process-wide state).
    PanelCore(CanAdapter& adapter, ConnectionState& conn);

    PanelModel m;

    // Heartbeat button's own toggle: 1 while it has the heartbeat on.
    int16_t heartbeat_click = 0;
    // The operator settings the heartbeat sends, D0 to D7.
    uint8_t settings[8] = {};

    // Window load: heartbeat off, settings taken from the boxes.
    void Load();

    // Sends one command frame to the node in Controller_Code, pauses 100 ms,
    // and puts the outcome into the command log and SendFailed.
    void SendPanelCommand(uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value);
    // Click of a command button by its control name; customerIdText is the
    // monitor's "Customer ID" box. Unknown names do nothing.
    void ClickCommand(const std::string& name, const std::string& customerIdText);
    void Aux2_On_Click(const std::string& customerIdText);
    void Valve_On_Click(const std::string& customerIdText);

    // A key typed into setting box `index` (0 = Controller_ID ... 7 = Reserved);
    // Enter (13) takes the box's text as the new setting.
    void SettingKeyPress(int index, int16_t keyCode);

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
    void Close();

    // Lines the heartbeat log keeps.
    static constexpr std::size_t kHeartbeatLogLines = 15;
    // Lines the command log keeps while service replies keep coming in.
    static constexpr std::size_t kCommandLogLines = 500;

private:
    bool Chinese() const;
    void SendLevelCommand(const PanelCommandBytes& plainOn, const PanelControl& levelBox,
                          const std::string& customerIdText);
    void Refuse(const std::string& what, const std::string& text, const std::string& consequence);

    CanAdapter& adapter() const;
    ConnectionState& conn() const;

    CanAdapter* adapter_ = nullptr;
    ConnectionState* conn_ = nullptr;
};

// Title of the panel window (also of its message boxes).
extern const char* const kPanelTitle;
