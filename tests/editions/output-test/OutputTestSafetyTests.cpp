// Every way out of a running output test leaves the outputs off: DIAGNOSTIC
// OFF, a lost link, a refused transmit, an unusable level, Frame2 going away,
// the window's close; a test keeps its customer variant; Off frames the
// adapter refused are sent again until taken.
#include "tests/editions/output-test/OutputCheckFixture.h"

using namespace output_test;

namespace {

using Runs = std::vector<std::pair<int, DiagFrames>>;

// Each test stopped in the middle of its step by DIAGNOSTIC OFF: the Off
// work of its groups, the valve back to 0, no result, the Part's texts.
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
        Own(x).Customer_ID = c.customer;
        DiagnosticOn(x);
        StartTest(x, c.step);
        for (int i = 0; i < 5; ++i) SequencerTick(x);
        const std::size_t mark = h.adapter.transmitted.size();
        DiagnosticOff(x);
        EXPECT_EQ(c.stop, Diag(h.adapter.transmitted, mark));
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
    // 21 empty monitor ticks: the link-loss reset runs.
    EmptyTicks(21);
    EXPECT_EQ(0, own().Customer_ID);
    const DiagFrames f = Tick();
    EXPECT_EQ((DiagFrames{0x2000, 0x3000, 0x6000}), f);  // no On press
    EXPECT_FALSE(TestRunning(check()));
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\nTest Stopped: Link Lost\r\n", check().Text2.Text);
    ExpectAllOff();
    // Only the tick after the reset stops; no test running: nothing appended.
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    EmptyTicks(1);
    Tick();
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\nTest Stopped: Link Lost\r\n", check().Text2.Text);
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
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\nTest Stopped: Send Data Error\r\n", check().Text2.Text);
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    adapter.transmitResult = 1;
    EXPECT_EQ((DiagFrames{0x7000, 0x2000}), Tick());
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    ExpectAllOff();
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\nTest Stopped: Send Data Error\r\n", check().Text2.Text);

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
    int ms = 0;
    for (int p : pauses) ms += p;
    EXPECT_EQ(100 + 900 + 500 + 100 + 100 + 100, ms);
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

}  // namespace
