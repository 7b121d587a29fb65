// The frames every program builds and the trace lines written about frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/Bootloader.h"
#include "protocol/Protocol.h"

namespace {

using namespace protocol;

// Returns all eight payload bytes whatever PayloadLength says, so the tests also see that builders
// leave the unused bytes zero.
std::vector<uint8_t> Bytes(const CanFrameRecord& f)
{
    return {f.Payload, f.Payload + 8};
}

// Each builder must give its identifier, length and bytes, with the remote, extended,
// transmit-mode and receive-time fields all zero.
TEST(ProtocolFrames, BuildersGiveStandardDataFramesWithTheirBytes)
{
    // The heartbeat takes all eight settings bytes as given, with length 8.
    const uint8_t settings[8] = {29, 1, 2, 3, 4, 5, 6, 32};
    struct Case {
        const char* name;
        CanFrameRecord frame;
        uint32_t id;
        uint8_t length;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"identify", IdentifyRequestFrame(), 0x005, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"co-processor version",
         ServiceRequestFrame(29, ServiceCoprocessorVersion),
         0x001,
         5,
         {29, 0x03, 0x86, 0, 0, 0, 0, 0}},
        {"hand-over", ServiceRequestFrame(41, ServiceHandOver, 1), 0x001, 5, {41, 0x03, 0x27, 0, 1, 0, 0, 0}},
        {"keep-alive", KeepAliveFrame(), 0x000, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"panel command",
         PanelCommandFrame(21, PanelGroupAux, 0x01, 0x01, 0x64),
         0x001,
         5,
         {21, 0xF8, 0x01, 0x01, 0x64, 0, 0, 0}},
        {"panel heartbeat", PanelHeartbeatFrame(settings), 0x000, 8, {29, 1, 2, 3, 4, 5, 6, 32}},
        {"diagnostic tick", DiagCommandFrame(DiagOutputValve, 0), 0x449, 3, {0x03, 0x20, 0, 0, 0, 0, 0, 0}},
        {"diagnostic alarm on", DiagCommandFrame(DiagOutputAlarm, 1), 0x449, 3, {0x03, 0x80, 1, 0, 0, 0, 0, 0}},
        {"diagnostic pump level", DiagCommandFrame(DiagOutputPump, 0xFF), 0x449, 3, {0x03, 0x10, 0xFF, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.frame.Identifier) << c.name;
        EXPECT_EQ(c.length, c.frame.PayloadLength) << c.name;
        EXPECT_EQ(c.bytes, Bytes(c.frame)) << c.name;
        // The four flags are summed so that one expectation covers them all.
        EXPECT_EQ(0, c.frame.IsRemote + c.frame.IsExtended + c.frame.TransmitMode + c.frame.ReceiveTimeValid) << c.name;
    }
}

// Each trace line is compared with its whole expected text, including the \r\n ending and any \r\n
// before it.
TEST(ProtocolLines, EachLineHasItsPrefixRadixAndBreaks)
{
    // A service reply from node 29 with five data bytes, for the receive lines.
    CanFrameRecord reply = MakeDataFrame(IdServiceReply, {29, 3, 134, 1, 2});
    // wide gets identifier 0x12AB0001. Its bytes 0x12, 0xAB, 0x00, 0x01 print as 18 171 0 1 in
    // decimal or as 12 AB in hexadecimal, and lines without fullIdentifier show only the first
    // two.
    CanFrameRecord wide = PanelCommandFrame(0xAB, PanelGroupSpecial, 0x99, 0x99, 0xFF);
    wide.Identifier = 0x12AB0001;
    struct Case {
        std::string line, expected;
    };
    // The lines differ in prefix, a blank after the prefix, radix, a leading break and column
    // spacing. With wholeIdentifier, 0x30A prints as one number, 778, while HostSendLine prints it
    // in hex as 30A before the data bytes. The boot lines always show eight data bytes.
    const Case cases[] = {
        {KeepAliveLine(KeepAliveFrame()), "发送:0  0    0  0  0  0  0  0  0  0\r\n"},
        {RuntimeKeepAliveLine(KeepAliveFrame(), false), "Send: 0   0     0   0   0   0   0   0   0   0\r\n"},
        {RuntimeKeepAliveLine(KeepAliveFrame(), true), "发送: 0   0     0   0   0   0   0   0   0   0\r\n"},
        {DiagTickLine(DiagCommandFrame(DiagOutputValve, 0)), "发送: 0   0     3   32   0   0   0   0   0   0\r\n"},
        {DiagTickLine(wide), "发送: 18   171     171   255   153   153   255   0   0   0\r\n"},
        {TraceLine("x", wide, {.radix = TraceRadix::Hexadecimal, .leadingBreak = true, .blankBeforeNumbers = true}),
         "\r\nx 12   AB     AB   FF   99   99   FF   0   0   0\r\n"},
        {TraceLine("x", wide, {.fullIdentifier = true, .blankBeforeNumbers = true}),
         "x 18   171     0   1     171   255   153   153   255   0   0   0\r\n"},
        {TraceLine("x", MakeDataFrame(0x30A, {2}), {.wholeIdentifier = true, .blankBeforeNumbers = true}),
         "x 778     2   0   0   0   0   0   0   0\r\n"},
        {PanelSendLine(DiagCommandFrame(DiagOutputAlarm, 1), false), "Send:0  0    3  80  1  0  0  0  0  0\r\n"},
        {ServiceReplyLine(reply, false), "\r\nReceive:0  0    29  3  134  1  2  0  0  0\r\n"},
        {ServiceReplyLine(reply, true), "\r\n接受:0  0    29  3  134  1  2  0  0  0\r\n"},
        {PanelSendLine(PanelCommandFrame(29, PanelGroupOutputs, 5, 0, 0), false),
         "Send:0  0    1D  F7  5  0  0  0  0  0\r\n"},
        {PanelSendLine(wide, true), "发送:12  AB    AB  FF  99  99  FF  0  0  0\r\n"},
        {TraceLine("x", wide, {TraceRadix::Decimal, true}), "\r\nx18  171    171  255  153  153  255  0  0  0\r\n"},
        {TraceLine("x", wide, {.radix = TraceRadix::Decimal, .fullIdentifier = true}),
         "x18  171    0  1    171  255  153  153  255  0  0  0\r\n"},
        {BootSendLine(BootFrame(0x048, {})), "Send:0  0    0  72    0  0  0  0  0  0  0  0\r\n"},
        {BootReceiveLine("receive:", BootFrame(IdBootStatusPanel, {0x81})),
         "\r\nreceive:0  0    0  224    129  0  0  0  0  0  0  0\r\n"},
        {HostSendLine(MakeDataFrame(0x006, {12})), "Send:6    C  0  0  0  0  0  0  0\r\n"},
        {HostSendLine(MakeDataFrame(0x30A, {2, 2, 0, 0, 0x10, 0, 0, 0})), "Send:30A    2  2  0  0  10  0  0  0\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.line);
}

TEST(ProtocolLines, RecordLineShowsTimeIdentifierLengthAndBytesWithinTheLength)
{
    CanFrameRecord longLength = MakeDataFrame(IdHeartbeatPage, {1, 2, 3, 4, 5, 6, 7, 8});
    longLength.PayloadLength = 12;  // malformed length from a bus: bytes stop at eight
    struct Case {
        double t;
        CanFrameRecord frame;
        const char* line;
    };
    const Case cases[] = {
        {12345.4, MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}), "12.345 001 5 1D F7 05 00 01"},
        {0, IdentifyRequestFrame(), "0.000 005 0"},
        {-3, KeepAliveFrame(), "0.000 000 3 00 00 00"},
        {61000.6, KeepAliveFrame(), "61.001 000 3 00 00 00"},
        {1.5, longLength, "0.002 080 12 01 02 03 04 05 06 07 08"},
        {0, MakeDataFrame(0x1234, {}), "0.000 1234 0"},
        {999.5, MakeDataFrame(0x18FF0001, {0xAB}), "1.000 18FF0001 1 AB"},
        {5, longLength, "0.005 080 12 01 02 03 04 05 06 07 08"},
    };
    // Each expected line is also the failure label, so a mismatch names its case.
    for (const Case& c : cases) EXPECT_EQ(c.line, RecordLine(c.t, c.frame)) << c.line;
}

}  // namespace
