#include "editions/output-test/OutputTest.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "connection/ProgramEnd.h"
#include "diag/monitor/TickSteps.h"
#include "editions/output-test/CheckIndicators.h"
#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/MachineModels.h"
#include "editions/output-test/OutputTestState.h"
#include "editions/output-test/PendingOff.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace output_test {

using diag::MonitorContext;

namespace {

constexpr const char* kCrLf = "\r\n";

// One output group: its flags, its counter and step, its On and Off commands
// for the other customers and for customer 28. In the order of the Off work.
struct GroupRow {
    Group group;
    bool OutputCheck::*start;
    bool OutputCheck::*onTest;
    int16_t OutputCheck::*timer;
    TestStep step;
    int16_t lastTick;  // the counter's value on the step's last tick
    Command on, on28, off, off28;
};

constexpr GroupRow kGroups[] = {
    {Group::Brush, &OutputCheck::BRUSH_TEST_START, &OutputCheck::BRUSH_ON_TEST, &OutputCheck::brush_test_timer,
     BrushStep, 26, Command::Brush_On, Command::Brush_On, Command::Brush_Off, Command::Brush_Off},
    {Group::Vacuum, &OutputCheck::VACUUM_TEST_START, &OutputCheck::VACUUM_ON_TEST, &OutputCheck::vacuum_test_timer,
     VacuumStep, 21, Command::Vacuum_On, Command::Vacuum_On, Command::Vacuum_Off, Command::Vacuum_Off},
    {Group::Alarm, &OutputCheck::ALARM_TEST_START, &OutputCheck::ALARM_ON_TEST, &OutputCheck::alarm_test_timer,
     HornStep, 21, Command::Alarm_On, Command::Valve_On, Command::Alarm_Off, Command::Aux2_Off},
    {Group::Valve, &OutputCheck::VALVE_TEST_START, &OutputCheck::VALVE_ON_TEST, &OutputCheck::valve_test_timer,
     PumpStep, 21, Command::Aux2_On, Command::Alarm_On, Command::Aux2_Off, Command::Alarm_Off},
    {Group::Brake, &OutputCheck::BRAKE_TEST_START, &OutputCheck::BRAKE_ON_TEST, &OutputCheck::brake_test_timer,
     BrakeStep, 21, Command::Brake_On, Command::Brake_On, Command::Brake_Off, Command::Brake_Off},
};
constexpr int16_t kOneKeyTicks = 21;

const GroupRow* GroupOfStep(int16_t step)
{
    for (const GroupRow& g : kGroups)
        if (g.step == step) return &g;
    return nullptr;
}

// The results, in the order a tick checks them.
struct ResultRow {
    bool OutputCheck::*watched;
    const char* box;
    const char* message;
    bool OutputCheck::*added;
};

constexpr ResultRow kResults[] = {
    {&OutputCheck::BRUSH_ON_TEST, "Text31", "Brush Motor is Open", &OutputCheck::BRUSH_OPEN_ADDED},
    {&OutputCheck::BRUSH_ON_TEST, "Text32", "Brush Motor is Short", &OutputCheck::BRUSH_SHORT_ADDED},
    {&OutputCheck::BRUSH_ON_TEST, "Text41", "Brush Deck Motor is Short", &OutputCheck::BRUSH_DECK_SHORT_ADDED},
    {&OutputCheck::BRUSH_ON_TEST, "Text40", "Brush Deck Motor is Open", &OutputCheck::BRUSH_DECK_OPEN_ADDED},
    {&OutputCheck::VACUUM_ON_TEST, "Text34", "Vacuum Motor is Open", &OutputCheck::VACUUM_OPEN_ADDED},
    {&OutputCheck::VACUUM_ON_TEST, "Text35", "Vacuum Motor is Short", &OutputCheck::VACUUM_SHORT_ADDED},
    {&OutputCheck::VACUUM_ON_TEST, "Text38", "Squeegee Motor is Short", &OutputCheck::SQUEEGEE_SHORT_ADDED},
    {&OutputCheck::VACUUM_ON_TEST, "Text37", "Squeegee Motor is Open", &OutputCheck::SQUEEGEE_OPEN_ADDED},
    {&OutputCheck::VALVE_ON_TEST, "Text46", "Pumb is Open", &OutputCheck::VALVE_OPEN_ADDED},
    {&OutputCheck::VALVE_ON_TEST, "Text47", "Pumb is Overload", &OutputCheck::VALVE_ERROR_ADDED},
    {&OutputCheck::ALARM_ON_TEST, "Text54", "Alarm is Open", &OutputCheck::ALARM_OPEN_ADDED},
    {&OutputCheck::ALARM_ON_TEST, "Text53", "Alarm is Overload", &OutputCheck::ALARM_ERROR_ADDED},
    {&OutputCheck::BRAKE_ON_TEST, "Text51", "Brake is Open", &OutputCheck::BRAKE_OPEN_ADDED},
    {&OutputCheck::BRAKE_ON_TEST, "Text49", "Brake is Overload", &OutputCheck::BRAKE_ERROR_ADDED},
};

constexpr Starter kStarters[] = {
    {"Command3", "BRUSH &&  ACT TEST", BrushStep, 240, 480, 1575},
    {"Command5", "VACUUM && ACT TEST", VacuumStep, 240, 1320, 2175},
    {"Command6", "HORN TEST", HornStep, 240, 2160, 2175},
    {"Command7", "PUMP TEST", PumpStep, 240, 3000, 1575},
    {"Command8", "BRAKE TEST", BrakeStep, 240, 3840, 2175},
    {"Command9", "ONE KEY TEST", OneKeyStep, 3360, 3840, 2415},
};

OutputCheck& Check(MonitorContext& ctx)
{
    return Own(ctx).check;
}

// Whether the machine takes the customer-28 commands (its pump on the alarm
// output, its horn on the valve), by the machine-model table.
bool Customer28(MonitorContext& ctx)
{
    return PumpOnAlarmOutput(Own(ctx).Customer_ID);
}

void SwitchTimer5(OutputCheck& c, bool on)
{
    c.Timer5 = on;
    if (c.switchTimer5) c.switchTimer5(on);
}

// Timer5 runs in the mode, and out of it while Off frames are kept or the
// pages watched: its tick is what sends them again and reads the pages.
void KeepTimer5(OutputCheck& c)
{
    const bool on = c.BRAIN_DIAGNOSTIC_MODE == 1 || !c.pendingOff.settled();
    if (on != c.Timer5) SwitchTimer5(c, on);
}

void ClearResults(OutputCheck& c)
{
    for (const GroupRow& g : kGroups) c.*g.onTest = false;
    for (const ResultRow& r : kResults) c.*r.added = false;
}

void Append(OutputCheck& c, const char* line)
{
    c.test_error_message += line;
    c.test_error_message += kCrLf;
}

const char* StopReason(Press p)
{
    return p == Press::InvalidLevel ? kStoppedInvalidLevel : kStoppedSendError;
}

// A test's flags back to no test: the step, the one-key flags, every
// group's start flag and variant, and with the counters too every step's
// counter (the Off work after a step leaves a replaced step's counter where
// it stopped). Results and the mode stay.
enum class Counters { Keep, Clear };
void ClearTestFlags(OutputCheck& c, Counters counters)
{
    c.Diagnostic_test_step = NoStep;
    c.ONE_KEY_TEST = c.ONE_KEY_TEST_START = false;
    c.oneKeyCustomer28.reset();
    for (const GroupRow& g : kGroups) {
        c.*g.start = false;
        c.customer28[std::size_t(g.group)].reset();
    }
    if (counters == Counters::Keep) return;
    c.one_key_test_timer = 0;
    for (const GroupRow& g : kGroups) c.*g.timer = 0;
}

// The variant a group's outputs went on with, taken at its first On tick.
bool GroupVariant(MonitorContext& ctx, const GroupRow& g)
{
    auto& v = Check(ctx).customer28[std::size_t(g.group)];
    if (!v) v = Customer28(ctx);
    return *v;
}

// A look at the link between the monitor's ticks, which the sequencer's
// presses and the close keep from running: the frames waiting in the
// adapter are taken (held for the next tick) through the rule of who was
// heard, and the machine judged by it. Returns whether the machine is heard.
bool LookAtLink(MonitorContext& ctx)
{
    diag::LinkLostNow(ctx, ctx.build);
    JudgeMachine(ctx);
    return !Check(ctx).linkDown;
}

// The look at the link at the monitor's period while pauses block its tick.
ui::LookWhilePaused LookingAtLink(MonitorContext& ctx)
{
    return ui::LookWhilePaused([&ctx] { LookAtLink(ctx); }, ctx.build.tick.periodMs);
}

// Just before an On frame: whether the scrubber controller is heard within
// the link-loss limit. Right after the program was kept from running its
// frames may still be on their way: the link is looked at, at the monitor's
// period, until it is heard or found lost (the limit at most).
bool MayOnFrameGo(MonitorContext& ctx)
{
    const int periodMs = ctx.build.tick.periodMs;
    const int64_t looks = diag::LinkLossLimitNs(ctx.build.tick) / (int64_t(periodMs) * 1'000'000) + 1;
    for (int64_t i = 0;; ++i) {
        if (!LookAtLink(ctx)) return false;
        if (MachineHeardNow(ctx)) return true;
        if (i == looks) return false;
        ui::Pause(periodMs);
    }
}

// Every press of a test and of its ways out, the close's too, of On and Off
// commands alike: the link is looked at while it pauses and just before each
// On frame, which goes only while the scrubber controller is heard, so that
// none goes into a silence (the deck's [03 40 01] in the brush's Off
// sequence included), whatever started the press.
Press PressInTest(MonitorContext& ctx, Command command)
{
    const ui::LookWhilePaused look = LookingAtLink(ctx);
    return PressCommand(ctx, command, [&ctx] { return MayOnFrameGo(ctx); });
}

// Presses the Off command of every group whose start flag is set, in order,
// each with the variant its On presses used, then clears the test's flags
// (its counters stay). Returns the groups done and whether every
// Off frame was taken (refused ones stay pending).
bool OffWork(MonitorContext& ctx, bool (&done)[kGroupCount])
{
    OutputCheck& c = Check(ctx);
    bool all = true;
    for (const GroupRow& g : kGroups) {
        done[std::size_t(g.group)] = c.*g.start;
        if (!(c.*g.start)) continue;
        const bool v28 = c.customer28[std::size_t(g.group)].value_or(Customer28(ctx));
        all = PressInTest(ctx, v28 ? g.off28 : g.off) == Press::Done && all;
    }
    ClearTestFlags(c, Counters::Keep);
    return all;
}

// A pending Off frame sent again: through the logged sender into the panel's
// log, without its pause (nothing waits for it), whatever the mode.
void SendOffAgain(MonitorContext& ctx, const PendingOffFrame& f)
{
    SendDiagFrame(ctx, f.code, f.value, true, Send::LoggedAtOnce);
}

void ShowMessageText(OutputCheck& c)
{
    const std::size_t said = c.test_error_message.size();
    SayPendingOff(c);
    if (c.test_error_message.size() != said) c.Text2.Text = c.test_error_message;
}

void PrintLine(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

// The close's retry of what its own Off commands left kept: every frame not
// yet sent in the close at once, then in rounds kCloseRoundPauseMs apart the
// refused ones and, while the machine is heard, those waiting for its pages,
// until nothing is left or kCloseRetryMs after the close began (startNs);
// the link is looked at meanwhile and the machine's pages read between the
// rounds, so that what is kept is settled by the same rules as a test's. A transmit of a later round starts
// only within that time, so an adapter whose transmits hang adds one
// transmit to it at most. Then the line and the box, behind which the
// sequencer's tick goes on (RetryBehindCloseBox): the program's end is
// unfinished from before the box (a signal's close while it is up ends the
// program with kExitUnfinished) until what is left is confirmed. Frames the
// machine is yet to answer are waited for longer, until their outputs'
// pages can have come (PagesWaitNs after the last, that beyond the 2 s at
// most).
void RetryAtClose(MonitorContext& ctx, int64_t startNs)
{
    OutputCheck& c = Check(ctx);
    ui::Clock& clock = ui::CurrentClock();
    const int64_t retryEnd = startNs + int64_t(kCloseRetryMs) * 1'000'000;
    // Frames the machine is yet to answer are waited for until their pages
    // can have come, PagesWaitNs beyond the retry's time at most.
    const auto until = [&] {
        return std::clamp(AnswersDueNs(ctx).value_or(retryEnd), retryEnd, retryEnd + PagesWaitNs(ctx));
    };
    {
        const ui::LookWhilePaused look = LookingAtLink(ctx);
        int64_t pausedMs = 0;  // bounds the rounds where pauses take no time
        for (int round = 0;; ++round) {
            // The machine's pages since the last round, read as its tick
            // would read them (the close keeps it from running).
            LookAtLink(ctx);
            diag::DispatchHeldFrames(ctx, ctx.build);
            SettleByPagesRead(ctx);
            for (const PendingOffFrame& f : CloseRoundFrames(c, round == 0)) {
                if (round > 0 && clock.MonotonicNanoseconds() > retryEnd) break;
                SendOffAgain(ctx, f);
            }
            LookAtLink(ctx);
            if (!LeftAtClose(c)) break;
            const int64_t leftMs = std::min((until() - clock.MonotonicNanoseconds()) / 1'000'000,
                                            (until() - startNs) / 1'000'000 - pausedMs);
            if (leftMs <= 0) break;
            // Nothing to send any more: the frames the machine is yet to
            // answer are looked at at the monitor's period.
            const bool sending = !CloseRoundFrames(c, false).empty() && clock.MonotonicNanoseconds() <= retryEnd;
            const int pauseMs = int(std::min<int64_t>(sending ? kCloseRoundPauseMs : ctx.build.tick.periodMs, leftMs));
            ui::Pause(pauseMs);
            pausedMs += pauseMs;
        }
    }
    const char* left = LeftAtClose(c);
    if (!left) return;
    ShowMessageText(c);
    c.closeBoxOpen = true;
    SwitchTimer5(c, true);
    connection::SayEndUnfinished(left, left, kCloseTitle, &c);
    c.closeBoxOpen = false;
    SwitchTimer5(c, false);
}

// Timer5's tick while the close's box is open (the monitor's tick runs
// again): the frames left go again, those waiting for the pages while the
// machine is heard, until they are confirmed; then Text2 and the error
// output say so and the box goes by itself.
void RetryBehindCloseBox(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    // What is left may have been confirmed by the monitor's tick meanwhile.
    if (LeftAtClose(c)) {
        LookAtLink(ctx);
        for (const PendingOffFrame& f : FramesBehindCloseBox(c)) SendOffAgain(ctx, f);
        SettleByPagesRead(ctx);
        if (LeftAtClose(c)) {
            ShowMessageText(c);
            return;
        }
    }
    ShowMessageText(c);
    PrintLine(kOffDone);
    connection::TakeBackEndUnfinished(&c);
    c.closeBoxOpen = false;  // said once: nothing more behind it
    // Its news no longer holds.
    ui::CloseOpenMessageBoxes();
}

// An On press of a test's step; returns why the test stops, or null. Once
// the machine is judged lost no On frame goes out: the link is looked at
// before each of the press's On frames and while it pauses (PressInTest),
// so that it is judged lost in time.
const char* PressOn(MonitorContext& ctx, Command on)
{
    const Press p = PressInTest(ctx, on);
    if (p == Press::Held || Check(ctx).linkDown) return kStoppedLinkLost;
    return p == Press::Done ? nullptr : StopReason(p);
}

// One tick of the one-key step; returns what stopped it, or null.
const char* OneKeyTick(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    if (!c.oneKeyCustomer28) c.oneKeyCustomer28 = Customer28(ctx);
    // The flags come first, so that a press that fails leaves every group
    // it may have switched on to the stop's Off work.
    for (const GroupRow& g : kGroups) {
        c.*g.start = true;
        c.customer28[std::size_t(g.group)] = *c.oneKeyCustomer28;
    }
    c.ONE_KEY_TEST_START = true;
    for (const GroupRow& g : kGroups)
        if (const char* stop = PressOn(ctx, g.on)) return stop;
    if (*c.oneKeyCustomer28)
        if (const char* stop = PressOn(ctx, Command::Valve_On)) return stop;
    if (++c.one_key_test_timer >= kOneKeyTicks) {
        c.Diagnostic_test_step = NoStep;
        c.one_key_test_timer = 0;
    }
    return nullptr;
}

const char* GroupTick(MonitorContext& ctx, const GroupRow& g)
{
    OutputCheck& c = Check(ctx);
    c.*g.start = true;
    if (const char* stop = PressOn(ctx, GroupVariant(ctx, g) ? g.on28 : g.on)) return stop;
    if (++(c.*g.timer) >= g.lastTick) {
        c.Diagnostic_test_step = NoStep;
        c.*g.timer = 0;
    }
    return nullptr;
}

// Stage 3: the step's work, or the Off work after a step.
void StepWork(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    const char* stop = nullptr;
    if (c.Diagnostic_test_step == OneKeyStep) {
        stop = OneKeyTick(ctx);
    } else if (const GroupRow* g = GroupOfStep(c.Diagnostic_test_step)) {
        stop = GroupTick(ctx, *g);
    } else {
        bool done[kGroupCount] = {};
        if (!OffWork(ctx, done)) {
            Append(c, kStoppedSendError);  // an interrupted test reports nothing
            return;
        }
        for (const GroupRow& g : kGroups)
            if (done[std::size_t(g.group)]) c.*g.onTest = true;
        return;
    }
    if (stop) StopTest(ctx, stop);
}

// Stage 4: each result of a test that has had its Off work, once.
void CheckResults(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    OutputTestState& own = Own(ctx);
    for (const ResultRow& r : kResults) {
        if (!(c.*r.watched) || c.*r.added) continue;
        const ui::TextBox* box = own.OutputInformation(r.box);
        if (ui::text::ReadLeadingNumber(box->Text) != 1) continue;  // an empty box reads 0
        Append(c, r.message);
        c.*r.added = true;
    }
}

}  // namespace

void OutputCheck::ClearForLoad()
{
    BRAIN_DIAGNOSTIC_MODE = 0;
    ClearResults(*this);
    SwitchTimer5(*this, false);
}

void DiagnosticOn(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    SwitchTimer5(c, true);
    ClearResults(c);
    c.BRAIN_DIAGNOSTIC_MODE = 1;
    c.DIAGNOSTIC_OFF_ADDED = false;
    c.Text2.Text.clear();
    c.test_error_message = std::string("Enter Diagnostic Mode") + kCrLf + kCrLf;
    c.linkLostSinceTick = false;  // a loss before the mode stops nothing in it
    // The message starts afresh: Off frames still pending get their line again.
    c.pendingOff.said = PendingOff::Said::Nothing;
    // An actuator seen drawing current before (another machine, an earlier
    // test) must not hide an open one now.
    ClearOpenLatches(ctx);
}

void DiagnosticOff(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    StopTest(ctx, nullptr);
    c.BRAIN_DIAGNOSTIC_MODE = 0;
    ClearResults(c);
    if (!c.DIAGNOSTIC_OFF_ADDED) {
        c.test_error_message += std::string(kCrLf) + "Exit Diagnostic Mode";
        c.Text2.Text = c.test_error_message;
        c.DIAGNOSTIC_OFF_ADDED = true;
    }
    // Off frames the stop could not deliver: said below the exit line, and
    // Timer5 keeps sending them.
    const std::size_t said = c.test_error_message.size();
    SayPendingOff(c);
    if (c.test_error_message.size() != said) c.Text2.Text = c.test_error_message;
    KeepTimer5(c);
}

std::span<const Starter> Starters()
{
    return kStarters;
}

void StartTest(MonitorContext& ctx, TestStep step)
{
    OutputCheck& c = Check(ctx);
    // Every starter, the one-key test's too, acts only in diagnostic mode
    // and never while the one-key test runs.
    if (c.BRAIN_DIAGNOSTIC_MODE != 1 || c.ONE_KEY_TEST) return;
    if (step == OneKeyStep) {
        c.Diagnostic_test_step = OneKeyStep;
        for (const GroupRow& g : kGroups) c.*g.onTest = false;
        c.ONE_KEY_TEST = true;
        c.one_key_test_timer = 0;
        c.oneKeyCustomer28.reset();
        return;
    }
    const GroupRow* g = GroupOfStep(step);
    if (!g || c.*g->start) return;
    c.Diagnostic_test_step = step;
    c.*g->onTest = false;
    c.*g->timer = 0;
    c.*g->start = true;
    c.customer28[std::size_t(g->group)].reset();
}

bool TestRunning(const OutputCheck& c)
{
    if (c.Diagnostic_test_step != NoStep || c.ONE_KEY_TEST || c.ONE_KEY_TEST_START) return true;
    for (const GroupRow& g : kGroups)
        if (c.*g.start) return true;
    return false;
}

void StopTest(MonitorContext& ctx, const char* reason)
{
    OutputCheck& c = Check(ctx);
    if (TestRunning(c)) {
        bool done[kGroupCount] = {};
        OffWork(ctx, done);
        ClearTestFlags(c, Counters::Clear);
        if (reason) Append(c, reason);
    }
    ValveOffIfOn(ctx);  // the customer-28 horn and one-key steps leave it on
}

void SequencerTick(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    if (c.closed) {
        if (c.closeBoxOpen) RetryBehindCloseBox(ctx);
        return;
    }
    if (c.inTick) return;
    c.inTick = true;
    // The tick's pauses block the monitor's tick: the link is looked at at
    // its period meanwhile, and first of all.
    const ui::LookWhilePaused look = LookingAtLink(ctx);
    LookAtLink(ctx);
    // Whatever the mode: the Off frames not known to have arrived.
    for (const PendingOffFrame& f : FramesToSendAgain(ctx)) SendOffAgain(ctx, f);
    if (c.BRAIN_DIAGNOSTIC_MODE == 1) {
        const bool tickTaken = SendTickFrame(ctx);
        const bool linkLost = std::exchange(c.linkLostSinceTick, false);
        if (TestRunning(c) && !tickTaken)
            StopTest(ctx, kStoppedSendError);
        else if (TestRunning(c) && linkLost)
            StopTest(ctx, kStoppedLinkLost);
        else
            StepWork(ctx);
        CheckResults(ctx);
    }
    const std::size_t said = c.test_error_message.size();
    SayPendingOff(c);
    if (c.BRAIN_DIAGNOSTIC_MODE == 1 || c.test_error_message.size() != said) c.Text2.Text = c.test_error_message;
    KeepTimer5(c);
    c.inTick = false;
}

void BeforeSuspend(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    if (c.closed) return;
    if (c.BRAIN_DIAGNOSTIC_MODE == 1) DiagnosticOff(ctx);
    // The machine's answer to the Off frames just sent: its pages after them,
    // read as its tick would read them, until each is answered (or may have
    // been missed), PagesWaitNs at most.
    {
        const ui::LookWhilePaused look = LookingAtLink(ctx);
        const int periodMs = ctx.build.tick.periodMs;
        const int64_t looks = PagesWaitNs(ctx) / (int64_t(periodMs) * 1'000'000) + 1;
        for (int64_t i = 0; i < looks && AnswersAwaited(c); ++i) {
            ui::Pause(periodMs);
            LookAtLink(ctx);
            diag::DispatchHeldFrames(ctx, ctx.build);
            SettleByPagesRead(ctx);
        }
    }
    if (const char* left = LeftAtClose(c)) PrintLine(left);
}

void BeforeFrame2Goes(MonitorContext& ctx)
{
    if (Check(ctx).BRAIN_DIAGNOSTIC_MODE == 1) DiagnosticOff(ctx);
}

void OutputTestState::BeforeFrame2Hidden(MonitorContext& ctx)
{
    BeforeFrame2Goes(ctx);
}

void CloseStep(MonitorContext& ctx)
{
    OutputCheck& c = Check(ctx);
    if (c.closed) return;
    c.closed = true;
    const int64_t startNs = ui::CurrentClock().MonotonicNanoseconds();
    // The close's On frame (the deck's in the brush's Off sequence) goes only
    // while the scrubber controller is heard, looked at just before it; the
    // link is looked at while the presses pause, so that their Off frames
    // are answered by the same rule as a test's.
    for (Command off : CloseOffCommands()) PressInTest(ctx, off);
    ValveOffIfOn(ctx);
    RetryAtClose(ctx, startNs);
    SwitchTimer5(c, false);
    c.BRAIN_DIAGNOSTIC_MODE = 0;
    ClearTestFlags(c, Counters::Clear);
}

}  // namespace output_test
