// The runtime, error-read and clear states against the simulated machine.
#include "tests/host_values/HostValuesFixture.h"

using namespace host;

namespace {

// A drive with 26 runtime items numbered 0 to 25, each shown unscaled except item 5.
class RuntimeStates : public HostValues {
protected:
    void SetUp() override
    {
        HostValues::SetUp();
        Drive();
        for (int n = 0; n < 26; ++n) {
            cfg.RuntimeNumbers[size_t(n)] = n;
            cfg.RuntimeDefs[size_t(n)].ParamName = FixedWidthText("Item", kNameWidth);
            cfg.RuntimeDivisors[size_t(n)] = 1;
        }
        cfg.RuntimeCount = 26;
        // Item 5 is divided by 10, so a raw value of 1234 shows as "123.4".
        cfg.RuntimeDivisors[5] = 10;
    }
    // As the Runtime mode button starts the monitor.
    void StartRuntime() { core.Runtime_mon_mode_Click(); }
    std::vector<int> RuntimeRequests() const
    {
        std::vector<int> out;
        // The first payload byte of each runtime request is the item index asked for.
        for (const CanFrameRecord& f : hostEnd.SentTo(0x007)) out.push_back(f.Payload[0]);
        return out;
    }
};

TEST_F(RuntimeStates, PassesAskEveryIndexInTurnAndRefreshOncePerPass)
{
    Command("runtime-value 5 1234");
    StartRuntime();
    int passes = 0;
    ASSERT_TRUE(timeline.RunUntil(
        [&] {
            passes = window.runtimePasses;
            return passes >= 2;
        },
        10'000));
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 26; ++k) expected.push_back(k);
    // By the time two passes are counted, the third pass has already asked for index 0.
    expected.push_back(0);
    EXPECT_EQ(RuntimeRequests(), expected);
    EXPECT_EQ(m.runtimeRows.value[5].Text, "123.4");
    EXPECT_TRUE(m.Runtime_mon_frame.Visible);
    // 26 items make three pages of at most ten rows.
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  3 ( Total = 26 )");
    // The engine's interval while the runtime monitor runs.
    EXPECT_EQ(engineTick.IntervalMs(), 10);
}

TEST_F(RuntimeStates, NoRuntimeValuesEndAPassOnEveryReply)
{
    // The machine reports no items, so each reply ends a pass and only index 0 is ever asked for.
    Command("runtime-items 0");
    StartRuntime();
    ASSERT_TRUE(timeline.RunUntil([&] { return window.runtimePasses >= 3; }, 5'000));
    for (int index : RuntimeRequests()) EXPECT_EQ(index, 0);
    // The geometry of an empty list, the same as in RuntimePage's zero-row case.
    EXPECT_EQ(m.Runtime_mon_frame.Height, 330);
    EXPECT_EQ(m.Window.Height, 4850);
}

TEST_F(RuntimeStates, SilenceOrStrayCodesGiveElevenRequestsThenTheTimeout)
{
    for (const char* fault : {"drop 100", "other 100"}) {
        SCOPED_TRACE(fault);
        hostEnd.sent.clear();
        // A stale value in a row, to check that the timeout blanks it.
        m.RT_D[2].Text = "old";
        Command(fault);
        StartRuntime();
        // The resend text appears by the second request.
        ASSERT_TRUE(timeline.RunUntil([&] { return RuntimeRequests().size() == 2; }, 10'000));
        EXPECT_EQ(mainWindow.status, "Resending Runtime Data Command  > ");
        ASSERT_TRUE(RunUntilState(ST_CONNECTED, 60'000));
        // Eleven requests, all for index 0, before the state falls back to connected.
        EXPECT_EQ(RuntimeRequests(), std::vector<int>(11, 0));
        EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\nRuntime Data Response ");
        EXPECT_EQ(m.RT_D[2].Text, " ");
        EXPECT_EQ(engineTick.IntervalMs(), 500);
        EXPECT_TRUE(boxes.boxes.empty());
        // Both of the machine's commands are undone, so the next round starts with normal replies.
        Command("drop 0");
        Command("other 0");
    }
}

class ErrorStates : public HostValues {
protected:
    void SetUp() override
    {
        HostValues::SetUp();
        Drive();
        // A hook that the window calls with a caption; the test shows the button with that
        // caption.
        window.armTransferButton = [this](const std::string& caption) {
            m.EE_xfer_button.Text = caption;
            m.EE_xfer_button.Visible = true;
        };
    }
    // Frames on 0x00C ask for error slots, and frames on 0x002 ask for the hour meter.
    size_t ErrorRequests() const { return hostEnd.SentTo(0x00C).size(); }
    size_t HourRequests() const { return hostEnd.SentTo(0x002).size(); }
    void ReadErrors()
    {
        Opt_Auxilary_Read_Click(window);
        ASSERT_TRUE(RunUntilState(ST_DISPLAY_ERRORS, 20'000));
        // 100 ms more after the state is reached, so the texts and colours are set before the
        // checks.
        timeline.RunFor(100);
    }
};

TEST_F(ErrorStates, ReadShowsTheMachinesErrorsAndHourMeter)
{
    ReadErrors();
    // Nine error slots and one hour-meter read for the machine's default count.
    EXPECT_EQ(ErrorRequests(), 9u);
    EXPECT_EQ(HourRequests(), 1u);
    const ErrorHourMeterView& v = window.view;
    const ui::PlacedControl& frame = m.Error_HourMeter_mon_FRM;
    EXPECT_TRUE(frame.Visible);
    EXPECT_EQ(frame.Top, 1980);
    EXPECT_EQ(frame.Left, 60);
    EXPECT_EQ(v.Txt_error[0].box.Text, "0x4E - Brush Short-Circuit Protection");
    EXPECT_EQ(v.Txt_error[3].box.Text, " ");  // 0x13 has no text
    EXPECT_EQ(v.Txt_error[2].BackColor, kRed);
    EXPECT_EQ(v.Txt_error[0].BackColor, kWhite);
    EXPECT_EQ(v.Txt_Years.Text, "3");
    EXPECT_EQ(v.Txt_Days.Text, "62");
    EXPECT_EQ(v.Txt_Seconds.Text, "40");
    EXPECT_EQ(v.HourMeters, 100000000u);
    // Opt_Clear_Errors depends on the level; SetUp leaves level "2".
    EXPECT_TRUE(v.Opt_Clear_Errors.Visible);  // level "2" shows it
    EXPECT_FALSE(m.Update_mode.Enabled);
    // The hook set the caption, but the button is not shown after the read.
    EXPECT_FALSE(m.EE_xfer_button.Visible);
    EXPECT_EQ(m.EE_xfer_button.Text, "LOAD Aux DATA");
}

TEST_F(ErrorStates, ACountAboveNineReadsTenSlots)
{
    Command("error-count 200");
    ReadErrors();
    // A count above nine reads ten slots, no more, even for 200.
    EXPECT_EQ(ErrorRequests(), 10u);
    EXPECT_EQ(HourRequests(), 1u);
}

TEST_F(ErrorStates, TheSixthStrayCodeBringsOneBox)
{
    Command("other 100");
    Opt_Auxilary_Read_Click(window);
    ASSERT_TRUE(RunUntilState(ST_CONNECT, 20'000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Unexpected Response to ERRORS READ ");
    EXPECT_EQ(boxes.boxes[0].text, "Response code B8");
    // One error request and five hour-meter requests: the reply to the sixth request brings the
    // box.
    EXPECT_EQ(ErrorRequests(), 1u);
    EXPECT_EQ(HourRequests(), 5u);
    // The status carries the same code as the box, B8.
    EXPECT_EQ(mainWindow.status, "Timeout receiving Controller\r\nEEPROM Values B8\r\nCheck Connections to Controller");
}

TEST_F(ErrorStates, SilenceEndsInTheTimeout)
{
    for (const char* fault : {"drop 100", "hour-parts 3"}) {
        SCOPED_TRACE(fault);
        // Frames are cleared each round, so the hour-meter count checked after the loop covers
        // only the "hour-parts 3" round.
        hostEnd.sent.clear();
        // The previous round left ST_CONNECT, so each round starts from connected again.
        values.CommState = ST_CONNECTED;
        Command(fault);
        Opt_Auxilary_Read_Click(window);
        ASSERT_TRUE(RunUntilState(ST_CONNECT, 20'000));
        EXPECT_EQ(mainWindow.status,
                  "Timeout receiving Controller\r\nEEPROM Values 80\r\nCheck Connections to Controller");
        EXPECT_EQ(engineTick.IntervalMs(), 500);
        Command("drop 0");
        Command("hour-parts 4");
    }
    EXPECT_EQ(HourRequests(), 2u);  // the hour meter asked for again once
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ErrorStates, AnHourMeterBeyondItsRangeIsReportedOnceAndTheViewStaysUsable)
{
    Command("hour-meter 3000000000");
    ReadErrors();
    timeline.RunFor(1000);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Error To many Years!!");
    EXPECT_TRUE(m.Error_HourMeter_mon_FRM.Visible);
    // The out-of-range hour meter leaves Txt_Years empty, while the error texts are still filled
    // in.
    EXPECT_EQ(window.view.Txt_Years.Text, "");
    EXPECT_EQ(window.view.Txt_error[0].box.Text, "0x4E - Brush Short-Circuit Protection");
}

TEST_F(ErrorStates, ClearByLevel)
{
    ReadErrors();
    SetLevel("0");
    hostEnd.sent.clear();
    Opt_Clear_Errors_Click(window);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "This option is not available with this version of Velkor Host");
    // A refused clear unchecks the option, and the state ends in connected.
    EXPECT_FALSE(window.view.Opt_Clear_Errors.Value);
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    timeline.RunFor(200);
    EXPECT_TRUE(hostEnd.sent.empty());

    SetLevel("2");
    // Back in the error display, where the level-2 clear is made.
    values.CommState = ST_DISPLAY_ERRORS;
    Opt_Clear_Errors_Click(window);
    EXPECT_EQ(engineTick.IntervalMs(), 100);
    ASSERT_TRUE(RunUntilState(ST_CONNECTED, 5'000));
    const auto clears = hostEnd.SentTo(0x001);
    ASSERT_EQ(clears.size(), 1u);
    // One clear frame, with exactly these bytes.
    EXPECT_EQ(Bytes(clears[0]), (std::vector<uint8_t>{0x1D, 0x03, 0x11, 0x00, 0x01}));
    EXPECT_EQ(window.view.Opt_Clear_Errors.Caption, "Errors Cleared");
    EXPECT_FALSE(window.view.Opt_Clear_Errors.Enabled);
    // Every error box is emptied and turned white.
    for (const ColouredTextBox& b : window.view.Txt_error) {
        EXPECT_EQ(b.box.Text, "");
        EXPECT_EQ(b.BackColor, kWhite);
    }
}

TEST_F(ErrorStates, ExitGoesBackToTheConnectState)
{
    ReadErrors();
    values.retry = 3;
    CMD_Exit_Click(window);
    // Exit adds one to the retry count: 3 becomes 4.
    EXPECT_EQ(values.retry, 4);
    EXPECT_EQ(values.CommState, ST_CONNECT);
    EXPECT_FALSE(m.Error_HourMeter_mon_FRM.Visible);
    // Detection is started and dispatch stopped as the state goes back to connect.
    EXPECT_TRUE(detectionTick.Active());
    EXPECT_FALSE(dispatchTick.Active());
}

TEST_F(ErrorStates, NoEngineStepWhileABoxIsOpen)
{
    Command("hour-meter 3000000000");
    uint64_t stepsWhileOpen = 0;
    uint64_t dispatchWhileOpen = 0;
    // Runs a second of timeline while the box is open: dispatch still fires every 10 ms, but the
    // engine must run no step.
    boxes.whileOpen = [&] {
        const uint64_t steps = engine.StepsRun();
        const uint64_t dispatched = dispatchTick.fired;
        timeline.RunFor(1000);
        stepsWhileOpen = engine.StepsRun() - steps;
        dispatchWhileOpen = dispatchTick.fired - dispatched;
    };
    ReadErrors();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(stepsWhileOpen, 0u);
    EXPECT_GT(dispatchWhileOpen, 50u);
}

// OK on the box, and a tick falls due before the step that showed it has
// ended (its reset of the reply state lets events run): that tick runs no
// step, and the time-out text stands until the next tick, 500 ms later.
TEST_F(ErrorStates, ATickDueWhileTheBoxStepEndsRunsNoStep)
{
    Command("other 100");
    uint64_t stepsAtOk = 0;
    int64_t okAt = 0;
    size_t sentAtOk = 0;
    boxes.whileOpen = [&] {
        timeline.RunFor(1000);          // the box is read
        // Moves the clock straight ahead 30 ms, without running the timeline, so that the engine's
        // tick is due at the moment of OK.
        clock.AdvanceMilliseconds(30);  // OK: the engine's tick is due now
        okAt = clock.now;
        stepsAtOk = engine.StepsRun();
        sentAtOk = hostEnd.sent.size();
    };
    Opt_Auxilary_Read_Click(window);
    ASSERT_TRUE(RunUntilState(ST_CONNECT, 20'000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string timeout = "Timeout receiving Controller\r\nEEPROM Values B8\r\nCheck Connections to Controller";
    // Nothing more was stepped or sent after OK, up to the point where the box step returned.
    EXPECT_EQ(engine.StepsRun(), stepsAtOk);
    EXPECT_EQ(hostEnd.sent.size(), sentAtOk);
    EXPECT_EQ(mainWindow.status, timeout);
    EXPECT_EQ(engineTick.IntervalMs(), 500);
    // The time-out text stands until the next tick, which comes as the timer
    // gives it, 500 ms after OK: the connect state's step.
    bool textStood = true;
    ASSERT_TRUE(timeline.RunUntil(
        [&] {
            // Stops at the first step after OK, and checks on every earlier poll that the time-out
            // text is still shown.
            if (engine.StepsRun() > stepsAtOk) return true;
            textStood = textStood && mainWindow.status == timeout;
            return false;
        },
        2'000));
    EXPECT_TRUE(textStood);
    // At least 500 ms after OK; the clock counts in nanoseconds.
    EXPECT_GE(clock.now - okAt, 500'000'000);
    EXPECT_GT(hostEnd.sent.size(), sentAtOk);
    // The connect state's step replaces the time-out text with a text beginning "Waiting to
    // Communicate".
    EXPECT_EQ(mainWindow.status.rfind("Waiting to Communicate", 0), 0u) << mainWindow.status;
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ErrorStates, ACrControllerTimesOut)
{
    // The error read against a CR1 controller ends in the time-out with code 80.
    machine.Options().cr1 = true;
    SelectCr(1);
    Opt_Auxilary_Read_Click(window);
    ASSERT_TRUE(RunUntilState(ST_CONNECT, 20'000));
    EXPECT_EQ(mainWindow.status, "Timeout receiving Controller\r\nEEPROM Values 80\r\nCheck Connections to Controller");
}

}  // namespace
