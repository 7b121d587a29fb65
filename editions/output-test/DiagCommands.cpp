#include "editions/output-test/DiagCommands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ranges>

#include "diag/panel/PanelCore.h"
#include "editions/output-test/OutputTestState.h"
#include "editions/output-test/PanelProfile.h"
#include "editions/output-test/PendingOff.h"
#include "protocol/Protocol.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace output_test {

using diag::MonitorContext;
using namespace protocol;

namespace {

// A frame value read from a level box when the frame is built.
enum class Level { None, Pressure, Pump };

// One frame of a command: its code and value (or level), the pause after
// the transmit, SendFailed set to 1, and a second pause before the next one.
struct CommandFrame {
    uint8_t code;
    uint8_t value;
    Level level;
    int firstPauseMs;
    int secondPauseMs;
};

struct CommandRow {
    Command command;
    bool logged;  // a single frame through the logged sender; else a sequence
    // Switches outputs off: its frames are Off frames (a refused one stays
    // pending), and the close presses it, in this order (from 1; 0: not).
    bool off;
    int closeOrder;
    std::size_t count;
    CommandFrame frames[3];
};

constexpr CommandRow kCommands[] = {
    {Command::Alarm_Off, true, true, 5, 1, {{DiagOutputAlarm, 0, Level::None, 0, 0}}},
    {Command::Alarm_On, true, false, 0, 1, {{DiagOutputAlarm, 1, Level::None, 0, 0}}},
    {Command::Aux2_Off, true, true, 4, 1, {{DiagOutputPump, 0, Level::None, 0, 0}}},
    {Command::Aux2_On, true, false, 0, 1, {{DiagOutputPump, 0, Level::Pump, 0, 0}}},
    {Command::Brake_Off, true, true, 1, 1, {{DiagOutputBrake, 0, Level::None, 0, 0}}},
    {Command::Brake_On, true, false, 0, 1, {{DiagOutputBrake, 1, Level::None, 0, 0}}},
    {Command::Valve_On, true, false, 0, 1, {{DiagOutputValve, 4, Level::None, 0, 0}}},
    {Command::Squee_Down, true, false, 0, 1, {{DiagOutputSqueegee, 1, Level::None, 0, 0}}},
    {Command::Squee_Up, true, false, 0, 1, {{DiagOutputSqueegee, 0, Level::None, 0, 0}}},
    {Command::Brush_On,
     false,
     false,
     0,
     2,
     {{DiagOutputBrush, 3, Level::None, 200, 0}, {DiagOutputBrushPressure, 0, Level::Pressure, 100, 0}}},
    {Command::Brush_Off,
     false,
     true,
     2,
     3,
     {{DiagOutputBrush, 0, Level::None, 100, 300},
      {DiagOutputBrushPressure, 1, Level::None, 100, 300},
      {DiagOutputBrushPressure, 0, Level::None, 100, 0}}},
    {Command::Vacuum_On,
     false,
     false,
     0,
     2,
     {{DiagOutputVacuum, 1, Level::None, 100, 300}, {DiagOutputSqueegee, 1, Level::None, 100, 0}}},
    {Command::Vacuum_Off,
     false,
     true,
     3,
     2,
     {{DiagOutputVacuum, 0, Level::None, 100, 300}, {DiagOutputSqueegee, 0, Level::None, 100, 0}}},
};

// Rows looked up by their enum: one row per value, each at its value's place.
template <class Rows, class Enum>
constexpr bool InEnumOrder(const Rows& rows, Enum std::ranges::range_value_t<Rows>::*key)
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (std::size_t(rows[i].*key) != i) return false;
    return true;
}

static_assert(std::size(kCommands) == kCommandCount && InEnumOrder(kCommands, &CommandRow::command));

// The Off commands in the close's order: one of each place from 1 on, no On
// command among them.
constexpr std::size_t CountOff()
{
    std::size_t n = 0;
    for (const CommandRow& r : kCommands) n += r.off;
    return n;
}
constexpr std::array<Command, CountOff()> CloseOrder()
{
    std::array<Command, CountOff()> out{};
    std::size_t placed = 0;
    for (std::size_t place = 1; place <= out.size(); ++place)
        for (const CommandRow& r : kCommands)
            if (r.off && std::size_t(r.closeOrder) == place) out[placed++] = r.command;
    if (placed != out.size()) throw "every Off command has a place of its own in the close";
    for (const CommandRow& r : kCommands)
        if (!r.off && r.closeOrder != 0) throw "only Off commands are pressed by the close";
    return out;
}
constexpr std::array<Command, CountOff()> kCloseOrder = CloseOrder();

const CommandRow& Row(Command c)
{
    return kCommands[std::size_t(c)];
}

constexpr CommandButton kButtons[] = {
    {"Alarm_Off", "Alarm Off", Command::Alarm_Off, 4800, 1800},
    {"Alarm_On", "Alarm On", Command::Alarm_On, 3840, 2160},
    {"Aux2_Off", "Valve Off", Command::Aux2_Off, 3960, 2280},
    {"Aux2_On", "Valve On", Command::Aux2_On, 3840, 2640},
    {"Brake_Off", "Brake Off", Command::Brake_Off, 4320, 2400},
    {"Brake_On", "Brake On", Command::Brake_On, 4080, 1200},
    {"Valve_On", "Valve On", Command::Valve_On, 4560, 1920},
    {"Squee_Down", "Squee Down", Command::Squee_Down, 4680, 2400},
    {"Squee_Up", "Squee Up", Command::Squee_Up, 3960, 1560},
    {"Brush_On", "Brush On", Command::Brush_On, 3720, 1320},
    {"Brush_Off", "Brush Off", Command::Brush_Off, 3840, 2040},
    {"Vacuum_On", "Vacuum On", Command::Vacuum_On, 3840, 2880},
    {"Vacuum_Off", "Vacuum Off", Command::Vacuum_Off, 4800, 1920},
};

OutputCheck& Check(MonitorContext& ctx)
{
    return Own(ctx).check;
}

// The panel's command log (the panel created hidden on first use).
ui::TextBox& CommandLog(MonitorContext& ctx)
{
    static ui::TextBox none;  // a monitor without a panel window
    return ctx.hooks.PanelCommandLog ? ctx.hooks.PanelCommandLog() : none;
}

// What the panel's logged sender waits after a transmit, by how the frame goes.
int LoggedPause(Send how)
{
    return how == Send::Logged ? diag::kLoggedSendPauseMs : 0;
}

std::optional<uint8_t> LevelValue(const OutputCheck& c, const CommandFrame& f)
{
    switch (f.level) {
    case Level::Pressure: return ui::text::ReadTypedByte(c.Pressure_level.Text);
    case Level::Pump: return ui::text::ReadTypedByte(c.Pumb_level.Text);
    case Level::None: break;
    }
    return f.value;
}

}  // namespace

std::span<const CommandButton> CommandButtons()
{
    return kButtons;
}

bool SendDiagFrame(MonitorContext& ctx, uint8_t code, uint8_t value, bool off, Send how)
{
    const CanFrameRecord frame = DiagCommandFrame(code, value);
    bool taken;
    if (how == Send::Plain)
        taken = diag::TransmitSucceeded(
            ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &frame, 1));
    else
        taken = diag::SendLoggedFrame(ctx.adapter, ctx.conn, frame, CommandLog(ctx), 0);
    // The moment right after the transmit, before the logged sender's pause:
    // what the adapter receives from here on came after the frame went.
    NoteDiagFrame(Check(ctx), code, value, taken, off, connection::MomentNow(ctx.state.heard, ctx.adapter, ctx.conn),
                  ui::CurrentClock().MonotonicNanoseconds());
    if (const int pauseMs = LoggedPause(how); pauseMs > 0) ui::Pause(pauseMs);
    return taken;
}

bool IsOffFrame(uint8_t code, uint8_t value)
{
    for (const CommandRow& r : kCommands)
        for (std::size_t i = 0; r.off && i < r.count; ++i)
            if (r.frames[i].code == code && r.frames[i].value == value && r.frames[i].level == Level::None) return true;
    return false;
}

std::span<const Command> CloseOffCommands()
{
    return kCloseOrder;
}

Press SendDiagCommand(MonitorContext& ctx, uint8_t code, uint8_t value)
{
    if (Check(ctx).BRAIN_DIAGNOSTIC_MODE != 1) return Press::Refused;
    return SendDiagFrame(ctx, code, value, IsOffFrame(code, value), Send::Logged) ? Press::Done : Press::SendFailed;
}

Press PressCommand(MonitorContext& ctx, Command command, const FrameGuard& mayGo)
{
    OutputCheck& c = Check(ctx);
    const CommandRow& row = Row(command);
    if (c.BRAIN_DIAGNOSTIC_MODE != 1) return Press::Refused;
    // The levels are checked before the first frame: a press sends all of
    // its frames or none.
    uint8_t values[3] = {};
    for (std::size_t i = 0; i < row.count; ++i) {
        const auto v = LevelValue(c, row.frames[i]);
        if (!v) return Press::InvalidLevel;
        values[i] = *v;
    }
    const auto pausing = [&] { return !(row.off && OffRefused(c)); };
    const auto held = [&](std::size_t i) { return mayGo && IsOnFrame(values[i]) && !mayGo(); };
    if (row.logged) {
        if (held(0)) return row.off ? Press::Done : Press::Held;
        const Send how = pausing() ? Send::Logged : Send::LoggedAtOnce;
        return SendDiagFrame(ctx, row.frames[0].code, values[0], row.off, how) ? Press::Done : Press::SendFailed;
    }
    bool all = true;
    for (std::size_t i = 0; i < row.count; ++i) {
        if (held(i)) {
            if (!row.off) return Press::Held;
            continue;  // nothing went: nothing waits for it
        }
        const CommandFrame& f = row.frames[i];
        all = SendDiagFrame(ctx, f.code, values[i], row.off, Send::Plain) && all;
        if (pausing()) ui::Pause(f.firstPauseMs);
        ctx.conn.SendFailed = 1;
        if (f.secondPauseMs && pausing()) ui::Pause(f.secondPauseMs);
    }
    return all ? Press::Done : Press::SendFailed;
}

void ValveOffIfOn(MonitorContext& ctx)
{
    const OutputCheck& c = Check(ctx);
    if (c.lastValveValue != 0)
        SendDiagFrame(ctx, DiagOutputValve, 0, true, OffRefused(c) ? Send::LoggedAtOnce : Send::Logged);
}

bool SendTickFrame(MonitorContext& ctx)
{
    const CanFrameRecord frame = DiagCommandFrame(DiagOutputValve, 0);
    // With the valve left on, the tick frame is what switches it off.
    const bool taken = SendDiagFrame(ctx, DiagOutputValve, 0, Check(ctx).lastValveValue != 0, Send::Plain);
    ctx.view.Text21.Text = DiagTickLine(frame);
    return taken;
}

namespace {

struct LevelRule {
    ui::TextBox OutputCheck::*box;
    int step;
    int limit;  // the upper limit for "+", the lower for "-"
};

constexpr LevelButtonRow kLevelButtons[] = {
    {"Pressure_level_Plus", "+", LevelButton::Pressure_level_Plus},
    {"Pressure_level_minus", "-", LevelButton::Pressure_level_minus},
    {"Pump_Level_Plus", "+", LevelButton::Pump_Level_Plus},
    {"Command11", "-", LevelButton::Command11},
};

// By LevelButton.
constexpr LevelRule kLevelRules[] = {
    {&OutputCheck::Pressure_level, +1, 3},
    {&OutputCheck::Pressure_level, -1, 1},
    {&OutputCheck::Pumb_level, +1, 5},
    {&OutputCheck::Pumb_level, -1, 1},
};

static_assert(std::size(kLevelButtons) == kLevelButtonCount && InEnumOrder(kLevelButtons, &LevelButtonRow::button));
static_assert(std::size(kLevelRules) == kLevelButtonCount);

}  // namespace

std::span<const LevelButtonRow, kLevelButtonCount> LevelButtons()
{
    return kLevelButtons;
}

void ClickLevel(OutputCheck& check, LevelButton button)
{
    const LevelRule& rule = kLevelRules[std::size_t(button)];
    ui::TextBox& box = check.*rule.box;
    // Only a whole number steps; a typed "2.5" or "abc" stays as it is.
    const auto n = ui::text::ReadWholeNumber(box.Text);
    if (!n || *n != std::floor(*n) || std::fabs(*n) > 1e15) return;
    const bool steps = rule.step > 0 ? *n < rule.limit : *n > rule.limit;
    if (steps) box.Text = ui::text::DecimalText((long long)*n + rule.step);
}

namespace {

constexpr MainPanelButton kMainPanelButtons[] = {
    {"Hydrel_On", "Hydrel On", true, "Auto_On", SendsAs::BasePanel, 6600, 3840, 1120, 495},
    {"Hydrel_Off", "Hydrel Off", true, "Auto_Off", SendsAs::BasePanel, 7850, 3840, 1120, 495},
    {"RVS_Alarm_On", "RVS Alarm On", true, "Command2", SendsAs::BasePanel, 6600, 3120, 1120, 495},
    {"RVS_Alarm_Off", "RVS Alarm Off", true, "Command3", SendsAs::BasePanel, 7850, 3120, 1120, 495},
    {"Aux1_On", "Hourmeter On", false, "Aux1_On", SendsAs::OwnPanel, 6600, 3120, 1335, 615},
    {"Aux1_Off", "Hourmeter Off", false, "Aux1_Off", SendsAs::OwnPanel, 7850, 3120, 1335, 615},
    {"Direction_Fwd", "Dir FWD", false, "Direction_Fwd", SendsAs::OwnPanel, 6600, 3840, 1335, 615},
    {"Direction_Mid", "Dir MID", false, "Direction_Mid", SendsAs::OwnPanel, 7850, 3840, 1335, 615},
    {"Direction_Rvs", "Dir RVS", false, "Direction_Rvs", SendsAs::OwnPanel, 7850, 3120, 1335, 615},
};

}  // namespace

std::span<const MainPanelButton> MainPanelButtons()
{
    return kMainPanelButtons;
}

void ClickMainPanelButton(MonitorContext& ctx, std::string_view name)
{
    for (const MainPanelButton& b : kMainPanelButtons) {
        if (name != b.name) continue;
        const diag::PanelControlRow* command = diag::FindPanelCommand(b.command);
        if (!command) return;
        const diag::PanelProfile& panel =
            b.sendsAs == SendsAs::BasePanel ? diag::BasePanelProfile() : OutputTestPanelProfile();
        diag::SendPanelCommandTo(ctx.adapter, ctx.conn, panel.node, panel.BytesOf(*command), CommandLog(ctx));
        return;
    }
}

}  // namespace output_test
