/*
 * Tests ProtocolEngine::Tick on the LinkTest fixture. Covered: the default step for unregistered
 * states; pause, closing and repaint handling; and when the state and reply are read. Most tests
 * apply the reply-wait rule (ApplyWaitRule) through a write-wait step, in its silent and
 * unexpected-reply forms, covering resends, timeouts, fallback order and count limits. The last
 * test runs the engine and dispatcher on a SimTimeline, showing that a message box opened by a
 * step holds off further steps while dispatch keeps running.
 */
#include <gtest/gtest.h>

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ProtocolEngine.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/host_protocol/SimTimeline.h"

using namespace host;

namespace {

// Engine bound to the fixture's link. boxes records each message box as "title|text" in place of
// showing it.
class EngineTest : public LinkTest {
protected:
    ProtocolEngine engine{link};
    std::vector<std::string> boxes;

    void SetUp() override
    {
        LinkTest::SetUp();
        // Selects the drive so that sent frames use base 0x000.
        SelectDrive();
        ui::SetMessageHandler(
            [this](const std::string& text, const std::string& title) { boxes.push_back(title + "|" + text); });
    }

    // A write-wait state: "B2" ends it, every other code goes by the rule.
    void RegisterWriteWait(const ReplyWait& rule)
    {
        engine.Register(ST_UPDATE_REPLY_WAIT, [rule](ProtocolEngine& e, const std::string& reply) {
            if (reply == "B2") {
                ResetReply(e.Link(), 0);
                e.Values().CommState = ST_UPDATE_MODE;
                return StepEnd::Normal;
            }
            // EndTick stops the tick before its interval and int_disp updates; only a code that
            // ends the wait clears CommandPending.
            if (e.ApplyWaitRule(rule, reply) == WaitOutcome::SilentTick) return StepEnd::EndTick;
            e.Values().CommandPending = kFalse;
            return StepEnd::Normal;
        });
    }

    // The write's wait rule in the default form: it resends the write command, and on timeout it
    // falls back to the update-poll state.
    static ReplyWait WriteRule()
    {
        ReplyWait r;
        r.request = CmdWriteSetup;
        r.resendText = [](const WaitTextArgs& a) { return "Resending Update Command \r\n" + std::to_string(a.retry); };
        r.timeoutNoReply = [](const WaitTextArgs&) { return std::string("Timeout Waiting  \r\nfor Response "); };
        r.timeoutOtherCode = [](const WaitTextArgs& a) {
            return "Timeout Receiving \r\nUpdate Response " + a.code + " " + a.rxByte3;
        };
        r.fallbackState = ST_UPDATE_POLL;
        return r;
    }
};

TEST_F(EngineTest, DefaultStepForCodesWithoutAState)
{
    // Covers zero, a negative and two positive codes, none of which has a registered step.
    for (int16_t code : {0, -3, 102, 801}) {
        values.CommState = code;
        // Set to 300 so that the default step's return to 25 can be seen.
        engineTimer.interval = 300;
        engine.Tick();
        std::string text = "INVALID STATE: " + std::to_string(code);
        EXPECT_EQ(debug.Label6.Caption, text);
        EXPECT_EQ(debug.Debug_Stat.Text, text);
        EXPECT_EQ(engineTimer.interval, 25);
        EXPECT_EQ(debug.int_disp.Caption, "25");
    }
    // Four ticks give one tab-order take and two pumps each: 4 and 8.
    EXPECT_EQ(mainWindow.tabOrderTakes, 4);
    EXPECT_EQ(pumps, 8);
}

TEST_F(EngineTest, PauseClosingAndRepaint)
{
    int stepRuns = 0;
    engine.Register(ST_CONNECTED, [&](ProtocolEngine&, const std::string&) {
        ++stepRuns;
        return StepEnd::Normal;
    });
    values.CommState = ST_CONNECTED;
    debug.int_disp.Caption = "old";
    debug.Pause.Value = true;
    values.RepaintRequested = kTrue;
    // While paused the repaint is still done and its request cleared, but no step runs and
    // int_disp is left as it was.
    engine.Tick();
    EXPECT_EQ(stepRuns, 0);
    EXPECT_EQ(debug.int_disp.Caption, "old");
    EXPECT_EQ(mainWindow.repaints, 1);
    EXPECT_EQ(values.RepaintRequested, kFalse);
    EXPECT_EQ(mainWindow.tabOrderTakes, 1);

    debug.Pause.Value = false;
    engine.Tick();
    EXPECT_EQ(stepRuns, 1);
    EXPECT_EQ(debug.int_disp.Caption, "25");
    EXPECT_EQ(mainWindow.repaints, 1);

    // A closing form makes the tick return before any pump, repaint or step.
    values.FormClosing = kTrue;
    values.RepaintRequested = kTrue;
    int pumpsBefore = pumps;
    engine.Tick();
    EXPECT_EQ(stepRuns, 1);
    EXPECT_EQ(mainWindow.repaints, 1);
    EXPECT_EQ(pumps, pumpsBefore);

    // Closing during the first pump ends the tick there.
    values.FormClosing = kFalse;
    onPump = [this] { values.FormClosing = kTrue; };
    engine.Tick();
    EXPECT_EQ(stepRuns, 1);
    // The tab-order take comes before the first pump, since it is still counted when closing
    // during that pump ends the tick.
    EXPECT_EQ(mainWindow.tabOrderTakes, 2);
}

TEST_F(EngineTest, StateAndReplyAreReadAfterTheSecondPump)
{
    std::string seen;
    engine.Register(ST_UPDATE_MODE, [&](ProtocolEngine&, const std::string& reply) {
        seen = reply;
        return StepEnd::Normal;
    });
    values.CommState = ST_CONNECTED;
    // The state and reply change only on the second pump, yet the new state's step runs with "86".
    // So Tick reads both after that pump.
    onPump = [this] {
        if (pumps == 2) {
            values.CommState = ST_UPDATE_MODE;
            values.ReplyCode = "86";
        }
    };
    engine.Tick();
    EXPECT_EQ(seen, "86");
}

TEST_F(EngineTest, EarlyEndedTickKeepsTheOldInterval)
{
    engine.Register(ST_UPDATE_MODE, [](ProtocolEngine& e, const std::string&) {
        e.Link().SetTick(300);
        return StepEnd::EndTick;
    });
    // The first tick, in the unregistered state 0, sets the interval and int_disp to 25. The
    // second tick's early end then leaves its 300 in place and int_disp unchanged.
    values.CommState = 0;
    engine.Tick();
    values.CommState = ST_UPDATE_MODE;
    engine.Tick();
    EXPECT_EQ(engineTimer.interval, 300);
    EXPECT_EQ(debug.int_disp.Caption, "25");
}

TEST_F(EngineTest, SilentFormSendsTwiceAndTimesOutOnTheTenthSilentTick)
{
    RegisterWriteWait(WriteRule());
    values.UpdateParamIndex = 3;
    values.CommState = ST_UPDATE_REPLY_WAIT;
    ResetReply(link, 0);
    // One write goes out before the ticks. Ticks 1 to 4 stay silent, tick 5 resends, and the tenth
    // tick times out.
    SendCommand(link, CmdWriteSetup);
    ASSERT_EQ(adapter.transmitted.size(), 1u);
    for (int tick = 1; tick <= 9; ++tick) {
        engine.Tick();
        EXPECT_EQ(values.CommState, ST_UPDATE_REPLY_WAIT) << tick;
        // Only one resend happens: ticks 6 to 9 send nothing more.
        EXPECT_EQ(adapter.transmitted.size(), tick < 5 ? 1u : 2u) << tick;
        if (tick == 5) {
            EXPECT_EQ(mainWindow.status, "Resending Update Command \r\n5");
            EXPECT_EQ(values.retry, 6);
            EXPECT_EQ(engineTimer.interval, 300);  // the write sets it again
        }
    }
    engine.Tick();
    // The timeout moves to the rule's fallback state, clears retry and sets a 500 ms tick. It does
    // not transmit: the second frame is tick 5's resend of the write (0x00B).
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    EXPECT_EQ(adapter.transmitted.size(), 2u);
    EXPECT_EQ(mainWindow.status, "Timeout Waiting  \r\nfor Response ");
    EXPECT_EQ(values.retry, 0);
    EXPECT_EQ(engineTimer.interval, 500);
    EXPECT_EQ(adapter.transmitted[1].Identifier, 0x00Bu);
}

TEST_F(EngineTest, SilentFormNamesAnotherCodeAtTheTimeout)
{
    RegisterWriteWait(WriteRule());
    values.CommState = ST_UPDATE_REPLY_WAIT;
    // With retry at 9 and a reply code other than "80", this one tick reaches the timeout. The
    // timeout text then names the code and RxBytes[3].
    values.retry = 9;
    values.msg_wait = 4;
    values.ReplyCode = "F9";
    values.RxBytes[3] = "0";
    engine.Tick();
    EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\nUpdate Response F9 0");
}

TEST_F(EngineTest, UnexpectedFormRaisesRetryByTwoAndShowsTheCodeReadAtTheStart)
{
    ReplyWait rule;
    // Unexpected-reply form with a 100 ms resend tick; fallbackBeforeReset sets the fallback state
    // before the reply is reset.
    rule.form = WaitForm::UnexpectedReply;
    rule.request = CmdReadHourMeters;
    rule.resendTickMs = 100;
    rule.resendText = [](const WaitTextArgs& a) { return a.status + " .  "; };
    rule.timeoutOtherCode = [](const WaitTextArgs& a) {
        return "Timeout receiving Controller\r\nEEPROM Values " + a.code;
    };
    rule.unexpectedBoxTitle = "Unexpected Response to ERRORS READ ";
    rule.fallbackState = ST_CONNECT;
    rule.fallbackBeforeReset = true;
    RegisterWriteWait(rule);
    values.CommState = ST_UPDATE_REPLY_WAIT;
    values.retry = 0;
    // Each tick with code 77 resends the hour-meter request (0x002) and raises retry by two: 2, 4,
    // …, 10.
    for (int tick = 1; tick <= 5; ++tick) {
        values.ReplyCode = "77";
        engine.Tick();
        EXPECT_EQ(values.retry, 2 * tick);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(adapter.transmitted.back().Identifier, 0x002u);
    }
    EXPECT_EQ(adapter.transmitted.size(), 5u);
    // resendText appends " .  " to the current status, so five resends leave five copies.
    EXPECT_EQ(mainWindow.status, " .   .   .   .   .  ");
    values.ReplyCode = "A0";
    // Code A0 ends the wait instead: one box with the code, the timeout text, the fallback state
    // and a 500 ms tick, with no further send.
    engine.Tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unexpected Response to ERRORS READ |Response code A0");
    EXPECT_EQ(mainWindow.status, "Timeout receiving Controller\r\nEEPROM Values A0");
    EXPECT_EQ(values.CommState, ST_CONNECT);
    // The fallback was set before the reset: ResetReply(0) raised retry.
    EXPECT_EQ(values.retry, 12);
    EXPECT_EQ(engineTimer.interval, 500);
    EXPECT_EQ(adapter.transmitted.size(), 5u);
}

// With the fallback set after the reset (the default), retry ends at 0, unlike the 12 above.
// onTimeout runs as well.
TEST_F(EngineTest, FallbackAfterTheResetClearsRetry)
{
    ReplyWait rule = WriteRule();
    rule.fallbackState = ST_CONNECT;
    rule.onTimeout = [this] { debug.Debug_raw.Text = "closed"; };
    RegisterWriteWait(rule);
    values.CommState = ST_UPDATE_REPLY_WAIT;
    values.retry = 9;
    values.msg_wait = 4;
    values.ReplyCode = "80";
    engine.Tick();
    EXPECT_EQ(values.CommState, ST_CONNECT);
    EXPECT_EQ(values.retry, 0);
    EXPECT_EQ(debug.Debug_raw.Text, "closed");
}

TEST_F(EngineTest, CountsStopAt32767)
{
    // Without the stop, msg_wait would wrap to -32768 and never reach S, and
    // retry would wrap negative and be sent again forever.
    ReplyWait rule = WriteRule();
    // Shows the retry count the timeout sees.
    rule.timeoutNoReply = [](const WaitTextArgs& a) { return "retry " + std::to_string(a.retry); };
    RegisterWriteWait(rule);
    values.CommState = ST_UPDATE_REPLY_WAIT;
    values.ReplyCode = "80";
    // msg_wait at the top of its range with code "80" still reaches the timeout; retry reads 32767
    // there and nothing is sent.
    values.msg_wait = 32767;
    values.retry = 100;
    engine.Tick();
    EXPECT_EQ(mainWindow.status, "retry 32767");
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    EXPECT_EQ(adapter.transmitted.size(), 0u);

    values.CommState = ST_CONNECT;
    values.retry = 32767;
    ResetReply(link, 0);
    // A reset that would raise retry leaves it at 32767.
    EXPECT_EQ(values.retry, 32767);
}

TEST_F(EngineTest, WriteValueIsHeldWithItsRequest)
{
    // A reply dispatched while ResetReply lets events run (a setup read whose
    // join would once have gone through the same cells) leaves the write alone.
    RegisterWriteWait(WriteRule());
    values.UpdateParamIndex = 3;
    values.UpdateValueHigh = 0x12;
    values.UpdateValueLow = 0x34;
    values.ReadIndex = 7;
    values.TotalSetupVariables = 64;
    onPump = [this] {
        // While the resend's reset lets events run, the two frames are dispatched and join into
        // 0xABCD for read index 7.
        adapter.receiveBatches = {
            {MakeDataFrame(0x085, {7, 0, 9, 0xAB, 0xCD}), MakeDataFrame(0x086, {7, 0xFF, 0xEE, 0, 1})}};
        DispatchTick(link);
    };
    values.CommState = ST_UPDATE_REPLY_WAIT;
    values.msg_wait = 4;
    values.ReplyCode = "80";
    engine.Tick();  // resends the write; events run inside its reset
    EXPECT_EQ(values.SetupValues[7].valueText, std::to_string(0xABCD));
    const CanFrameRecord& f = adapter.transmitted.back();
    EXPECT_EQ(f.Identifier, 0x00Bu);
    // The resent write still carries the high and low bytes held with its request, 0x12 and 0x34.
    EXPECT_EQ(f.Payload[1], 0x12);
    EXPECT_EQ(f.Payload[2], 0x34);
}

TEST_F(EngineTest, NoStepWhileABoxIsOpenButDispatchRuns)
{
    // Engine and dispatch run on timeline timers, and pumping events runs whatever timers are due,
    // as an event loop would.
    SimTimeline timeline(clock);
    TimelineTimer engineTick(clock, 25, [this] { engine.Tick(); });
    TimelineTimer dispatchTick(clock, 10, [this] { DispatchTick(link); });
    link.parts.engineTimer = &engineTick;
    link.parts.dispatchTimer = &dispatchTick;
    link.parts.pumpEvents = [&] { timeline.RunDue(); };
    timeline.Add(engineTick);
    timeline.Add(dispatchTick);

    int boxStates = 0;
    engine.Register(ST_DISPLAY_ERRORS, [&](ProtocolEngine&, const std::string&) {
        ++boxStates;
        ui::ShowMessage("Error To many Years!!", "");
        return StepEnd::Normal;
    });
    uint64_t stepsDuringBox = 0;
    int framesBefore = 0;
    // Stands in for a box the user closes after 500 ms of timeline time. During that time,
    // dispatch ticks run but engine steps must not.
    ui::SetMessageHandler([&](const std::string&, const std::string&) {
        uint64_t before = engine.StepsRun();
        framesBefore = int(adapter.receiveBatches.size());
        timeline.RunFor(500);  // the user takes half a second
        stepsDuringBox += engine.StepsRun() - before;
    });
    // 200 one-frame batches, so dispatch always has frames to take while the box is open.
    for (int k = 0; k < 200; ++k) adapter.receiveBatches.push_back({MakeDataFrame(0x091, {})});
    values.CommState = ST_DISPLAY_ERRORS;
    engineTick.Start();
    dispatchTick.Start();
    timeline.RunFor(30);
    EXPECT_EQ(boxStates, 1);
    EXPECT_EQ(stepsDuringBox, 0u);
    // 500 ms at the 10 ms dispatch interval gives about 50 dispatch ticks; at least 45 batches
    // must have been taken.
    EXPECT_GE(framesBefore - int(adapter.receiveBatches.size()), 45);
    // The dispatched 0x091 frames show up as reply code B8.
    EXPECT_EQ(values.ReplyCode, "B8");
    timeline.RunFor(30);
    // Once the box is closed, the next 30 ms run the step again, which opens a second box.
    EXPECT_EQ(boxStates, 2);
}

}  // namespace
