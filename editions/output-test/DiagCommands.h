// The output-check commands of the output-test build: the diagnostic command
// frame's logged sender, the single commands, the brush and vacuum sequences,
// the level boxes' buttons, and the panel command buttons of the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "diag/monitor/MonitorContext.h"
#include "editions/output-test/OutputCheck.h"

namespace output_test {

// What a press did.
enum class Press {
    Done,          // every frame handed to the adapter and taken
    Refused,       // not in diagnostic mode: nothing sent, no pause
    SendFailed,    // at least one transmit not taken (a sequence sent all its frames)
    InvalidLevel,  // the level box holds no byte: nothing sent
    Held,          // its guard held an On frame of an On command back: only the frames before it went
};

// The output-check commands, each the handler of its button on Frame2.
enum class Command {
    Alarm_Off,
    Alarm_On,
    Aux2_Off,
    Aux2_On,
    Brake_Off,
    Brake_On,
    Valve_On,
    Squee_Down,
    Squee_Up,
    Brush_On,
    Brush_Off,
    Vacuum_On,
    Vacuum_Off,
};
inline constexpr std::size_t kCommandCount = std::size_t(Command::Vacuum_Off) + 1;  // Vacuum_Off is the last

struct CommandButton {
    const char* name;
    const char* caption;
    Command command;
    int left, top;  // twips inside Frame2, 1335 x 615, all under Text2
};
// The thirteen output-check buttons.
std::span<const CommandButton> CommandButtons();

// How a diagnostic frame goes to the adapter.
enum class Send {
    Logged,        // the panel's logged sender: its log line, SendFailed, its pause after the transmit
    LoggedAtOnce,  // the same without the pause: Off frames sent again, which nothing waits for
    Plain,         // the transmit alone (the sequences' frames, the tick frame)
};
// The one sender of diagnostic command frames, whatever the mode: [03 code
// value] to the adapter as `how` says, its outcome noted with the Off frames
// not known to have reached the machine (NoteDiagFrame; `off`: the frame
// switches outputs off). Returns whether the adapter took it.
bool SendDiagFrame(diag::MonitorContext& ctx, uint8_t code, uint8_t value, bool off, Send how);
// Whether [03 code value] is a frame of a command that switches outputs off
// (the command table's off column).
bool IsOffFrame(uint8_t code, uint8_t value);
// The commands that switch outputs off, in the order the window's close
// presses them (from the same column).
std::span<const Command> CloseOffCommands();
// Whether a diagnostic frame switches something on: any value but 0 does,
// whichever command's frame it is (the deck's [03 40 01] in the brush's Off
// sequence as well as the On commands' frames).
constexpr bool IsOnFrame(uint8_t value)
{
    return value != 0;
}

// Only in diagnostic mode: one DiagCommandFrame through the logged sender
// into the panel's command log (transmit, 100 ms, SendFailed, log line); an
// Off frame (IsOffFrame) the adapter refuses stays pending.
Press SendDiagCommand(diag::MonitorContext& ctx, uint8_t code, uint8_t value);
// Asked before each On frame (IsOnFrame) of a press: whether it may go (the
// output test's look at the link).
using FrameGuard = std::function<bool()>;
// One command's handler: a single frame by the logged sender, or the brush or
// vacuum sequence (no log, SendFailed 1 after each frame, every frame sent).
// With a guard, an On frame it holds back does not go: an On command's press
// ends there (Held); an Off command's leaves that frame and its pauses out
// and goes on with its Off frames. An Off command leaves its pauses out while
// an Off frame the adapter refused is pending (OffRefused): the machine has
// nothing to act on, and a way out that meets a dead adapter says so sooner.
Press PressCommand(diag::MonitorContext& ctx, Command command, const FrameGuard& mayGo = {});

// The valve code back to 0 when the last value taken for it was not (its
// pause left out as an Off command's is).
void ValveOffIfOn(diag::MonitorContext& ctx);
// The tick frame [03 20 00] (an Off frame of the valve while the valve was
// left on): no pause, SendFailed untouched, its line in
// Text21. Returns whether it went out.
bool SendTickFrame(diag::MonitorContext& ctx);

// The level boxes' buttons: "+" and "-" step the box's whole number by one
// within its range, never clamping a typed value; any other text stays.
enum class LevelButton { Pressure_level_Plus, Pressure_level_minus, Pump_Level_Plus, Command11 };
inline constexpr std::size_t kLevelButtonCount = std::size_t(LevelButton::Command11) + 1;  // Command11 is the last
struct LevelButtonRow {
    const char* name;
    const char* caption;
    LevelButton button;
};
// Indexed by LevelButton.
std::span<const LevelButtonRow, kLevelButtonCount> LevelButtons();
void ClickLevel(OutputCheck& check, LevelButton button);

// The panel command buttons of the main window: no mode guard, the shared
// logged sender. Each sends one panel command as a panel sends it: as the
// base panel (node from Controller_Code, the shared bytes) or as this build's
// own panel (its node 0x1D, its bytes).
enum class SendsAs { BasePanel, OwnPanel };
struct MainPanelButton {
    const char* name;
    const char* caption;
    bool shown;
    const char* command;  // the panel control whose command it sends
    SendsAs sendsAs;
    int left, top, width, height;  // twips inside Frame2
};
std::span<const MainPanelButton> MainPanelButtons();
// A click on one of them by its name; unknown names do nothing.
void ClickMainPanelButton(diag::MonitorContext& ctx, std::string_view name);

}  // namespace output_test
