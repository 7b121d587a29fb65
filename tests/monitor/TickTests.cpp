/*
 * Tests MonitorCore's tick through MonitorHarness, which records adapter calls, events, pauses,
 * keep-alive switches and panel-log lines. Receive and EmptyTicks drive ticks with or without
 * frames. The tests cover the order of requests, receive and clear; decoding of identity frames
 * 0x087 and 0x097 and of co-processor replies on 0x081; retry limits and link loss; the bounded
 * notice box; the filtering of non-standard frames; and the keep-alive frame sent from Timer5.
 */
#include <gtest/gtest.h>

#include "diag/monitor/MonitorCore.h"
#include "tests/support/MonitorHarness.h"

using namespace connection;

using namespace diag;

namespace {

// Mixing in MonitorHarness lets tests reach core, conn, adapter and the recorded lists directly.
class TickTest : public ::testing::Test, public MonitorHarness {};

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

TEST_F(TickTest, RequestsComeBeforeTheReceiveAndTheClearAfterIt)
{
    conn.Controller_Code = "29";
    core.state.link.no_data = 0;
    // With no_data at 0 the link counts as up, so one tick sends both requests before receiving;
    // only the first eight events are compared.
    core.Tick();
    const std::vector<std::string> expected = {
        "transmit 5", "pause 100",                             // version request
        "timer5 off", "transmit 1", "pause 100", "timer5 on",  // co-processor request
        "receive",    "clear",
    };
    EXPECT_EQ(expected, std::vector<std::string>(events.begin(), events.begin() + 8));
    // The receive asks for up to 60 records and waits up to 100.
    EXPECT_EQ(60, adapter.lastReceiveCapacity);
    EXPECT_EQ(100, adapter.lastReceiveWait);
}

TEST_F(TickTest, EveryTickHandsTheLibraryAFreshZeroFilledArray)
{
    adapter.checkReceiveArrays = true;
    // Junk left by the first tick must not show in the second tick's zero-filled frame.
    adapter.scribbleReceive = true;  // junk everywhere, one "frame" with an unknown identifier
    core.Tick();
    adapter.scribbleReceive = false;
    Receive({MakeDataFrame(0x087, {})});  // the library fills only the identifier
    EXPECT_TRUE(adapter.receiveArraysZero);
    // Payload bytes the library did not fill read 0.
    EXPECT_EQ("0(0x0)", core.m.Controller_ID.Text);
    EXPECT_EQ("0x0000", core.m.Code_Checksum.Text);
    EXPECT_EQ("0", core.m.Total_Parameter.Text);
}

TEST_F(TickTest, SixtyFramesAreDispatchedInOrder)
{
    std::vector<CanFrameRecord> batch;
    // Each frame carries i in byte 0, so the log lines must appear as 0 to 59 in order.
    for (int i = 0; i < 60; ++i) batch.push_back(Frame(0x081, {uint8_t(i), 0, 0, 0, 0, 0, 0, 0}));
    Receive(batch);
    ASSERT_EQ(60u, panelLog.size());
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ("\r\nReceive:0  0    " + std::to_string(i) + "  0  0  0  0  0  0  0\r\n", panelLog[i]);
    // The receive call asked for 60 records on the channel of the connection.
    const auto& rc = adapter.calls[0];
    EXPECT_EQ("receive", rc.name);
    EXPECT_EQ(1, rc.channel);
}

TEST_F(TickTest, IdentityFramesFillTheIdentityRow)
{
    // Bytes 1 and 2 of the 0x087 frame give the major and minor versions, and bytes 5 and 6 the EE
    // checksum (0xB0, 0x0C gives 0xB00C). Byte 4 of the 0x097 frame gives the third version
    // number.
    Receive({Frame(0x087, {29, 2, 7, 0x0A, 0x05, 0xB0, 0x0C, 120}), Frame(0x097, {0, 0, 0, 0, 9})});
    EXPECT_EQ(1, core.state.identity.GOT_VERSION);
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EXPECT_EQ("2", core.m.Firmware_Major.Text);
    EXPECT_EQ("7", core.m.Firmware_Minor.Text);
    EXPECT_EQ("9", core.m.Firmware_Minor_Minor.Text);
    EXPECT_EQ("0x0A05", core.m.Code_Checksum.Text);
    EXPECT_EQ("0xB00C", core.m.EE_Checksum.Text);
    EXPECT_EQ("120", core.m.Total_Parameter.Text);
}

TEST_F(TickTest, ExtraFrameAloneAlsoStopsVersionRequests)
{
    // No request goes out on the first tick because no frame had yet arrived.
    Receive({Frame(0x082, {1})});  // link up; unknown identifier passes over
    EXPECT_EQ(0, core.state.identity.GOT_VERSION);
    Receive({Frame(0x097, {0, 0, 0, 0, 3})});
    EXPECT_EQ(1u, Sent(0x005).size());  // sent on the second tick only
    EXPECT_EQ(1, core.state.identity.GOT_VERSION);
    Receive({Frame(0x082, {1})});
    EXPECT_EQ(1u, Sent(0x005).size());
}

TEST_F(TickTest, VersionRequestIsEmptyFrameThenPause)
{
    Receive({Frame(0x082, {})});
    Receive({Frame(0x082, {})});
    const auto sent = Sent(0x005);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0, sent[0].PayloadLength);
    for (uint8_t b : sent[0].Payload) EXPECT_EQ(0, b);
    // The empty version request is followed by one pause of 100.
    EXPECT_EQ(std::vector<int>{100}, pauses);
}

TEST_F(TickTest, CoProcessorReplyShowsVersionAndStopsRequests)
{
    conn.Controller_Code = "28";
    core.state.identity.GOT_VERSION = 1;
    Receive({Frame(0x082, {})});
    // The request on 0x001 carries the controller code 28, then 0x03 and 0x86. Keep-alive is
    // switched off and back on around it. In the reply, byte 3 gives STM8_Major 1, and bytes 3 and
    // 4 read as one number give STM8_Minor 0x0102 = 258.
    Receive({Frame(0x081, {28, 3, 134, 1, 2})});
    const auto sent = Sent(0x001);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(5, sent[0].PayloadLength);
    EXPECT_EQ(28, sent[0].Payload[0]);
    EXPECT_EQ(0x03, sent[0].Payload[1]);
    EXPECT_EQ(0x86, sent[0].Payload[2]);
    EXPECT_EQ((std::vector<bool>{false, true}), keepAliveSwitches);
    EXPECT_EQ("1", core.m.Box("STM8_Major")->Text);
    EXPECT_EQ("258", core.m.Box("STM8_Minor")->Text);
    EXPECT_EQ(1, core.state.coprocessor.GOT_STM8_VER);
    // Once GOT_STM8_VER is set, later ticks send no more co-processor requests.
    Receive({Frame(0x082, {})});
    EXPECT_EQ(1u, Sent(0x001).size());
    EXPECT_EQ(1u, panelLog.size());
}

TEST_F(TickTest, CoProcessorVersionAboveSignedRangeShowsTrueValue)
{
    conn.Controller_Code = "29";
    Receive({Frame(0x081, {29, 3, 134, 0x90, 0x01})});
    // 0x90, 0x01 read as 0x9001 show as 36865, not as a negative number.
    EXPECT_EQ("36865", core.m.Box("STM8_Minor")->Text);
}

TEST_F(TickTest, ZeroVersionIsLoggedButKeepsAsking)
{
    conn.Controller_Code = "29";
    core.state.identity.GOT_VERSION = 1;
    // A version of zero leaves STM8_Minor empty and does not set GOT_STM8_VER, so the next tick
    // asks again.
    Receive({Frame(0x081, {29, 3, 134, 0, 0})});
    EXPECT_EQ("", core.m.Box("STM8_Minor")->Text);
    EXPECT_EQ(1u, panelLog.size());
    Receive({Frame(0x082, {})});
    EXPECT_EQ(1u, Sent(0x001).size());
}

TEST_F(TickTest, CoProcessorRequestGivenUpAfterEleventhUntilLinkReturns)
{
    conn.Controller_Code = "29";
    core.state.identity.GOT_VERSION = 1;
    Receive({Frame(0x082, {})});  // link up
    // Over these 21 ticks with data only 11 requests go out, after which both boxes show "0".
    for (int i = 0; i < 20; ++i) Receive({Frame(0x082, {})});
    EXPECT_EQ(11u, Sent(0x001).size());
    EXPECT_EQ("0", core.m.Box("STM8_Major")->Text);
    EXPECT_EQ("0", core.m.Box("STM8_Minor")->Text);
    // 51 empty ticks lose the link, and a frame on the next tick brings it back, which allows one
    // more request.
    EmptyTicks(51);  // link lost
    Receive({Frame(0x087, {29})});
    Receive({Frame(0x082, {})});
    EXPECT_EQ(12u, Sent(0x001).size());
}

TEST_F(TickTest, LinkLostOnFiftyFirstEmptyTick)
{
    Receive({Frame(0x087, {29, 1, 2, 3, 4, 5, 6, 7})});
    core.m.Text3.Text.clear();
    // 50 empty ticks keep the link and the identity row; the 51st loses it.
    EmptyTicks(50);
    EXPECT_EQ(0, core.state.link.no_data);
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EXPECT_EQ("", core.m.Text3.Text);
    const int clearsBefore = adapter.Count("clear");
    EmptyTicks(1);
    EXPECT_EQ(1, core.state.link.no_data);
    EXPECT_EQ(0, core.state.identity.GOT_VERSION);
    EXPECT_EQ("", core.m.Controller_ID.Text);
    EXPECT_EQ("", core.m.Firmware_Major.Text);
    EXPECT_EQ("接收: 无数据\r\n", core.m.Text3.Text);
    EXPECT_EQ(61, adapter.Count("clear") - clearsBefore);  // the tick's own clear and 60 more
    EmptyTicks(1);
    EXPECT_EQ("接收: 无数据\r\n接收: 无数据\r\n", core.m.Text3.Text);
    // One read-error call per empty tick: 50 + 1 + 1 = 52.
    EXPECT_EQ(52, adapter.Count("readerr"));
}

TEST_F(TickTest, NoticeBoxStaysBounded)
{
    EmptyTicks(int(MonitorCore::NoticeLines) + 50);
    size_t lines = 0;
    // Counts lines by newline characters in the notice box.
    for (char c : core.m.Text3.Text) lines += c == '\n';
    EXPECT_EQ(MonitorCore::NoticeLines, lines);
}

TEST_F(TickTest, NothingRequestedBeforeFirstFrame)
{
    conn.Controller_Code = "29";
    // No frame has arrived, so nothing is requested even with a controller code set.
    EmptyTicks(5);
    EXPECT_TRUE(adapter.transmitted.empty());
}

TEST_F(TickTest, BufferNotClearedWhileSendFailed)
{
    // While SendFailed is set, the tick skips clearing the adapter buffer.
    conn.SendFailed = 1;
    Receive({Frame(0x082, {})});
    EXPECT_EQ(0, adapter.Count("clear"));
    conn.SendFailed = 0;
    Receive({Frame(0x082, {})});
    EXPECT_EQ(1, adapter.Count("clear"));
}

TEST_F(TickTest, ExtendedOrRemoteFrameWithMonitoredIdentifierIsAnotherNodes)
{
    CanFrameRecord extended = Frame(0x087, {29});
    extended.IsExtended = 1;
    extended.PayloadLength = 1;
    CanFrameRecord remote = Frame(0x087, {29});
    remote.IsRemote = 1;
    remote.PayloadLength = 1;
    // Only a standard data frame with 0x087 fills the identity row; extended or remote frames with
    // that id are left alone.
    Receive({extended, remote});
    EXPECT_NE("29(0x1D)", core.m.Controller_ID.Text);
    CanFrameRecord standard = Frame(0x087, {29});
    standard.PayloadLength = 1;
    Receive({standard});
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
}

TEST_F(TickTest, UndetectedOptionButtonsAreHidden)
{
    // Only the scrubber is marked detected, so one tick hides the other option buttons.
    core.state.detected.SC_Detected = 1;
    core.m.Scrubber_select.Visible = true;
    core.m.Sepex_select.Visible = true;
    EmptyTicks(1);
    EXPECT_TRUE(core.m.Scrubber_select.Visible);
    EXPECT_FALSE(core.m.Sepex_select.Visible);
    EXPECT_FALSE(core.m.PM70A_select.Visible);
}

TEST_F(TickTest, KeepAliveFrameAndItsOneLineLog)
{
    for (int i = 0; i < 3; ++i) core.TimerTick("Timer5");
    ASSERT_EQ(3u, adapter.transmitted.size());
    const CanFrameRecord& f = adapter.transmitted[0];
    EXPECT_EQ(0u, f.Identifier);
    EXPECT_EQ(3, f.PayloadLength);
    EXPECT_EQ(1, adapter.calls[0].channel);
    // Three sends leave a single line, so each keep-alive replaces the log rather than adding to
    // it; no pause follows.
    EXPECT_EQ("发送:0  0    0  0  0  0  0  0  0  0\r\n", core.m.Text21.Text);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TickTest, ServiceReplyLineInChinese)
{
    conn.ChineseTexts = 1;
    // With ChineseTexts set, the reply line uses the Chinese prefix and still shows all eight
    // bytes.
    Receive({Frame(0x081, {29, 3, 134, 1, 2, 250, 0, 9})});
    ASSERT_EQ(1u, panelLog.size());
    EXPECT_EQ("\r\n接受:0  0    29  3  134  1  2  250  0  9\r\n", panelLog[0]);
}

}  // namespace
