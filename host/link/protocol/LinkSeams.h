// What the host link needs from the windows around it, as small interfaces:
// the program fills them with its timers and windows, tests with fakes.
#pragma once

#include <functional>
#include <string>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/LinkValues.h"
#include "ui/Model.h"

namespace host {

struct CommandRow;
struct ReplyTables;

// A window timer: its interval and whether it runs.
class LinkTimer {
public:
    virtual ~LinkTimer() = default;
    virtual int IntervalMs() const = 0;
    virtual void SetIntervalMs(int ms) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// The main window's part in the protocol (it implements these).
class MainWindowPart {
public:
    virtual ~MainWindowPart() = default;
    virtual void Repaint() = 0;
    // Takes the mode buttons "Setup" and "Runtime" out of the tab order.
    virtual void TakeModeButtonsOutOfTabOrder() = 0;
    virtual std::string Status() const = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetTypeNVersion(const std::string& text) = 0;
};

// The detection window's part.
class DetectionWindowPart {
public:
    virtual ~DetectionWindowPart() = default;
    virtual void SetText2(const std::string& text) = 0;
    virtual void Hide() = 0;
};

// The configuration values the link reads.
class LinkConfig {
public:
    virtual ~LinkConfig() = default;
    virtual std::string LanguageSetting() const = 0;
    virtual std::string AccessLevel() const = 0;
    bool Chinese() const { return LanguageSetting() == "CHIN"; }
};

struct FixedLinkConfig : LinkConfig {
    std::string language, access;
    std::string LanguageSetting() const override { return language; }
    std::string AccessLevel() const override { return access; }
};

// The debug frame's controls, with their design captions and texts.
struct DebugFrameModel {
    ui::GroupBox Debug_frame{"-------    D E B U G   F R A M E     ---------"};
    ui::TextBox Outgoing;
    ui::OptionButton Hide_debug{"HIDE"};
    ui::CheckBox debug_pause{"debug pause"};
    ui::TextBox info_2{"Text4"};
    ui::TextBox info_1{"Text3"};
    ui::TextBox Update_page_box{"0\r\n"};
    ui::Button Output_OFF{"Clear Log"};
    ui::TextBox Debug_command;
    int Debug_timer_IntervalMs = 10000;
    bool Debug_timer_Enabled = false;
    int Debug_timer_Restarts = 0;  // times Re-send restarted it
    ui::TextBox Debug_raw;
    ui::CheckBox Pause{"Pause"};
    ui::Button dbg_Resend{"Re-send"};
    ui::Button Connect_cb{"Connect"};
    ui::Button Poll_cb{"Poll"};
    ui::TextBox dbg_response;
    ui::TextBox Debug_Stat;
    ui::Label Identity{"Identity"};
    ui::Label response_dbg{"123456789012345678901234567890"};
    ui::Label dbg_Field_change_lbl;
    ui::Label int_disp;
    ui::Label RX_th;
    ui::Label Label6;
};

// Everything the link's procedures work with. The windows own the parts; the
// link only points at them. A missing part (nullptr, empty function) is
// skipped.
struct LinkParts {
    LinkTimer* engineTimer = nullptr;     // the main window's Timer1
    LinkTimer* repaintTimer = nullptr;    // the main window's Timer2
    LinkTimer* dispatchTimer = nullptr;   // the detection window's Timer2
    LinkTimer* detectionTimer = nullptr;  // the detection window's Timer1
    std::function<void()> pumpEvents;     // lets pending window events run
    // Runs after every receive tick (the dispatch or the detection tick),
    // told whether it took frames.
    std::function<void(bool took)> afterReceive;
    MainWindowPart* mainWindow = nullptr;
    DetectionWindowPart* detectionWindow = nullptr;
    const LinkConfig* config = nullptr;
};

// The link's view of its parts: the adapter and connection state its frames
// go through, the values and the debug frame, the windows' parts, and the
// build's command rows and reply tables (nullptr: the host communicator's).
struct HostLink {
    connection::CanAdapter& adapter;
    connection::ConnectionState& conn;
    LinkValues& values;
    DebugFrameModel& debug;
    LinkParts parts;
    const std::vector<CommandRow>* commands = nullptr;  // read by SendCommand
    const ReplyTables* replies = nullptr;               // read by DispatchTick

    bool Chinese() const { return parts.config && parts.config->Chinese(); }
    void PumpEvents() const
    {
        if (parts.pumpEvents) parts.pumpEvents();
    }
    void SetTick(int ms) const
    {
        if (parts.engineTimer) parts.engineTimer->SetIntervalMs(ms);
    }
    int Tick() const { return parts.engineTimer ? parts.engineTimer->IntervalMs() : 0; }
    std::string Status() const { return parts.mainWindow ? parts.mainWindow->Status() : std::string(); }
    void SetStatus(const std::string& text) const
    {
        if (parts.mainWindow) parts.mainWindow->SetStatus(text);
    }
};

}  // namespace host
