/*
 * Describes every host command as a table row holding one frame layout per controller family, then
 * turns a row plus the current LinkValues into CAN frame records. BuildCommandFrames finds the
 * row, picks the layout for SelectedFamily and resolves each DataByte through SourceValue. A byte
 * outside 0..255 sets valueOutOfRange, and nothing is sent. The EEPROM line write is the one
 * command built outside the table, as three frames from a setup-file line. WithoutFrames derives
 * tables that keep numbers and names but send nothing.
 */
#include "host/link/protocol/CommandSet.h"

#include "host/link/protocol/WordConversion.h"
#include "protocol/HostProtocol.h"
#include "ui/NumberText.h"

namespace host {
namespace {

using S = ByteSource;
// A byte read from a link value when the frame is built; its constant stays 0 and is ignored.
constexpr DataByte B(S s)
{
    return {s, 0};
}
constexpr DataByte K(uint8_t c)
{
    return {S::Constant, c};
}

FrameLayout Frame(uint32_t offset, std::vector<DataByte> data)
{
    return {true, offset, std::move(data)};
}
FrameLayout None()
{
    return {};
}

// Five data bytes: the first comes from the given source, then the service group, the function, a
// zero and the flag. The rows use the controller code for drive and the node for cr; the flag is 1
// for setup-write begin and 0 for its end.
FrameLayout Service(S first, uint8_t function, uint8_t flag)
{
    return Frame(protocol::HostServiceRequestOffset, {B(first), K(protocol::ServiceGroup), K(function), K(0), K(flag)});
}

// The list is capped at eight bytes, so adding a node drops the last constant zero. Without a node
// the bytes are line command, 0, 0, address, 0, 0, 0, 0; with a node they are node, line command,
// 0, 0, address, 0, 0, 0.
std::vector<DataByte> EepromRead(bool withNode)
{
    std::vector<DataByte> d;
    if (withNode) d.push_back(B(S::Node));
    for (DataByte b : {K(protocol::HostEepromReadLine), K(0), K(0), B(S::EepromAddress), K(0), K(0), K(0), K(0)})
        if (d.size() < 8) d.push_back(b);
    return d;
}

// Rows are listed in command order 0..20, and numbers 4, 5, 12 and 13 have an empty name and no
// layout for either family. The cr layouts put the node byte first, and a tickMs of 0 leaves the
// engine tick as it is.
std::vector<CommandRow> MakeRows()
{
    using namespace protocol;
    return {
        {CmdIdentify, "CmdIdentify", Frame(HostIdentifyOffset, {}), Frame(HostIdentifyOffset, {B(S::Node)}), 0},
        {CmdReadSetup, "CmdReadSetup", Frame(HostReadSetupOffset, {B(S::ReadIndex)}),
         Frame(HostReadSetupOffset, {B(S::Node), B(S::ReadIndex)}), 25},
        {CmdWriteSetup, "CmdWriteSetup",
         Frame(HostWriteSetupOffset, {B(S::UpdateParamIndex), B(S::ValueHigh), B(S::ValueLow)}),
         Frame(HostWriteSetupOffset, {B(S::Node), B(S::UpdateParamIndex), B(S::ValueHigh), B(S::ValueLow)}), 300},
        {CmdReadRuntime, "CmdReadRuntime", Frame(HostReadRuntimeOffset, {B(S::RuntimeIndex)}),
         Frame(HostReadRuntimeOffset, {B(S::Node), B(S::RuntimeIndex)}), 300},
        {4, "", None(), None(), 0},
        {5, "", None(), None(), 0},
        {CmdReadError, "CmdReadError", Frame(HostReadErrorOffset, {B(S::ErrorIndex)}),
         Frame(HostReadErrorOffset, {B(S::Node), B(S::ErrorIndex)}), 25},
        {CmdEnterBootload, "CmdEnterBootload", None(), None(), 0},
        {CmdBootloadGo, "CmdBootloadGo", None(), None(), 0},
        {CmdEepromReadFirst, "CmdEepromReadFirst", Frame(HostEepromLineOffset, EepromRead(false)),
         Frame(HostEepromLineOffset, EepromRead(true)), 0},
        {CmdEepromReadNext, "CmdEepromReadNext", Frame(HostEepromLineOffset, EepromRead(false)),
         Frame(HostEepromLineOffset, EepromRead(true)), 0},
        {CmdEepromReadAgain, "CmdEepromReadAgain", None(), None(), 0},
        {12, "", None(), None(), 0},
        {13, "", None(), None(), 0},
        // Three frames from the current setup-file line; built apart below.
        {CmdEepromWriteLine, "CmdEepromWriteLine", None(), None(), 0},
        {CmdFirmwareLine, "CmdFirmwareLine", None(), None(), 0},
        {CmdReadHourMeters, "CmdReadHourMeters", Frame(HostDriveHourMeterOffset, {}),
         Frame(HostCrHourMeterOffset, {B(S::Node)}), 25},
        {CmdClearErrors, "CmdClearErrors", Service(S::Code, HostServiceClearErrors, 1),
         Service(S::Node, HostServiceClearErrors, 1), 25},
        {CmdSetupWriteBegin, "CmdSetupWriteBegin", Service(S::Code, HostServiceSetupWrite, 1), None(), 25},
        {CmdSetupWriteEnd, "CmdSetupWriteEnd", Service(S::Code, HostServiceSetupWrite, 0), None(), 25},
        {CmdService15, "CmdService15", Service(S::Code, HostService15, 1), Service(S::Node, HostService15, 1), 25},
    };
}

// A node or code text as a data byte: a whole number 0..255, else -1.
int ByteFromText(const std::string& text)
{
    const std::optional<double> n = ui::text::ReadWholeNumber(text);
    // Missing numbers, negatives, values over 255 and fractions such as 12.5 all come back as -1.
    if (!n || *n < 0 || *n > 255 || *n != double(int(*n))) return -1;
    return int(*n);
}

// The byte a source gives, or -1 when it does not fit a data byte.
long long SourceValue(DataByte b, const LinkValues& v)
{
    switch (b.source) {
    case S::Constant: return b.constant;
    case S::Node: return ByteFromText(v.NodeText);
    case S::Code: return ByteFromText(v.ControllerCodeText);
    case S::ReadIndex: return v.ReadIndex;
    case S::RuntimeIndex: return v.RuntimeIndex;
    case S::ErrorIndex: return v.ErrorIndex;
    case S::UpdateParamIndex: return v.UpdateParamIndex;
    case S::ValueHigh: return v.UpdateValueHigh;
    case S::ValueLow: return v.UpdateValueLow;
    // A line counter of 3 gives 48; a counter of 16 gives 256, which the caller rejects as not
    // fitting a byte.
    case S::EepromAddress: return (long long)v.EepromLineCounter * 16;
    }
    return -1;
}

// Only the identifier and length are set; the payload keeps CanFrameRecord's defaults until the
// caller fills it.
CanFrameRecord EmptyRecord(uint32_t identifier, uint8_t length)
{
    CanFrameRecord f;
    f.Identifier = identifier;
    f.PayloadLength = length;
    return f;
}

void BuildLineWrite(const LinkValues& v, Family family, CommandFrames& out)
{
    int index = v.SetupFileLineIndex;
    // SetupFileLineIndex is 1-based, so index 1 is the first entry of SetupFileFields. An index of
    // 0 or one past the end marks the value out of range.
    if (index < 1 || size_t(index) > v.SetupFileFields.size()) {
        out.valueOutOfRange = true;
        return;
    }
    const SetupLineFields& line = v.SetupFileFields[size_t(index) - 1];
    WordBytes address = SplitWord(line.address);
    std::vector<uint8_t> wordBytes;
    for (uint32_t w : line.words) {
        WordBytes b = SplitWord(w);
        wordBytes.push_back(b.high);
        wordBytes.push_back(b.low);
    }
    // The debug text is filled before the family check, so it appears even when no family is
    // selected and nothing is sent.
    out.debugStat = "SETUP_WRITE_COMMAND &H44 &H0F &H" + address.HighText() + " &H" + address.LowText();
    for (uint8_t b : wordBytes) out.debugStat += " &H" + ui::text::HexText(b, 2);

    if (family == Family::None) return;
    std::vector<uint8_t> first;
    // For the cr family the node byte leads, and the eight-byte cap below drops the last constant
    // zero, as in EepromRead.
    if (family == Family::Cr) {
        int node = ByteFromText(v.NodeText);
        if (node < 0) {
            out.valueOutOfRange = true;
            return;
        }
        first.push_back(uint8_t(node));
    }
    for (uint8_t b : {protocol::HostEepromWriteLine, uint8_t(0), address.high, address.low, uint8_t(0), uint8_t(0),
                      uint8_t(0), uint8_t(0)})
        if (first.size() < 8) first.push_back(b);

    // Frame one carries the command and address, frame two word bytes 0..7 and frame three word
    // bytes 8..15. These are the high/low pairs of words one to four and five to eight.
    CanFrameRecord f1 = EmptyRecord(v.CanIdBase + protocol::HostEepromLineOffset, 8);
    CanFrameRecord f2 = EmptyRecord(v.CanIdBase + protocol::HostEepromWordsFirstOffset, 8);
    CanFrameRecord f3 = EmptyRecord(v.CanIdBase + protocol::HostEepromWordsSecondOffset, 8);
    for (int k = 0; k < 8; ++k) {
        f1.Payload[k] = first[size_t(k)];
        f2.Payload[k] = wordBytes[size_t(k)];
        f3.Payload[k] = wordBytes[size_t(8 + k)];
    }
    out.frames = {f1, f2, f3};
}

}  // namespace

const CommandTable& CommandRows()
{
    // Built on the first call and shared afterwards, so pointers returned by FindCommand stay
    // valid for the program's run.
    static const CommandTable rows = MakeRows();
    return rows;
}

const CommandRow* FindCommand(int16_t command, const CommandTable& rows)
{
    // A linear scan that returns the first row with the number; a number without a row, such as
    // 21, gives nullptr.
    for (const CommandRow& r : rows)
        if (r.number == command) return &r;
    return nullptr;
}

CommandTable WithoutFrames(const CommandTable& rows, std::initializer_list<int16_t> commands)
{
    CommandTable out = rows;
    for (CommandRow& r : out)
        for (int16_t c : commands)
            if (r.number == c) {
                r.drive = r.cr = None();
                r.tickMs = 0;
            }
    return out;
}

CommandFrames BuildCommandFrames(int16_t command, const LinkValues& v, const CommandTable& rows)
{
    CommandFrames out;
    const CommandRow* row = FindCommand(command, rows);
    if (!row) return out;
    // The tick is copied from the row before any other check, so a command that ends up sending
    // nothing still reports its tick.
    out.tickMs = row->tickMs;
    Family family = SelectedFamily(v);
    if (command == CmdEepromWriteLine) {
        BuildLineWrite(v, family, out);
        return out;
    }
    if (family == Family::None) return out;
    const FrameLayout& layout = family == Family::Drive ? row->drive : row->cr;
    if (!layout.present) return out;
    CanFrameRecord f = EmptyRecord(v.CanIdBase + layout.offset, uint8_t(layout.data.size()));
    for (size_t k = 0; k < layout.data.size(); ++k) {
        long long b = SourceValue(layout.data[k], v);
        // The first byte that does not fit drops the whole frame: frames stays empty and
        // valueOutOfRange is set.
        if (b < 0 || b > 255) {
            out.valueOutOfRange = true;
            return out;
        }
        f.Payload[k] = uint8_t(b);
    }
    out.frames = {f};
    return out;
}

std::string PollTraceText(int seconds, int16_t command)
{
    // Seconds 12 and command 3 give "< 12  3 > ".
    return "< " + ui::text::DecimalText(seconds) + "  " + ui::text::DecimalText(command) + " > ";
}

}  // namespace host
