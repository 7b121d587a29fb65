// The output test as the sequencer runs it: the frames of every tick for each
// test and customer variant, the tick's pauses, the guards of the starters,
// the texts of diagnostic mode, the tick line and the result messages.
#include "tests/editions/output-test/OutputCheckFixture.h"

using namespace output_test;

namespace {

using Runs = std::vector<std::pair<int, DiagFrames>>;

TEST_F(OutputCheckFixture, FramesPerTickForEveryTestAndVariant)
{
    const DiagFrames oneKeyOn = {0x2000, 0x5003, 0x4001, 0x3001, 0x6001, 0x8001, 0x1005, 0x7001};
    DiagFrames oneKeyOn28 = oneKeyOn;
    oneKeyOn28.push_back(0x2004);
    const struct Case {
        const char* name;
        TestStep step;
        int16_t customer;
        Runs runs;
        int pausePerOnTick;
    } cases[] = {
        {"brush",
         BrushStep,
         0,
         {{26, {0x2000, 0x5003, 0x4001}}, {1, {0x2000, 0x5000, 0x4001, 0x4000}}, {2, {0x2000}}},
         300},
        {"vacuum", VacuumStep, 0, {{21, {0x2000, 0x3001, 0x6001}}, {1, {0x2000, 0x3000, 0x6000}}, {2, {0x2000}}}, 500},
        {"horn", HornStep, 0, {{21, {0x2000, 0x8001}}, {1, {0x2000, 0x8000}}, {2, {0x2000}}}, 100},
        {"horn 28", HornStep, 28, {{21, {0x2000, 0x2004}}, {1, {0x2000, 0x1000}}, {2, {0x2000}}}, 100},
        {"horn 18", HornStep, 18, {{21, {0x2000, 0x8001}}, {1, {0x2000, 0x8000}}, {2, {0x2000}}}, 100},
        {"pump", PumpStep, 27, {{21, {0x2000, 0x1005}}, {1, {0x2000, 0x1000}}, {2, {0x2000}}}, 100},
        {"pump 28", PumpStep, 28, {{21, {0x2000, 0x8001}}, {1, {0x2000, 0x8000}}, {2, {0x2000}}}, 100},
        {"brake", BrakeStep, 28, {{21, {0x2000, 0x7001}}, {1, {0x2000, 0x7000}}, {2, {0x2000}}}, 100},
        {"one key",
         OneKeyStep,
         0,
         {{21, oneKeyOn}, {1, {0x2000, 0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x8000, 0x1000, 0x7000}}, {2, {0x2000}}},
         1100},
        {"one key 28",
         OneKeyStep,
         28,
         {{21, oneKeyOn28},
          {1, {0x2000, 0x5000, 0x4001, 0x4000, 0x3000, 0x6000, 0x1000, 0x8000, 0x7000}},
          {2, {0x2000}}},
         1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorHarness h(OutputTestBuild());
        diag::MonitorContext& x = h.core.Context();
        h.core.state.identity.GOT_VERSION = 1;
        h.Receive({ScrubberPage(1)});  // the machine heard
        Own(x).Customer_ID = c.customer;
        DiagnosticOn(x);
        StartTest(x, c.step);
        EXPECT_TRUE(h.adapter.transmitted.empty());  // no starter sends
        Runs runs;
        for (int i = 0; i < c.runs[0].first + 3; ++i) {
            const std::size_t mark = h.adapter.transmitted.size(), pauses = h.pauses.size();
            SequencerTick(x);
            if (i == 0) {
                int ms = 0;
                for (std::size_t k = pauses; k < h.pauses.size(); ++k) ms += h.pauses[k];
                EXPECT_EQ(c.pausePerOnTick, ms);
            }
            const DiagFrames f = Diag(h.adapter.transmitted, mark);
            if (!runs.empty() && runs.back().second == f)
                ++runs.back().first;
            else
                runs.emplace_back(1, f);
        }
        EXPECT_EQ(c.runs, runs);
        EXPECT_FALSE(TestRunning(Own(x).check));
        EXPECT_EQ(NoStep, Own(x).check.Diagnostic_test_step);
    }
}

TEST_F(OutputCheckFixture, ATestReplacedByAnotherGetsItsOffWorkAfterTheReplacingStep)
{
    On();
    Start(BrushStep);
    Ticks(3);
    Start(BrushStep);  // its own step: nothing
    EXPECT_EQ(3, check().brush_test_timer);
    Start(HornStep);
    const Runs expected = {{21, {0x2000, 0x8001}}, {1, {0x2000, 0x5000, 0x4001, 0x4000, 0x8000}}, {1, {0x2000}}};
    EXPECT_EQ(expected, Ticks(23));
    EXPECT_TRUE(check().BRUSH_ON_TEST);
    EXPECT_TRUE(check().ALARM_ON_TEST);
    EXPECT_EQ(3, check().brush_test_timer);  // the replaced counter stops where it was
}

TEST_F(OutputCheckFixture, StarterGuards)
{
    // Outside the mode no starter acts, the one-key test's included.
    for (const Starter& s : Starters()) Start(s.step);
    EXPECT_EQ(NoStep, check().Diagnostic_test_step);
    EXPECT_FALSE(check().ONE_KEY_TEST);
    On();
    EXPECT_TRUE(Tick() == DiagFrames{0x2000});
    // While the one-key test runs no starter acts.
    Start(OneKeyStep);
    Tick();
    for (const Starter& s : Starters()) Start(s.step);
    EXPECT_EQ(OneKeyStep, check().Diagnostic_test_step);
    EXPECT_EQ(1, check().one_key_test_timer);
    // The brake starter sets its own flags only.
    Ticks(21);
    EXPECT_FALSE(check().ONE_KEY_TEST);
    check().BRAKE_ON_TEST = true;
    Start(BrakeStep);
    EXPECT_EQ(BrakeStep, check().Diagnostic_test_step);
    EXPECT_TRUE(check().BRAKE_TEST_START);
    EXPECT_FALSE(check().BRAKE_ON_TEST);
    EXPECT_TRUE(check().BRUSH_ON_TEST);  // the one-key results stay watched
}

TEST_F(OutputCheckFixture, DiagnosticOnAndOffTextsAndTimer)
{
    // Before any ON: a line break and the exit line.
    DiagnosticOff(ctx());
    EXPECT_EQ("\r\nExit Diagnostic Mode", check().Text2.Text);
    DiagnosticOff(ctx());
    EXPECT_EQ("\r\nExit Diagnostic Mode", check().Text2.Text);

    check().BRUSH_OPEN_ADDED = check().VALVE_ON_TEST = true;
    On();
    EXPECT_TRUE(check().Timer5);
    EXPECT_EQ(1, check().BRAIN_DIAGNOSTIC_MODE);
    EXPECT_EQ("", check().Text2.Text);  // empty at once
    EXPECT_FALSE(check().BRUSH_OPEN_ADDED);
    EXPECT_FALSE(check().VALVE_ON_TEST);
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_EQ(DiagFrames{0x2000}, Tick());
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n", check().Text2.Text);
    EXPECT_EQ("发送: 0   0     3   32   0   0   0   0   0   0\r\n", core.m.Text21.Text);
    EXPECT_EQ(0, conn.SendFailed);  // the tick frame leaves it
    EXPECT_TRUE(pauses.empty());    // and makes no pause

    DiagnosticOff(ctx());
    DiagnosticOff(ctx());
    EXPECT_FALSE(check().Timer5);
    EXPECT_EQ(0, check().BRAIN_DIAGNOSTIC_MODE);
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n\r\nExit Diagnostic Mode", check().Text2.Text);
    // A tick that still comes sends nothing and stops the timer.
    check().Timer5 = true;
    EXPECT_TRUE(Tick().empty());
    EXPECT_FALSE(check().Timer5);
    // The load clears the mode and the flags, not the message.
    On();
    check().BRAKE_ON_TEST = check().BRAKE_ERROR_ADDED = true;
    own().ClearOutputTest();
    EXPECT_EQ(0, check().BRAIN_DIAGNOSTIC_MODE);
    EXPECT_FALSE(check().Timer5);
    EXPECT_FALSE(check().BRAKE_ON_TEST || check().BRAKE_ERROR_ADDED);
}

void SetBox(OutputTestState& own, const char* name, const char* text)
{
    own.OutputInformation(name)->Text = text;
}

TEST_F(OutputCheckFixture, ResultsEachOnceAfterTheOffTickAndNoneForATestThatDidNotRun)
{
    // The boxes as set here: no page comes to fill them anew.
    Silence();
    own().Customer_ID = 28;
    On();
    for (const char* box : {"Text31", "Text32", "Text40", "Text41", "Text34", "Text35", "Text37", "Text38", "Text46",
                            "Text47", "Text54", "Text53", "Text51", "Text49"})
        SetBox(own(), box, "1");
    Start(BrushStep);
    Ticks(26);
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n", check().Text2.Text);  // nothing during the step
    Tick();
    EXPECT_EQ(
        "Enter Diagnostic Mode\r\n\r\nBrush Motor is Open\r\nBrush Motor is Short\r\n"
        "Brush Deck Motor is Short\r\nBrush Deck Motor is Open\r\n",
        check().Text2.Text);
    // Boxes that change back and forth add nothing more, also after the
    // brush test runs again.
    SetBox(own(), "Text31", "0");
    Tick();
    SetBox(own(), "Text31", "1");
    Start(BrushStep);
    Ticks(28);
    const std::string& text = check().Text2.Text;
    EXPECT_EQ(text.find("Brush Motor is Open"), text.rfind("Brush Motor is Open"));
    // The pump test with customer 28: pump and horn boxes as the monitor
    // filled them; an empty box reads 0, " 1x" reads 1.
    SetBox(own(), "Text46", "");
    SetBox(own(), "Text47", " 1x");
    Start(PumpStep);
    Ticks(22);
    EXPECT_NE(std::string::npos, check().Text2.Text.find("Pumb is Overload\r\n"));
    EXPECT_EQ(std::string::npos, check().Text2.Text.find("Pumb is Open"));
    EXPECT_EQ(std::string::npos, check().Text2.Text.find("Alarm is"));
    EXPECT_EQ(std::string::npos, check().Text2.Text.find("Vacuum"));
    // The one-key test watches every box from its Off tick, in the table's order.
    Start(OneKeyStep);
    Ticks(22);
    const std::string expected =
        "Enter Diagnostic Mode\r\n\r\nBrush Motor is Open\r\nBrush Motor is Short\r\n"
        "Brush Deck Motor is Short\r\nBrush Deck Motor is Open\r\nPumb is Overload\r\n"
        "Vacuum Motor is Open\r\nVacuum Motor is Short\r\nSqueegee Motor is Short\r\n"
        "Squeegee Motor is Open\r\nAlarm is Open\r\nAlarm is Overload\r\n"
        "Brake is Open\r\nBrake is Overload\r\n";
    EXPECT_EQ(expected, check().Text2.Text);
    // A new ON starts the messages afresh.
    On();
    Tick();
    EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n", check().Text2.Text);
}

TEST_F(OutputCheckFixture, ATickWaitsForItsPressesAndNothingStacks)
{
    Silence();  // the adapter's calls of the tick alone
    On();
    Start(OneKeyStep);
    events.clear();
    Tick();
    // Every press in order, each followed by its pauses: nothing of a
    // second tick in between.
    // Brush on: frame, 200, frame, 100; vacuum on: frame, 100, 300, frame, 100.
    const std::vector<std::string> expected = {"transmit 1097", "transmit 1097", "pause 200",     "transmit 1097",
                                               "pause 100",     "transmit 1097", "pause 100",     "pause 300",
                                               "transmit 1097", "pause 100",     "transmit 1097", "pause 100",
                                               "transmit 1097", "pause 100",     "transmit 1097", "pause 100"};
    EXPECT_EQ(expected, events);
    // A tick that comes while one runs (inside a pause) does nothing.
    check().inTick = true;
    EXPECT_TRUE(Tick().empty());
}

}  // namespace
