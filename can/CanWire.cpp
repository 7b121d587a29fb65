/*
 * Converts between adapter records and the 16-byte classic CAN frame, turns the adapter's
 * acceptance code and mask into identifier filters, maps bus-timing bytes to a bit rate and reads
 * a channel's environment setting. Encoding checks the record through WireIdentifier first;
 * DecodeWire checks the size and hands the fields to DecodeFrame; the entries that FiltersFor
 * returns are matched by FilterAccepts. The functions share no state.
 */
#include "can/CanWire.h"

#include <cstring>

namespace controlcan {

bool WireIdentifier(const CanFrameRecord& record, uint32_t& canId, std::string* why)
{
    // Writes the reason only when the caller gave a place for it and always yields false, so each
    // check can return it directly.
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (record.PayloadLength > 8) return fail("frame length " + std::to_string(record.PayloadLength) + " is above 8");
    if (record.IsExtended) {
        if (record.Identifier > kEffMask)
            return fail("identifier " + std::to_string(record.Identifier) + " does not fit 29 bits");
        // The flags are added only after the range check, so they never overlap identifier bits.
        canId = record.Identifier | kEffFlag;
    } else {
        if (record.Identifier > kSffMask)
            return fail("identifier " + std::to_string(record.Identifier) + " does not fit a standard (11-bit) frame");
        canId = record.Identifier;
    }
    // The remote flag is added for either width.
    if (record.IsRemote) canId |= kRtrFlag;
    return true;
}

bool EncodeWire(const CanFrameRecord& record, uint8_t out[kWireSize], std::string* why)
{
    uint32_t canId = 0;
    if (!WireIdentifier(record, canId, why)) return false;
    // can_id is written byte by byte, least significant first, so the result is the same on any
    // host byte order.
    out[0] = uint8_t(canId);
    out[1] = uint8_t(canId >> 8);
    out[2] = uint8_t(canId >> 16);
    out[3] = uint8_t(canId >> 24);
    out[4] = record.PayloadLength;
    out[5] = out[6] = out[7] = 0;
    for (int i = 0; i < 8; ++i) out[8 + i] = i < record.PayloadLength ? record.Payload[i] : 0;
    return true;
}

bool DecodeFrame(uint32_t canId, uint8_t length, const uint8_t* data, CanFrameRecord& out)
{
    // Every rejection happens before out is written, so a failed decode leaves out unchanged; the
    // time fields are never touched.
    if (length > 8 || (canId & kErrFlag)) return false;
    const bool extended = canId & kEffFlag;
    // The 29-bit mask strips the flags; for a standard frame, bits above the 11th make it invalid.
    const uint32_t id = canId & kEffMask;
    if (!extended && id > kSffMask) return false;
    out.Identifier = id;
    out.IsExtended = extended ? 1 : 0;
    out.IsRemote = (canId & kRtrFlag) ? 1 : 0;
    out.TransmitMode = 0;
    out.PayloadLength = length;
    for (int i = 0; i < 8; ++i) out.Payload[i] = i < length ? data[i] : 0;
    std::memset(out.Spare, 0, sizeof out.Spare);
    return true;
}

bool DecodeWire(const uint8_t* bytes, std::size_t size, CanFrameRecord& out)
{
    // Bytes 5 to 7 are ignored; only the id, the length and the eight data bytes are read.
    if (!bytes || size != kWireSize) return false;
    const uint32_t canId =
        uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return DecodeFrame(canId, bytes[4], bytes + 8, out);
}

std::vector<RawFilter> FiltersFor(const CanInitRecord& init)
{
    const uint32_t code = init.AcceptanceCode;
    const uint32_t care = ~init.AcceptanceMask;  // 1 = this bit must match
    std::vector<RawFilter> filters;
    if (init.FilterMode != 3) {
        RawFilter f;
        // Example: code 0x3C000000 (0x1E0 shifted up 21) with mask 0 gives id 0x1E0 and mask 0x7FF
        // plus the extended flag, so only standard frame 0x1E0 passes.
        f.id = (code >> 21) & kSffMask;
        // The extended flag is in the mask but not in the id, so extended frames never match this
        // entry.
        f.mask = ((care >> 21) & kSffMask) | kEffFlag;  // standard frames only
        if (care & (1u << 20)) f.mask |= kRtrFlag;
        if (code & (1u << 20)) f.id |= kRtrFlag;
        // Clearing the don't-care bits from id keeps equal filters equal under operator==.
        f.id &= f.mask;
        filters.push_back(f);
    }
    if (init.FilterMode != 2) {
        RawFilter f;
        // The extended flag is set in both id and mask, so only extended frames match this entry.
        f.id = ((code >> 3) & kEffMask) | kEffFlag;
        f.mask = ((care >> 3) & kEffMask) | kEffFlag;  // extended frames only
        if (care & (1u << 2)) f.mask |= kRtrFlag;
        if (code & (1u << 2)) f.id |= kRtrFlag;
        f.id &= f.mask;
        filters.push_back(f);
    }
    return filters;
}

bool FilterAccepts(const std::vector<RawFilter>& filters, uint32_t canId)
{
    // One matching entry is enough; an empty list accepts nothing.
    for (const RawFilter& f : filters)
        if ((canId & f.mask) == (f.id & f.mask)) return true;
    return false;
}

uint32_t BitRateFromTiming(uint8_t btr0, uint8_t btr1)
{
    struct Entry {
        uint8_t btr0, btr1;
        uint32_t rate;
    };
    static constexpr Entry table[] = {
        {0x00, 0x14, 1000000}, {0x00, 0x16, 800000}, {0x00, 0x1C, 500000}, {0x01, 0x1C, 250000}, {0x03, 0x1C, 125000},
        {0x04, 0x1C, 100000},  {0x09, 0x1C, 50000},  {0x18, 0x1C, 20000},  {0x31, 0x1C, 10000},  {0x87, 0xFF, 5000},
    };
    for (const Entry& e : table)
        if (e.btr0 == btr0 && e.btr1 == btr1) return e.rate;
    // Example: 0x01/0x1C gives BRP 2, TSEG1 13 and TSEG2 2, so 32 quanta and 8000000 / 32 =
    // 250000, the same as the table entry.
    const uint32_t brp = (btr0 & 0x3Fu) + 1;
    const uint32_t tseg1 = (btr1 & 0x0Fu) + 1;
    const uint32_t tseg2 = ((btr1 >> 4) & 7u) + 1;
    const uint32_t quanta = brp * (1 + tseg1 + tseg2);
    // Adding half the quanta before dividing rounds to the nearest bit/s instead of down.
    return (8000000u + quanta / 2) / quanta;
}

std::string ChannelSettingName(int channel)
{
    return "CONTROLCAN_CHANNEL" + std::to_string(channel);
}

ChannelSetting ParseChannelSetting(int channel, const char* value)
{
    ChannelSetting s;
    const std::string text = value ? value : "";
    // Null and empty are treated alike and give the interface can0 for channel 0.
    if (text.empty()) {
        s.kind = ChannelSetting::SocketCan;
        s.interfaceName = "can" + std::to_string(channel);
        return s;
    }
    static const std::string prefix = "virtual:";
    if (text.compare(0, prefix.size(), prefix) == 0) {
        s.directory = text.substr(prefix.size());
        // "virtual:" with nothing after it falls through to Invalid.
        if (!s.directory.empty()) {
            s.kind = ChannelSetting::Virtual;
            return s;
        }
    } else {
        // A Linux interface name: 1 to 15 characters, no '/', ':' or blanks, not "." or "..".
        bool ok = text.size() < 16 && text != "." && text != "..";
        for (char c : text)
            if (c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\n' || static_cast<unsigned char>(c) < 0x20)
                ok = false;
        if (ok) {
            s.kind = ChannelSetting::SocketCan;
            s.interfaceName = text;
            return s;
        }
    }
    s.kind = ChannelSetting::Invalid;
    // The message names the setting and repeats its value as given.
    s.error = ChannelSettingName(channel) + "=" + text + " is not a SocketCAN interface name or virtual:DIR";
    return s;
}

}  // namespace controlcan
