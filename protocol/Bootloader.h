// Bootloader download protocol: request and reply identifiers, the control
// codes and acknowledge patterns, the page rules both sides share, and the
// trace line of the download window. Used by the download tool and by the
// simulated bootloader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "can/AdapterRecords.h"
#include "protocol/Protocol.h"

namespace protocol {

// Identifier bases of the requests.
constexpr uint32_t BootBaseController = 0x40;  // forced controller download
constexpr uint32_t BootBasePanel = 0xC0;       // forced panel download
constexpr uint32_t BootBaseHandedOver = 0x00;  // selective download after the hand-over

// Request offsets from the base.
constexpr uint32_t BootOffsetEnter = 0x00;     // enter-download request (forced controller)
constexpr uint32_t BootOffsetVersion = 0x05;   // version request
constexpr uint32_t BootOffsetControl = 0x08;   // probe, prepare and the control requests
constexpr uint32_t BootOffsetDataSetA = 0x0F;  // frames 1..4 of a chunk, first transmission
constexpr uint32_t BootOffsetDataSetB = 0x13;  // frames 1..4 of a chunk, repeat
constexpr int BootChunkFrames = 4;
constexpr int BootChunkBytes = 32;

// The hand-over to the bootloader is a service request (ServiceHandOver on
// IdServiceRequest) that the controller application echoes on IdServiceReply.

// Replies of a controller's bootloader (forced: 0x06x; selective: 0x08x).
constexpr uint32_t IdBootStatusForced = 0x060;
constexpr uint32_t IdBootStatusSelective = 0x080;
constexpr uint32_t IdBootVersionForced = 0x067;
constexpr uint32_t IdBootVersionSelective = 0x087;
constexpr uint32_t IdBootAckForced = 0x069;
constexpr uint32_t IdBootAckSelective = 0x089;
// Replies of a control panel's bootloader.
constexpr uint32_t IdBootStatusPanel = 0x0E0;
constexpr uint32_t IdBootVersionPanel = 0x0E7;
constexpr uint32_t IdBootAckPanel = 0x0E9;

// D0 of a status frame.
constexpr uint8_t BootStatusReady = 0x80;     // the device answers / entered download mode
constexpr uint8_t BootStatusReadyAlt = 0x81;  // the device answers
constexpr uint8_t BootStatusFinalFailed = 0x83;
constexpr uint8_t BootStatusPageReport = 0x84;  // D1..D4 the device's page sum, high byte first

// Device types in D2 of a version reply.
constexpr uint8_t BootDeviceController = 94;
constexpr uint8_t BootDevicePanel = 95;

// D0 of the control requests on base + 0x08 and their marker byte D5.
constexpr uint8_t BootCtlStartAddress = 0x02, BootMarkStartAddress = 0x9A;
constexpr uint8_t BootCtlByteSum = 0x03, BootMarkByteSum = 0x9B;
constexpr uint8_t BootCtlByteCount = 0x04, BootMarkByteCount = 0x9C;
constexpr uint8_t BootCtlDataEnd = 0x05, BootMarkDataEnd = 0x90;
constexpr uint8_t BootCtlFinalCheck = 0x06, BootMarkFinalCheck = 0x9D;
constexpr uint8_t BootCtlPageCheck = 0x07, BootMarkPageCheck = 0x9E;
constexpr uint8_t BootPrepareByte = 0x88;  // the prepare request: eight of them

// Acknowledge patterns (all eight bytes).
using BootPayload = std::array<uint8_t, 8>;
constexpr BootPayload AckPattern(uint8_t first, uint8_t rest)
{
    return {first, rest, rest, rest, rest, rest, rest, rest};
}
constexpr BootPayload AckPrepare = AckPattern(0x99, 0x99);
constexpr BootPayload AckStartAddress = AckPattern(0x02, 0x10);
constexpr BootPayload AckByteSum = AckPattern(0x03, 0x10);
constexpr BootPayload AckByteCount = AckPattern(0x04, 0x10);
constexpr BootPayload AckChunk = AckPattern(0x10, 0x10);
constexpr BootPayload AckDataEnd = AckPattern(0x05, 0x20);
constexpr BootPayload AckFinalCheck = AckPattern(0x06, 0x30);
constexpr BootPayload AckPageGood = AckPattern(0x07, 0x40);
constexpr BootPayload AckPageBad = AckPattern(0x07, 0x50);

// An eight-byte frame of the protocol on identifier id.
inline CanFrameRecord BootFrame(uint32_t id, const BootPayload& payload)
{
    CanFrameRecord f;
    f.Identifier = id;
    f.PayloadLength = 8;
    for (size_t i = 0; i < payload.size(); ++i) f.Payload[i] = payload[i];
    return f;
}

// The hand-over request to the application of model (node) `model`:
// 0x001 [model, 03, 27, 00, 00], five bytes.
inline CanFrameRecord HandOverRequestFrame(uint8_t model)
{
    return ServiceRequestFrame(model, ServiceHandOver, 0);
}
// The application's echo: 0x081 [model, 03, 27, 0, 0, 0, 0, 0].
inline CanFrameRecord HandOverReplyFrame(uint8_t model)
{
    return BootFrame(IdServiceReply, {model, ServiceGroup, ServiceHandOver, 0, 0, 0, 0, 0});
}

// Whether a bootloader of this version checks every page: 1.6 and up of
// major 1; majors 2, 3 and 5 and above; major 4 but 4.1. Major 0 and
// 1.0 to 1.5 do not.
constexpr bool HasPageChecks(int major, int minor)
{
    if (major == 1) return minor >= 6;
    if (major == 4) return minor != 1;
    return major == 2 || major == 3 || major >= 5;
}

// Page size that a version reply's page-size code announces: 64 and 128 give
// 1,024 bytes, 256 and 512 give 2,048; any other code 1,024 for a controller
// and 2,048 for a panel.
constexpr int PageBytesForCode(unsigned code, bool panel)
{
    if (code == 64 || code == 128) return 1024;
    if (code == 256 || code == 512) return 2048;
    return panel ? 2048 : 1024;
}

// The sum both sides compute for a page: the image bytes from pageStart up
// to the page's end or to dataLength, whichever comes first (0 when the page
// starts at or past dataLength).
inline int32_t PageSum(const uint8_t* image, int32_t dataLength, int32_t pageStart, int32_t pageBytes)
{
    if (pageStart < 0 || pageBytes <= 0) return 0;
    int64_t end = int64_t(pageStart) + pageBytes;
    if (end > dataLength) end = dataLength;
    uint32_t sum = 0;
    for (int64_t i = pageStart; i < end; ++i) sum += image[i];
    return int32_t(sum);
}

// The download window's trace lines: decimal, the identifier's four bytes.
//   request, in both languages: "Send:0  0    0  72    0  0  0  0  0  0  0  0\r\n"
//   reply, standing apart:      "\r\nReceive:0  0    0  137    16  16  16  16  16  16  16  16\r\n"
// ("receive:" for a panel's status frames, "Receive:" for the others).
inline std::string BootSendLine(const CanFrameRecord& frame)
{
    return TraceLine("Send:", frame, {.radix = TraceRadix::Decimal, .fullIdentifier = true});
}
inline std::string BootReceiveLine(std::string_view prefix, const CanFrameRecord& frame)
{
    return TraceLine(prefix, frame, {.radix = TraceRadix::Decimal, .leadingBreak = true, .fullIdentifier = true});
}

}  // namespace protocol
