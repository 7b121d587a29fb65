/*
 * Translates raw frames into bootloader requests and builds the bootloader's reply frames.
 * ReadBootRequest takes the identifier's offset from a given base to pick the request family,
 * then, on the control offset, inspects the payload pattern to pick the kind and to extract a
 * value, page or byte count. Multi-byte values are read big-endian except the final check sum,
 * which is little-endian. The reply builders pad their fields out to eight bytes through
 * BootFrame.
 */
#include "sim/SimBootFrames.h"

#include <algorithm>

namespace sim {

using namespace protocol;

namespace {
uint32_t BigEndian(const uint8_t* p)
{
    // Bytes p[0..3] as one number, most significant first: 00 01 00 00 gives 65536.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t LittleEndian(const uint8_t* p)
{
    // The same four bytes read least significant first: 00 01 00 00 gives 256.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
bool All(const uint8_t* d, uint8_t v)
{
    // Tests all eight payload bytes, including any past PayloadLength.
    return std::all_of(d, d + 8, [v](uint8_t b) { return b == v; });
}
}  // namespace

BootRequest ReadBootRequest(const CanFrameRecord& f, uint32_t base)
{
    using K = BootRequest::Kind;
    BootRequest r;
    // Remote, extended and below-base frames are returned as Kind::None.
    if (f.IsRemote || f.IsExtended || f.Identifier < base) return r;
    const uint32_t offset = f.Identifier - base;
    const uint8_t* d = f.Payload;
    // Each data set occupies BootChunkFrames consecutive identifiers; the frame number is 1-based,
    // so offset BootOffsetDataSetA + 2 gives frame 3.
    if (offset >= BootOffsetDataSetA && offset < BootOffsetDataSetA + BootChunkFrames) {
        r.kind = K::DataSetA;
        r.frame = int(offset - BootOffsetDataSetA) + 1;
    } else if (offset >= BootOffsetDataSetB && offset < BootOffsetDataSetB + BootChunkFrames) {
        r.kind = K::DataSetB;
        r.frame = int(offset - BootOffsetDataSetB) + 1;
    } else if (offset == BootOffsetVersion) {
        r.kind = K::Version;
    } else if (offset == BootOffsetEnter) {
        // Any nonzero byte leaves the kind at None.
        if (All(d, 0)) r.kind = K::Enter;
    } else if (offset == BootOffsetControl) {
        // The first match wins: all zeros means a probe, all BootPrepareByte means prepare, and
        // the rest need both the control byte in d[0] and its mark in d[5]; anything else stays
        // None.
        if (All(d, 0))
            r.kind = K::Probe;
        else if (All(d, BootPrepareByte))
            r.kind = K::Prepare;
        else if (d[0] == BootCtlStartAddress && d[5] == BootMarkStartAddress)
            r.kind = K::StartAddress;
        else if (d[0] == BootCtlByteSum && d[5] == BootMarkByteSum)
            r.kind = K::ByteSum;
        else if (d[0] == BootCtlByteCount && d[5] == BootMarkByteCount)
            r.kind = K::ByteCount;
        else if (d[0] == BootCtlDataEnd && d[5] == BootMarkDataEnd) {
            r.kind = K::DataEnd;
            // d[1] holds the number of bytes carried by the last chunk.
            r.frame = d[1];
        } else if (d[0] == BootCtlFinalCheck && d[5] == BootMarkFinalCheck) {
            r.kind = K::FinalCheck;
            // The only little-endian field, read from d[1..4].
            r.value = LittleEndian(d + 1);
        } else if (d[0] == BootCtlPageCheck && d[5] == BootMarkPageCheck) {
            r.kind = K::PageCheck;
            // The page number sits in d[6]; the page sum is read from d[1..4] below.
            r.frame = d[6];
        }
        // One shared big-endian read of d[1..4] serves the four kinds that carry an address, sum,
        // count or page sum.
        if (r.kind == K::StartAddress || r.kind == K::ByteSum || r.kind == K::ByteCount || r.kind == K::PageCheck)
            r.value = BigEndian(d + 1);
    }
    return r;
}

bool IsHandOverRequest(const CanFrameRecord& f, uint8_t node)
{
    const uint8_t* d = f.Payload;
    // Requires a standard data frame of at least five bytes with the flag byte d[4] zero; bytes
    // past the fifth are not checked.
    return f.Identifier == IdServiceRequest && !f.IsRemote && !f.IsExtended && f.PayloadLength >= 5 && d[0] == node &&
           d[1] == ServiceGroup && d[2] == ServiceHandOver && d[3] == 0 && d[4] == 0;
}

CanFrameRecord BootStatusFrame(uint32_t id, uint8_t code)
{
    return BootFrame(id, {code, 0, 0, 0, 0, 0, 0, 0});
}

CanFrameRecord PageReportFrame(uint32_t id, uint32_t sum)
{
    // The sum follows the report code most significant first, e.g. 0x00012345 gives 00 01 23 45.
    return BootFrame(
        id, {BootStatusPageReport, uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum), 0, 0, 0});
}

CanFrameRecord BootVersionFrame(uint32_t id, uint8_t major, uint8_t minor, uint8_t type, uint16_t pageCode)
{
    // The page code goes high byte first, so code 64 gives 00 40.
    return BootFrame(id, {major, minor, type, uint8_t(pageCode >> 8), uint8_t(pageCode), 0, 0, 0});
}

}  // namespace sim
