/*
 * Builds the frames the tools send from the identifier constants and payload layouts, and renders
 * any frame as a text trace line. Each builder fills a small payload array and passes it through
 * Frame, which splits the identifier into four bytes for MakeDataFrame. TraceLine is the single
 * formatter, and the named line functions only choose its prefix and TraceFormat. RecordLine uses
 * a separate format with a millisecond timestamp and only the bytes within the frame's length.
 */
#include "protocol/Protocol.h"

#include <cmath>

#include "ui/NumberText.h"

namespace protocol {
namespace {

// The four identifier bytes, most significant first, as every sender builds them.
CanFrameRecord Frame(uint32_t id, const uint8_t* data, uint8_t length)
{
    // For example, IdDiagCommand 0x449 becomes the bytes 0x00, 0x00, 0x04, 0x49.
    return MakeDataFrame(uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), data, length);
}

void AppendNumber(std::string& line, unsigned value, TraceRadix radix)
{
    char buf[24];
    const std::size_t n =
        radix == TraceRadix::Decimal ? ui::text::FormatDecimal(buf, value) : ui::text::FormatHex(buf, value);
    // Only the n characters the formatter reports are appended, so buf needs no terminator.
    line.append(buf, n);
}

}  // namespace

CanFrameRecord IdentifyRequestFrame()
{
    return Frame(IdCmdIdentify, nullptr, 0);
}

CanFrameRecord ServiceRequestFrame(uint8_t node, uint8_t function, uint8_t flag)
{
    // With the default flag, ServiceRequestFrame(29, ServiceCoprocessorVersion) gives 1D 03 86 00
    // 00.
    const uint8_t data[5] = {node, ServiceGroup, function, 0, flag};
    return Frame(IdServiceRequest, data, 5);
}

CanFrameRecord KeepAliveFrame()
{
    // Shares identifier 0 with the panel heartbeat; only the length differs, 3 here against 8
    // there.
    const uint8_t data[3] = {0, 0, 0};
    return Frame(IdKeepAlive, data, 3);
}

CanFrameRecord PanelCommandFrame(uint8_t node, uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value)
{
    const uint8_t data[5] = {node, group, item, levelFlag, value};
    return Frame(IdPanelCommand, data, 5);
}

CanFrameRecord PanelHeartbeatFrame(const uint8_t (&settings)[8])
{
    // The reference-to-array parameter only accepts exactly eight bytes, and all eight are sent.
    return Frame(IdPanelHeartbeat, settings, 8);
}

CanFrameRecord DiagCommandFrame(uint8_t code, uint8_t value)
{
    // D0 is always DiagCommandPrefix, so only the output code and value vary.
    const uint8_t data[3] = {DiagCommandPrefix, code, value};
    return Frame(IdDiagCommand, data, 3);
}

std::string TraceLine(std::string_view prefix, const CanFrameRecord& frame, TraceFormat format)
{
    std::string line;
    // Only an estimate to avoid reallocations; longer lines still grow past it.
    line.reserve(prefix.size() + 64);
    if (format.leadingBreak) line += "\r\n";
    line += prefix;
    // With blankBeforeNumbers, each fixed separator gains one more blank, so "  " between data
    // bytes reads as three characters.
    auto number = [&](unsigned value) {
        if (format.blankBeforeNumbers) line += ' ';
        AppendNumber(line, value, format.radix);
    };
    // Standard identifiers fit in 11 bits, so the two high bytes print as "0  0"; wholeIdentifier
    // instead prints e.g. 0x006 as "6" in hexadecimal.
    if (format.wholeIdentifier) {
        number(frame.Identifier);
    } else {
        number((frame.Identifier >> 24) & 0xFF);
        line += "  ";
        number((frame.Identifier >> 16) & 0xFF);
    }
    line += "    ";
    if (format.fullIdentifier) {
        number((frame.Identifier >> 8) & 0xFF);
        line += "  ";
        number(frame.Identifier & 0xFF);
        line += "    ";
    }
    // Always eight bytes whatever PayloadLength says, so bytes past the length show whatever the
    // record holds.
    for (int i = 0; i < 8; ++i) {
        if (i > 0) line += "  ";
        number(frame.Payload[i]);
    }
    line += "\r\n";
    return line;
}

std::string KeepAliveLine(const CanFrameRecord& frame)
{
    // Positional initialisation: the second member is leadingBreak, so false here gives no leading
    // CR LF.
    return TraceLine("发送:", frame, {TraceRadix::Decimal, false});
}

std::string RuntimeKeepAliveLine(const CanFrameRecord& frame, bool chinese)
{
    // Designated initialisation leaves leadingBreak, fullIdentifier and wholeIdentifier at false.
    return TraceLine(PanelSendPrefix(chinese), frame, {.radix = TraceRadix::Decimal, .blankBeforeNumbers = true});
}

std::string DiagTickLine(const CanFrameRecord& frame)
{
    return TraceLine("发送:", frame, {.radix = TraceRadix::Decimal, .blankBeforeNumbers = true});
}

std::string ServiceReplyLine(const CanFrameRecord& frame, bool chinese)
{
    // The positional true sets leadingBreak, so the reply stands apart behind a CR LF.
    return TraceLine(chinese ? "接受:" : "Receive:", frame, {TraceRadix::Decimal, true});
}

std::string PanelSendPrefix(bool chinese)
{
    return chinese ? "发送:" : "Send:";
}

std::string PanelSendLine(const CanFrameRecord& frame, bool chinese)
{
    return TraceLine(PanelSendPrefix(chinese), frame, {TraceRadix::Hexadecimal, false});
}

std::string HostSendLine(const CanFrameRecord& frame)
{
    return TraceLine("Send:", frame, {.radix = TraceRadix::Hexadecimal, .wholeIdentifier = true});
}

std::string RecordLine(double tMs, const CanFrameRecord& frame)
{
    // Times at or below zero print as 0; others round to whole milliseconds, e.g. 12345.4 becomes
    // 12345 and, with three decimals, "12.345".
    const long long ms = tMs <= 0 ? 0 : (long long)std::llround(tMs);
    std::string line = ui::text::FixedPointText(ms, 3);
    line += ' ';
    line += ui::text::HexText(frame.Identifier, 3);
    line += ' ';
    line += ui::text::DecimalText(frame.PayloadLength);
    // The length itself is printed raw above, but the loop stops at the eight bytes Payload holds.
    const unsigned n = frame.PayloadLength > 8 ? 8 : frame.PayloadLength;
    for (unsigned i = 0; i < n; ++i) {
        line += ' ';
        line += ui::text::HexText(frame.Payload[i], 2);
    }
    return line;
}

}  // namespace protocol
