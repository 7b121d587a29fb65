#include "host/link/protocol/ReceiveDispatcher.h"

#include <algorithm>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/WordConversion.h"
#include "protocol/HostProtocol.h"
#include "ui/NumberText.h"

namespace host {
namespace {

constexpr const char* kDriveText = "Drive Controller";
constexpr const char* kCrText = "CR Controller";

bool SetupIndexHeld(int32_t i, const LinkValues& v)
{
    return i >= 0 && size_t(i) < v.SetupReplyBytes.size() && size_t(i) < v.SetupValues.size();
}

// a, b: id; c, d: value.
void SetupFirstHalf(LinkValues& v, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    int32_t i = v.ReadIndex;
    if (!SetupIndexHeld(i, v)) return;
    auto& raw = v.SetupReplyBytes[size_t(i)].slot;
    raw[IdHigh] = a;
    raw[IdLow] = b;
    raw[ValueHigh] = c;
    raw[ValueLow] = d;
    v.SetupValues[size_t(i)].id = JoinWord(a, b);
    v.SetupValues[size_t(i)].valueText = ui::text::DecimalText(JoinWord(c, d));
}

// a, b: max; c, d: min. Then the read moves on when the record allows it.
void SetupSecondHalf(LinkValues& v, const uint8_t* p, bool drive)
{
    int32_t i = v.ReadIndex;
    if (!SetupIndexHeld(i, v)) return;
    auto& raw = v.SetupReplyBytes[size_t(i)].slot;
    raw[MaxHigh] = p[0];
    raw[MaxLow] = p[1];
    raw[MinHigh] = p[2];
    raw[MinLow] = p[3];
    SetupValueRecord& rec = v.SetupValues[size_t(i)];
    rec.max = JoinWord(p[0], p[1]);
    rec.min = JoinWord(p[2], p[3]);
    bool idAllows = drive ? rec.id > 0 && rec.id < protocol::HostDriveSetupIdLimit : rec.id > 0;
    if (v.ReadIndex < v.TotalSetupVariables && idAllows) ++v.ReadIndex;
}

void WriteReply(LinkValues& v, uint8_t verdict)
{
    if (verdict == 1) {
        v.ReplyCode = "B2";
    } else {
        v.ReplyCode = "F7";
        v.RxBytes[3] = ui::text::HexText(verdict);  // the refusal byte, read by the write states
    }
}

void LineFirstHalf(LinkValues& v, const uint8_t* d)
{
    v.LineFirstHalf = 1;
    for (int k = 0; k < 8; ++k) v.RxLineBytes[size_t(5 + k)] = ui::text::HexText(d[k], 2);
}

void LineSecondHalf(LinkValues& v, const uint8_t* d)
{
    if (v.LineFirstHalf != 1) return;
    v.RxLineBytes[3] = "00";
    v.RxLineBytes[4] = ui::text::HexText((unsigned(v.EepromLineCounter) * 16u) & 0xFFu, 2);
    v.ReplyCode = v.EepromLineCounter < 15 ? "B6" : "B7";
    if (v.EepromLineCounter < INT32_MAX) ++v.EepromLineCounter;
    for (int k = 0; k < 8; ++k) v.RxLineBytes[size_t(13 + k)] = ui::text::HexText(d[k], 2);
    v.LineFirstHalf = 0;
}

FrameEffect DriveFrame(const CanFrameRecord& f, LinkValues& v)
{
    using namespace protocol;
    const uint8_t* d = f.Payload;
    FrameEffect e;
    switch (f.Identifier) {
    case HostDriveSetupFirstHalf:
        e.typeNVersion = kDriveText;
        v.ReplyCode = "85";
        if (d[0] == v.ReadIndex) SetupFirstHalf(v, d[1], d[2], d[3], d[4]);
        break;
    case HostDriveSetupSecondHalf:
        e.typeNVersion = kDriveText;
        v.ReplyCode = "86";
        if (d[0] == v.ReadIndex) SetupSecondHalf(v, d + 1, true);
        break;
    case HostDriveSetupWriteReply:
        e.typeNVersion = kDriveText;
        WriteReply(v, d[3]);
        break;
    case HostDriveServiceReply:
        if (d[1] == ServiceGroup && d[2] == HostServiceClearErrors) v.ReplyCode = "BB";
        break;
    case HostDriveErrorReply:
        if (v.ErrorIndex >= 0 && size_t(v.ErrorIndex) < v.ErrorBuffer.size())
            v.ErrorBuffer[size_t(v.ErrorIndex)] = ui::text::HexText(d[2]);
        v.ErrorCount = d[3];
        v.ReplyCode = "A0";
        break;
    case HostDriveHourMeterReply:
        if (d[1] >= 1 && d[1] <= 4)
            for (int k = 0; k < 4; ++k) v.HourMeterBytes[size_t(4 * (d[1] - 1) + k)] = ui::text::HexText(d[2 + k]);
        if (d[1] == d[0]) v.ReplyCode = "A1";
        break;
    case HostDriveRuntimeReply: {
        if (d[0] != v.RuntimeIndex) break;
        int32_t i = v.RuntimeIndex;
        if (i >= 0 && size_t(i) < v.RuntimeReplyBytes.size()) {
            auto& raw = v.RuntimeReplyBytes[size_t(i)].slot;
            raw[IdHigh] = d[1];
            raw[IdLow] = d[2];
            raw[ValueHigh] = d[3];
            raw[ValueLow] = d[4];
            v.RuntimeValues[size_t(i)].item = JoinWord(d[1], d[2]);
            v.RuntimeValues[size_t(i)].valueText = ui::text::DecimalText(JoinWord(d[3], d[4]));
        }
        v.RuntimeItemCount = d[5];
        v.PageCount = (d[5] + 1 + 9) / 10;
        v.ReplyCode = "91";
        break;
    }
    case HostDriveEepromFirstHalf: LineFirstHalf(v, d); break;
    case HostDriveEepromSecondHalf: LineSecondHalf(v, d); break;
    case HostDriveLineWritten: v.ReplyCode = "B8"; break;
    default: break;
    }
    return e;
}

FrameEffect CrFrame(const CanFrameRecord& f, LinkValues& v)
{
    using namespace protocol;
    const uint8_t* d = f.Payload;
    FrameEffect e;
    switch (f.Identifier) {
    case HostCrSetupFirstHalf:
        e.typeNVersion = kCrText;
        v.ReplyCode = "85";
        if (d[1] == v.ReadIndex) SetupFirstHalf(v, d[2], d[3], d[4], d[5]);
        break;
    case HostCrSetupSecondHalf:
        e.typeNVersion = kCrText;
        v.ReplyCode = "86";
        if (d[1] == v.ReadIndex) SetupSecondHalf(v, d + 2, false);
        break;
    case HostCrSetupWriteReply:
        e.typeNVersion = kCrText;
        WriteReply(v, d[4]);
        break;
    case HostCrEepromFirstHalf: LineFirstHalf(v, d); break;
    case HostCrEepromSecondHalf: LineSecondHalf(v, d); break;
    case HostCrLineWritten: v.ReplyCode = "B8"; break;
    default: break;
    }
    return e;
}

}  // namespace

FrameEffect DispatchFrame(const CanFrameRecord& frame, LinkValues& values)
{
    switch (SelectedFamily(values)) {
    case Family::Drive: return DriveFrame(frame, values);
    case Family::Cr: return CrFrame(frame, values);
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
    connection::ConnectionState& c = connection::Conn();
    connection::CanAdapter& adapter = connection::Adapter();
    CanFrameRecord slots[kReceiveSlots];
    int32_t n = adapter.Receive(c.AdapterDeviceType, 0, c.AdapterChannel, slots, kReceiveCapacity, kReceiveWaitMs);
    adapter.ClearBuffer(c.AdapterDeviceType, 0, c.AdapterChannel);
    if (n <= 0) {
        CanErrorRecord error;
        adapter.ReadErrInfo(c.AdapterDeviceType, 0, c.AdapterChannel, &error);
        v.no_data_cnt = AddCount(v.no_data_cnt, 1);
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
        FrameEffect e = DispatchFrame(slots[k], v);
        if (e.typeNVersion && link.parts.mainWindow) link.parts.mainWindow->SetTypeNVersion(e.typeNVersion);
        v.no_data_cnt = 0;
    }
}

}  // namespace host
