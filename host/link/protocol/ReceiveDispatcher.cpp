/*
 * Turns controller reply frames into the shared link values and reply codes that the engine's
 * state steps read. Each DispatchTick first replays an answer the checks confirmed, then takes
 * frames from the adapter and feeds them to the heard record. It then dispatches each frame
 * through the selected family's table. A row maps an identifier to a handler that reads the
 * payload from the table's offset and sets ReplyCode. A run of silent ticks past
 * kSilentTicksBeforeLoss shows the disconnected text.
 */
#include "host/link/protocol/ReceiveDispatcher.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/AnswersOwed.h"
#include "host/link/protocol/WordConversion.h"
#include "protocol/HostProtocol.h"
#include "protocol/Protocol.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"

namespace host {
namespace {

bool SetupIndexHeld(int32_t i, const LinkValues& v)
{
    // With 256 raw slots and 340 records, only indexes 0..255 pass, so any other ReadIndex stores
    // nothing.
    return i >= 0 && size_t(i) < v.SetupReplyBytes.size() && size_t(i) < v.SetupValues.size();
}

// [i, idH, idL, valH, valL] after the node: id and value of variable i.
void SetupFirstHalf(LinkValues& v, const Reply& r)
{
    // The code is set even when the echoed index is not ReadIndex, which is one byte and never
    // matches 256 or more; the step then sees a half arrive with nothing stored.
    v.ReplyCode = "85";
    const uint8_t* p = r.d + r.at;
    const int32_t i = v.ReadIndex;
    if (p[0] != i || !SetupIndexHeld(i, v)) return;
    auto& raw = v.SetupReplyBytes[size_t(i)].slot;
    raw[IdHigh] = p[1];
    raw[IdLow] = p[2];
    raw[ValueHigh] = p[3];
    raw[ValueLow] = p[4];
    v.SetupValues[size_t(i)].id = JoinWord(p[1], p[2]);
    v.SetupValues[size_t(i)].valueText = ui::text::DecimalText(JoinWord(p[3], p[4]));
}

// [i, maxH, maxL, minH, minL]: then the read moves on when the record allows it.
void SetupSecondHalf(LinkValues& v, const Reply& r)
{
    v.ReplyCode = "86";
    const uint8_t* p = r.d + r.at;
    const int32_t i = v.ReadIndex;
    if (p[0] != i || !SetupIndexHeld(i, v)) return;
    auto& raw = v.SetupReplyBytes[size_t(i)].slot;
    raw[MaxHigh] = p[1];
    raw[MaxLow] = p[2];
    raw[MinHigh] = p[3];
    raw[MinLow] = p[4];
    SetupValueRecord& rec = v.SetupValues[size_t(i)];
    rec.max = JoinWord(p[1], p[2]);
    rec.min = JoinWord(p[3], p[4]);
    // The id is the one stored by this index's first half, and an id of 0 keeps ReadIndex where it
    // is. Example: ReadIndex 5, TotalSetupVariables 10, id 12 below the drive limit gives
    // ReadIndex 6.
    const bool idAllows = r.drive ? rec.id > 0 && rec.id < protocol::HostDriveSetupIdLimit : rec.id > 0;
    if (v.ReadIndex < v.TotalSetupVariables && idAllows) ++v.ReadIndex;
}

// [i, H, L, verdict]: 1 accepted, anything else refused.
void WriteVerdict(LinkValues& v, const Reply& r)
{
    const uint8_t verdict = r.d[r.at + 3];
    if (verdict == 1) {
        v.ReplyCode = "B2";
    } else {
        v.ReplyCode = "F7";
        v.RxBytes[3] = ui::text::HexText(verdict);  // the refusal byte, read by the write states
    }
}

void ErrorsCleared(LinkValues& v, const Reply& r)
{
    // Any other service reply leaves ReplyCode as it was; bytes are read from the payload start,
    // not the table offset.
    if (r.d[1] == protocol::ServiceGroup && r.d[2] == protocol::HostServiceClearErrors) v.ReplyCode = "BB";
}

void ErrorCode(LinkValues& v, const Reply& r)
{
    // An ErrorIndex outside 0..255 drops the code but still sets the count and A0.
    if (v.ErrorIndex >= 0 && size_t(v.ErrorIndex) < v.ErrorBuffer.size())
        v.ErrorBuffer[size_t(v.ErrorIndex)] = ui::text::HexText(r.d[2]);
    v.ErrorCount = r.d[3];
    v.ReplyCode = "A0";
}

void HourMeterPart(LinkValues& v, const Reply& r)
{
    const uint8_t* d = r.d;
    // Part 3, for example, fills hex slots 8..11; a part outside 1..4 stores nothing.
    if (d[1] >= 1 && d[1] <= 4)
        for (int k = 0; k < 4; ++k) v.HourMeterBytes[size_t(4 * (d[1] - 1) + k)] = ui::text::HexText(d[2 + k]);
    // This test does not depend on whether the part was stored.
    if (d[1] == d[0]) v.ReplyCode = "A1";
}

void RuntimeValue(LinkValues& v, const Reply& r)
{
    const uint8_t* d = r.d;
    // A reply for another index changes nothing, not even ReplyCode.
    if (d[0] != v.RuntimeIndex) return;
    const int32_t i = v.RuntimeIndex;
    if (i >= 0 && size_t(i) < v.RuntimeReplyBytes.size()) {
        auto& raw = v.RuntimeReplyBytes[size_t(i)].slot;
        raw[IdHigh] = d[1];
        raw[IdLow] = d[2];
        raw[ValueHigh] = d[3];
        raw[ValueLow] = d[4];
        v.RuntimeValues[size_t(i)].item = JoinWord(d[1], d[2]);
        v.RuntimeValues[size_t(i)].valueText = ui::text::DecimalText(JoinWord(d[3], d[4]));
    }
    // The reported count only; the page count is the runtime page build's
    // (its rows), so paging never leads to a page without rows.
    v.RuntimeItemCount = d[5];
    v.ReplyCode = "91";
}

// A line the copy step has not taken yet stands until it does: the same line
// answered twice in one tick (a request sent again) must neither advance the
// line counter twice nor give the line the next line's address.
bool LineWaitingForTheStep(const LinkValues& v)
{
    return v.ReplyCode == "B6" || v.ReplyCode == "B7";
}

void LineFirstHalf(LinkValues& v, const Reply& r)
{
    // While B6 or B7 waits, a repeated first half cannot overwrite the line the step has yet to
    // copy.
    if (LineWaitingForTheStep(v)) return;
    v.LineFirstHalf = 1;
    for (int k = 0; k < 8; ++k) v.RxLineBytes[size_t(5 + k)] = ui::text::HexText(r.d[k], 2);
}

void LineSecondHalf(LinkValues& v, const Reply& r)
{
    // A second half with no first half before it is dropped.
    if (v.LineFirstHalf != 1 || LineWaitingForTheStep(v)) return;
    v.RxLineBytes[3] = "00";
    // The address byte is the low byte of the counter times 16: counter 3 gives "30", and counter
    // 16 wraps to "00".
    v.RxLineBytes[4] = ui::text::HexText((unsigned(v.EepromLineCounter) * 16u) & 0xFFu, 2);
    // Counters 0..14 give B6 and 15 gives B7, the last of 16 lines.
    v.ReplyCode = v.EepromLineCounter < 15 ? "B6" : "B7";
    if (v.EepromLineCounter < INT32_MAX) ++v.EepromLineCounter;
    for (int k = 0; k < 8; ++k) v.RxLineBytes[size_t(13 + k)] = ui::text::HexText(r.d[k], 2);
    v.LineFirstHalf = 0;
}

void LineWritten(LinkValues& v, const Reply&)
{
    v.ReplyCode = "B8";
}

FamilyTable DriveTable()
{
    using namespace protocol;
    // Drive payloads start at byte 0; only the three setup rows name the controller.
    return FamilyTable{"Drive Controller",
                       0,
                       {{HostDriveSetupFirstHalf, SetupFirstHalf, true},
                        {HostDriveSetupSecondHalf, SetupSecondHalf, true},
                        {HostDriveSetupWriteReply, WriteVerdict, true},
                        {HostDriveServiceReply, ErrorsCleared, false},
                        {HostDriveErrorReply, ErrorCode, false},
                        {HostDriveHourMeterReply, HourMeterPart, false},
                        {HostDriveRuntimeReply, RuntimeValue, false},
                        {HostDriveEepromFirstHalf, LineFirstHalf, false},
                        {HostDriveEepromSecondHalf, LineSecondHalf, false},
                        {HostDriveLineWritten, LineWritten, false}}};
}

FamilyTable CrTable()
{
    using namespace protocol;
    // CR payloads start at byte 1, past the node byte, and CR has no service, error, hour meter or
    // runtime rows.
    return FamilyTable{"CR Controller",
                       1,
                       {{HostCrSetupFirstHalf, SetupFirstHalf, true},
                        {HostCrSetupSecondHalf, SetupSecondHalf, true},
                        {HostCrSetupWriteReply, WriteVerdict, true},
                        {HostCrEepromFirstHalf, LineFirstHalf, false},
                        {HostCrEepromSecondHalf, LineSecondHalf, false},
                        {HostCrLineWritten, LineWritten, false}}};
}

}  // namespace

const ReplyTables& HostReplyTables()
{
    static const ReplyTables tables{DriveTable(), CrTable()};
    return tables;
}

// The remaining rows keep their name, offset and order; every row with a listed identifier is
// dropped.
FamilyTable WithoutReplies(const FamilyTable& table, std::initializer_list<uint32_t> identifiers)
{
    FamilyTable out{table.name, table.at, {}};
    for (const ReplyRow& row : table.rows)
        if (std::find(identifiers.begin(), identifiers.end(), row.identifier) == identifiers.end())
            out.rows.push_back(row);
    return out;
}

namespace {

// confirmed: an answer held back until it was confirmed, counted already.
FrameEffect HandleFrame(const CanFrameRecord& frame, LinkValues& values, const ReplyTables& tables, bool confirmed)
{
    // With no family selected, or a frame that is not the controller's, nothing is changed and no
    // controller is named.
    const Family family = SelectedFamily(values);
    if (family == Family::None || !protocol::IsControllerFrame(frame)) return {};
    const FamilyTable& table = family == Family::Drive ? tables.drive : tables.cr;
    for (const ReplyRow& row : table.rows) {
        if (row.identifier != frame.Identifier) continue;
        // A frame that TakeAnswerFrame refuses reaches no handler; only the first row with the
        // identifier is tried.
        if (!confirmed && !TakeAnswerFrame(values, frame)) return {};
        const std::string before = values.ReplyCode;
        row.handle(values, {frame.Payload, table.at, family == Family::Drive});
        // The answer bookkeeping learns whether the handler changed ReplyCode, compared by text.
        if (!confirmed) AnswerFrameHandled(values, frame, values.ReplyCode != before);
        return {row.namesController ? table.name : nullptr};
    }
    return {};
}

}  // namespace

FrameEffect DispatchFrame(const CanFrameRecord& frame, LinkValues& values, const ReplyTables& tables)
{
    return HandleFrame(frame, values, tables, false);
}

namespace {

// The node byte a connection value names; none (a value no byte has) when it
// names no byte.
int NodeByte(const std::string& text)
{
    // A value of 2 gives 2, while 300 or -1 gives 256; 2.5 truncates to 2.
    const double value = ui::text::ReadBoxValue(text);
    return value >= 0 && value <= 255 ? int(value) : 256;
}

}  // namespace

connection::ControllerFrames ConnectedControllerFrames(const LinkValues& values)
{
    using namespace protocol;
    switch (SelectedFamily(values)) {
    case Family::Drive:
        // The drive pairs four identifiers with its controller code's byte, and CR pairs two with
        // its node byte; no family gives an empty set.
        return {{IdHeartbeatPage, IdServiceReply, IdIdentityReply, IdIdentityExtra},
                NodeByte(values.ControllerCodeText)};
    case Family::Cr: return {{IdCrPage, HostCrIdentityReply}, NodeByte(values.NodeText)};
    case Family::None: break;
    }
    return {};
}

const char* DisconnectedText(bool chinese)
{
    return chinese ? "CAN 连接不上" : "CAN Disconnected";
}

void DispatchTick(HostLink& link)
{
    LinkValues& v = link.values;
    const connection::ConnectionState& c = link.conn;
    connection::CanAdapter& adapter = link.adapter;
    // A confirmed answer goes in ahead of new frames, marked confirmed so it is not taken or
    // counted again.
    for (const CanFrameRecord& f : TakeConfirmedAnswer(v))
        HandleFrame(f, v, link.replies ? *link.replies : HostReplyTables(), true);
    CanFrameRecord slots[kReceiveSlots];
    // The previous look becomes the bound after which this tick's frames arrived, and the new look
    // is stamped before Receive.
    v.timing.arrivedAfterNs = v.timing.lookedNs;
    v.timing.lookedNs = ui::CurrentClock().MonotonicNanoseconds();
    int32_t n = adapter.Receive(c.AdapterDeviceType, 0, c.AdapterChannel, slots, kReceiveCapacity, kReceiveWaitMs);
    // A negative count is clamped to 0 and a large one to capacity, so Took never reads past
    // slots.
    v.heard.Took(slots, std::clamp(n, 0, kReceiveCapacity), ui::CurrentClock().MonotonicNanoseconds());
    connection::ClearQueue(v.heard, adapter, c);
    if (n <= 0) {
        CanErrorRecord error;
        adapter.ReadErrInfo(c.AdapterDeviceType, 0, c.AdapterChannel, &error);
        v.no_data_cnt = AddCount(v.no_data_cnt, 1);
        if (link.parts.afterReceive) link.parts.afterReceive(false);
        // Every silent tick past the limit shows the text again and hides the detection window;
        // the count saturates at 32767.
        if (v.no_data_cnt > kSilentTicksBeforeLoss) {
            std::string text = DisconnectedText(link.Chinese());
            if (link.parts.detectionWindow) link.parts.detectionWindow->SetText2(text);
            if (link.parts.mainWindow) {
                link.parts.mainWindow->SetStatus(text);
                link.parts.mainWindow->SetTypeNVersion(text);
            }
            if (link.parts.detectionWindow) link.parts.detectionWindow->Hide();
        }
        return;
    }
    n = std::min(n, kReceiveCapacity);
    for (int32_t k = 0; k < n; ++k) {
        // Each frame reaches HeardRequest before the reply tables, and any frame, matched or not,
        // resets the silent count.
        HeardRequest(link, slots[k]);
        FrameEffect e = DispatchFrame(slots[k], v, link.replies ? *link.replies : HostReplyTables());
        if (e.typeNVersion && link.parts.mainWindow) link.parts.mainWindow->SetTypeNVersion(e.typeNVersion);
        v.no_data_cnt = 0;
    }
    if (link.parts.afterReceive) link.parts.afterReceive(true);
}

}  // namespace host
