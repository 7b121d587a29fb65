/*
 * Tests for host command sending over a fake CAN adapter. SendCommand looks up a row of the
 * command table, builds the frame from link values, sets the engine timer tick and marks a reply
 * as pending. ResetReply clears reply state between commands, and PollCommand only records a
 * command. One case table is run against every host build; the earlier build drops some commands
 * to no frame. Fixtures supply the values, adapter, timer, clock, pump and debug text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/WordConversion.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/support/HostBuilds.h"

using namespace host;

namespace {

struct FrameCase {
    const char* what;
    host::Family family;
    int16_t command;
    // The CAN identifier expected; nullopt means the adapter must receive nothing.
    std::optional<uint32_t> id;  // nullopt: nothing on the bus
    std::vector<uint8_t> data;
    // The timer is set to 77 first, so 77 afterwards means the command left the tick alone.
    int tick;  // engine tick afterwards (starts at 77)
    // The earlier build has no layout for the runtime, error, hour-meter,
    // clear-errors, write-mode and service commands: nothing on the bus, the
    // tick left as it was.
    bool earlierFrameless = false;
};
constexpr bool kNotInEarlier = true;

// Drive: code 29 (0x1D), ReadIndex 12, RuntimeIndex 4, ErrorIndex 7,
// UpdateParamIndex 3 with 0x1234, EepromLineCounter 15. CR: node 1.
const FrameCase kCases[] = {
    {"drive identify", Family::Drive, 0, 0x005, {}, 77},
    {"drive read setup", Family::Drive, 1, 0x006, {12}, 25},
    {"drive write setup", Family::Drive, 2, 0x00B, {3, 0x12, 0x34}, 300},
    {"drive read runtime", Family::Drive, 3, 0x007, {4}, 300, kNotInEarlier},
    {"drive 4", Family::Drive, 4, std::nullopt, {}, 77},
    {"drive 5", Family::Drive, 5, std::nullopt, {}, 77},
    {"drive read error", Family::Drive, 6, 0x00C, {7}, 25, kNotInEarlier},
    {"drive enter bootload", Family::Drive, 7, std::nullopt, {}, 77},
    {"drive bootload go", Family::Drive, 8, std::nullopt, {}, 77},
    {"drive eeprom first", Family::Drive, 9, 0x00A, {1, 0, 0, 0, 0, 0, 0, 0}, 77},
    {"drive eeprom next", Family::Drive, 10, 0x00A, {1, 0, 0, 0xF0, 0, 0, 0, 0}, 77},
    {"drive eeprom again", Family::Drive, 11, std::nullopt, {}, 77},
    {"drive 12", Family::Drive, 12, std::nullopt, {}, 77},
    {"drive 13", Family::Drive, 13, std::nullopt, {}, 77},
    {"drive firmware line", Family::Drive, 15, std::nullopt, {}, 77},
    {"drive hour meters", Family::Drive, 16, 0x002, {}, 25, kNotInEarlier},
    {"drive clear errors", Family::Drive, 17, 0x001, {0x1D, 3, 0x11, 0, 1}, 25, kNotInEarlier},
    {"drive write begin", Family::Drive, 18, 0x001, {0x1D, 3, 0x18, 0, 1}, 25, kNotInEarlier},
    {"drive write end", Family::Drive, 19, 0x001, {0x1D, 3, 0x18, 0, 0}, 25, kNotInEarlier},
    {"drive service 15", Family::Drive, 20, 0x001, {0x1D, 3, 0x15, 0, 1}, 25, kNotInEarlier},
    {"drive 30", Family::Drive, 30, std::nullopt, {}, 77},
    {"cr identify", Family::Cr, 0, 0x305, {1}, 77},
    {"cr read setup", Family::Cr, 1, 0x306, {1, 12}, 25},
    {"cr write setup", Family::Cr, 2, 0x30B, {1, 3, 0x12, 0x34}, 300},
    {"cr read runtime", Family::Cr, 3, 0x307, {1, 4}, 300, kNotInEarlier},
    {"cr read error", Family::Cr, 6, 0x30C, {1, 7}, 25, kNotInEarlier},
    {"cr eeprom first", Family::Cr, 9, 0x30A, {1, 1, 0, 0, 0, 0, 0, 0}, 77},
    {"cr eeprom next", Family::Cr, 10, 0x30A, {1, 1, 0, 0, 0xF0, 0, 0, 0}, 77},
    {"cr hour meters", Family::Cr, 16, 0x303, {1}, 25, kNotInEarlier},
    {"cr clear errors", Family::Cr, 17, 0x301, {1, 3, 0x11, 0, 1}, 25, kNotInEarlier},
    {"cr write begin", Family::Cr, 18, std::nullopt, {}, 25, kNotInEarlier},
    {"cr write end", Family::Cr, 19, std::nullopt, {}, 25, kNotInEarlier},
    {"cr service 15", Family::Cr, 20, 0x301, {1, 3, 0x15, 0, 1}, 25, kNotInEarlier},
    {"no family read", Family::None, 1, std::nullopt, {}, 25},
    {"no family read runtime", Family::None, 3, std::nullopt, {}, 300, kNotInEarlier},
    {"no family identify", Family::None, 0, std::nullopt, {}, 77},
};

class CommandTableTest : public LinkTest {};

// The one table of cases, run with each build's command rows.
class CommandTableBuilds : public WithHostBuild<LinkTest> {};
INSTANTIATE_TEST_SUITE_P(Builds, CommandTableBuilds, ::testing::ValuesIn(kHostBuilds), HostBuildName());

TEST_P(CommandTableBuilds, EveryCommandBuildsItsFramesAndTick)
{
    for (FrameCase c : kCases) {
        SCOPED_TRACE(c.what);
        // A by-value copy of the case is edited, so the shared table stays the same for the next
        // build.
        if (GetParam().earlier && c.earlierFrameless) {
            c.id = std::nullopt;
            c.tick = 77;
        }
        values = {};
        adapter.transmitted.clear();
        if (c.family == Family::Drive) SelectDrive();
        if (c.family == Family::Cr) SelectCr(1);
        values.ReadIndex = 12;
        values.RuntimeIndex = 4;
        values.ErrorIndex = 7;
        values.UpdateParamIndex = 3;
        // SplitWord gives 0x12 high and 0x34 low, which is where the write-setup payload gets
        // those bytes.
        WordBytes w = SplitWord(0x1234);
        values.UpdateValueHigh = w.high;
        values.UpdateValueLow = w.low;
        values.EepromLineCounter = 15;
        engineTimer.interval = 77;

        SendCommand(link, c.command);

        EXPECT_EQ(engineTimer.interval, c.tick);
        // Even when nothing is sent, every command leaves ReplyCode "80" and CommandPending set,
        // so the wait for a reply is armed.
        EXPECT_EQ(values.ReplyCode, "80");
        EXPECT_EQ(values.CommandPending, kTrue);
        EXPECT_EQ(values.last_command, c.command);
        if (!c.id) {
            EXPECT_TRUE(adapter.transmitted.empty());
            // With no frame the trace line shows identifier 0 and eight zero bytes.
            EXPECT_EQ(debug.Outgoing.Text, "Send:0    0  0  0  0  0  0  0  0\r\n");
            continue;
        }
        ASSERT_EQ(adapter.transmitted.size(), 1u);
        const CanFrameRecord& f = adapter.transmitted[0];
        EXPECT_EQ(f.Identifier, *c.id);
        ASSERT_EQ(f.PayloadLength, c.data.size());
        // Bytes past the payload length must be zero, so no stale bytes go out.
        for (size_t k = 0; k < 8; ++k) EXPECT_EQ(f.Payload[k], k < c.data.size() ? c.data[k] : 0) << k;
        // The frame must be a standard-identifier data frame, with every listed flag zero.
        EXPECT_EQ(f.IsRemote | f.IsExtended | f.TransmitMode | f.ReceiveTimeValid, 0);
        EXPECT_EQ(adapter.calls.back().type, 4);
        EXPECT_EQ(adapter.calls.back().channel, 1);
    }
}

TEST_F(CommandTableTest, TraceLineShowsAllEightBytesWithoutLeadingZeros)
{
    SelectDrive();
    values.ReadIndex = 12;
    SendCommand(link, CmdReadSetup);
    // The trace gives the identifier and each of the eight bytes in hex without leading zeros, so
    // 12 shows as "C".
    EXPECT_EQ(debug.Outgoing.Text, "Send:6    C  0  0  0  0  0  0  0\r\n");
    values = {};
    SelectCr(2);
    values.ReadIndex = 0xAB;
    SendCommand(link, CmdReadSetup);
    EXPECT_EQ(debug.Outgoing.Text, "Send:306    2  AB  0  0  0  0  0  0\r\n");
}

TEST_F(CommandTableTest, SendStepsRunInOrderTickBeforeTransmit)
{
    SelectDrive();
    values.msg_wait = 9;
    values.CommandTable[1].name = "Read";
    int tickAtTransmit = 0;
    struct Spy : FakeAdapter {
        FakeTimer* timer;
        int* tick;
        // Records the timer interval at the moment of transmit, to prove the tick is set before
        // the frame goes out.
        int32_t Transmit(int32_t t, int32_t i, int32_t c, const CanFrameRecord* f, int32_t n) override
        {
            *tick = timer->interval;
            return FakeAdapter::Transmit(t, i, c, f, n);
        }
    } spy;
    spy.timer = &engineTimer;
    spy.tick = &tickAtTransmit;
    host::HostLink spied = Through(spy);
    engineTimer.interval = 500;
    SendCommand(spied, CmdWriteSetup);
    // Write setup sets the tick to 300 before transmitting, even though the timer stood at 500.
    EXPECT_EQ(tickAtTransmit, 300);
    // Debug_command takes the table row's name, which is empty for write setup here.
    EXPECT_EQ(debug.Debug_command.Text, "");
    SendCommand(spied, CmdReadSetup);
    EXPECT_EQ(debug.Debug_command.Text, "Read");
    // Sending clears msg_wait.
    EXPECT_EQ(values.msg_wait, 0);
}

TEST_F(CommandTableTest, FailedTransmitStillArmsTheWait)
{
    SelectDrive();
    // A negative transmit result must not stop the reply from being marked as pending.
    adapter.transmitResult = -1;
    SendCommand(link, CmdReadSetup);
    EXPECT_EQ(adapter.Count("transmit"), 1);
    EXPECT_EQ(values.ReplyCode, "80");
    EXPECT_EQ(values.CommandPending, kTrue);
}

TEST_F(CommandTableTest, ValuesThatDoNotFitAByteSendNothing)
{
    struct Case {
        const char* what;
        bool cr;
        std::function<void(LinkValues&)> set;
        int16_t command;
    };
    // Index values outside 0–255, a line counter of 16, a controller code or node text that is not
    // a number from 0 to 255, and an empty node all stop the frame from being built. The reply
    // wait is still armed.
    const Case cases[] = {
        {"read index 256", false, [](LinkValues& v) { v.ReadIndex = 256; }, CmdReadSetup},
        {"negative runtime index", false, [](LinkValues& v) { v.RuntimeIndex = -1; }, CmdReadRuntime},
        {"error index 300", false, [](LinkValues& v) { v.ErrorIndex = 300; }, CmdReadError},
        {"write index 400", false, [](LinkValues& v) { v.UpdateParamIndex = 400; }, CmdWriteSetup},
        {"line 16", false, [](LinkValues& v) { v.EepromLineCounter = 16; }, CmdEepromReadNext},
        {"code text", false, [](LinkValues& v) { v.ControllerCodeText = "x1"; }, CmdClearErrors},
        {"code 256", false, [](LinkValues& v) { v.ControllerCodeText = "256"; }, CmdClearErrors},
        {"empty node", true, [](LinkValues& v) { v.NodeText = ""; }, CmdIdentify},
        {"node -1", true, [](LinkValues& v) { v.NodeText = "-1"; }, CmdReadSetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        values = {};
        if (c.cr)
            SelectCr(1);
        else
            SelectDrive();
        c.set(values);
        adapter.transmitted.clear();
        SendCommand(link, c.command);
        EXPECT_TRUE(adapter.transmitted.empty());
        EXPECT_EQ(values.ReplyCode, "80");
        EXPECT_EQ(values.CommandPending, kTrue);
        EXPECT_EQ(debug.Outgoing.Text, "Send:0    0  0  0  0  0  0  0  0\r\n");
    }
}

TEST_F(CommandTableTest, LineWriteSendsThreeFramesWithPausesAndItsText)
{
    SelectCr(2);
    SetupLineFields line;
    line.address = 0x0010;
    line.words = {0x1234, 0xABCD, 0x0001, 0xFF00, 0x0A0B, 0x0C0D, 0x0E0F, 0x7FFF};
    // SetupFileLineIndex counts from 1, so index 2 selects the second entry, and index 3 is past
    // the list.
    values.SetupFileFields = {SetupLineFields{}, line};
    values.SetupFileLineIndex = 2;
    std::vector<int64_t> times;
    struct Spy : FakeAdapter {
        std::vector<int64_t>* times;
        FakeClock* clock;
        int32_t Transmit(int32_t t, int32_t i, int32_t c, const CanFrameRecord* f, int32_t n) override
        {
            times->push_back(clock->now);
            return FakeAdapter::Transmit(t, i, c, f, n);
        }
    } spy;
    spy.times = &times;
    spy.clock = &clock;
    host::HostLink spied = Through(spy);

    SendCommand(spied, CmdEepromWriteLine);

    ASSERT_EQ(spy.transmitted.size(), 3u);
    const std::vector<uint8_t> expect[3] = {{2, 2, 0, 0x00, 0x10, 0, 0, 0},
                                            {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0xFF, 0x00},
                                            {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x7F, 0xFF}};
    // The first frame carries the node, a byte 2, a zero and the address. The next two frames
    // carry the eight words big-endian.
    const uint32_t ids[3] = {0x30A, 0x309, 0x30E};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(spy.transmitted[size_t(k)].Identifier, ids[k]);
        EXPECT_EQ(spy.transmitted[size_t(k)].PayloadLength, 8);
        EXPECT_EQ(std::vector<uint8_t>(spy.transmitted[size_t(k)].Payload, spy.transmitted[size_t(k)].Payload + 8),
                  expect[k]);
    }
    // A pause of 1 goes between each pair of frames, and the fake clock moves 1,000,000 units for
    // each.
    EXPECT_EQ(pauses, (std::vector<int>{1, 1}));
    EXPECT_EQ(times[1] - times[0], 1'000'000);
    EXPECT_EQ(times[2] - times[1], 1'000'000);
    // The status text lists bytes in &H form: two leading bytes, the address, then the sixteen
    // data bytes.
    EXPECT_EQ(debug.Debug_Stat.Text,
              "SETUP_WRITE_COMMAND &H44 &H0F &H00 &H10 &H12 &H34 &HAB &HCD &H00 &H01 &HFF &H00 &H0A &H0B &H0C "
              "&H0D &H0E &H0F &H7F &HFF");
    // The outgoing trace shows only the first frame.
    EXPECT_EQ(debug.Outgoing.Text, "Send:30A    2  2  0  0  10  0  0  0\r\n");

    // The drive's first frame has no node byte.
    values.Cr2Selected = 0;
    SelectDrive();
    spy.transmitted.clear();
    SendCommand(spied, CmdEepromWriteLine);
    ASSERT_EQ(spy.transmitted.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(spy.transmitted[0].Payload, spy.transmitted[0].Payload + 8),
              (std::vector<uint8_t>{2, 0, 0x00, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(spy.transmitted[0].Identifier, 0x00Au);

    // A line index outside the checked lines sends nothing.
    spy.transmitted.clear();
    values.SetupFileLineIndex = 3;
    SendCommand(spied, CmdEepromWriteLine);
    EXPECT_TRUE(spy.transmitted.empty());
    EXPECT_EQ(values.ReplyCode, "80");
}

TEST_F(CommandTableTest, EepromReadFirstResetsTheLineCounter)
{
    SelectDrive();
    values.EepromLineCounter = 7;
    SendCommand(link, CmdEepromReadFirst);
    EXPECT_EQ(values.EepromLineCounter, 0);
    EXPECT_EQ(adapter.transmitted.at(0).Payload[3], 0);
    values.EepromLineCounter = 7;
    SendCommand(link, CmdEepromReadNext);
    EXPECT_EQ(values.EepromLineCounter, 7);
}

class ResetReplyTest : public LinkTest {};

TEST_F(ResetReplyTest, RetryRulesAndWhatIsCleared)
{
    struct Case {
        int16_t state, retryBefore, r, retryAfter;
    };
    // Each case is state, retry before, r, retry after. With r nonzero the retry count becomes r.
    // With r zero, state 100 adds one (saturating at 32767) and state 200 resets it to 0.
    const Case cases[] = {{100, 4, 0, 5}, {200, 4, 0, 0}, {100, 4, 7, 7}, {0, 3, 2, 2}, {100, 32767, 0, 32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 1000 + c.r);
        values.CommState = c.state;
        values.retry = c.retryBefore;
        values.ReplyCode = "86";
        values.RxBytes[3] = "8";
        values.RxLineBytes[90] = "FF";
        values.msg_wait = 4;
        engineTimer.interval = 300;
        ResetReply(link, c.r);
        EXPECT_EQ(values.retry, c.retryAfter);
        EXPECT_EQ(values.ReplyCode, "");
        // Received byte texts are reset to "0", not emptied. msg_wait is left alone and the tick
        // returns to 25.
        EXPECT_EQ(values.RxBytes[3], "0");
        EXPECT_EQ(values.RxLineBytes[90], "0");
        EXPECT_EQ(values.msg_wait, 4);
        EXPECT_EQ(engineTimer.interval, 25);
    }
}

TEST_F(ResetReplyTest, ReplyDispatchedDuringThePumpIsCleared)
{
    // The reply set during the pump is still cleared, which shows the clearing comes after the
    // pump.
    onPump = [this] { values.ReplyCode = "86"; };
    ResetReply(link, 0);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(values.ReplyCode, "");
}

TEST_F(ResetReplyTest, ClosingWindowKeepsTheReplyState)
{
    // When the window starts closing during the pump, ResetReply returns without touching retry,
    // the reply or the tick.
    onPump = [this] { values.FormClosing = kTrue; };
    values.ReplyCode = "B2";
    engineTimer.interval = 300;
    values.CommState = 200;
    ResetReply(link, 3);
    EXPECT_EQ(values.retry, 3);
    EXPECT_EQ(values.ReplyCode, "B2");
    EXPECT_EQ(engineTimer.interval, 300);
}

TEST_F(ResetReplyTest, PollRecordsWithoutSending)
{
    SelectDrive();
    clock.local.second = 42.7;
    debug.Outgoing.Text = "x";
    values.CommandPending = kFalse;
    engineTimer.interval = 300;
    SendCommand(link, CmdReadSetup);
    PollCommand(link, 3);
    EXPECT_EQ(values.last_command, 3);
    EXPECT_EQ(values.ReplyCode, "80");
    EXPECT_EQ(adapter.transmitted.size(), 1u);
    // PollCommand appends the whole seconds of local time (42.7 shows as 42) and the command
    // number to the outgoing trace, and sends nothing.
    EXPECT_EQ(debug.Outgoing.Text, "Send:6    0  0  0  0  0  0  0  0\r\n< 42  3 > ");
    values.CommandPending = kFalse;
    engineTimer.interval = 300;
    PollCommand(link, 1);
    // A poll neither arms a reply nor changes the tick.
    EXPECT_EQ(values.CommandPending, kFalse);
    EXPECT_EQ(engineTimer.interval, 300);
}

TEST(WordConversionTest, SplitJoinAndConvert)
{
    struct Split {
        long long value;
        const char* high;
        const char* low;
    };
    // SplitWord clamps to 0–65535, so 70000 gives FF FF and -5 gives 00 00.
    for (Split s : {Split{70000, "FF", "FF"}, Split{-5, "00", "00"}, Split{10, "00", "0A"}, Split{0x1234, "12", "34"},
                    Split{65535, "FF", "FF"}}) {
        WordBytes b = SplitWord(s.value);
        EXPECT_EQ(b.HighText(), s.high) << s.value;
        EXPECT_EQ(b.LowText(), s.low) << s.value;
    }
    // JoinWord is high * 256 + low.
    EXPECT_EQ(JoinWord(0xFF, 0xFF), 65535);
    EXPECT_EQ(JoinWord(0x00, 0x7F), 127);

    // With 178 and 99, a value of 160 is stored as 10. With 175, 160 is kept; with 181, 151
    // becomes 1; with 182, 2.6 is rounded to 3. Passing stored bytes converts back the other way:
    // 0x00A0 with 178 and 55 gives 160.
    SetupValueConversion enc = ConvertSetupValue(178, 99, 160);
    EXPECT_EQ(enc.value, 10);
    EXPECT_EQ(enc.bytes.HighText(), "00");
    EXPECT_EQ(enc.bytes.LowText(), "0A");
    EXPECT_EQ(ConvertSetupValue(175, 99, 160).bytes.low, 160);
    EXPECT_EQ(ConvertSetupValue(181, 99, 151).bytes.low, 1);
    EXPECT_EQ(ConvertSetupValue(182, 99, 2.6).bytes.low, 3);
    SetupValueConversion dec = ConvertSetupValue(178, 55, 0, WordBytes{0x00, 0xA0});
    EXPECT_EQ(dec.value, 160);
}

}  // namespace
