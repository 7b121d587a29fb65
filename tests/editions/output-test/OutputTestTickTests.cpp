// The output-test build's tick on the scripted adapter: its identity query,
// its link loss and what that resets, its dispatch table, and its heartbeat
// page rules.
#include <gtest/gtest.h>

#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "tests/support/MonitorHarness.h"

using namespace output_test;

namespace {

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}
// An identity reply with the given EEPROM checksum.
CanFrameRecord Identity(uint8_t ee1, uint8_t ee2)
{
    return Frame(0x087, {29, 10, 5, 0xB3, 0x00, ee1, ee2, 7});
}
CanFrameRecord Page(uint8_t node, uint8_t page, uint8_t d2 = 0, uint8_t d3 = 0, uint8_t d4 = 0)
{
    return Frame(0x080, {node, page, d2, d3, d4, 0, 0, 0});
}

class OutputTestTick : public ::testing::Test, public MonitorHarness {
protected:
    OutputTestTick() : MonitorHarness(OutputTestBuild()) {}
    OutputTestState& own() { return Own(core.Context()); }
    auto& sc() { return core.m.scrubber; }
};

TEST_F(OutputTestTick, AsksEveryTickWithItsPauseUntilAReplyWithAnEepromChecksum)
{
    EmptyTicks(1);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ("pause 200", events[1]);  // the request and its pause come before the receive
    EXPECT_EQ("receive", events[2]);
    Receive({Identity(0, 0)});
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EXPECT_EQ("0xB300", core.m.Code_Checksum.Text);
    EXPECT_EQ("0x0000", core.m.EE_Checksum.Text);
    Receive({Frame(0x097, {0, 0, 0, 0, 4})});
    EXPECT_EQ("4", core.m.Firmware_Minor_Minor.Text);
    EXPECT_EQ(0, core.state.identity.GOT_VERSION);
    for (auto f : {Identity(0x0A, 0), Identity(0, 0x05)}) {
        core.state.identity.GOT_VERSION = 0;
        Receive({f});
        EXPECT_EQ(1, core.state.identity.GOT_VERSION);
    }
    const std::size_t asked = Sent(0x005).size();
    EXPECT_EQ(5u, asked);  // one on each of the five ticks so far
    EmptyTicks(5);
    EXPECT_EQ(asked, Sent(0x005).size());
    for (int ms : pauses) EXPECT_EQ(200, ms);
    // No co-processor query and no keep-alive.
    EXPECT_TRUE(Sent(0x001).empty());
    core.TimerTick("Timer5");
    EXPECT_TRUE(Sent(0x000).empty());
}

TEST(OutputTestLinkLoss, FromTheLoadAndAfterFrames)
{
    // From the load, and after one empty tick and a tick with frames: 20
    // empty ticks change nothing, the 21st and 22nd reset.
    const struct {
        bool framesFirst;
    } starts[] = {{false}, {true}};
    for (const auto& s : starts) {
        MonitorHarness h(OutputTestBuild());
        if (s.framesFirst) {
            h.EmptyTicks(1);
            h.Receive({Identity(1, 1)});
        } else {
            h.core.Dispatch(Identity(1, 1));
        }
        h.EmptyTicks(20);
        EXPECT_EQ("29(0x1D)", h.core.m.Controller_ID.Text) << s.framesFirst;
        EXPECT_EQ(s.framesFirst ? 22 : 20, h.adapter.Count("clear")) << s.framesFirst;  // one per tick
        h.EmptyTicks(1);
        EXPECT_EQ("", h.core.m.Controller_ID.Text);
        EXPECT_EQ(0, h.core.state.identity.GOT_VERSION);
        const int afterOne = h.adapter.Count("clear");
        h.EmptyTicks(1);
        EXPECT_EQ(afterOne + 1 + 60, h.adapter.Count("clear"));
        EXPECT_EQ(s.framesFirst ? 3u : 1u, h.Sent(0x005).size());  // asking again on the tick after a reset
        EXPECT_EQ("", h.core.m.Text3.Text);                        // no notice
    }
}

TEST_F(OutputTestTick, ResetBlanksCaptionsBoxesAndLamps)
{
    conn.SendFailed = 1;
    Receive({Identity(1, 1), Page(29, 3, 0, 0, 1)});
    own().Customer_ID = 99;
    own().Caption = "Florix";
    own().Frame4.Caption = "other";
    for (auto& box : own().outputInformation) box.Text = "x";
    for (auto& lamp : own().lamps) lamp.Light(0x0000FF);
    for (std::size_t i = 0; i < 55; ++i) sc().SC_Receive_Data_T[i].Text = "v";
    for (auto& p : sc().SC_Performance) p.Text = "p";
    ASSERT_EQ("FWD", sc().SC_Direction.Text);

    EmptyTicks(21);
    EXPECT_EQ(60, adapter.Count("clear"));  // the reset clears whatever SendFailed holds
    EXPECT_EQ("", sc().SC_Direction.Text);
    EXPECT_EQ(0, own().Customer_ID);
    EXPECT_EQ("Florix Diagnostic Tool V1.7", own().Caption);
    EXPECT_EQ("Controller General Information (Configuration Group: ZQCF3120-XXXX)", own().Frame4.Caption);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(i == 1 || i == 2 || i == 7 || i == 8 ? "" : "p", sc().SC_Performance[i].Text) << i;
    for (std::size_t i = 0; i < kOutputInformationCount; ++i)
        EXPECT_EQ("", own().outputInformation[i].Text) << kOutputInformationNames[i];
    for (std::size_t i = 0; i < 55; ++i) EXPECT_EQ(i <= 40 ? "" : "v", sc().SC_Receive_Data_T[i].Text) << i;
    for (std::size_t i = 0; i < kLampCount; ++i) {
        EXPECT_EQ(kWhite, own().lamps[i].FillColor) << kLampNames[i];
        EXPECT_EQ(kWhite, own().lamps[i].BorderColor) << kLampNames[i];
    }
    EXPECT_EQ("", core.m.Total_Parameter.Text);
    EXPECT_EQ("", core.m.Firmware_Major.Text);
}

TEST_F(OutputTestTick, BatchInOrderAndIdentifiersByValue)
{
    core.state.identity.GOT_VERSION = 1;
    std::vector<CanFrameRecord> batch;
    for (int i = 0; i < 60; ++i) batch.push_back(Page(i % 2 ? 28 : 29, 0));
    batch.back() = Page(41, 0);
    Receive(batch);
    EXPECT_EQ("41", conn.Controller_Code);  // the last frame handled last
    const std::string code = conn.Controller_Code;
    for (uint32_t id : {0x1E0u, 0x0A7u, 0x371u, 0x372u, 0x081u, 0x001u}) {
        CanFrameRecord f = Frame(id, {29, 1, 1, 1, 1, 1, 1, 1});
        Receive({f});
        EXPECT_EQ(code, conn.Controller_Code) << id;
        EXPECT_TRUE(panelLog.empty()) << id;
    }
    EXPECT_EQ(0, core.state.link.no_data_count);
}

TEST_F(OutputTestTick, DirectionWordsAndHeartbeatDetection)
{
    core.state.identity.GOT_VERSION = 1;
    const struct {
        uint8_t code;
        const char* word;
    } cases[] = {{0, "MID"}, {1, "FWD"}, {3, "MID"}, {2, "RVS"}, {255, "MID"}};
    for (const auto& c : cases) {
        Receive({Page(29, 3, 0, 0, c.code)});
        EXPECT_EQ(c.word, sc().SC_Direction.Text) << int(c.code);
    }
    // Scrubber first, then SepEx: the SepEx option is selected and listed,
    // its handler hides the identity and check frames; the scrubber frames
    // stay on screen.
    Receive({Page(28, 1)});
    EXPECT_TRUE(core.m.Sepex_select.Value);
    EXPECT_EQ(std::vector<std::string>({"28"}), core.m.List("Controller_Code_Array")->List);
    EXPECT_FALSE(own().Frame4.Visible);
    EXPECT_TRUE(own().Frame6.Visible);
    EXPECT_TRUE(core.m.SC_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.Sepex_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.Sepex_performance_frame.Visible);
}

TEST_F(OutputTestTick, SepexAloneRunsNoHandlerAndNodes41And43AreOnlyShown)
{
    core.state.identity.GOT_VERSION = 1;
    ASSERT_TRUE(core.m.Sepex_select.Value);  // selected at design
    Receive({Page(41, 3, 0, 0, 1), Page(43, 3, 0, 0, 2)});
    EXPECT_EQ("43", conn.Controller_Code);
    EXPECT_EQ("2B", core.m.Text17.Text);
    EXPECT_EQ("", sc().SC_Receive_Data_T[14].Text);  // not decoded
    Receive({Page(28, 1)});
    EXPECT_TRUE(own().Frame4.Visible);  // the selection did not change: no handler
    EXPECT_EQ(std::vector<std::string>({"28"}), core.m.List("Controller_Code_Array")->List);
    // SepEx first, then scrubber: the scrubber option wins for good.
    Receive({Page(29, 1)});
    EXPECT_TRUE(core.m.Scrubber_select.Value);
    Receive({Page(28, 1)});
    EXPECT_TRUE(core.m.Scrubber_select.Value);
}

TEST_F(OutputTestTick, CrPagesThroughTheSharedHandler)
{
    core.state.identity.GOT_VERSION = 1;
    auto& cr = core.m.crsepex;
    core.m.Text3.Text = "x";
    // Another D0: nothing at all, not even the header bytes or the debug box.
    Receive({Frame(0x340, {3, 0x0C, 5, 1, 9, 9, 9, 9})});
    EXPECT_EQ("", cr.Text9.Text);
    EXPECT_EQ("x", core.m.Text3.Text);
    EXPECT_EQ(0, core.state.detected.CR1_Detected);
    struct Case {
        std::vector<uint8_t> frame;
        const char* text9;   // CR1 vehicle state after the frame
        const char* text13;  // CR2 vehicle state
        const char* code;    // Controller_Code
        const char* box4;    // Text8(4)
        const char* box7;    // Text8(7)
    };
    const Case cases[] = {
        // First CR1 frame (D0 0), page 6: announced, header shown, nothing stored.
        {{0, 0x0C, 0, 6, 1, 2, 3, 10}, "C", "", "21", "", ""},
        // Page 0 of CR1 (D0 1): the header again, nothing stored.
        {{1, 0x0D, 0, 0, 1, 2, 3, 10}, "D", "", "21", "", ""},
        // Page 2: stored and every box refreshed (scaled box 7: 10 / 4).
        {{1, 0x0D, 0, 2, 1, 2, 3, 10}, "D", "", "21", "1", "2.5"},
        // First CR2 frame: announced; the code stays CR1's.
        {{2, 0x1F, 0, 1, 0, 0, 0, 0}, "D", "1F", "21", "1", "2.5"},
    };
    for (const Case& c : cases) {
        CanFrameRecord f = Frame(0x340, {});
        std::copy(c.frame.begin(), c.frame.end(), f.Payload);
        f.PayloadLength = 8;
        Receive({f});
        SCOPED_TRACE(int(c.frame[0]) * 100 + c.frame[3]);
        EXPECT_EQ(c.text9, cr.Text9.Text);
        EXPECT_EQ(c.text13, cr.Text13.Text);
        EXPECT_EQ(c.code, conn.Controller_Code);
        EXPECT_EQ(c.box4, cr.Text8[4].Text);
        EXPECT_EQ(c.box7, cr.Text8[7].Text);
    }
    EXPECT_EQ(1, core.state.detected.CR1_Detected);
    EXPECT_EQ(1, core.state.detected.CR2_Detected);
    EXPECT_TRUE(core.m.CR1_select.Visible);
    EXPECT_FALSE(core.m.CR1_select.Value);                            // announced, not selected
    EXPECT_TRUE(core.m.List("Controller_Code_Array")->List.empty());  // only the SepEx controller is listed
}

TEST_F(OutputTestTick, CaptionSetByCustomerId)
{
    core.state.identity.GOT_VERSION = 1;
    // The first page takes the colons off labels 129 and 130.
    EXPECT_EQ("Brush ddc:", sc().SC3120Label[129].Caption);
    const struct {
        uint8_t id;
        const char *label129, *label130, *label143;
    } cases[] = {
        {17, "Brush ddc", "Vacuum Off Delay", "AUX4 BUF"},
        {18, "Brush ddc", "Vacuum Off Delay", "AUX4 BUF"},
        {99, "INPUT_FLAG18", "Accel Gnd", "STM8_IN13"},
        {28, "Brush ddc", "Vacuum Off Delay", "AUX4 BUF"},
    };
    for (const auto& c : cases) {
        Receive({Page(29, 9, c.id)});  // the customer id is page 9's first byte
        EXPECT_EQ(std::to_string(c.id), sc().SC_Receive_Data_T[43].Text);
        EXPECT_EQ("Brush Adjust Flag:", sc().SC3120Label[5].Caption) << int(c.id);  // for every id
        EXPECT_EQ(c.label129, sc().SC3120Label[129].Caption) << int(c.id);
        EXPECT_EQ(c.label130, sc().SC3120Label[130].Caption) << int(c.id);
        EXPECT_EQ(c.label143, sc().SC3120Label[143].Caption) << int(c.id);
    }
}

TEST_F(OutputTestTick, FrameStepOfTheScrubberOption)
{
    core.state.identity.GOT_VERSION = 1;
    Receive({Page(28, 1), Page(29, 1)});  // SepEx first, then the scrubber: its row from now on
    ASSERT_TRUE(core.m.Scrubber_select.Value);
    for (ui::GroupBox* g : {&core.m.Capture1, &core.m.Frame5, &core.m.CR1_HB_runtime_frame,
                            &core.m.CR2_HB_runtime_frame, &core.m.Sepex_HB_runtime_frame,
                            &core.m.Sepex_performance_frame, &core.m.SC_HB_runtime_frame, &core.m.SC_performance_frame})
        g->Visible = !g->Visible;
    Receive({Page(41, 1)});  // any node's page runs the step
    EXPECT_FALSE(core.m.Capture1.Visible);
    EXPECT_FALSE(core.m.Frame5.Visible);
    EXPECT_FALSE(core.m.CR1_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.CR2_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.Sepex_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.Sepex_performance_frame.Visible);
    EXPECT_TRUE(core.m.SC_HB_runtime_frame.Visible);
    EXPECT_TRUE(core.m.SC_performance_frame.Visible);
}

}  // namespace
