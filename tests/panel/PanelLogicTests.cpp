// Plain logic of the virtual control panel: frames, log lines, typed values,
// the send sequence, the heartbeat and the layout by customer id.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "connection/ConnectionState.h"
#include "diag/panel/PanelCore.h"
#include "protocol/Protocol.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// All eight payload bytes whatever PayloadLength says, so bytes past the length must be zero to
// match.
std::vector<uint8_t> Bytes(const CanFrameRecord& f)
{
    return {f.Payload, f.Payload + 8};
}

// Exercises PanelCore without widgets; pauses, message boxes and program ends are recorded rather
// than performed.
class PanelCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection::Conn().Controller_Code = "29";
        // Records each requested pause in milliseconds instead of sleeping.
        ui::SetPauseHandler([this](int ms) { pauses.push_back(ms); });
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
        ui::SetEndHandler([this](int code) { ends.push_back(code); });
    }

    FakeAdapter fake;
    ProgramHarness harness{fake};
    std::vector<int> pauses;
    std::vector<std::string> messages;
    std::vector<int> ends;
};

// The line an Alarm_Off command logs at node 29: the identifier's two high bytes, then the node
// 1D, D1 to D4 and three zero bytes, in upper hex without leading zeros.
const std::string kAlarmOffAt29 = "Send:0  0    1D  F7  5  0  0  0  0  0\r\n";

}  // namespace

TEST(PanelSendLine, ShowsIdentifierHighBytesAndAllEightDataBytesInUpperHex)
{
    // Node 29 travels as byte 0x1D, which is how it shows in the line.
    const CanFrameRecord alarmOff = PanelCommandFrame(29, {0xF7, 0x05, 0x00, 0x00});
    EXPECT_EQ(PanelSendLine(alarmOff, false), kAlarmOffAt29);
    // The second argument picks the Chinese word in place of Send; the rest of the line is the
    // same.
    EXPECT_EQ(PanelSendLine(PanelCommandFrame(0xAB, {0xFF, 0x99, 0x99, 0xFF}), true),
              "发送:0  0    AB  FF  99  99  FF  0  0  0\r\n");
    // The identifier's two high bytes are what the line shows of it.
    CanFrameRecord wide = alarmOff;
    // 0x12AB0001 has high bytes 0x12 and 0xAB, so the line begins Send:12  AB and the low 0x0001
    // is not shown.
    wide.Identifier = 0x12AB0001;
    EXPECT_EQ(PanelSendLine(wide, false).substr(0, 11), "Send:12  AB");
}

// Both frames are standard data frames; a command puts the node before its four bytes, and a
// heartbeat carries the eight settings as given.
TEST(PanelFrames, CommandIsAStandardFiveByteFrameOnOneAndHeartbeatEightBytesOnZero)
{
    const CanFrameRecord c = PanelCommandFrame(21, {0xF8, 0x01, 0x01, 0x64});
    EXPECT_EQ(c.Identifier, 0x001u);
    EXPECT_EQ(c.PayloadLength, 5);
    EXPECT_EQ(c.IsExtended, 0);
    EXPECT_EQ(c.IsRemote, 0);
    EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{21, 0xF8, 0x01, 0x01, 0x64, 0, 0, 0}));

    const uint8_t settings[8] = {29, 1, 2, 3, 4, 5, 6, 32};
    const CanFrameRecord h = PanelHeartbeatFrame(settings);
    EXPECT_EQ(h.Identifier, 0x000u);
    EXPECT_EQ(h.PayloadLength, 8);
    EXPECT_EQ(h.IsExtended, 0);
    EXPECT_EQ(h.IsRemote, 0);
    EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{29, 1, 2, 3, 4, 5, 6, 32}));
}

// ClickCommand takes the button name and the customer id; the node comes from the controller code
// at the time of the click.
TEST_F(PanelCoreTest, CommandSendsOneFrameToTheControllerNodeAndLogsIt)
{
    PanelCore core;
    core.ClickCommand("Alarm_Off", "25");
    ASSERT_EQ(fake.transmitted.size(), 1u);
    EXPECT_EQ(fake.Count("transmit"), 1);
    EXPECT_EQ(fake.calls.back().index, 0);
    EXPECT_EQ(Bytes(fake.transmitted[0]), (std::vector<uint8_t>{29, 0xF7, 0x05, 0, 0, 0, 0, 0}));
    EXPECT_EQ(core.m.Text1.Text, kAlarmOffAt29);
    // Each command is followed by one 100 ms pause.
    EXPECT_EQ(pauses, std::vector<int>{100});
    EXPECT_EQ(connection::Conn().SendFailed, 0);

    // Service replies go behind the line; the next command replaces everything.
    core.AppendCommandLog("\r\nReceive:0  0    29  3  134  0  1  0  0  0\r\n");
    // rfind at position 0 checks that the send line still opens the log after the reply is
    // appended.
    EXPECT_EQ(core.m.Text1.Text.rfind(kAlarmOffAt29, 0), 0u);
    connection::Conn().Controller_Code = "21";  // a CR1 controller just seen
    core.ClickCommand("Brush_On", "25");
    // Node 21 shows as 15, and the earlier line and reply are gone.
    EXPECT_EQ(core.m.Text1.Text, "Send:0  0    15  F2  3  0  1  0  0  0\r\n");
    EXPECT_EQ(fake.transmitted.back().Payload[0], 21);
}

// Which transmit results fail, which texts each failure or success logs, and when the failure flag
// clears.
TEST_F(PanelCoreTest, TransmitThatSendsNothingIsAFailureUntilALaterCommandGoesOut)
{
    struct Case {
        int32_t result;
        int16_t chinese;
        bool sent;
        std::string log;
    };
    // ChineseTexts 1 gives Chinese texts; 0 and 2 both give English.
    const std::vector<Case> cases = {
        {-1, 0, false, "Send Data Error\r\n"}, {0, 0, false, "Send Data Error\r\n"},
        {-1, 1, false, "发送数据失败\r\n"},    {0, 2, false, "Send Data Error\r\n"},
        {1, 2, true, kAlarmOffAt29},           {1, 1, true, "发送:0  0    1D  F7  5  0  0  0  0  0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        PanelCore core;
        connection::Conn().ChineseTexts = c.chinese;
        // The flag is process-wide, so each case starts from 0.
        connection::Conn().SendFailed = 0;
        pauses.clear();
        fake.transmitResult = c.result;
        // Starting from "old" shows that success and failure both replace the log rather than
        // append.
        core.m.Text1.Text = "old";
        core.ClickCommand("Alarm_Off", "25");
        EXPECT_EQ(core.m.Text1.Text, c.log);
        EXPECT_EQ(connection::Conn().SendFailed, c.sent ? 0 : 1);
        EXPECT_EQ(pauses, std::vector<int>{100});  // pause whatever the outcome
    }

    // Heartbeats in between leave the failure standing.
    connection::Conn().ChineseTexts = 0;
    PanelCore core;
    fake.transmitResult = -1;
    // Heartbeat ticks neither set nor clear the flag: the successful ticks here leave it at 1, and
    // only a successful command clears it.
    core.ClickCommand("Brake_On", "25");
    fake.transmitResult = 1;
    core.HeartbeatTick();
    core.HeartbeatTick();
    EXPECT_EQ(connection::Conn().SendFailed, 1);
    core.ClickCommand("Brake_Off", "25");
    EXPECT_EQ(connection::Conn().SendFailed, 0);
}

// The sender every logged command uses, given any frame and any log box: the
// output test's diagnostic frame into a log that is not this panel's own.
TEST_F(PanelCoreTest, LoggedSenderSendsAnyFrameIntoTheLogItIsGiven)
{
    const std::string alarmOn = "0  0    3  80  1  0  0  0  0  0\r\n";
    struct Case {
        int32_t result;
        int16_t chinese;
        bool sent;
        std::string log;
    };
    // Any positive result, 3 as well as 1, counts as sent; zero and any negative count as failed.
    const std::vector<Case> cases = {
        {1, 0, true, "Send:" + alarmOn},       {3, 0, true, "Send:" + alarmOn},
        {1, 1, true, "发送:" + alarmOn},       {0, 0, false, "Send Data Error\r\n"},
        {-1, 0, false, "Send Data Error\r\n"}, {-1, 1, false, "发送数据失败\r\n"},
        {-7, 2, false, "Send Data Error\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ConnectionState conn;  // the state it is given, not the process's
        conn.AdapterDeviceType = 4;
        conn.AdapterChannel = 1;
        conn.ChineseTexts = c.chinese;
        // The flag starts opposite to the expected outcome, so each case proves it is both set and
        // cleared.
        conn.SendFailed = c.sent ? 1 : 0;
        // The given log starts with a reply line, which the send line or error line replaces
        // entirely.
        ui::TextBox log{"Receive:0  0    29  3  134  0  1  0  0  0\r\n"};
        PanelCore panel;
        // The panel's own log is a bystander and must stay untouched.
        panel.m.Text1.Text = "panel's own";
        fake.transmitted.clear();
        fake.calls.clear();
        fake.transmitResult = c.result;
        pauses.clear();

        // Returns whether the frame went out, writes only the given log and flag, and takes device
        // type and channel from the given state.
        EXPECT_EQ(SendLoggedFrame(fake, conn, protocol::DiagCommandFrame(protocol::DiagOutputAlarm, 1), log), c.sent);
        EXPECT_EQ(log.Text, c.log);
        EXPECT_EQ(conn.SendFailed, c.sent ? 0 : 1);
        EXPECT_EQ(pauses, std::vector<int>{100});  // whatever the result
        ASSERT_EQ(fake.transmitted.size(), 1u);
        // The frame goes out as given, with its own identifier and three-byte length.
        EXPECT_EQ(fake.transmitted[0].Identifier, protocol::IdDiagCommand);
        EXPECT_EQ(fake.transmitted[0].PayloadLength, 3);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].type, 4);
        EXPECT_EQ(fake.calls[0].channel, 1);
        EXPECT_EQ(panel.m.Text1.Text, "panel's own");
        // The process-wide state is not touched when another state is passed in.
        EXPECT_EQ(connection::Conn().SendFailed, 0);
    }
}

// Empty, non-numeric, above-byte and negative codes give no node: nothing is sent, the log keeps
// its text, and one message names the Controller Code.
TEST_F(PanelCoreTest, NoUsableControllerNodeSendsNothing)
{
    for (const std::string code : {"", "abc", "300", "-1"}) {
        PanelCore core;
        connection::Conn().Controller_Code = code;
        core.m.Text1.Text = "previous";
        messages.clear();
        core.ClickCommand("Brush_On", "25");
        EXPECT_TRUE(fake.transmitted.empty()) << code;
        EXPECT_EQ(core.m.Text1.Text, "previous") << code;
        ASSERT_EQ(messages.size(), 1u) << code;
        EXPECT_NE(messages[0].find("Controller Code"), std::string::npos);
    }
}

// Settings are taken at load and at Enter, and each tick sends the eight taken values.
TEST_F(PanelCoreTest, HeartbeatSendsTheSettingsTakenAtLoadOrEnter)
{
    PanelCore core;
    core.HeartbeatTick();
    ASSERT_EQ(fake.transmitted.size(), 1u);
    EXPECT_EQ(fake.transmitted[0].Identifier, 0u);
    EXPECT_EQ(fake.transmitted[0].PayloadLength, 8);
    // At load only byte 0 is set, to the node 29 or 0x1D; the other settings start at 0.
    EXPECT_EQ(Bytes(fake.transmitted[0]), (std::vector<uint8_t>{0x1D, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(core.m.Text2.Text, "Send:0  0    1D  0  0  0  0  0  0  0\r\n");
    // Unlike a command, a heartbeat asks for no pause.
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(connection::Conn().SendFailed, 0);

    // Typed without Enter: not taken; other keys do nothing either.
    core.m.Bat_Low.Text = "5";
    // The first argument is the heartbeat byte the box feeds; 13 is Enter, and any other key takes
    // nothing.
    core.SettingKeyPress(2, 'a');
    core.HeartbeatTick();
    EXPECT_EQ(fake.transmitted.back().Payload[2], 0);
    core.SettingKeyPress(2, 13);
    core.m.Reserved.Text = "32";
    core.SettingKeyPress(7, 13);
    // Values round half to even: 2.5 is taken as 2 and 3.5 as 4.
    core.m.Screen_Lock.Text = "2.5";
    core.SettingKeyPress(1, 13);
    core.m.Bat_Very_Low.Text = "3.5";
    core.SettingKeyPress(3, 13);
    core.HeartbeatTick();
    EXPECT_EQ(Bytes(fake.transmitted.back()), (std::vector<uint8_t>{0x1D, 2, 5, 4, 0, 0, 0, 0x20}));
    // The heartbeat log grows, so only its last line is checked.
    EXPECT_TRUE(core.m.Text2.Text.ends_with("\r\nSend:0  0    1D  2  5  4  0  0  0  20\r\n")) << core.m.Text2.Text;

    // Refused texts keep the previous setting and say why.
    for (const std::string bad : {"", "abc", "-1", "256", "300"}) {
        messages.clear();
        core.m.Reserved.Text = bad;
        core.SettingKeyPress(7, 13);
        EXPECT_EQ(core.Reverved_temp, 0x20) << bad;
        ASSERT_EQ(messages.size(), 1u) << bad;
        EXPECT_NE(messages[0].find("AUX1/AUX2 Volt Lv"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("stays 32"), std::string::npos) << messages[0];
    }
    // Only the three ticks transmit; taking or refusing a setting sends nothing.
    EXPECT_EQ(fake.transmitted.size(), 3u);
}

TEST_F(PanelCoreTest, EachSettingBoxEnterStoresItsOwnSettingAndHeartbeatByte)
{
    // Member pointers to a setting's box, its key handler, its stored setting, and the heartbeat
    // byte it fills.
    struct Row {
        ui::PlacedControl PanelModel::*box;
        void (PanelCore::*keyPress)(int16_t);
        uint8_t PanelCore::*setting;
        int byte;
    };
    const Row rows[] = {
        {&PanelModel::Controller_ID, &PanelCore::Controller_ID_KeyPress, &PanelCore::Controller_ID_temp, 0},
        {&PanelModel::Screen_Lock, &PanelCore::Screen_Lock_KeyPress, &PanelCore::Screen_Lock_temp, 1},
        {&PanelModel::Bat_Low, &PanelCore::Bat_Low_KeyPress, &PanelCore::Bat_Low_temp, 2},
        {&PanelModel::Bat_Very_Low, &PanelCore::Bat_Very_Low_KeyPress, &PanelCore::Bat_Very_Low_temp, 3},
        {&PanelModel::Dirty_Water_Full, &PanelCore::Dirty_Water_Full_KeyPress, &PanelCore::Dirty_Water_Full_temp, 4},
        {&PanelModel::Water_Flow_Pos, &PanelCore::Water_Flow_Pos_KeyPress, &PanelCore::Water_Flow_Pos_temp, 5},
        {&PanelModel::Spd_Limit_Pos, &PanelCore::Spd_Limit_Pos_KeyPress, &PanelCore::Spd_Limit_Pos_temp, 6},
        {&PanelModel::Reserved, &PanelCore::Reserved_KeyPress, &PanelCore::Reverved_temp, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.byte);
        PanelCore core;
        // The window wires the same handler to the box.
        EXPECT_TRUE(PanelCore::kSettingRows[std::size_t(r.byte)].keyPress == r.keyPress);
        EXPECT_TRUE(PanelCore::kSettingRows[std::size_t(r.byte)].box == r.box);
        (core.m.*r.box).Text = "200";
        (core.*r.keyPress)('2');  // not Enter: nothing taken
        // Before Enter, the Controller_ID setting already holds 29 and every other setting 0.
        EXPECT_EQ(core.*r.setting, r.byte == 0 ? 29 : 0);
        (core.*r.keyPress)(13);
        EXPECT_EQ(core.*r.setting, 200);
        fake.transmitted.clear();
        core.HeartbeatTick();
        ASSERT_EQ(fake.transmitted.size(), 1u);
        // Only the row's own byte changes; byte 0 keeps the node 29 in every other row.
        std::vector<uint8_t> expected = {29, 0, 0, 0, 0, 0, 0, 0};
        expected[r.byte] = 200;
        EXPECT_EQ(Bytes(fake.transmitted[0]), expected);
    }
}

TEST_F(PanelCoreTest, HeartbeatLogKeepsTheLastFifteenLinesAndFailureEndsItsLine)
{
    PanelCore core;
    // Sixteen ticks, each with node i + 1 taken first, so the nodes run 1 to 16.
    for (int i = 0; i < 16; ++i) {
        core.m.Controller_ID.Text = std::to_string(i + 1);
        core.SettingKeyPress(0, 13);
        core.HeartbeatTick();
    }
    const std::string& log = core.m.Text2.Text;
    size_t lines = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) ++lines;
    // Sixteen ticks leave fifteen lines: the oldest is dropped when a sixteenth is added.
    EXPECT_EQ(lines, 15u);
    EXPECT_EQ(log.rfind("Send:0  0    2  ", 0), 0u);  // the line with node 1 went first
    // Node 16 shows as 10 in hex, so the newest line is kept.
    EXPECT_NE(log.find("Send:0  0    10  0"), std::string::npos);

    fake.transmitResult = 0;
    core.HeartbeatTick();
    // A failed tick replaces the heartbeat log with the error line alone; the next success appends
    // after it.
    EXPECT_EQ(core.m.Text2.Text, "Send Data Error\r\n");
    fake.transmitResult = 1;
    core.HeartbeatTick();
    EXPECT_EQ(core.m.Text2.Text, "Send Data Error\r\nSend:0  0    10  0  0  0  0  0  0  0\r\n");
    EXPECT_EQ(connection::Conn().SendFailed, 0);
}

TEST_F(PanelCoreTest, HeartbeatButtonSwitchesWhatIsRunning)
{
    PanelCore core;
    // The argument is whether the timer is running; in all four calls the result, whether it
    // should run, is the opposite, whatever heartbeat_click held.
    EXPECT_TRUE(core.Hearbeat_to_MC_Click(false));
    EXPECT_EQ(core.heartbeat_click, 1);
    EXPECT_FALSE(core.Hearbeat_to_MC_Click(true));
    EXPECT_EQ(core.heartbeat_click, 0);
    // Started by the monitor's "Panel" button: one press stops it.
    EXPECT_FALSE(core.Hearbeat_to_MC_Click(true));
    // Stopped by the "Panel" button while the toggle was on: one press starts it.
    core.heartbeat_click = 1;
    EXPECT_TRUE(core.Hearbeat_to_MC_Click(false));
}

TEST_F(PanelCoreTest, LayoutFollowsTheCustomerId)
{
    struct Case {
        std::string id;
        bool purge, level;
    };
    // 26 is the only id with purge; 16, 17, 18, 27 and 28 give level mode without it; 26.0 reads
    // as 26, and any other id, empty or non-numeric, gives neither.
    const std::vector<Case> cases = {
        {"26", true, true},   {"18", false, true}, {"16", false, true},  {"17", false, true},
        {"27", false, true},  {"28", false, true}, {"26.0", true, true}, {"25", false, false},
        {"99", false, false}, {"0", false, false}, {"", false, false},   {"abc", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        PanelCore core;
        core.ApplyPanelLayout(c.id);
        const PanelModel& m = core.m;
        EXPECT_EQ(m.Purge_On.Visible, c.purge);
        EXPECT_EQ(m.Purge_Off.Visible, c.purge);
        // Level rows show only in level mode and the setting rows only outside it, while the rows
        // checked next show in both.
        for (const ui::PlacedControl* p : {&m.Label11, &m.Label12, &m.Aux2_Level, &m.Valve_Level})
            EXPECT_EQ(p->Visible, c.level) << p->Text;
        for (const ui::PlacedControl* p :
             {&m.Label4, &m.Label5, &m.Label7, &m.Label8, &m.Label10, &m.Bat_Low, &m.Bat_Very_Low, &m.Dirty_Water_Full,
              &m.Water_Flow_Pos, &m.Reserved, &m.Label13, &m.Label14})
            EXPECT_EQ(p->Visible, !c.level) << p->Text;
        for (const ui::PlacedControl* p :
             {&m.Controller_ID, &m.Screen_Lock, &m.Spd_Limit_Pos, &m.Label3, &m.Label6, &m.Label9})
            EXPECT_TRUE(p->Visible) << p->Text;
        EXPECT_EQ(m.Label8.Text, "Valve/Alarm Volt Lvl");
        EXPECT_EQ(m.Label10.Text, "Aux1/Aux2 Volt Lvl");
        EXPECT_EQ(m.Spd_Limit_Pos.Top, c.level ? 4680 : 6120);
        EXPECT_EQ(m.Label9.Top, c.level ? 4680 : 6120);
        EXPECT_EQ(m.Aux2_Level.Top, c.level ? 5040 : 6840);
        EXPECT_EQ(m.Label11.Top, c.level ? 5040 : 6840);
        EXPECT_EQ(m.Valve_Level.Top, c.level ? 5400 : 7200);
        EXPECT_EQ(m.Label12.Top, c.level ? 5400 : 7200);
    }

    // Hidden setting boxes keep their settings, and the heartbeat goes on sending them.
    PanelCore core;
    core.m.Bat_Low.Text = "5";
    core.Bat_Low_KeyPress(13);
    core.m.Reserved.Text = "32";
    core.Reserved_KeyPress(13);
    core.ApplyPanelLayout("27");
    ASSERT_FALSE(core.m.Bat_Low.Visible);
    core.HeartbeatTick();
    ASSERT_FALSE(fake.transmitted.empty());
    EXPECT_EQ(Bytes(fake.transmitted.back()), (std::vector<uint8_t>{0x1D, 0, 5, 0, 0, 0, 0, 0x20}));
}

TEST_F(PanelCoreTest, LevelModeButtonsSendTheTypedLevel)
{
    struct Case {
        std::string customer, level;
        const char* button;
        // Expected D1 to D4, or nullopt where the click must send nothing.
        std::optional<std::vector<uint8_t>> sent;  // D1..D4, or nothing sent
    };
    using V = std::vector<uint8_t>;
    // In level mode an on button sends D3 1 and D4 the typed level rounded half to even (2.5 gives
    // 2, 3.5 gives 4); elsewhere it sends D3 0 and D4 1 whatever is typed, off buttons send 0 0,
    // and a level outside a byte or not a number sends nothing and shows one message.
    const std::vector<Case> cases = {
        {"26", "100", "Aux2_On", V{0xF8, 0x01, 0x01, 0x64}},
        {"18", "2.5", "Valve_On", V{0xF7, 0x03, 0x01, 0x02}},
        {"16", "3.5", "Aux2_On", V{0xF8, 0x01, 0x01, 0x04}},
        {"28", "255", "Valve_On", V{0xF7, 0x03, 0x01, 0xFF}},
        {"25", "100", "Valve_On", V{0xF7, 0x03, 0x00, 0x01}},
        {"99", "abc", "Aux2_On", V{0xF8, 0x01, 0x00, 0x01}},
        {"26", "7", "Aux2_Off", V{0xF8, 0x01, 0x00, 0x00}},
        {"27", "7", "Valve_Off", V{0xF7, 0x03, 0x00, 0x00}},
        {"26", "256", "Aux2_On", std::nullopt},
        {"27", "-1", "Valve_On", std::nullopt},
        {"17", "", "Valve_On", std::nullopt},
        {"18", "ten", "Aux2_On", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customer + " " + c.button + " " + c.level);
        PanelCore core;
        fake.transmitted.clear();
        messages.clear();
        core.m.Aux2_Level.Text = c.level;
        core.m.Valve_Level.Text = c.level;
        core.m.Text1.Text = "previous";
        core.ClickCommand(c.button, c.customer);
        if (c.sent) {
            ASSERT_EQ(fake.transmitted.size(), 1u);
            EXPECT_EQ(V(fake.transmitted[0].Payload + 1, fake.transmitted[0].Payload + 5), *c.sent);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(fake.transmitted.empty());
            // A refused level leaves the log as it was.
            EXPECT_EQ(core.m.Text1.Text, "previous");
            EXPECT_EQ(messages.size(), 1u);
        }
    }
}

TEST_F(PanelCoreTest, ClosingClosesAnOpenAdapterThenEndsTheProgram)
{
    // Both with the adapter open and closed: only an open one gets a close call, and the program
    // ends with 0 either way.
    for (uint8_t open : {1, 0}) {
        fake.calls.clear();
        ends.clear();
        connection::Conn().AdapterOpen = open;
        connection::Conn().AdapterDeviceType = 4;
        PanelCore core;
        core.Form3_Form_Unload();
        EXPECT_EQ(connection::Conn().AdapterOpen, 0);
        ASSERT_EQ(fake.Count("close"), open == 1 ? 1 : 0);
        if (open) {
            // The close call uses the connection's device type.
            EXPECT_EQ(fake.calls[0].type, 4);
        }
        EXPECT_EQ(ends, std::vector<int>{0});
    }
}

TEST(PanelProfileNames, EveryNameAProfileGivesIsAControlOfThePanel)
{
    // A misspelt name would leave a control in, keep a design caption or
    // send the shared bytes, without a word.
    struct Case {
        const char* what;
        PanelProfile profile;
        std::vector<std::string> unknown;
    };
    // Unknown names come left-out first, then captions, then command bytes; Label1 is a control
    // but not a button, so as a command-bytes name it counts as unknown.
    const Case cases[] = {
        {"base", BasePanelProfile(), {}},
        {"English builds", Node29PanelProfile(), {}},
        {"misspelt",
         PanelProfile{.node = {},
                      .levelForm = PanelLevelForm::ByCustomerId,
                      .commandBytes = {{"Auto_On", {}}, {"Auto_0n", {}}, {"Label1", {}}},
                      .leftOut = {"Command2", "Comand3"},
                      .captions = {{"Label8", "x"}, {"Lable10", "y"}}},
         {"Comand3", "Lable10", "Auto_0n", "Label1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.unknown, c.profile.UnknownNames()) << c.what;
}
