// The base, communication-mode, test, runtime-monitor and output-test builds side by side: the same frames
// through each build's tick, with what each sends and shows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "diag/monitor/recorders/RecordLayout.h"
#include "editions/comm-mode/CommModeBuild.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/runtime-monitor/RuntimeMonitorBuild.h"
#include "editions/test-build/TestBuild.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorHarness.h"

using namespace diag;

namespace {

enum BuildColumn { BaseBuild, CommBuild, TestOnly, RuntimeBuild, OutputBuild, BuildCount };

const MonitorBuild& BuildOf(int column)
{
    switch (column) {
    case CommBuild: return comm_mode::CommModeBuild();
    case TestOnly: return test_build::TestBuild();
    case RuntimeBuild: return runtime_monitor::RuntimeMonitorBuild();
    case OutputBuild: return output_test::OutputTestBuild();
    default: return BaseMonitorBuild();
    }
}

const char* NameOf(int column)
{
    return BuildOf(column).name;
}

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

// A harness for one build with English texts and the panel's layout hook counted.
struct BuildHarness : MonitorHarness {
    explicit BuildHarness(int column) : MonitorHarness(BuildOf(column))
    {
        conn.ChineseTexts = 0;
        core.hooks.ApplyPanelLayout = [this] { ++panelLayouts; };
    }
    int panelLayouts = 0;
};

// A box or list only some builds' windows have: empty for a window without it.
std::string TextOf(const MonitorModel& m, const char* box)
{
    const ui::TextBox* b = m.Box(box);
    return b ? b->Text : std::string();
}
std::vector<std::string> EntriesOf(const MonitorModel& m, const char* list)
{
    const ui::ListBox* l = m.List(list);
    return l ? l->List : std::vector<std::string>();
}

bool IsCoProcessorRequest(const CanFrameRecord& f)
{
    return f.PayloadLength == 5 && f.Payload[1] == 0x03 && f.Payload[2] == 0x86 && f.Payload[3] == 0 &&
           f.Payload[4] == 0;
}

TEST(BuildsSideBySide, TwelveSilentTicks)
{
    struct Expect {
        std::size_t identityRequests, coProcessorRequests;
        const char* stm8Ver;
        bool noticeShown;  // the link-loss notice in Text3
    };
    const Expect expect[BuildCount] = {
        {0, 0, "", true},  // the base asks nothing before the link is up
        {12, 11, "0.0", false}, {0, 0, "", false},
        {12, 11, "0.0", false}, {12, 0, "", false},  // asking on every tick, no notice
    };
    for (int b = 0; b < BuildCount; ++b) {
        for (int32_t transmitResult : {1, 0}) {
            // A bus that refuses the transmits changes nothing: results are not read.
            SCOPED_TRACE(std::string(NameOf(b)) + ", transmit result " + std::to_string(transmitResult));
            BuildHarness h(b);
            h.adapter.transmitResult = transmitResult;
            h.EmptyTicks(12);
            std::size_t coRequests = 0;
            for (const auto& f : h.Sent(protocol::IdServiceRequest)) {
                EXPECT_TRUE(IsCoProcessorRequest(f));
                EXPECT_EQ(29, f.Payload[0]);  // before any controller was heard
                ++coRequests;
            }
            EXPECT_EQ(expect[b].identityRequests, h.Sent(protocol::IdCmdIdentify).size());
            EXPECT_EQ(expect[b].coProcessorRequests, coRequests);
            EXPECT_EQ(expect[b].stm8Ver, TextOf(h.core.m, "STM8_Ver"));
            EXPECT_EQ(12, h.adapter.Count("readerr"));
            EXPECT_EQ(expect[b].noticeShown, !h.core.m.Text3.Text.empty());
            if (b == CommBuild || b == RuntimeBuild) {
                // Both queries pause 100 ms on each of the first 11 ticks; the
                // co-processor query with the keep-alive timer off.
                EXPECT_EQ(23u, h.pauses.size());
                EXPECT_EQ(22u, h.keepAliveSwitches.size());
            }
            if (b == OutputBuild) {
                EXPECT_EQ(12u, h.pauses.size());  // 200 ms after each request
                for (int ms : h.pauses) EXPECT_EQ(200, ms);
            }
        }
    }
}

TEST(BuildsSideBySide, CommModeGivesUpOnTheCoProcessorAndKeepsAskingTheIdentity)
{
    BuildHarness h(CommBuild);
    h.adapter.transmitResult = 0;  // refused transmits count as tries all the same
    h.EmptyTicks(10);
    EXPECT_EQ("", TextOf(h.core.m, "STM8_Ver"));
    h.Receive({Frame(protocol::IdServiceReply, {0x1D, 0x03, 0x86, 0x01, 0x02})});  // not read
    EXPECT_EQ("0.0", TextOf(h.core.m, "STM8_Ver"));
    EXPECT_EQ(1, h.core.state.coprocessor.GOT_STM8_VER);
    h.EmptyTicks(5);
    EXPECT_EQ(11u, h.Sent(protocol::IdServiceRequest).size());
    EXPECT_EQ(16u, h.Sent(protocol::IdCmdIdentify).size());
    h.Receive({Frame(protocol::IdIdentityReply, {29, 1, 2, 3, 4, 5, 6, 7})});
    h.EmptyTicks(5);
    EXPECT_EQ(17u, h.Sent(protocol::IdCmdIdentify).size());  // asked on the answering tick, never after
    EXPECT_EQ("29(0x1D)", h.core.m.Controller_ID.Text);
}

TEST(BuildsSideBySide, OneBatchOfEveryKind)
{
    const std::vector<CanFrameRecord> batch = {
        Frame(protocol::IdIdentityReply, {29, 1, 2, 3, 4, 5, 6, 7}),
        Frame(protocol::IdIdentityExtra, {0, 0, 0, 0, 9}),
        Frame(protocol::IdPropelDebug, {1, 2, 3, 4, 5, 6, 7, 8}),
        Frame(protocol::IdServiceReply, {0x1D, 0x03, 0x86, 0x01, 0x02, 0, 0, 0}),
        Frame(protocol::IdPanelCommand, {0x1D, 0xF8, 0x01, 0x01, 0x03}),
        Frame(protocol::IdHeartbeatPage, {41, 1, 10, 0, 0, 0, 0, 0}),
        Frame(protocol::IdHeartbeatPage, {29, 0, 0, 0, 0, 0, 0, 0}),
    };
    struct Expect {
        const char* controllerId;
        const char* minorMinor;  // 0x097
        bool propelDebug;        // 0x060
        const char* stm8Minor;   // 0x081 read into the base's boxes
        const char* stm8Ver;     // 0x081 read into the one box
        const char* logLine;     // 0x081 logged (nullptr: not)
        std::optional<int> valveSwitch;
        const char* item0;  // node 41's page
    };
    const Expect expect[BuildCount] = {
        {"29(0x1D)", "9", true, "258", "", "\r\nReceive:0  0    29  3  134  1  2  0  0  0\r\n", 3, "0 X A"},
        {"29(0x1D)", "", false, "", "", "\r\nReceive:0  0    29  3  134  1  2  0  0  0\r\n", 3, "0 X A"},
        {"", "", false, "", "", "\r\n接受:0  0    29  3  134  1  2  0  0  0\r\n", std::nullopt, ""},
        {"29(0x1D)", "", false, "", "1.258", nullptr, 3, "0 X A"},
        // Its replies go into the panel's command log itself (below).
        {"29(0x1D)", "9", false, "", "", nullptr, std::nullopt, ""},
    };
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        h.conn.Controller_Code = "29";
        h.core.state.link.no_data = 0;
        h.Receive(batch);
        const MonitorModel& m = h.core.m;
        EXPECT_EQ(expect[b].controllerId, m.Controller_ID.Text);
        EXPECT_EQ(expect[b].minorMinor, m.Firmware_Minor_Minor.Text);
        EXPECT_EQ(expect[b].propelDebug, !m.crsepex.Peak_timer.Text.empty());
        EXPECT_EQ(expect[b].stm8Minor, TextOf(m, "STM8_Minor"));
        EXPECT_EQ(expect[b].stm8Ver, TextOf(m, "STM8_Ver"));
        if (expect[b].logLine) {
            ASSERT_EQ(1u, h.panelLog.size());
            EXPECT_EQ(expect[b].logLine, h.panelLog[0]);
        } else {
            EXPECT_TRUE(h.panelLog.empty());
        }
        if (b == OutputBuild) {
            EXPECT_NE(std::string::npos, h.panelCommandLog.Text.find("0  0    29  3  134  1  2  0  0  0"))
                << h.panelCommandLog.Text;
        }
        EXPECT_EQ(expect[b].valveSwitch, m.crsepex.VALVE_SW);
        EXPECT_EQ(expect[b].item0, m.scrubber.SC_Receive_Data_T[0].Text);
        // Every build shows the last page's node and page bytes.
        EXPECT_EQ("1D", m.Text17.Text);
        EXPECT_EQ("29", h.conn.Controller_Code);
        EXPECT_EQ(b == BaseBuild ? 1 : 0, h.panelLayouts);  // node 41's page
    }
}

TEST(BuildsSideBySide, SepexControllerFirstAndAfterTheScrubber)
{
    const CanFrameRecord sepex = Frame(protocol::IdHeartbeatPage, {28, 0, 1, 1, 0, 0, 0, 0});
    const CanFrameRecord scrubber = Frame(protocol::IdHeartbeatPage, {29, 1, 0, 0, 0, 0, 0, 0});
    using List = std::vector<std::string>;
    const List expect[BuildCount] = {{}, {}, {"28"}, {"28"}, {"28"}};
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        for (bool sepexFirst : {true, false}) {
            BuildHarness h(b);
            h.Receive({sepexFirst ? sepex : scrubber});
            h.Receive({sepexFirst ? scrubber : sepex});
            h.Receive({sepex});  // later SepEx pages list nothing more
            EXPECT_EQ(expect[b], EntriesOf(h.core.m, "Controller_Code_Array")) << "SepEx first: " << sepexFirst;
            EXPECT_EQ(1, h.core.state.detected.Sepex_Detected);
            EXPECT_EQ(1, h.core.state.detected.SC_Detected);
        }
    }
}

TEST(BuildsSideBySide, GroupBoxesWhileTheSepexOptionIsSelected)
{
    // The group boxes set visible, by their objectNames.
    const auto shown = [](const MonitorModel& m) {
        std::set<std::string> out;
        const std::pair<const char*, const ui::GroupBox*> groups[] = {
            {"SC_performance_frame", &m.SC_performance_frame},
            {"SC_HB_runtime_frame", &m.SC_HB_runtime_frame},
            {"Sepex_performance_frame", &m.Sepex_performance_frame},
            {"Sepex_HB_runtime_frame", &m.Sepex_HB_runtime_frame},
            {"Capture1", &m.Capture1},
            {"Frame5", &m.Frame5},
            {"CR1_HB_runtime_frame", &m.CR1_HB_runtime_frame},
            {"CR2_HB_runtime_frame", &m.CR2_HB_runtime_frame},
        };
        for (const auto& [name, g] : groups)
            if (g->Visible) out.insert(name);
        return out;
    };
    using Groups = std::set<std::string>;
    const Groups sepexGroups = {"Sepex_performance_frame", "Sepex_HB_runtime_frame", "Capture1"};
    // Either way the scrubber groups are the ones shown.
    const Groups scrubberGroups = {"SC_performance_frame", "SC_HB_runtime_frame", "Capture1"};
    const Groups expect[BuildCount] = {sepexGroups, sepexGroups, sepexGroups, scrubberGroups, scrubberGroups};
    const struct {
        const char* what;
        CanFrameRecord page;
    } cases[] = {
        {"the SepEx controller's first page", Frame(protocol::IdHeartbeatPage, {28, 0, 0, 1, 0, 0, 0, 0})},
        // The SepEx option is selected in the design: every page takes its branch.
        {"a node-41 page before any detection", Frame(protocol::IdHeartbeatPage, {41, 1, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        for (int b = 0; b < BuildCount; ++b) {
            SCOPED_TRACE(std::string(NameOf(b)) + ", " + c.what);
            BuildHarness h(b);
            h.Receive({c.page});
            ASSERT_TRUE(h.core.m.Sepex_select.Value);
            EXPECT_EQ(expect[b], shown(h.core.m));
        }
    }
}

TEST(BuildsSideBySide, BeeperSwitchByTheDirectionItem)
{
    // Alarm on (D4 = 1) or off to node 29, on 0x001 and on 0x041.
    struct Case {
        const char* direction;  // the text of SC_Receive_Data_T(14)
        uint8_t value;
        std::optional<int> beeper[BuildCount];
    };
    const std::optional<int> none;
    const Case cases[] = {
        // The base reads the alarm as on only while reversing; the runtime
        // monitor only while not. The test and output-test builds keep no
        // switch states (the output-test build lights a lamp instead).
        {"2", 1, {1, 1, none, 0, none}}, {"1", 1, {0, 0, none, 1, none}}, {"", 1, {0, 0, none, 1, none}},
        {"0", 1, {0, 0, none, 1, none}}, {"2", 0, {0, 0, none, 0, none}}, {"1", 0, {0, 0, none, 0, none}},
    };
    for (uint32_t id : {protocol::IdPanelCommand, protocol::IdCommandEcho}) {
        for (const Case& c : cases) {
            for (int b = 0; b < BuildCount; ++b) {
                SCOPED_TRACE(std::string(NameOf(b)) + ", identifier " + std::to_string(id) + ", direction \"" +
                             c.direction + "\", D4 " + std::to_string(c.value));
                BuildHarness h(b);
                h.core.m.scrubber.SC_Receive_Data_T[14].Text = c.direction;
                h.Receive({Frame(id, {29, 0xF7, 5, 0, c.value})});
                EXPECT_EQ(c.beeper[b], h.core.m.crsepex.BEEPER_SW);
                // To another node: no switch changes.
                BuildHarness other(b);
                other.core.m.scrubber.SC_Receive_Data_T[14].Text = c.direction;
                other.Receive({Frame(id, {28, 0xF7, 5, 0, c.value})});
                EXPECT_EQ(b == RuntimeBuild ? std::optional<int>(0) : none, other.core.m.crsepex.BEEPER_SW);
            }
        }
    }
}

TEST(BuildsSideBySide, SendFailedKeepsTheReceiveBuffer)
{
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        h.conn.SendFailed = 1;
        h.Receive({Frame(protocol::IdHeartbeatPage, {29, 2, 0, 0, 0, 0, 0, 0})});
        EXPECT_EQ(b == RuntimeBuild ? 1 : 0, h.adapter.Count("clear"));  // it has no panel to fail
        EXPECT_EQ("2", h.core.m.Text19.Text);                            // the frames are handled as usual
        h.conn.SendFailed = 0;
        h.EmptyTicks(1);
        EXPECT_EQ(b == RuntimeBuild ? 2 : 1, h.adapter.Count("clear"));
    }
}

TEST(BuildsSideBySide, WaterFlowCaptionsAndPanelLayoutByCustomer)
{
    const char* const WaterFlow = "Water Flow Level";
    const char* const Brush = "Brush Adjust Flag";
    const char* const Design = "Brush Adjust Flag:";
    struct Case {
        int customer;
        const char* label5[BuildCount];
        const char* label143[BuildCount];
    };
    const Case cases[] = {
        {16,
         {Brush, WaterFlow, Design, WaterFlow, Design},
         {"AUX4 BUF", "Hydrel ON", "AUX4 BUF", "Hydrel ON", "AUX4 BUF"}},
        {17,
         {Brush, WaterFlow, Design, WaterFlow, Design},
         {"AUX4 BUF", "Hydrel ON", "AUX4 BUF", "Hydrel ON", "AUX4 BUF"}},
        {18,
         {WaterFlow, WaterFlow, Design, WaterFlow, Design},
         {"Hydrel ON", "Hydrel ON", "AUX4 BUF", "Hydrel ON", "AUX4 BUF"}},
        {26, {Brush, Brush, Design, Brush, Design}, {"AUX4 BUF", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF"}},
        {27, {WaterFlow, Brush, Design, Brush, Design}, {"Hydrel ON", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF"}},
        {28, {WaterFlow, Brush, Design, Brush, Design}, {"Hydrel ON", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF", "AUX4 BUF"}},
        {99, {Brush, Brush, Design, Brush, Design}, {"STM8_IN13", "STM8_IN13", "STM8_IN13", "STM8_IN13", "STM8_IN13"}},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < BuildCount; ++b) {
            SCOPED_TRACE(std::string(NameOf(b)) + ", customer " + std::to_string(c.customer));
            BuildHarness h(b);
            // Page 9: customer id, then the firmware version 2.27.
            h.Receive({Frame(protocol::IdHeartbeatPage, {29, 9, uint8_t(c.customer), 2, 27, 0, 0, 0})});
            const ScrubberView& v = h.core.m.scrubber;
            EXPECT_EQ(std::to_string(c.customer), v.SC_Receive_Data_T[43].Text);
            EXPECT_EQ(c.label5[b], v.SC3120Label[5].Caption);
            EXPECT_EQ(c.label143[b], v.SC3120Label[143].Caption);
            EXPECT_EQ("2", v.SC_Receive_Data_T[44].Text);
            EXPECT_EQ("27", v.SC_Receive_Data_T[45].Text);
            // Only the base lays out its panel and lets the "Panel" button open it.
            EXPECT_EQ(b == BaseBuild ? 1 : 0, h.panelLayouts);
            EXPECT_EQ(b == BaseBuild ? -1 : 0, h.core.state.panel.Control_Panel_Allowed);
        }
    }
}

TEST(BuildsSideBySide, PagesFromNodes41And43AndOutOfRangePageNumbers)
{
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        for (uint8_t node : {41, 43}) {
            BuildHarness h(b);
            h.Receive({Frame(protocol::IdHeartbeatPage, {node, 1, 0x20, 0, 0xFF, 0, 0, 0})});
            // The test and output-test builds decode node 29 alone.
            EXPECT_EQ(b == TestOnly || b == OutputBuild ? "" : "0 X 20", h.core.m.scrubber.SC_Receive_Data_T[0].Text);
            EXPECT_EQ(0, h.core.state.detected.SC_Detected);  // no build detects 41 or 43
            EXPECT_EQ(std::to_string(node), h.conn.Controller_Code);
        }
        BuildHarness h(b);
        const ScrubberView& v = h.core.m.scrubber;
        // Before any stored page an out-of-range page writes no box.
        h.Receive({Frame(protocol::IdHeartbeatPage, {29, 11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
        EXPECT_EQ("", v.sc_error_flag1[4].Text);
        EXPECT_EQ("", v.sc_Input_SW[0].Text);
        h.Receive({Frame(protocol::IdHeartbeatPage, {29, 1, 0x20, 0, 0xFF, 0, 0, 0})});
        // Element 7 = 0x10 (switch 0 "H"), element 13 = 0x10 (error bit 4).
        h.Receive({Frame(protocol::IdHeartbeatPage, {29, 2, 0, 0x10, 0, 0, 0, 0})});
        h.Receive({Frame(protocol::IdHeartbeatPage, {29, 3, 0, 0x10, 0, 0, 0, 0})});
        const std::string bit = v.sc_input_flag[0].Text;
        const std::string switch0 = v.sc_Input_SW[0].Text, error4 = v.sc_error_flag1[4].Text;
        for (uint8_t page : {0, 11, 255}) {
            h.Receive({Frame(protocol::IdHeartbeatPage, {29, page, 0x30, 0, 0, 0, 0, 0})});
            EXPECT_EQ("0 X 20", v.SC_Receive_Data_T[0].Text) << int(page);
            EXPECT_EQ(bit, v.sc_input_flag[0].Text) << int(page);
            EXPECT_EQ(switch0, v.sc_Input_SW[0].Text) << int(page);
            EXPECT_EQ(error4, v.sc_error_flag1[4].Text) << int(page);
        }
        if (b != TestOnly) {
            EXPECT_EQ("H", switch0);
            EXPECT_EQ("1", error4);
        }
    }
}

TEST(BuildsSideBySide, CrAndSepexPagesThroughTheSharedDecoders)
{
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        const CrSepexView& v = h.core.m.crsepex;
        // CR1 page 1: detected, its node "21", values 4 to 6 empty until page 2.
        h.Receive({Frame(protocol::IdCrPage, {1, 0x1A, 0x05, 1, 3, 0, 0, 2})});
        EXPECT_EQ(1, h.core.state.detected.CR1_Detected);
        EXPECT_EQ("21", h.conn.Controller_Code);
        EXPECT_EQ("1A", v.Text9.Text);
        EXPECT_EQ("5", v.Text10.Text);
        EXPECT_EQ("3", v.Text8[0].Text);
        EXPECT_EQ("2", v.Text8[3].Text);
        EXPECT_EQ("", v.Text8[4].Text);
        // CR2 page 4: elements 12 to 15; MCU 176 gives 25, heat sink 64 gives 93.3 on CR2.
        h.Receive({Frame(protocol::IdCrPage, {2, 0, 0, 4, 10, 176, 64, 5})});
        EXPECT_EQ("2.5", v.Text18[12].Text);
        EXPECT_EQ("25", v.Text18[13].Text);
        EXPECT_EQ("93.3", v.Text18[14].Text);
        EXPECT_EQ("1.2", v.Text18[15].Text);
        EXPECT_EQ("21", h.conn.Controller_Code);  // CR2 leaves it
        // Pages 0 and 6 show the state and error only; controller index 3 nothing.
        for (uint8_t page : {0, 6}) h.Receive({Frame(protocol::IdCrPage, {1, 0x2B, 0x07, page, 9, 9, 9, 9})});
        h.Receive({Frame(protocol::IdCrPage, {3, 0x3C, 0x01, 1, 9, 9, 9, 9})});
        EXPECT_EQ("2B", v.Text9.Text);
        EXPECT_EQ("7", v.Text10.Text);
        EXPECT_EQ("3", v.Text8[0].Text);
        EXPECT_EQ("0", v.Text13.Text);

        // SepEx page 2: field currents 1000 and 300 give 50; page 1: error
        // flags 0x81, input flags 0x80 (bit 7 has no box).
        h.Receive({Frame(protocol::IdHeartbeatPage, {28, 0, 0, 2, 3, 232, 1, 44})});
        h.Receive({Frame(protocol::IdHeartbeatPage, {28, 0, 0, 1, 0x81, 0x80, 0, 0})});
        EXPECT_EQ("1000", v.Text28[4].Text);
        EXPECT_EQ("300", v.Text28[5].Text);
        EXPECT_EQ("50", v.Text22.Text);
        EXPECT_EQ("1", v.error_flag[7].Text);
        EXPECT_EQ("0", v.error_flag[6].Text);
        EXPECT_EQ("1", v.error_flag[0].Text);
        for (const auto& box : v.Input_flag1) EXPECT_EQ("0", box.Text);
        // Pages 0 and 11 store nothing.
        const std::string item0 = v.Text28[0].Text;
        for (uint8_t page : {0, 11}) h.Receive({Frame(protocol::IdHeartbeatPage, {28, 0, 0, page, 0, 0, 0, 0})});
        EXPECT_EQ(item0, v.Text28[0].Text);
        EXPECT_EQ("1000", v.Text28[4].Text);
    }
}

TEST(BuildsSideBySide, UnhandledIdentifiersAndFullBatches)
{
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        std::vector<CanFrameRecord> batch;
        for (int i = 0; i < 60; ++i) batch.push_back(Frame(0x123 + uint32_t(i % 3), {1, 2, 3}));
        h.Receive(batch);
        h.Receive({Frame(protocol::IdServiceReply, {})});
        EXPECT_EQ("", h.core.m.Text17.Text);
        EXPECT_EQ(b == RuntimeBuild || b == OutputBuild ? 0u : 1u, h.panelLog.size());
        EXPECT_EQ(b == OutputBuild, !h.panelCommandLog.Text.empty());  // a reply of any length is logged
    }
}

TEST(BuildsSideBySide, SwitchStatesBeforeAnyCommandInALayoutCRow)
{
    for (int b : {CommBuild, RuntimeBuild}) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        std::string row;
        recorders::BuildRow(row, recorders::ScrubberTestLayoutC, h.core.m, {2024, 3, 5, 12, 0, 0});
        h.core.m.scrubber.SC_Receive_Data_T[29].Text = "c26";
        h.core.m.scrubber.sc_input_flag3[3].Text = "c33";
        recorders::BuildRow(row, recorders::ScrubberTestLayoutC, h.core.m, {2024, 3, 5, 12, 0, 0});
        EXPECT_NE(std::string::npos, row.find(b == RuntimeBuild ? "c26,0,0,0,0,0,0,c33" : "c26,,0,,,,,c33")) << row;
    }
}

TEST(RuntimeMonitor, KeepAliveLineByLanguage)
{
    for (int chinese : {0, 1}) {
        BuildHarness h(RuntimeBuild);
        h.conn.ChineseTexts = int16_t(chinese);
        h.core.TimerTick("Timer5");
        h.core.TimerTick("Timer5");
        const auto sent = h.Sent(protocol::IdKeepAlive);
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(3, sent[0].PayloadLength);
        EXPECT_EQ(std::string(chinese ? "发送:" : "Send:") + " 0   0     0   0   0   0   0   0   0   0\r\n",
                  h.core.m.Text21.Text);
    }
    // The base's line stays as it was.
    BuildHarness base(BaseBuild);
    base.core.TimerTick("Timer5");
    EXPECT_EQ("发送:0  0    0  0  0  0  0  0  0  0\r\n", base.core.m.Text21.Text);
}

TEST(RuntimeMonitor, CoProcessorReplyByTheLastPagesNode)
{
    struct Case {
        const char* controllerCode;
        std::vector<uint8_t> reply;
        const char* shown;  // STM8_Ver afterwards ("" while the queries go on)
    };
    const Case cases[] = {
        {"", {0x1D, 3, 134, 1, 2}, ""},        {"21", {0x1D, 3, 134, 1, 2}, ""},
        {"28", {0x1D, 3, 134, 1, 2}, ""},      {"29", {0x1D, 3, 134, 1, 2}, "1.258"},
        {"41", {0x1C, 3, 134, 1, 2}, "1.258"},  // the reply's own node is not looked at
        {"29", {0x1D, 3, 17, 1, 2}, ""},       {"29", {0x1D, 3, 134, 0x81, 2}, "1.33026"},
        {"29", {0x1D, 3, 134, 0, 0}, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.controllerCode + "\" D2 " + std::to_string(c.reply[2]));
        BuildHarness h(RuntimeBuild);
        h.conn.Controller_Code = c.controllerCode;
        h.Receive(
            {MakeDataFrame(protocol::IdServiceReply, {c.reply[0], c.reply[1], c.reply[2], c.reply[3], c.reply[4]})});
        EXPECT_EQ(c.shown, TextOf(h.core.m, "STM8_Ver"));
        h.EmptyTicks(3);
        // A shown version ends the queries; otherwise they go on.
        EXPECT_EQ(*c.shown ? 1u : 4u, h.Sent(protocol::IdServiceRequest).size());
        EXPECT_TRUE(h.panelLog.empty());
    }
    // After the give-up a reply is still shown.
    BuildHarness h(RuntimeBuild);
    h.conn.Controller_Code = "29";
    h.EmptyTicks(11);
    EXPECT_EQ("0.0", TextOf(h.core.m, "STM8_Ver"));
    h.Receive({MakeDataFrame(protocol::IdServiceReply, {0x1D, 3, 134, 1, 2})});
    EXPECT_EQ("1.258", TextOf(h.core.m, "STM8_Ver"));
}

// Every build that shows the identity writes each checksum byte as two
// hexadecimal digits, so 0x0A05 and 0x00A5 read differently.
TEST(BuildsSideBySide, IdentityChecksumsTwoDigitsPerByte)
{
    const char* const code[BuildCount] = {"0x0A05", "0x0A05", "", "0x0A05", "0x0A05"};
    const char* const eeprom[BuildCount] = {"0x00A5", "0x00A5", "", "0x00A5", "0x00A5"};
    for (int b = 0; b < BuildCount; ++b) {
        SCOPED_TRACE(NameOf(b));
        BuildHarness h(b);
        h.Receive({Frame(protocol::IdIdentityReply, {29, 2, 27, 0x0A, 0x05, 0x00, 0xA5, 120})});
        EXPECT_EQ(code[b], h.core.m.Code_Checksum.Text);
        EXPECT_EQ(eeprom[b], h.core.m.EE_Checksum.Text);
    }
}

}  // namespace
