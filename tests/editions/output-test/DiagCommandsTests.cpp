// The output-check commands: the logged single commands, the brush and vacuum
// sequences with their pauses, the level buttons, the main window's panel
// buttons and the hidden panel's profile.

#include <map>

#include "diag/panel/PanelCore.h"
#include "editions/output-test/PanelProfile.h"
#include "tests/editions/output-test/OutputCheckFixture.h"
#include "ui/Seams.h"

using namespace output_test;

namespace {

TEST_F(OutputCheckFixture, SingleCommandsBytesLogLineAndSendFailed)
{
    const struct {
        Command command;
        int frame;
    } cases[] = {
        {Command::Alarm_Off, 0x8000}, {Command::Alarm_On, 0x8001},   {Command::Aux2_Off, 0x1000},
        {Command::Aux2_On, 0x1005},   {Command::Brake_Off, 0x7000},  {Command::Brake_On, 0x7001},
        {Command::Valve_On, 0x2004},  {Command::Squee_Down, 0x6001}, {Command::Squee_Up, 0x6000},
    };
    // Outside the mode: nothing sent, no pause, SendFailed and the log kept.
    conn.SendFailed = 1;
    panelCommandLog.Text = "kept";
    // The presses are refused before On(), so this checks the mode guard alone; every command
    // refuses the same way.
    for (const auto& c : cases) EXPECT_EQ(Press::Refused, PressCommand(ctx(), c.command));
    EXPECT_EQ(Press::Refused, SendDiagCommand(ctx(), 0x80, 1));
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(1, conn.SendFailed);
    EXPECT_EQ("kept", panelCommandLog.Text);
    EXPECT_EQ(0, panelCommandLogUses);  // the panel is not created

    // Enters the diagnostic mode; every press from here on is accepted.
    On();
    for (const auto& c : cases) {
        pauses.clear();
        const std::size_t mark = Mark();
        EXPECT_EQ(Press::Done, PressCommand(ctx(), c.command));
        EXPECT_EQ(DiagFrames{c.frame}, SentSince(mark));
        // Each single command is followed by exactly one 100 ms pause.
        EXPECT_EQ(std::vector<int>{100}, pauses);
        EXPECT_EQ(0, conn.SendFailed);
        // Each accepted press replaces the log with the one line for the frame it just sent.
        EXPECT_EQ(protocol::PanelSendLine(adapter.transmitted.back(), false), panelCommandLog.Text);
    }
    PressCommand(ctx(), Command::Alarm_On);
    EXPECT_EQ("Send:0  0    3  80  1  0  0  0  0  0\r\n", panelCommandLog.Text);
    // A failed transmit: the failure text, SendFailed 1; a good one after it
    // leaves the new line alone and SendFailed 0.
    adapter.transmitResult = 0;
    // A transmit result of 0 counts as a failure just as -1 does later on; the log then holds only
    // the error text.
    EXPECT_EQ(Press::SendFailed, PressCommand(ctx(), Command::Brake_On));
    EXPECT_EQ("Send Data Error\r\n", panelCommandLog.Text);
    EXPECT_EQ(1, conn.SendFailed);
    adapter.transmitResult = 1;
    PressCommand(ctx(), Command::Brake_Off);
    EXPECT_EQ("Send:0  0    3  70  0  0  0  0  0  0\r\n", panelCommandLog.Text);
    EXPECT_EQ(0, conn.SendFailed);
    // Every frame sent in this test is a standard data frame of three bytes, with payload bytes 3
    // and 7 left at zero.
    for (const CanFrameRecord& f : adapter.transmitted) {
        EXPECT_EQ(0u, f.IsExtended + f.IsRemote + f.TransmitMode + f.Payload[3] + f.Payload[7]);
        EXPECT_EQ(3, f.PayloadLength);
    }
}

TEST_F(OutputCheckFixture, SequencesSendEveryFrameWithTheirPausesAndLogNothing)
{
    const struct {
        Command command;
        DiagFrames frames;
        std::vector<int> pauses;
        bool off;  // its pauses are left out once an Off frame is refused
    } cases[] = {
        {Command::Brush_On, {0x5003, 0x4002}, {200, 100}, false},
        {Command::Brush_Off, {0x5000, 0x4001, 0x4000}, {100, 300, 100, 300, 100}, true},
        {Command::Vacuum_On, {0x3001, 0x6001}, {100, 300, 100}, false},
        {Command::Vacuum_Off, {0x3000, 0x6000}, {100, 300, 100}, true},
    };
    // Brush_On sends the pressure level in its second frame: level 2 gives 0x4002.
    check().Pressure_level.Text = "2";
    for (const auto& c : cases) EXPECT_EQ(Press::Refused, PressCommand(ctx(), c.command));
    EXPECT_TRUE(adapter.transmitted.empty());
    On();
    for (bool failing : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.command) + 100 * failing);
            conn.SendFailed = 0;
            panelCommandLog.Text = "log";
            pauses.clear();
            // The first transmit refused: the others still go, and the
            // press says that not everything went out; an Off command's
            // pauses are left out (the adapter is refusing).
            if (failing) adapter.transmitResults = {-1};
            const std::size_t mark = Mark();
            EXPECT_EQ(failing ? Press::SendFailed : Press::Done, PressCommand(ctx(), c.command));
            EXPECT_EQ(c.frames, SentSince(mark));
            // A refused transmit drops every pause of an Off sequence, but an On sequence keeps
            // its pauses.
            EXPECT_EQ(failing && c.off ? std::vector<int>{} : c.pauses, pauses);
            // SendFailed ends at 1 after every sequence, whether or not a transmit was refused.
            EXPECT_EQ(1, conn.SendFailed);
            EXPECT_EQ("log", panelCommandLog.Text);
        }
    }
    EXPECT_EQ(0, panelCommandLogUses);
    // SendFailed set after the first frame's pause, before the next transmit.
    conn.SendFailed = 0;
    events.clear();
    adapter.events = &events;
    // The adapter logs its transmits and this handler logs each pause into the same list, so their
    // order and the SendFailed value at each pause can be checked together.
    ui::SetPauseHandler([this](int ms) {
        events.push_back("pause " + std::to_string(ms) + " sendFailed " + std::to_string(conn.SendFailed));
    });
    PressCommand(ctx(), Command::Brush_On);
    EXPECT_EQ((std::vector<std::string>{"transmit 1097", "pause 200 sendFailed 0", "transmit 1097",
                                        "pause 100 sendFailed 1"}),
              events);
}

// A press's guard is asked before each On frame (a value other than 0),
// whichever command's: one it holds back ends an On command's press there,
// and is left out of an Off command's, with its pauses, the Off frames going
// all the same. Off frames go without asking.
TEST_F(OutputCheckFixture, AGuardHoldsOnFramesBackWhicheverCommandsTheyAre)
{
    const struct {
        Command command;
        int letGo;  // the On frames the guard lets go before it holds one back
        Press press;
        DiagFrames frames;
        std::vector<int> pauses;
        // For example, Brush_Off with nothing let go: 0x4001 is the only On frame, so it and its
        // pauses 300 and 100 are dropped while 0x5000 and 0x4000 still go. Vacuum_Off and
        // Alarm_Off contain no On frame, so the guard is never asked.
        int asked;
    } cases[] = {
        {Command::Brush_On, 0, Press::Held, {}, {}, 1},
        {Command::Brush_On, 1, Press::Held, {0x5003}, {200}, 2},
        {Command::Brush_On, 2, Press::Done, {0x5003, 0x4002}, {200, 100}, 2},
        {Command::Vacuum_On, 1, Press::Held, {0x3001}, {100, 300}, 2},
        {Command::Alarm_On, 0, Press::Held, {}, {}, 1},
        {Command::Brush_Off, 0, Press::Done, {0x5000, 0x4000}, {100, 300, 100}, 1},
        {Command::Brush_Off, 1, Press::Done, {0x5000, 0x4001, 0x4000}, {100, 300, 100, 300, 100}, 1},
        {Command::Vacuum_Off, 0, Press::Done, {0x3000, 0x6000}, {100, 300, 100}, 0},
        {Command::Alarm_Off, 0, Press::Done, {0x8000}, {100}, 0},
    };
    On();
    check().Pressure_level.Text = "2";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.command)) + ", " + std::to_string(c.letGo) + " let go");
        pauses.clear();
        int asked = 0;
        const std::size_t mark = Mark();
        // The guard says yes for the first letGo calls and no after that; asked counts every call
        // so the test can check how often it was consulted.
        EXPECT_EQ(c.press, PressCommand(ctx(), c.command, [&] { return asked++ < c.letGo; }));
        EXPECT_EQ(c.frames, SentSince(mark));
        EXPECT_EQ(c.pauses, pauses);
        EXPECT_EQ(c.asked, asked);
    }
}

TEST_F(OutputCheckFixture, LevelsSentAndInvalidLevelsSendNothing)
{
    On();
    const struct {
        const char* text;
        int value;  // -1: nothing sent
    } cases[] = {{"7", 7},    {"0", 0}, {"2.5", 2},  {" 3 ", 3}, {"255", 255},
                 {"abc", -1}, {"", -1}, {"256", -1}, {"-1", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both boxes get the same text, because Brush_On reads the pressure level and Aux2_On
        // reads the pump level.
        check().Pressure_level.Text = check().Pumb_level.Text = c.text;
        pauses.clear();
        std::size_t mark = Mark();
        const Press brush = PressCommand(ctx(), Command::Brush_On);
        const DiagFrames brushFrames = SentSince(mark);
        mark = Mark();
        const Press pump = PressCommand(ctx(), Command::Aux2_On);
        if (c.value < 0) {
            EXPECT_EQ(Press::InvalidLevel, brush);
            EXPECT_EQ(Press::InvalidLevel, pump);
            EXPECT_TRUE(brushFrames.empty());  // not even the brush frame
            EXPECT_TRUE(SentSince(mark).empty());
            EXPECT_TRUE(pauses.empty());
        } else {
            EXPECT_EQ((DiagFrames{0x5003, 0x4000 + c.value}), brushFrames);
            // Aux2_On puts the pump level in the low byte: 7 gives 0x1007.
            EXPECT_EQ(DiagFrames{0x1000 + c.value}, SentSince(mark));
        }
    }
}

TEST(OutputTestLevels, PlusAndMinusStepWithinTheirRangesAndNeverClamp)
{
    const struct {
        LevelButton button;
        const char* before;
        const char* after;
    } cases[] = {
        {LevelButton::Pressure_level_Plus, "3", "3"},
        {LevelButton::Pressure_level_Plus, "2", "3"},
        {LevelButton::Pressure_level_minus, "1", "1"},
        {LevelButton::Pressure_level_minus, "2", "1"},
        {LevelButton::Pump_Level_Plus, "5", "5"},
        {LevelButton::Pump_Level_Plus, "4", "5"},
        {LevelButton::Command11, "2", "1"},
        {LevelButton::Command11, "1", "1"},
        {LevelButton::Pressure_level_Plus, "7", "7"},
        {LevelButton::Pressure_level_minus, "7", "6"},
        {LevelButton::Pressure_level_Plus, "0", "1"},
        {LevelButton::Command11, "-3", "-3"},
        {LevelButton::Pump_Level_Plus, " 2 ", "3"},
        {LevelButton::Pressure_level_Plus, "2.5", "2.5"},
        {LevelButton::Command11, "abc", "abc"},
        {LevelButton::Pump_Level_Plus, "", ""},
        {LevelButton::Command11, "2.0", "1"},
    };
    for (const auto& c : cases) {
        OutputCheck check;
        // Command11 is neither pressure button, so it steps the pump box.
        ui::TextBox& box = c.button == LevelButton::Pressure_level_Plus || c.button == LevelButton::Pressure_level_minus
                               ? check.Pressure_level
                               : check.Pumb_level;
        ui::TextBox& other = &box == &check.Pressure_level ? check.Pumb_level : check.Pressure_level;
        const std::string otherBefore = other.Text;
        box.Text = c.before;
        ClickLevel(check, c.button);
        EXPECT_EQ(c.after, box.Text) << LevelButtons()[std::size_t(c.button)].name << " on \"" << c.before << "\"";
        // A click must never touch the other box.
        EXPECT_EQ(otherBefore, other.Text);
    }
    OutputCheck fresh;
    // A fresh OutputCheck starts at pressure 1 and pump 5.
    EXPECT_EQ("1", fresh.Pressure_level.Text);
    EXPECT_EQ("5", fresh.Pumb_level.Text);
}

TEST_F(OutputCheckFixture, MainWindowPanelButtonsWithoutModeGuard)
{
    std::vector<std::string> messages;
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { messages.push_back(text); });
    const struct {
        const char* name;
        bool fromControllerCode;
        std::vector<uint8_t> bytes;  // D1 D2 D3 D4
    } cases[] = {
        {"Hydrel_On", true, {0xF8, 0x05, 0, 1}},      {"Hydrel_Off", true, {0xF8, 0x05, 0, 0}},
        {"RVS_Alarm_On", true, {0xF7, 0x02, 0, 1}},   {"RVS_Alarm_Off", true, {0xF7, 0x02, 0, 0}},
        {"Aux1_On", false, {0xF7, 0x01, 0, 1}},       {"Aux1_Off", false, {0xF7, 0x01, 0, 0}},
        {"Direction_Fwd", false, {0xF1, 0x04, 0, 1}}, {"Direction_Mid", false, {0xF1, 0x04, 0, 0}},
        {"Direction_Rvs", false, {0xF1, 0x04, 0, 2}},
    };
    for (const char* code : {"", "29", "21", "28"}) {
        conn.Controller_Code = code;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " to \"" + code + "\"");
            messages.clear();
            pauses.clear();
            const std::size_t mark = Mark();
            ClickMainPanelButton(ctx(), c.name);
            // An empty code refuses only the buttons that take their node from it; nothing is sent
            // and one message explains why.
            if (c.fromControllerCode && !*code) {
                EXPECT_EQ(mark, Mark());
                EXPECT_EQ(std::vector<std::string>{"Controller Code: \"\" is not a number from 0 to 255. "
                                                   "Nothing was sent."},
                          messages);
                continue;
            }
            ASSERT_EQ(mark + 1, Mark());
            const CanFrameRecord& f = adapter.transmitted.back();
            EXPECT_EQ(protocol::IdPanelCommand, f.Identifier);
            EXPECT_EQ(5, f.PayloadLength);
            // The code's number is sent as the node byte: "28" gives 28.
            const int node = c.fromControllerCode ? std::stoi(code) : 0x1D;
            EXPECT_EQ(node, f.Payload[0]);
            EXPECT_EQ(c.bytes, std::vector<uint8_t>(f.Payload + 1, f.Payload + 5));
            // Each accepted click sends one five-byte frame and pauses once for 100 ms.
            EXPECT_EQ(std::vector<int>{100}, pauses);
            EXPECT_EQ(protocol::PanelSendLine(f, false), panelCommandLog.Text);
            EXPECT_TRUE(messages.empty());
        }
    }
    conn.Controller_Code = "29";
    ClickMainPanelButton(ctx(), "Aux1_Off");
    EXPECT_EQ("Send:0  0    1D  F7  1  0  0  0  0  0\r\n", panelCommandLog.Text);
    adapter.transmitResult = -1;
    // A refused transmit replaces the log with the error text and sets SendFailed to 1, as single
    // commands do.
    ClickMainPanelButton(ctx(), "RVS_Alarm_On");
    EXPECT_EQ("Send Data Error\r\n", panelCommandLog.Text);
    EXPECT_EQ(1, conn.SendFailed);
    ui::SetMessageHandler({});
}

TEST(OutputTestPanelProfile, TheHiddenPanelsButtonsThroughClickCommand)
{
    FakeAdapter fake;
    connection::ConnectionState conn;
    conn.Controller_Code = "21";
    ui::SetPauseHandler([](int) {});
    diag::PanelCore core(fake, conn, OutputTestPanelProfile());
    const std::map<std::string, std::vector<uint8_t>> expected = {
        {"Auto_On", {0xF1, 0x05, 0, 1}},           {"Auto_Off", {0xF1, 0x05, 0, 0}},
        {"Tra_Speed_High", {0xF1, 0x00, 0, 0}},    {"Tra_Speed_Mid", {0xF1, 0x01, 0, 0}},
        {"Tra_Speed_Low", {0xF1, 0x02, 0, 0}},     {"Bru_Speed_High", {0xF2, 0x00, 0, 0}},
        {"Bru_Speed_Mid", {0xF2, 0x01, 0, 0}},     {"Bru_Spd_Low", {0xF2, 0x02, 0, 0}},
        {"Brush_Unload_On", {0xF2, 0x04, 0, 1}},   {"Brush_Unload_Off", {0xF2, 0x04, 0, 0}},
        {"Bru_Pressure_High", {0xF2, 0x05, 0, 0}}, {"Bru_Pressure_Mid", {0xF2, 0x06, 0, 0}},
        {"Bru_Pressure_Low", {0xF2, 0x07, 0, 0}},  {"Brush_Load_On", {0xF2, 0x08, 0, 1}},
        {"Brush_Load_Off", {0xF2, 0x08, 0, 0}},    {"BruD_Off", {0xF5, 0x01, 0, 0}},
        {"Squee_Off", {0xF6, 0x01, 0, 0}},         {"Vac_Speed_High", {0xF9, 0x02, 0, 0}},
        {"Vac_Speed_Mid", {0xF9, 0x03, 0, 0}},     {"Vac_Spd_Low", {0xF9, 0x04, 0, 0}},
        {"Valve_On", {0xF7, 0x03, 0, 1}},          {"Valve_Off", {0xF7, 0x03, 0, 0}},
        {"Command1", {0xFF, 0x99, 0x99, 0xFF}},
    };
    for (const diag::PanelControlRow& e : diag::PanelCommandTable()) {
        // Every row of the shared panel table is clicked with four customer values. Rows missing
        // from expected must send nothing, and the rest must send the same bytes to node 0x1D
        // whatever the customer or Controller_Code.
        for (const char* customer : {"0", "16", "26", "28"}) {
            const std::size_t before = fake.transmitted.size();
            // Valve_Level is set before every click, yet no expected payload carries the 3.
            core.m.Valve_Level.Text = "3";
            core.ClickCommand(e.name, customer);
            const auto it = expected.find(e.name);
            if (it == expected.end()) {
                EXPECT_EQ(before, fake.transmitted.size()) << e.name;  // not on this panel
                continue;
            }
            ASSERT_EQ(before + 1, fake.transmitted.size()) << e.name;
            const CanFrameRecord& f = fake.transmitted.back();
            EXPECT_EQ(0x1D, f.Payload[0]) << e.name;
            EXPECT_EQ(it->second, std::vector<uint8_t>(f.Payload + 1, f.Payload + 5)) << e.name << " " << customer;
        }
    }
    const diag::PanelProfile& p = OutputTestPanelProfile();
    EXPECT_EQ(std::vector<std::string>{}, p.UnknownNames());
    EXPECT_TRUE(p.heartbeatFromCreation);
    EXPECT_FALSE(p.shownWithMonitor);
    for (const char* name : {"Hearbeat_to_MC", "Aux2_Level", "Valve_Level", "Label11", "Label12", "Label13", "Label14"})
        EXPECT_FALSE(p.Has(name)) << name;
    EXPECT_EQ("Auto On", core.m.Auto_On.Text);
    EXPECT_EQ("Auto Off", core.m.Auto_Off.Text);
    EXPECT_EQ("Water Flow Pos", core.m.Label8.Text);
    EXPECT_EQ("Reverved", core.m.Label10.Text);
    // 29 is 0x1D, the node byte every click above was sent to.
    EXPECT_EQ(29, core.Controller_ID_temp);
    ui::SetPauseHandler({});
}

}  // namespace
