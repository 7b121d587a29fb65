// Every way out of a running output test leaves the outputs off: DIAGNOSTIC
// OFF, a lost link, a refused transmit, an unusable level, Frame2 going away,
// the window's close; a test keeps its customer variant; Off frames the
// adapter refused are sent again until taken.
#include <algorithm>
#include <functional>

#include "tests/editions/output-test/OutputCheckFixture.h"

#include "connection/ProgramEnd.h"
#include "diag/monitor/TickSteps.h"
#include "editions/output-test/PendingOff.h"
#include "editions/output-test/Recorders.h"

using namespace output_test;

namespace {

using Runs = std::vector<std::pair<int, DiagFrames>>;

// A diagnostic frame with a value other than 0 switches something on,
// whichever command sends it: the deck's [03 40 01] in the brush's Off
// sequence as well as the On commands' frames.
bool OnFrame(const CanFrameRecord& f)
{
    return f.Identifier == protocol::IdDiagCommand && f.Payload[2] != 0;
}

// Each test stopped in the middle of its step by DIAGNOSTIC OFF: the Off
// work of its groups, the valve back to 0, no result, the texts it shows.
TEST_F(OutputCheckFixture, DiagnosticOffStopsEveryTestWithItsOffWork)
{
    const struct {
        const char* name;
        TestStep step;
        int16_t customer;
        DiagFrames stop;
    } cases[] = {
        {"brush", BrushStep, 0, {0x5000, 0x4001, 0x4000}},
        {"vacuum", VacuumStep, 0, {0x3000, 0x6000}},
        {"horn", HornStep, 0, {0x8000}},
        {"horn 28", HornStep, 28, {0x1000, 0x2000}},
        {"pump", PumpStep, 0, {0x1000}},
        {"pump 28", PumpStep, 28, {0x8000}},
        {"brake", BrakeStep, 0, {0x7000}},
        {"one key", OneKeyStep, 0, {0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x8000, 0x1000, 0x7000}},
        {"one key 28", OneKeyStep, 28, {0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x1000, 0x8000, 0x7000, 0x2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorHarness h(OutputTestBuild());
        diag::MonitorContext& x = h.core.Context();
        OutputCheck& k = Own(x).check;
        h.core.state.identity.GOT_VERSION = 1;
        h.Receive({ScrubberPage(1)});  // the machine heard
        Own(x).Customer_ID = c.customer;
        DiagnosticOn(x);
        StartTest(x, c.step);
        for (int i = 0; i < 5; ++i) SequencerTick(x);
        const std::size_t mark = h.adapter.transmitted.size();
        DiagnosticOff(x);
        EXPECT_EQ(c.stop, Diag(h.adapter.transmitted, mark));
        // Kept until the machine answers, quietly; its pages after them,
        // showing the outputs off: done.
        EXPECT_FALSE(k.pendingOff.empty());
        EXPECT_TRUE(k.Timer5);
        Hear(h);
        EXPECT_TRUE(k.pendingOff.empty());
        EXPECT_FALSE(TestRunning(k));
        EXPECT_EQ(0, k.one_key_test_timer + k.brush_test_timer + k.vacuum_test_timer + k.alarm_test_timer +
                         k.valve_test_timer + k.brake_test_timer);
        EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n\r\nExit Diagnostic Mode", k.Text2.Text);
        // No resume: the next ON starts with an idle sequencer.
        DiagnosticOn(x);
        const std::size_t again = h.adapter.transmitted.size();
        SequencerTick(x);
        EXPECT_EQ(DiagFrames{0x2000}, Diag(h.adapter.transmitted, again));
        EXPECT_FALSE(k.BRUSH_ON_TEST || k.VACUUM_ON_TEST || k.ALARM_ON_TEST || k.VALVE_ON_TEST || k.BRAKE_ON_TEST);
        for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
    }
}

TEST_F(OutputCheckFixture, LinkLostStopsTheTestAtTheNextTick)
{
    On();
    Start(VacuumStep);
    Ticks(3);
    // The machine falls silent; 21 empty monitor ticks: the link-loss reset
    // runs.
    Silence();
    EmptyTicks(21);
    EXPECT_EQ(0, own().Customer_ID);
    const DiagFrames f = Tick();
    EXPECT_EQ((DiagFrames{0x2000, 0x3000, 0x6000}), f);  // no On press
    EXPECT_FALSE(TestRunning(check()));
    const std::string said =
        std::string("Enter Diagnostic Mode\r\n\r\nTest Stopped: Link Lost\r\n") + kOffWhenAnswers + "\r\n";
    EXPECT_EQ(said, check().Text2.Text);
    ExpectAllOff();
    // Only the tick after the reset stops; no test running: nothing appended,
    // and nothing goes into the silence.
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    EmptyTicks(1);
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    EXPECT_EQ(said, check().Text2.Text);
}

TEST_F(OutputCheckFixture, ARefusedTransmitStopsTheTestAndItsOffFramesStayPending)
{
    // The tick frame refused: no On press, the stop's Off frames refused too
    // go out first on every later tick until the adapter takes them.
    On();
    Start(BrakeStep);
    Ticks(2);
    adapter.transmitResult = 0;
    EXPECT_EQ((DiagFrames{0x2000, 0x7000}), Tick());
    const std::string stopped =
        std::string("Enter Diagnostic Mode\r\n\r\nTest Stopped: Send Data Error\r\n") + kOffNotYet + "\r\n";
    EXPECT_EQ(stopped, check().Text2.Text);
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    EXPECT_EQ(stopped, check().Text2.Text);
    adapter.transmitResult = 1;
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    ExpectAllOff();
    EXPECT_EQ(stopped + kOffDone + "\r\n", check().Text2.Text);

    // A press refused in the middle of a one-key tick: nothing further is
    // pressed, every group is switched off.
    Start(OneKeyStep);
    Tick();
    // tick frame, brush on (2), vacuum on (first refused)
    adapter.transmitResults = {1, 1, 1, 0};
    EXPECT_EQ((DiagFrames{0x2000, 0x5003, 0x4001, 0x3001, 0x6001, 0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x8000,
                          0x1000, 0x7000}),
              Tick());
    EXPECT_FALSE(TestRunning(check()));
    ExpectAllOff();
    EXPECT_TRUE(check().pendingOff.empty());
}

TEST_F(OutputCheckFixture, RefusedOffFramesOfABrushOffGoAgainAndTheCloseSendsThemOnceMore)
{
    On();
    Start(BrushStep);
    Ticks(26);
    // The Off tick: [50 00] refused, [40 01] taken, [40 00] refused.
    adapter.transmitResults = {1, 0, 1, 0};
    EXPECT_EQ((DiagFrames{0x2000, 0x5000, 0x4001, 0x4000}), Tick());
    EXPECT_FALSE(check().BRUSH_ON_TEST);  // an interrupted test reports nothing
    EXPECT_NE(std::string::npos, check().Text2.Text.find("Test Stopped: Send Data Error\r\n"));
    // Leave the mode with them still refused: no more ticks, the close sends
    // them once more whatever the mode.
    adapter.transmitResult = 0;
    DiagnosticOff(ctx());
    adapter.transmitResult = 1;
    const std::size_t mark = Mark();
    CloseStep(ctx());
    EXPECT_EQ((DiagFrames{0x5000, 0x4000}), SentSince(mark));
    ExpectAllOff();
    EXPECT_TRUE(check().pendingOff.empty());
}

TEST_F(OutputCheckFixture, AnUnusableLevelStopsTheTest)
{
    for (const char* level : {"abc", "", "256", "-1"}) {
        SCOPED_TRACE(level);
        On();
        Start(BrushStep);
        Ticks(2);
        check().Pressure_level.Text = level;
        EXPECT_EQ((DiagFrames{0x2000, 0x5000, 0x4001, 0x4000}), Tick());  // no brush frame
        EXPECT_EQ("Enter Diagnostic Mode\r\n\r\nTest Stopped: Invalid Level\r\n", check().Text2.Text);
        check().Pressure_level.Text = "1";
        check().Pumb_level.Text = level;
        Start(PumpStep);
        EXPECT_EQ((DiagFrames{0x2000, 0x1000}), Tick());
        EXPECT_FALSE(TestRunning(check()));
        check().Pumb_level.Text = "5";
        ExpectAllOff();
    }
}

TEST_F(OutputCheckFixture, Frame2GoingAwayLeavesTheModeFirst)
{
    for (Option option : {Option::PM70A, Option::Sepex}) {
        own().Frame2.Visible = true;
        On();
        Start(HornStep);
        Ticks(4);
        const std::size_t mark = Mark();
        OptionSelected(ctx(), option);
        EXPECT_FALSE(own().Frame2.Visible);
        EXPECT_EQ(DiagFrames{0x8000}, SentSince(mark));
        EXPECT_EQ(0, check().BRAIN_DIAGNOSTIC_MODE);
        // Its Off frame kept until the machine answers: Timer5 runs until a
        // tick after its page.
        EXPECT_TRUE(check().Timer5);
        Hear();
        EXPECT_TRUE(Tick().empty());
        EXPECT_FALSE(check().Timer5);
        EXPECT_NE(std::string::npos, check().Text2.Text.find("Exit Diagnostic Mode"));
    }
    // Outside the mode nothing is sent.
    const std::size_t mark = Mark();
    OptionSelected(ctx(), Option::Sepex);
    BeforeFrame2Goes(ctx());
    EXPECT_EQ(mark, Mark());
}

TEST_F(OutputCheckFixture, ATestKeepsItsCustomerVariantWhenTheIdChanges)
{
    // Pump test begun for customer 0, the id becomes 28 (or a link loss sets
    // it to 0 after a start for 28): its On presses and Off stay its own.
    const struct {
        TestStep step;
        int16_t first, later;
        DiagFrames on, off;
    } cases[] = {
        {PumpStep, 0, 28, {0x2000, 0x1005}, {0x2000, 0x1000}},
        {PumpStep, 28, 0, {0x2000, 0x8001}, {0x2000, 0x8000}},
        {HornStep, 28, 18, {0x2000, 0x2004}, {0x2000, 0x1000}},
        {HornStep, 0, 28, {0x2000, 0x8001}, {0x2000, 0x8000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.first));
        own().Customer_ID = c.first;
        On();
        Start(c.step);
        Tick();
        own().Customer_ID = c.later;
        const Runs expected = {{20, c.on}, {1, c.off}};
        EXPECT_EQ(expected, Ticks(21));
        ExpectAllOff();
    }
    // One-key begun for 28, replacing a horn test begun for 0: the horn's
    // group takes the one-key variant, so both the alarm and the pump end off.
    own().Customer_ID = 0;
    On();
    Start(HornStep);
    Tick();
    own().Customer_ID = 28;
    Start(OneKeyStep);
    Ticks(21);
    own().Customer_ID = 0;
    EXPECT_EQ((DiagFrames{0x2000, 0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x1000, 0x8000, 0x7000}), Tick());
    ExpectAllOff();
}

TEST_F(OutputCheckFixture, CloseWithTheModeOnAndOff)
{
    // Off: no frame.
    CloseStep(ctx());
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(OutputCheckFixture, CloseInTheModeSendsTheFiveOffCommandsThenTheValve)
{
    own().Customer_ID = 28;
    On();
    Start(HornStep);
    Ticks(3);  // the valve at 4 after the tick's press
    events.clear();
    pauses.clear();
    const std::size_t mark = Mark();
    CloseStep(ctx());
    EXPECT_EQ((DiagFrames{0x7000, 0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x1000, 0x8000, 0x2000}), SentSince(mark));
    // The presses' pauses, then looks at the monitor's period until the
    // pages after the last Off frame show every output off (a round of
    // pages at most).
    int ms = 0, looksMs = 0;
    for (int p : pauses) (p == 5 ? looksMs : ms) += p;
    EXPECT_EQ(100 + 900 + 500 + 100 + 100 + 100, ms);
    EXPECT_LE(looksMs, 60);
    ExpectAllOff();
    EXPECT_FALSE(TestRunning(check()));
    EXPECT_FALSE(check().Timer5);
    // Once only; a tick after it does nothing.
    CloseStep(ctx());
    EXPECT_TRUE(Tick().empty());
    EXPECT_EQ(mark + 9, Mark());
}

TEST_F(OutputCheckFixture, AClosedAdapterCrashesNothingAndLeavesNothingOn)
{
    adapter.transmitResult = -1;
    On();
    Start(OneKeyStep);
    EXPECT_EQ(DiagFrames{0x2000}, Tick());  // nothing was switched on: nothing to switch off
    EXPECT_FALSE(TestRunning(check()));
    EXPECT_TRUE(adapter.taken.empty());
    // Starting again, switching off, closing: nothing goes out, nothing hangs.
    Start(BrushStep);
    Tick();
    DiagnosticOff(ctx());
    CloseStep(ctx());
    EXPECT_TRUE(adapter.taken.empty());
    EXPECT_EQ("Send Data Error\r\n", panelCommandLog.Text);
}

// The ways out of the mode, each with an Off frame the adapter refuses for a
// while: the frame goes again on every tick after the mode is left, Text2
// says the outputs are not off yet, and within a tick of the adapter taking
// it again the frame is out and Text2 says so, without a close.
enum class Leave { DiagnosticOff, Frame2PM70A, Frame2Sepex, CycleTest };

TEST_F(OutputCheckFixture, OffFramesRefusedAsTheModeIsLeftGoAgainEveryTickUntilTaken)
{
    const struct {
        const char* name;
        TestStep step;
        int16_t customer;
        int refused;  // code * 256 + value
        Leave leave;
    } cases[] = {
        {"brush", BrushStep, 0, 0x5000, Leave::DiagnosticOff},
        {"brush pressure", BrushStep, 0, 0x4000, Leave::DiagnosticOff},
        {"vacuum", VacuumStep, 0, 0x3000, Leave::DiagnosticOff},
        {"squeegee", VacuumStep, 0, 0x6000, Leave::DiagnosticOff},
        {"horn", HornStep, 0, 0x8000, Leave::DiagnosticOff},
        {"horn 28 valve", HornStep, 28, 0x2000, Leave::DiagnosticOff},
        {"pump", PumpStep, 0, 0x1000, Leave::DiagnosticOff},
        {"pump 28", PumpStep, 28, 0x8000, Leave::DiagnosticOff},
        {"brake", BrakeStep, 0, 0x7000, Leave::DiagnosticOff},
        {"one key", OneKeyStep, 0, 0x1000, Leave::DiagnosticOff},
        {"pump, Frame2 hidden by PM70A", PumpStep, 0, 0x1000, Leave::Frame2PM70A},
        {"horn, Frame2 hidden by SepEx", HornStep, 0, 0x8000, Leave::Frame2Sepex},
        {"brake, cycle test started", BrakeStep, 0, 0x7000, Leave::CycleTest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, c.customer, 3);
        auto& [h, x, k] = run;
        auto tick = [&] { return run.Tick(); };
        h.adapter.refuses = [&](const CanFrameRecord& f) {
            return f.Identifier == protocol::IdDiagCommand && f.Payload[1] * 256 + f.Payload[2] == c.refused;
        };
        switch (c.leave) {
        case Leave::DiagnosticOff: DiagnosticOff(x); break;
        case Leave::Frame2PM70A: OptionSelected(x, Option::PM70A); break;
        case Leave::Frame2Sepex: OptionSelected(x, Option::Sepex); break;
        case Leave::CycleTest: CycleTestStarts(x); break;
        }
        EXPECT_EQ(0, k.BRAIN_DIAGNOSTIC_MODE);
        EXPECT_TRUE(k.Timer5) << "the retry runs on";
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string("Exit Diagnostic Mode\r\n") + kOffNotYet + "\r\n"))
            << k.Text2.Text;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(DiagFrames{c.refused}, tick());  // no tick frame out of the mode
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffNotYet) + "\r\n"));
        EXPECT_NE(0, OutputsOf(h.adapter)[c.refused / 256]) << "still on";

        h.adapter.refuses = nullptr;
        EXPECT_EQ(DiagFrames{c.refused}, tick());
        for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
        // Taken, then answered by the page after it: the next tick says so.
        EXPECT_TRUE(k.pendingOff.empty());
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffNotYet) + "\r\n")) << k.Text2.Text;
        EXPECT_TRUE(tick().empty());
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffNotYet) + "\r\n" + kOffDone + "\r\n")) << k.Text2.Text;
        EXPECT_FALSE(k.Timer5);
        EXPECT_TRUE(tick().empty());
    }
}

// Refused at close: the close goes on trying until two seconds after it
// began, a round every 200 ms after its own Off commands (the last at the two
// seconds, exactly, when it falls sooner), then a box and a
// line on the error output say the outputs are not off; taken within that
// time and answered by the machine's pages, nothing is said.
TEST_F(OutputCheckFixture, OffFramesRefusedAtCloseAreTriedForTwoSecondsThenReported)
{
    const struct {
        const char* name;
        int refusals;  // of [03 10 00] at close; then taken
        bool said;
    } cases[] = {
        {"taken at the second try", 1, false},
        {"refused throughout", 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(PumpStep, 0, 3);
        auto& [h, x, k] = run;
        std::vector<std::string> boxes;
        ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });
        int refusals = c.refusals;
        std::vector<int64_t> pumpOffs;  // when each went
        h.adapter.refuses = [&](const CanFrameRecord& f) {
            const bool pumpOff = f.Identifier == protocol::IdDiagCommand && f.Payload[1] == 0x10 && f.Payload[2] == 0;
            if (pumpOff) pumpOffs.push_back(h.clock.now);
            return pumpOff && refusals-- > 0;
        };
        const int64_t began = h.clock.now;
        testing::internal::CaptureStderr();
        CloseStep(x);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ui::SetMessageHandler({});
        // The close's own press, then a round every 200 ms, none begun later
        // than 2 s after the close began.
        ASSERT_FALSE(pumpOffs.empty());
        for (std::size_t i = 1; i < pumpOffs.size(); ++i) {
            EXPECT_LE(pumpOffs[i] - began, int64_t(kCloseRetryMs) * 1'000'000) << i;
            if (i > 1) {
                // The last round may come sooner: at the 2 s, exactly.
                const bool atTheBound = pumpOffs[i] - began == int64_t(kCloseRetryMs) * 1'000'000;
                if (atTheBound)
                    EXPECT_LE(pumpOffs[i] - pumpOffs[i - 1], int64_t(kCloseRoundPauseMs) * 1'000'000) << i;
                else
                    EXPECT_EQ(int64_t(kCloseRoundPauseMs) * 1'000'000, pumpOffs[i] - pumpOffs[i - 1]) << i;
            }
        }
        if (c.said) {
            EXPECT_GT(pumpOffs.back() + int64_t(kCloseRoundPauseMs) * 1'000'000 - began,
                      int64_t(kCloseRetryMs) * 1'000'000)
                << "a round left out";
            EXPECT_EQ(std::vector<std::string>{kCloseRefused}, boxes);
            EXPECT_NE(std::string::npos, stderrText.find(kCloseRefused));
        } else {
            EXPECT_EQ(std::size_t(c.refusals + 1), pumpOffs.size());
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ("", stderrText);
            for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
        }
        EXPECT_FALSE(k.Timer5);
    }
}

// A lost link, for each test: the stop's Off frames are kept although the
// adapter took them, and the deck's On frame of the brush's Off sequence is
// left out; nothing goes into the silence; once the machine is heard they go
// again at the next tick, and on every tick after until pages received
// after them show the outputs off.
TEST_F(OutputCheckFixture, OffFramesOfATestStoppedByALostLinkGoAgainWhenTheMachineIsHeard)
{
    const struct {
        const char* name;
        TestStep step;
        int16_t customer;
        DiagFrames off;    // the stop's
        DiagFrames again;  // at every tick the machine is heard: the last value of each code
    } cases[] = {
        {"brush", BrushStep, 0, {0x5000, 0x4000}, {0x5000, 0x4000}},
        {"vacuum", VacuumStep, 0, {0x3000, 0x6000}, {0x3000, 0x6000}},
        {"horn", HornStep, 0, {0x8000}, {0x8000}},
        {"horn 28", HornStep, 28, {0x1000, 0x2000}, {0x2000, 0x1000}},  // the stop's tick frame first
        {"pump", PumpStep, 0, {0x1000}, {0x1000}},
        {"brake", BrakeStep, 0, {0x7000}, {0x7000}},
        {"one key",
         OneKeyStep,
         0,
         {0x5000, 0x4000, 0x3000, 0x6000, 0x8000, 0x1000, 0x7000},
         {0x5000, 0x4000, 0x3000, 0x6000, 0x8000, 0x1000, 0x7000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, c.customer, 3);
        auto& [h, x, k] = run;
        auto tick = [&] { return run.Tick(); };
        // The machine falls silent: no page between the ticks.
        h.talking = false;
        h.adapter.receiveBatches.clear();
        h.EmptyTicks(21);
        DiagFrames stop = c.off;
        stop.insert(stop.begin(), 0x2000);
        EXPECT_EQ(stop, tick());
        EXPECT_FALSE(TestRunning(k));
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string("Test Stopped: Link Lost\r\n") + kOffWhenAnswers + "\r\n"));
        EXPECT_EQ(DiagFrames{0x2000}, tick()) << "nothing into the silence";

        // Heard, its pages showing every output still on: again at every tick.
        DiagFrames again = c.again;
        again.push_back(0x2000);
        for (int i = 0; i < 3; ++i) {
            ReceiveLater(h, ScrubberPages(EveryOutputOn()));
            EXPECT_EQ(again, tick());
        }
        // The pages show every output off: the next tick has no Off frame.
        ReceiveLater(h, ScrubberPages());
        EXPECT_EQ(DiagFrames{0x2000}, tick());
        EXPECT_TRUE(k.pendingOff.empty());
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffWhenAnswers) + "\r\n" + kOffDone + "\r\n")) << k.Text2.Text;
    }
}

// Off frames sent into a lost link whose machine, heard again, keeps showing
// the outputs on: given up after the bound with their line, and the
// program's end is unfinished from then on, also after "DIAGNOSTIC OFF"
// (Timer5 runs on, reading the pages): a close then says the line and ends
// unfinished; pages received after the give-up that show the outputs off
// take the mark back and say so.
TEST_F(OutputCheckFixture, OffFramesSentIntoALostLinkAreGivenUpAfterTheBoundAndTheEndUnfinishedUntilPagesShowOff)
{
    for (const bool pagesShowOff : {true, false}) {
        SCOPED_TRACE(pagesShowOff ? "then the pages show them off" : "then the close");
        OwnRun run(HornStep, 0, 3);
        auto& [h, x, k] = run;
        h.talking = false;
        h.adapter.receiveBatches.clear();
        h.EmptyTicks(21);
        run.Tick();
        // Heard again, but its pages keep showing the horn on.
        const auto hornOn = ScrubberPages(ImageShowing({kHornShowsOn}));
        Runs runs;
        for (int i = 0; i < kTicksHeardBound + 2; ++i) {
            ReceiveLater(h, hornOn);
            DiagFrames f = run.Tick();
            if (!runs.empty() && runs.back().second == f)
                ++runs.back().first;
            else
                runs.emplace_back(1, std::move(f));
        }
        const Runs expected = {{kTicksHeardBound, {0x8000, 0x2000}}, {2, {0x2000}}};
        EXPECT_EQ(expected, runs);
        EXPECT_TRUE(k.pendingOff.empty());
        EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffUnconfirmed) + "\r\n")) << k.Text2.Text;
        EXPECT_TRUE(connection::EndUnfinished());
        // Out of the mode the pages are still read.
        DiagnosticOff(x);
        ReceiveLater(h, hornOn);
        EXPECT_TRUE(run.Tick().empty());
        EXPECT_TRUE(k.Timer5);
        EXPECT_TRUE(connection::EndUnfinished());
        if (pagesShowOff) {
            ReceiveLater(h, ScrubberPages());
            EXPECT_TRUE(run.Tick().empty());
            EXPECT_FALSE(connection::EndUnfinished());
            EXPECT_TRUE(k.Text2.Text.ends_with(std::string("Exit Diagnostic Mode\r\n") + kOffDone + "\r\n"))
                << k.Text2.Text;
            EXPECT_TRUE(run.Tick().empty());
            EXPECT_FALSE(k.Timer5);
        } else {
            std::vector<std::string> boxes;
            ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });
            testing::internal::CaptureStderr();
            CloseStep(x);
            const std::string stderrText = testing::internal::GetCapturedStderr();
            ui::SetMessageHandler({});
            EXPECT_EQ(std::vector<std::string>{kOffUnconfirmed}, boxes);
            EXPECT_NE(std::string::npos, stderrText.find(kOffUnconfirmed)) << stderrText;
            EXPECT_EQ(connection::kExitUnfinished, connection::EndStatus());
        }
        connection::ForgetEndUnfinishedForTesting();
    }
}

// The sequencer's presses pause the window, so during a brush or one-key
// test the monitor ticks too seldom to count 21 empty ticks in a silence:
// the scrubber controller unheard for longer than the monitor's limit (21
// ticks of 5 ms), by when the adapter received its last frame, stops the
// test at the next look, whatever other nodes say meanwhile; a shorter
// silence does not, nor do its frames that the adapter received in time and
// the program took late (it was kept from running). Its frame received at
// the start of the silence and taken at its end is as old as it is.
TEST_F(OutputCheckFixture, TheScrubberControllerUnheardLongerThanTheLinkLossLimitStopsEveryTest)
{
    enum class During { Nothing, OtherNode, ItsPagesTakenLate, OnePageFromItsStartTakenLate };
    const struct {
        TestStep step;
        double silentMs;  // since the adapter received its last page before the look
        During during;
        bool stops;
    } cases[] = {
        {BrushStep, 300, During::Nothing, true},
        {OneKeyStep, 1100, During::Nothing, true},
        {HornStep, 106, During::Nothing, true},
        {BrushStep, 100, During::Nothing, false},
        {OneKeyStep, 60, During::Nothing, false},
        {BrushStep, 300, During::OtherNode, true},
        {PumpStep, 300, During::ItsPagesTakenLate, false},
        {PumpStep, 300, During::OnePageFromItsStartTakenLate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " after " + std::to_string(c.silentMs) + " ms, " +
                     std::to_string(int(c.during)));
        OwnRun run(c.step, 0, 1);
        RunHarness& h = run.h;
        h.talking = false;
        h.adapter.receiveBatches.clear();
        h.Receive({StampedAt(ScrubberPage(1), h.clock.now)});
        const int64_t end = h.clock.now + int64_t(c.silentMs * 1e6);
        if (c.during == During::OnePageFromItsStartTakenLate) Arrive(h, StampedAt(ScrubberPage(2), h.clock.now));
        while (h.clock.now < end) {
            h.clock.AdvanceNanoseconds(std::min<int64_t>(5'000'000, end - h.clock.now));
            if (c.during == During::OtherNode) Arrive(h, StampedAt(OtherNodesFrame(), h.clock.now));
            if (c.during == During::ItsPagesTakenLate) Arrive(h, StampedAt(ScrubberPage(1), h.clock.now));
        }
        run.Tick();
        EXPECT_EQ(c.stops, !TestRunning(run.k));
        EXPECT_EQ(c.stops, run.k.Text2.Text.find(kStoppedLinkLost) != std::string::npos);
    }
}

// The window's event loop on the fake clock: Timer5's tick every 200 ms (at
// once when overdue), the monitor's tick every 5 ms in between. While the
// machine talks, its frames gather in the adapter during the presses' pauses
// as they do on a bus; from `silentAt` on nothing comes. Once the machine
// falls silent no On frame goes out later than the silence limit and one
// press after it: the presses look at the link between them, since they
// keep the monitor from ticking (a one-key tick lasts over a second).
TEST_F(OutputCheckFixture, NoOnFrameGoesOutOnceTheLinkIsJudgedLost)
{
    const struct {
        const char* name;
        TestStep step;
        int16_t customer;
        int longestPressMs;
    } cases[] = {
        {"brush", BrushStep, 0, 300},        {"vacuum", VacuumStep, 0, 500}, {"one key", OneKeyStep, 0, 500},
        {"one key 28", OneKeyStep, 28, 500}, {"pump", PumpStep, 0, 100},     {"horn 28", HornStep, 28, 100},
    };
    const int64_t limitMs = diag::LinkLossLimitNs(OutputTestBuild().tick) / 1'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, c.customer, 0);
        auto& [h, x, k] = run;
        h.talking = false;  // its frames come as gathered here
        const CanFrameRecord page = ScrubberPage(1);
        bool talking = true;
        auto gather = [&] {
            if (!talking) return;
            if (h.adapter.receiveBatches.empty()) h.adapter.receiveBatches.emplace_back();
            h.adapter.receiveBatches.front().push_back(page);
        };
        ui::SetPauseHandler([&](int ms) {
            for (int i = 0; i < ms; i += 5) {
                h.clock.AdvanceMilliseconds(ms - i < 5 ? ms - i : 5);
                gather();
            }
        });
        // The On frames and when each went out.
        std::vector<std::pair<int64_t, int>> onFrames;
        h.adapter.refuses = [&](const CanFrameRecord& f) {
            if (OnFrame(f)) onFrames.emplace_back(h.clock.now, f.Payload[1] * 256 + f.Payload[2]);
            return false;
        };
        int64_t nextTickNs = h.clock.now;
        auto runFor = [&](int ms) {
            for (const int64_t end = h.clock.now + int64_t(ms) * 1'000'000; h.clock.now < end;) {
                if (h.clock.now >= nextTickNs) {
                    nextTickNs = h.clock.now + 200'000'000;
                    run.Tick();
                }
                gather();
                h.core.Tick();
                h.clock.AdvanceMilliseconds(5);
            }
        };
        runFor(2000);
        ASSERT_TRUE(TestRunning(k)) << "stopped while the machine talked: " << k.Text2.Text;
        ASSERT_FALSE(onFrames.empty());
        const int64_t silentAt = h.clock.now;
        talking = false;
        runFor(3000);
        EXPECT_FALSE(TestRunning(k));
        EXPECT_NE(std::string::npos, k.Text2.Text.find(kStoppedLinkLost)) << k.Text2.Text;
        const int64_t lastOnMs = (onFrames.back().first - silentAt) / 1'000'000;
        EXPECT_LE(lastOnMs, limitMs + c.longestPressMs) << "On frame 0x" << std::hex << onFrames.back().second;
        for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
    }
}

// The same on the program's own pauses: no On frame goes out later than the
// link-loss limit and one tick after the machine's last frame, whatever the
// test.
TEST_F(OutputCheckFixture, NoOnFrameLaterThanTheLinkLossLimitAndOneTickAfterTheMachinesLastFrame)
{
    const auto& cases = kEveryTest;
    const diag::MonitorTick& tick = OutputTestBuild().tick;
    const int64_t boundNs = diag::LinkLossLimitNs(tick) + int64_t(tick.periodMs) * 1'000'000;
    // The silence begins at these times into a second of the test: inside
    // each press of a one-key tick, and between the ticks.
    for (const auto& c : cases)
        for (int silentAtMs : {0, 35, 95, 150, 230, 410, 640, 880}) {
            SCOPED_TRACE(std::string(c.name) + ", silent " + std::to_string(silentAtMs) + " ms into a second");
            TalkingClock clock;
            OwnRun run(c.step, c.customer, 0);
            auto& [h, x, k] = run;
            clock.now = h.clock.now;
            ui::SetClock(&clock);
            ui::SetPauseHandler({});  // the program's own pauses, on the clock
            h.talking = false;        // its frames come as gathered here
            bool talking = true;
            int64_t lastFrameNs = 0;
            clock.everyTick = [&] {
                if (!talking) return;
                if (h.adapter.receiveBatches.empty()) h.adapter.receiveBatches.emplace_back();
                h.adapter.receiveBatches.front().push_back(ScrubberPage(1));
                lastFrameNs = clock.now;
            };
            std::vector<std::pair<int64_t, int>> onFrames;
            h.adapter.refuses = [&](const CanFrameRecord& f) {
                if (OnFrame(f)) onFrames.emplace_back(clock.now, f.Payload[1] * 256 + f.Payload[2]);
                return false;
            };
            // The window's event loop: Timer5 every 200 ms (at once when
            // overdue), the monitor's tick at its period in between.
            int64_t nextTickNs = clock.now;
            auto runFor = [&](int ms) {
                for (const int64_t end = clock.now + int64_t(ms) * 1'000'000; clock.now < end;) {
                    if (clock.now >= nextTickNs) {
                        nextTickNs = clock.now + 200'000'000;
                        run.Tick();
                    }
                    h.core.Tick();
                    clock.SleepUntil(clock.now + int64_t(tick.periodMs) * 1'000'000);
                }
            };
            runFor(2000 + silentAtMs);
            ASSERT_TRUE(TestRunning(k)) << "stopped while the machine talked: " << k.Text2.Text;
            talking = false;
            runFor(3000);
            EXPECT_FALSE(TestRunning(k));
            EXPECT_NE(std::string::npos, k.Text2.Text.find(kStoppedLinkLost)) << k.Text2.Text;
            ASSERT_FALSE(onFrames.empty());
            EXPECT_LE(onFrames.back().first - lastFrameNs, boundNs)
                << "On frame 0x" << std::hex << onFrames.back().second << std::dec << " went "
                << (onFrames.back().first - lastFrameNs) / 1'000'000 << " ms after the machine's last frame";
            ui::SetClock(&h.clock);
        }
}

// The machine falls silent just after a receive heard it, as a way out that
// the user or a signal takes stops a test whose Off work holds the deck's On
// frame (the brush's Off sequence): that work looks at the link while it
// pauses, outside the sequencer's tick too, so that frame goes no later than
// the link-loss limit and one tick after the machine's last frame (it is
// left out), and every output the machine heard of ends off. (The close
// judges nothing new about the link: its own table holds it to the link
// known lost.)
TEST_F(OutputCheckFixture, AWayOutAsTheMachineFallsSilentSendsNoOnFrameIntoTheSilence)
{
    const struct {
        const char* name;
        void (*way)(diag::MonitorContext&);
    } ways[] = {{"DIAGNOSTIC OFF", DiagnosticOff}, {"Ctrl+Z", BeforeSuspend}};
    const EveryTestCase tests[] = {{"brush", BrushStep, 0}, {"one key", OneKeyStep, 0}, {"one key 28", OneKeyStep, 28}};
    const diag::MonitorTick& tick = OutputTestBuild().tick;
    const int64_t boundNs = diag::LinkLossLimitNs(tick) + int64_t(tick.periodMs) * 1'000'000;
    for (const auto& w : ways)
        for (const auto& c : tests) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            OwnRun run(c.step, c.customer, 3);
            auto& [h, x, k] = run;
            TalkingClock clock;
            clock.now = h.clock.now;
            ui::SetClock(&clock);
            ui::SetPauseHandler({});  // the program's own pauses, on the clock
            h.talking = false;
            h.adapter.receiveBatches.clear();
            h.Receive({ScrubberPage(1)});  // the machine's last frame
            const int64_t lastFrameNs = clock.now;
            std::vector<std::pair<int64_t, int>> onFrames;
            h.adapter.refuses = [&](const CanFrameRecord& f) {
                if (OnFrame(f)) onFrames.emplace_back(clock.now, f.Payload[1] * 256 + f.Payload[2]);
                return false;
            };
            testing::internal::CaptureStderr();
            w.way(x);
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(TestRunning(k));
            for (const auto& [at, frame] : onFrames)
                EXPECT_LE(at - lastFrameNs, boundNs)
                    << "On frame 0x" << std::hex << frame << std::dec << " went " << (at - lastFrameNs) / 1'000'000
                    << " ms after the machine's last frame";
            for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
            ui::SetClock(&h.clock);
        }
}

// Ctrl+Z: before the process stops, a running test is stopped and the mode
// left as "DIAGNOSTIC OFF" does, so nothing goes on when the process does;
// Off frames the adapter refused are said on the error output. After the
// close, nothing.
TEST_F(OutputCheckFixture, BeforeASuspendTheTestStopsAndNothingGoesOnAfterwards)
{
    const struct {
        const char* name;
        TestStep step;
        bool refused;  // every 0x449 transmit refused from the suspend on
        bool closed;
    } cases[] = {
        {"one key", OneKeyStep, false, false},
        {"brush", BrushStep, false, false},
        {"pump, Off frames refused", PumpStep, true, false},
        {"after the close", PumpStep, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, 0, 3);
        auto& [h, x, k] = run;
        if (c.closed) {
            testing::internal::CaptureStderr();
            CloseStep(x);
            testing::internal::GetCapturedStderr();
        }
        h.adapter.refuses = [&](const CanFrameRecord& f) {
            return c.refused && f.Identifier == protocol::IdDiagCommand;
        };
        const std::size_t mark = h.adapter.transmitted.size();
        testing::internal::CaptureStderr();
        BeforeSuspend(x);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(TestRunning(k));
        EXPECT_EQ(0, k.BRAIN_DIAGNOSTIC_MODE);
        EXPECT_EQ(c.refused ? std::string(kCloseRefused) + "\n" : "", stderrText);
        if (c.closed) {
            EXPECT_EQ(mark, h.adapter.transmitted.size()) << "sent after the close";
        }
        if (!c.refused) {
            for (const auto& [code, value] : OutputsOf(h.adapter)) EXPECT_EQ(0, value) << std::hex << code;
        }
        // Continued: the ticks send no On frame.
        for (int i = 0; i < 5; ++i) {
            for (int f : run.Tick()) EXPECT_TRUE(IsOffFrame(uint8_t(f / 256), uint8_t(f % 256))) << std::hex << f;
        }
    }
}

// Closed with the Off frames of a test a lost link stopped still kept (the
// mode left, so the close presses nothing): they go once more, and again in
// every round while the machine is heard; pages received after them, read
// before the close or between its rounds, settle them when they show every
// output off. The machine still lost, heard again with a part of its pages
// only, or its pages showing the brake still on: the close says the outputs
// may still be on.
TEST_F(OutputCheckFixture, CloseAfterALostLinkSaysTheOutputsMayStillBeOnUntilPagesAfterTheFramesShowThemOff)
{
    enum class Then { StillLost, OnePageAtATime, PagesShowOn, PagesShowOffBefore, PagesShowOffDuring };
    const struct {
        const char* name;
        Then then;
        bool said;
    } cases[] = {
        {"still lost", Then::StillLost, true},
        {"heard again, only a page that does not carry the brake", Then::OnePageAtATime, true},
        {"pages showing the brake on", Then::PagesShowOn, true},
        {"pages showing every output off, read before the close", Then::PagesShowOffBefore, false},
        {"pages showing every output off, coming during the close", Then::PagesShowOffDuring, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(BrakeStep, 0, 3);
        auto& [h, x, k] = run;
        std::vector<std::string> boxes;
        ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });
        h.talking = false;
        h.adapter.receiveBatches.clear();
        h.EmptyTicks(21);
        run.Tick();
        DiagnosticOff(x);
        EXPECT_TRUE(k.Timer5);
        // What the machine sends from now on, also during the close's pauses.
        std::vector<CanFrameRecord> pages;
        switch (c.then) {
        case Then::StillLost: break;
        case Then::OnePageAtATime: pages = {ScrubberPage(2)}; break;
        case Then::PagesShowOn: pages = ScrubberPages(ImageShowing({kBrakeShowsOn})); break;
        case Then::PagesShowOffBefore:
        case Then::PagesShowOffDuring: pages = ScrubberPages(); break;
        }
        if (c.then != Then::PagesShowOffDuring) ReceiveLater(h, pages);
        if (c.then == Then::PagesShowOffDuring) ReceiveLater(h, {ScrubberPage(2)});
        ui::SetPauseHandler([&](int ms) {
            h.clock.AdvanceMilliseconds(ms);
            for (const CanFrameRecord& p : pages) Arrive(h, StampedAt(p, h.clock.now));
        });
        const std::size_t mark = h.adapter.transmitted.size();
        testing::internal::CaptureStderr();
        CloseStep(x);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ui::SetMessageHandler({});
        const DiagFrames sent = Diag(h.adapter.transmitted, mark);
        for (int f : sent) EXPECT_EQ(0x7000, f);
        switch (c.then) {
        case Then::StillLost: EXPECT_EQ(1u, sent.size()) << "not once more into the silence"; break;
        case Then::PagesShowOffBefore: EXPECT_TRUE(sent.empty()); break;
        case Then::PagesShowOffDuring: EXPECT_EQ(1u, sent.size()) << "not settled by the pages after it"; break;
        default: EXPECT_GT(sent.size(), 1u) << "not again while the machine is heard"; break;
        }
        EXPECT_EQ(c.said ? std::vector<std::string>{kCloseUnheard} : std::vector<std::string>{}, boxes);
        EXPECT_EQ(c.said, stderrText.find(kCloseUnheard) != std::string::npos);
        EXPECT_EQ(c.said, !k.pendingOff.empty());
        EXPECT_EQ(c.said, connection::EndUnfinished());
        EXPECT_FALSE(k.Timer5);
        connection::ForgetEndUnfinishedForTesting();
    }
}

}  // namespace
