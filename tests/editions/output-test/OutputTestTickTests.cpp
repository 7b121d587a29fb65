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
    core.KeepAliveTick();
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
        EXPECT_EQ("", h.core.m.Text3.Text);                          // no notice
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
    EXPECT_EQ(std::vector<std::string>({"28"}), core.m.extra.Controller_Code_Array.List);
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
    EXPECT_EQ(std::vector<std::string>({"28"}), core.m.extra.Controller_Code_Array.List);
    // SepEx first, then scrubber: the scrubber option wins for good.
    Receive({Page(29, 1)});
    EXPECT_TRUE(core.m.Scrubber_select.Value);
    Receive({Page(28, 1)});
    EXPECT_TRUE(core.m.Scrubber_select.Value);
}

}  // namespace
