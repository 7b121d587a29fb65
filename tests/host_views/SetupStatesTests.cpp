// The connection and setup-variable states: step by step on a fake adapter,
// and against the simulated machine on the simulated timeline.
#include <gtest/gtest.h>

#include "host/link/Detection.h"
#include "host/link/LinkAdapters.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "host/views/SetupStates.h"
#include "sim/SimEngine.h"
#include "tests/host_protocol/SimBusPair.h"
#include "tests/host_protocol/SimTimeline.h"
#include "tests/host_views/ViewsFixture.h"
#include "tests/support/HostBuilds.h"

using namespace host;

namespace {

// Runs the setup-variable states on a ProtocolEngine over the fixture's link. Each test sets the
// shared LinkValues (CommState, ReplyCode, ReadIndex) and calls Tick by hand, then reads the fake
// adapter's transmitted frames and the window models.
class StatesTest : public ViewsTest {
protected:
    StatesTest() = default;
    // Lets a subclass put the link on another adapter, as StatesAgainstSim does with the host side
    // of a simulated bus.
    StatesTest(const WardexDesign& design, connection::CanAdapter& linkAdapter) : ViewsTest(design, linkAdapter) {}

    ProtocolEngine engine{link};
    void SetUp() override
    {
        ViewsTest::SetUp();
        // States are registered only after the base set-up has built the core, and SelectDrive
        // runs before every test body.
        RegisterSetupStates(engine, core);
        SelectDrive();
    }
    // Counts the transmitted frames with this identifier from index from onward. Passing the size
    // recorded before an action counts only what the action sent.
    int Sent(uint32_t id, size_t from = 0) const
    {
        int n = 0;
        // The comparison adds 1 or 0.
        for (size_t k = from; k < adapter.transmitted.size(); ++k) n += adapter.transmitted[k].Identifier == id;
        return n;
    }
    // The reply code stays set, so plain Tick calls after this see the same code.
    void TickWith(const std::string& reply)
    {
        values.ReplyCode = reply;
        engine.Tick();
    }
};

// ---- ST_CONNECT --------------------------------------------------------------

TEST_F(StatesTest, ConnectSendsTwoIdentifyRequestsOnItsFirstTick)
{
    values.CommState = ST_CONNECT;
    values.CommandPending = kFalse;
    // The first tick sends two identify requests on 0x005 and the status counter shows 0; the next
    // tick sends one more and shows 1.
    TickWith("80");
    EXPECT_EQ(Sent(0x005), 2);
    EXPECT_EQ(mainWindow.status, "Waiting to Communicate\r\nCycle Controller Power > 0");
    EXPECT_EQ(debug.Label6.Caption, "ST_CONNECT 80");
    engine.Tick();
    EXPECT_EQ(Sent(0x005), 3);
    EXPECT_EQ(mainWindow.status, "Waiting to Communicate\r\nCycle Controller Power > 1");
}

// The connect state with each build's command rows.
class ConnectBuilds : public WithHostBuild<StatesTest> {};
// One instance per entry of kHostBuilds, named by HostBuildName.
INSTANTIATE_TEST_SUITE_P(Builds, ConnectBuilds, ::testing::ValuesIn(kHostBuilds), HostBuildName());

TEST_P(ConnectBuilds, ConnectAfterATimeOutAsksForTheIdentityNotTheLastRequest)
{
    // A time-out falls back to the connect state with the request it gave up
    // on still pending; the connect state asks for the identity instead.
    SetupLineFields line;
    values.SetupFileFields = {line};
    values.SetupFileLineIndex = 1;
    for (int16_t last : {int16_t(CmdReadError), int16_t(CmdReadHourMeters), int16_t(CmdSetupWriteEnd),
                         int16_t(CmdEepromWriteLine), int16_t(CmdReadSetup)}) {
        SCOPED_TRACE(last);
        // SendCommand leaves CommandPending true, as a timed-out request would. The frames are
        // cleared so that only what the connect state sends is checked.
        SendCommand(link, last);
        adapter.transmitted.clear();
        values.CommState = ST_CONNECT;
        ASSERT_EQ(values.CommandPending, kTrue);
        TickWith("80");
        // Over three ticks every frame is an identify request, and last_command ends as
        // CmdIdentify whatever was pending.
        engine.Tick();
        engine.Tick();
        ASSERT_FALSE(adapter.transmitted.empty());
        for (const CanFrameRecord& f : adapter.transmitted) EXPECT_EQ(f.Identifier, 0x005u);
        EXPECT_EQ(values.last_command, CmdIdentify);
    }
}

TEST_F(StatesTest, ConnectTextsAndRepaints)
{
    // Selects the Chinese texts.
    config.language = "CHIN";
    values.CommState = ST_CONNECT;
    TickWith("80");
    EXPECT_EQ(mainWindow.status, "等待通讯\r\n打开电源.\r\n等待重试 >0");
    EXPECT_EQ(m.type_n_version.Text, "连接不上");
    EXPECT_EQ(debug.Identity.Caption, "连接不上");
    // Every 7th attempt asks for a repaint, served on the next tick.
    for (int k = 0; k < 14; ++k) engine.Tick();
    // retry goes up by one each tick, from 0 to 15. Repaints are asked at attempts 7 and 14 and
    // served on ticks 8 and 15, so there are 2.
    EXPECT_EQ(values.retry, 15);
    EXPECT_EQ(mainWindow.repaints, 2);

    values.retry = 0;
    mainWindow.repaints = 0;
    // With six ticks a repaint is asked at the 3rd and served at the 4th. The one asked at the 6th
    // is not served yet, so there is 1.
    TickWith("");  // another code: one blank more, 100 ms, every 3rd
    EXPECT_EQ(mainWindow.status, "等待通讯\r\n打开电源.\r\n等待重试 > 1");
    EXPECT_EQ(engineTimer.interval, 100);
    for (int k = 0; k < 5; ++k) TickWith("");
    EXPECT_EQ(mainWindow.repaints, 1);
}

TEST_F(StatesTest, EveryWayIntoConnectTakesConnectRepliesAgain)
{
    FakeTimer detectionTimer;
    link.parts.detectionTimer = &detectionTimer;
    // The dispatch timer starts active so the test shows that connect stops it and starts
    // detection.
    dispatchTimer.active = true;
    values.CommState = ST_CONNECT;
    engine.Tick();
    EXPECT_TRUE(detectionTimer.active);
    EXPECT_FALSE(dispatchTimer.active);
}

// ---- ST_UPDATE_POLL ----------------------------------------------------------

TEST_F(StatesTest, PollWithoutAnswerResendsFifteenTimesThenTimesOut)
{
    values.TotalSetupVariables = 5;
    core.Update_mode_Click();
    EXPECT_EQ(Sent(0x006), 1);
    // Update_mode_Click sends the first 0x006; each of 15 unanswered ticks resends it, making 16.
    for (int k = 0; k < 15; ++k) TickWith("80");
    EXPECT_EQ(Sent(0x006), 16);
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    // The 16th unanswered tick gives up and falls back to ST_CONNECT.
    TickWith("80");
    EXPECT_EQ(values.CommState, ST_CONNECT);
    EXPECT_EQ(mainWindow.status, "Controller Did Not Send Setup Variables\r\nCheck Connections to Controller");
    engine.Tick();
    // The connect text carries on from the poll's count of 16.
    EXPECT_EQ(mainWindow.status, "Waiting to Communicate\r\nCycle Controller Power > 16");
}

TEST_F(StatesTest, HalfRepliesAndTheirLimit)
{
    values.TotalSetupVariables = 5;
    struct Case {
        int halves;
        int resends;
        bool timedOut;
    };
    // 1 half reply resends nothing and 2 resend once. 31 resend 29 times, then time out to
    // ST_CONNECT with HalfReplyCount back to 0.
    for (Case c : {Case{1, 0, false}, Case{2, 1, false}, Case{31, 29, true}}) {
        core.Update_mode_Click();
        // Each case clicks again first, and from is taken after that click, so only resends are
        // counted.
        const size_t from = adapter.transmitted.size();
        for (int k = 0; k < c.halves; ++k) TickWith("85");
        EXPECT_EQ(Sent(0x006, from), c.resends) << c.halves;
        EXPECT_EQ(values.CommState == ST_CONNECT, c.timedOut) << c.halves;
        EXPECT_EQ(values.HalfReplyCount, c.timedOut ? 0 : c.halves) << c.halves;
    }
}

TEST_F(StatesTest, SecondHalvesThatDoNotAdvanceCountLikeOtherCodes)
{
    values.TotalSetupVariables = 5;
    core.Update_mode_Click();
    // "86" with ReadIndex moved on: the next variable.
    values.ReadIndex = 1;
    TickWith("86");
    EXPECT_EQ(adapter.transmitted.back().Payload[0], 1);
    EXPECT_EQ(values.retry, 0);
    EXPECT_EQ(mainWindow.status, "Requesting Values from Controller");
    // "86" without moving on (id 0 or >= 400 on the drive): resent, counted.
    for (int k = 0; k < 30; ++k) TickWith("86");
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    // Thirty "86" replies that do not move on stay in the poll with retry 30; the 31st times out.
    EXPECT_EQ(values.retry, 30);
    TickWith("86");
    EXPECT_EQ(values.CommState, ST_CONNECT);
    // A garbled code alike.
    core.Update_mode_Click();
    TickWith("F7");
    EXPECT_EQ(values.retry, 1);
}

TEST_F(StatesTest, LastSecondHalfBuildsThePageOnce)
{
    // Three variables received; ReadIndex 3 marks the last, so the "86" builds the page instead of
    // asking again.
    Received(Ids(3));
    core.Update_mode_Click();
    values.ReadIndex = 3;
    const size_t from = adapter.transmitted.size();
    TickWith("86");
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
    EXPECT_EQ(Sent(0x006, from), 0);
    // tt1 is the last row's index: 2 for three rows.
    EXPECT_EQ(m.tt1, 2);
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  1 ( Total = 3 )");
    // The page is built on the reply tick but shown only on the ST_UPDATE_MODE tick that follows.
    engine.Tick();  // ST_UPDATE_MODE shows the page
    EXPECT_TRUE(m.Update_frame.Visible);
    EXPECT_EQ(m.Update_frame.Left, 60);
}

TEST_F(StatesTest, EmptyListShowsAnEmptyPage)
{
    values.TotalSetupVariables = 0;
    core.Update_mode_Click();
    TickWith("80");
    // With no variables the first tick goes straight to an empty page 1 of 1.
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  1 ( Total = 0 )");
}

// ---- ST_UPDATE_REPLY_WAIT ----------------------------------------------------

class WriteTest : public StatesTest {
protected:
    // Three rows with ids 7, 177 and 9. Row 1 (id 177) holds the user's edit "999" and waits for
    // the controller's answer to its write.
    void SetUp() override
    {
        StatesTest::SetUp();
        Build({7, 177, 9});
        values.CommState = ST_UPDATE_REPLY_WAIT;
        m.onscreen_index = m.validate_index = 1;
        m.setupRows.value[1].Text = "999";  // the user's edit
        m.Update_value_Edited[1] = true;
        values.UpdateParamIndex = 1;
        values.ReadIndex = 3;
    }
};

TEST_F(WriteTest, AcceptedWriteNamesTheVariableByLevel)
{
    // Levels 0 and 2 name the variable padded to 21 characters; level 3 leaves the status as it
    // was.
    for (const char* level : {"0", "2", "3"}) {
        config.access = level;
        mainWindow.status = "before";
        values.CommState = ST_UPDATE_REPLY_WAIT;
        TickWith("B2");
        EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
        EXPECT_EQ(mainWindow.status, std::string(level) == "3"
                                         ? "before"
                                         : "Setup Variable Updated successfully\r\n" + FixedWidthText("Name177", 21))
            << level;
        EXPECT_FALSE(m.Update_value_Edited[1]);
        // Each accepted write clears the edited flag and sets the engine interval to 300.
        EXPECT_EQ(engineTimer.interval, 300);
    }
}

TEST_F(WriteTest, RefusalReasonsRestoreAndReadAgainFromTheStart)
{
    struct Case {
        const char* code;
        const char* reason;
    };
    // Codes the state does not know, here "0" and "5A", show as "Undefined ( code )".
    for (Case c : {Case{"0", "Undefined ( 0 )"}, Case{"11", "Invalid Setup Variable  ( 1 )"},
                   Case{"22", "Name177               Validation Error"}, Case{"33", "Invalid Page"},
                   Case{"5A", "Undefined ( 5A )"}}) {
        values.CommState = ST_UPDATE_REPLY_WAIT;
        values.ReadIndex = 3;
        values.HalfReplyCount = 4;
        m.setupRows.value[1].Text = "999";
        // "F7" marks a refusal and RxBytes[3] carries its reason code.
        values.ReplyCode = "F7";
        values.RxBytes[3] = c.code;
        engine.Tick();
        EXPECT_EQ(mainWindow.status, std::string("Controller Update Error\r\n") + c.reason) << c.code;
        // The refused edit is replaced by the row's shown value, and focus goes back to that row.
        EXPECT_EQ(m.setupRows.value[1].Text, "504") << "the shown form: 354 + 150";
        EXPECT_EQ(m.Focus.control, "Update_value(1)");
        EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
        // A refusal starts the read again from variable 0 with no half replies counted.
        EXPECT_EQ(values.ReadIndex, 0);
        EXPECT_EQ(values.HalfReplyCount, 0);
    }
    // The read that follows asks for variable 0.
    engine.Tick();
    EXPECT_EQ(adapter.transmitted.back().Identifier, 0x006u);
    EXPECT_EQ(adapter.transmitted.back().Payload[0], 0);
}

TEST_F(WriteTest, UnansweredWriteIsSentOnceMoreThenTimesOut)
{
    ResetReply(link, 0);
    SendCommand(link, 2);
    const size_t from = adapter.transmitted.size();
    // After five silent ticks the write goes out once more and the status counts 5.
    for (int k = 0; k < 5; ++k) engine.Tick();
    EXPECT_EQ(Sent(0x00B, from), 1);
    EXPECT_EQ(mainWindow.status, "Resending Update Command \r\n5");
    // Five more silent ticks give up and return to the poll from variable 0.
    for (int k = 0; k < 5; ++k) engine.Tick();
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    EXPECT_EQ(mainWindow.status, "Timeout Waiting  \r\nfor Response ");
    EXPECT_EQ(values.ReadIndex, 0);
}

TEST_F(WriteTest, StrayCodeIsNamedAtTheTimeout)
{
    // A code that is neither acceptance nor refusal is waited out, and the timeout text names it.
    for (int k = 0; k < 10; ++k) TickWith("91");
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\nUpdate Response 91 0");
}

// ---- Against the simulated machine -------------------------------------------

struct CoreWindow : ConnectedWindowPart {
    // Gives the detection context the core's model as its identity area; Apply does nothing.
    WardexCore& core;
    explicit CoreWindow(WardexCore& c) : core(c) {}
    IdentityArea& Identity() override { return core.model; }
    void Apply() override {}
};

class StatesAgainstSim : public StatesTest {
protected:
    // The link is on the host side of a simulated bus, and the machine steps on the same timeline
    // clock.
    StatesAgainstSim() : StatesTest(HostCommunicatorDesign(), bus.host) {}

    SimBusPair bus;
    sim::SimEngine machine;
    SimTimeline timeline{clock};
    CanInitModel window;
    CoreWindow coreWindow{core};
    DetectionContext ctx{window, link, [this] { return &coreWindow; }};
    // The engine ticks every 25 timeline units; detection and dispatch every 10.
    TimelineTimer engineTick{clock, 25, [this] { engine.Tick(); }};
    TimelineTimer detectionTick{clock, 10, [this] { DetectionTick(ctx); }};
    TimelineTimer dispatchTick{clock, 10, [this] { DispatchTick(link); }};
    int64_t start = 0;

    void SetUp() override
    {
        StatesTest::SetUp();
        // Values are reset after the base set-up, and start marks the clock so the machine's time
        // counts from here.
        values = LinkValues{};
        start = clock.now;
        machine.Options().cr1 = true;
        // The machine steps each unit, given the elapsed clock divided by 1e6.
        timeline.AddStepper(1, [this] { machine.Step(double(clock.now - start) / 1e6, bus.machine); });
        for (TimelineTimer* t : {&engineTick, &detectionTick, &dispatchTick}) timeline.Add(*t);
        link.parts.engineTimer = &engineTick;
        link.parts.dispatchTimer = &dispatchModel;
        link.parts.detectionTimer = &detectionModel;
        // Code that pumps events advances the timeline, so the machine keeps answering during
        // waits.
        link.parts.pumpEvents = [this] { timeline.RunDue(); };
        core.Form_Load();
        // The connect buttons start hidden so that tests can wait for detection to show them.
        window.CR1_Connect.Visible = window.CR2_Connect.Visible = window.DC_Connect.Visible = false;
        detectionModel.Start();
    }
    // The detection window's timers follow its model, as the program's do.
    void FollowWindowTimers()
    {
        // Starts or stops a timeline timer only when it differs from its model's Enabled flag.
        if (window.Timer1.Enabled != detectionTick.Active())
            window.Timer1.Enabled ? detectionTick.Start() : detectionTick.Stop();
        if (window.Timer2.Enabled != dispatchTick.Active())
            window.Timer2.Enabled ? dispatchTick.Start() : dispatchTick.Stop();
    }
    TimerModelLink detectionModel{window.Timer1, [this] { FollowWindowTimers(); }};
    TimerModelLink dispatchModel{window.Timer2, [this] { FollowWindowTimers(); }};
    // Syncs the timers before each check, so timers the states enable or disable in the models
    // take effect within the wait.
    bool RunUntil(const std::function<bool()>& done, double ms)
    {
        return timeline.RunUntil(
            [&] {
                FollowWindowTimers();
                return done();
            },
            ms);
    }
    // A command the machine does not know yields no reply, which becomes "none" and fails the
    // assertion.
    void Command(const std::string& line) { ASSERT_EQ(machine.HostCommand(line).value_or("none"), ""); }
};

TEST_F(StatesAgainstSim, ConnectReadPageAndReconnectAfterASilentController)
{
    ASSERT_TRUE(RunUntil([&] { return window.DC_Connect.Visible && window.CR1_Connect.Visible; }, 2000));
    DC_Connect_Click(ctx);
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000));
    EXPECT_EQ(m.type_n_version.Text, "Drive Controller");

    core.Update_mode_Click();
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_UPDATE_MODE; }, 10'000));
    // After a full read ReadIndex equals the machine's variable count, and tt1 is one less.
    EXPECT_EQ(values.ReadIndex, machine.Identity().setupVariables);
    EXPECT_EQ(m.tt1 + 1, machine.Identity().setupVariables);

    // The controller goes silent in the middle of a read.
    core.Update_mode_Click();
    ASSERT_TRUE(RunUntil([&] { return values.ReadIndex >= 10; }, 5000));
    Command("drop 20");  // the read's 16 requests, then 4 more
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECT; }, 5000));
    // ST_CONNECT asks again; once the drive answers: connected, no click.
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 20'000));
    EXPECT_TRUE(m.Mode_frame.Visible);
    EXPECT_TRUE(m.Update_mode.Enabled);
    core.Update_mode_Click();
    EXPECT_TRUE(RunUntil([&] { return values.CommState == ST_UPDATE_MODE; }, 10'000));
}

TEST_F(StatesAgainstSim, CrReadUsesItsNode)
{
    ASSERT_TRUE(RunUntil([&] { return window.CR1_Connect.Visible; }, 2000));
    CR1_Connect_Click(ctx);
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000))
        << values.CommState << " " << window.Text1.Text << " " << bus.machine.inbox.size();
    EXPECT_EQ(m.type_n_version.Text, "CR1 Controller");
    bus.machine.inbox.clear();
    core.Update_mode_Click();
    ASSERT_FALSE(bus.machine.inbox.empty());
    // A CR1 read asks on 0x306 with payload 1, 0 for the first variable.
    EXPECT_EQ(bus.machine.inbox.back().Identifier, 0x306u);
    EXPECT_EQ(bus.machine.inbox.back().Payload[0], 1);
    EXPECT_EQ(bus.machine.inbox.back().Payload[1], 0);
    EXPECT_TRUE(RunUntil([&] { return values.CommState == ST_UPDATE_MODE; }, 10'000));
}

}  // namespace

namespace {

TEST_F(StatesAgainstSim, UnaskedConnectReplyChangesNothingThenCr1Connects)
{
    ASSERT_TRUE(RunUntil([&] { return window.CR1_Connect.Visible; }, 2000));
    CR1_Connect_Click(ctx);
    // Stray connect replies from CR 2 and the drive come in the same moment as CR1's own answer.
    Command("connect-reply cr 2");
    Command("connect-reply drive");
    timeline.RunFor(5);
    // CR1 answers its own request in the same moment; the stray ones are not taken.
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000));
    EXPECT_EQ(m.type_n_version.Text, "CR1 Controller");
    // Only CR1's reply is taken: node 1 and identifier base 0x300.
    EXPECT_EQ(values.NodeText, "1");
    EXPECT_EQ(values.CanIdBase, 0x300u);
}

TEST_F(StatesAgainstSim, OlderCr1AnnouncesWithNodeZeroAndIsAddressedSo)
{
    // A CR1 that announces itself with node 0 is detected as the legacy kind and addressed as node
    // 0.
    Command("cr1-node 0");
    ASSERT_TRUE(RunUntil([&] { return window.CR1_Connect.Visible; }, 2000));
    EXPECT_EQ(Detection().Cr1LegacyDetected, 1);
    EXPECT_EQ(Detection().Cr1Detected, 0);
    CR1_Connect_Click(ctx);
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000));
    EXPECT_EQ(values.NodeText, "0");
    core.Update_mode_Click();
    EXPECT_TRUE(RunUntil([&] { return values.CommState == ST_UPDATE_MODE; }, 10'000));
}

TEST(SimBroadcasts, NoPageReadsAsACoProcessorVersion)
{
    SimBusPair bus;
    sim::SimEngine machine;
    machine.Options().cr1 = machine.Options().cr2 = machine.Options().sepex = true;
    // 12,000 steps with every option on. No frame may carry 3 and 134 (0x86) in bytes 1 and 2, the
    // pair the co-processor query carries there.
    for (double t = 0; t < 120'000; t += 10) machine.Step(t, bus.machine);
    ASSERT_GT(bus.host.inbox.size(), 10'000u);
    for (const CanFrameRecord& f : bus.host.inbox)
        EXPECT_FALSE(f.Payload[1] == 3 && f.Payload[2] == 134) << std::hex << f.Identifier;
}

}  // namespace

namespace {

TEST_F(StatesAgainstSim, ListsOfTwoHundredFiftyFiveAndOddIds)
{
    config.access = "2";
    Command("variables 255");
    // The id 600 entry stays in SetupRows but gets no shown row, so 255 variables give 254 rows
    // over 26 pages.
    Command("param 7 600 1 0 5");  // a CR id above 500: kept, no row
    ASSERT_TRUE(RunUntil([&] { return window.CR1_Connect.Visible; }, 2000));
    CR1_Connect_Click(ctx);
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000));
    core.Update_mode_Click();
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_UPDATE_MODE; }, 20'000));
    EXPECT_EQ(core.setup.SetupRowCount, 255);
    EXPECT_EQ(core.setup.SetupRows[7].ParamId, 600);
    EXPECT_EQ(m.tt1 + 1, 254);
    EXPECT_EQ(values.PageCount, 26);
}

TEST_F(StatesAgainstSim, DriveIdZeroEndsTheReadWithItsTimeout)
{
    // Variable 5 has id 0, so the read stops at ReadIndex 5 and times out to ST_CONNECT with no
    // half replies counted.
    Command("param 5 0 1 0 5");
    ASSERT_TRUE(RunUntil([&] { return window.DC_Connect.Visible; }, 2000));
    DC_Connect_Click(ctx);
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECTED; }, 2000));
    core.Update_mode_Click();
    ASSERT_TRUE(RunUntil([&] { return values.CommState == ST_CONNECT; }, 20'000));
    EXPECT_EQ(values.ReadIndex, 5);
    EXPECT_EQ(values.HalfReplyCount, 0);
}

}  // namespace
