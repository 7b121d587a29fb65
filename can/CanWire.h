// Pure helpers of the adapter library: the 16-byte frame format that travels
// on the virtual bus (Linux struct can_frame), the acceptance filter, the
// bus-timing table and the channel settings. No sockets, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"

namespace controlcan {

inline constexpr uint32_t kEffFlag = 0x80000000u;  // extended (29-bit) identifier
inline constexpr uint32_t kRtrFlag = 0x40000000u;  // remote frame
inline constexpr uint32_t kErrFlag = 0x20000000u;  // error frame (never sent by the library)
inline constexpr uint32_t kSffMask = 0x000007FFu;
inline constexpr uint32_t kEffMask = 0x1FFFFFFFu;
inline constexpr std::size_t kWireSize = 16;

// can_id (with flags) of a record to send. False, with the reason, when the
// record cannot travel as a classic CAN frame: a length above 8, or an
// identifier wider than 11 bits (standard) or 29 bits (extended).
bool WireIdentifier(const CanFrameRecord& record, uint32_t& canId, std::string* why = nullptr);

// The 16 bytes of struct can_frame: can_id little-endian, length, three zero
// bytes, eight data bytes (the bytes past the length zero).
bool EncodeWire(const CanFrameRecord& record, uint8_t out[kWireSize], std::string* why = nullptr);

// A received datagram as a record (Identifier without flags, IsExtended and
// IsRemote from the flags, length and data; time fields left alone). False
// for anything that is not a classic CAN frame: another size, a length above
// 8, an error frame or a standard identifier with bits above the 11th.
bool DecodeWire(const uint8_t* bytes, std::size_t size, CanFrameRecord& out);

// Same check and conversion from a can_id/length/data triple (SocketCAN).
bool DecodeFrame(uint32_t canId, uint8_t length, const uint8_t* data, CanFrameRecord& out);

// One entry of a receive filter with SocketCAN's can_filter meaning: a frame
// passes when (frame can_id & mask) == (id & mask).
struct RawFilter {
    uint32_t id = 0;
    uint32_t mask = 0;
    bool operator==(const RawFilter&) const = default;
};

// The adapter's single acceptance filter (SJA1000 style) as filter entries.
// The 32-bit AcceptanceCode/AcceptanceMask hold the compared bits of a frame's
// first bytes; a mask bit of 1 means "don't care":
//   standard frames: bits 31..21 identifier (id = code >> 21), bit 20 RTR;
//                    bits 19..16 unused, bits 15..0 the first two data bytes.
//   extended frames: bits 31..3 identifier (id = code >> 3), bit 2 RTR,
//                    bits 1..0 unused.
// The data-byte bits of the standard layout cannot be expressed as a filter on
// identifiers and are treated as "don't care". FilterMode 2 yields only the
// standard entry, 3 only the extended one, 0 and 1 both. With mask FFFFFFFF
// every frame of the chosen kinds passes.
std::vector<RawFilter> FiltersFor(const CanInitRecord& init);
bool FilterAccepts(const std::vector<RawFilter>& filters, uint32_t canId);

// Bit rate in bit/s for the two bus-timing bytes of a 16 MHz SJA1000: the
// usual table, and for other pairs BRP = (BTR0 & 0x3F) + 1,
// TSEG1 = (BTR1 & 0x0F) + 1, TSEG2 = ((BTR1 >> 4) & 7) + 1,
// rate = 8 MHz / (BRP * (1 + TSEG1 + TSEG2)), rounded to the nearest bit/s.
uint32_t BitRateFromTiming(uint8_t btr0, uint8_t btr1);

// What a channel reaches, from CONTROLCAN_CHANNELn.
struct ChannelSetting {
    enum Kind { SocketCan, Virtual, Invalid } kind = Invalid;
    std::string interfaceName;  // SocketCan
    std::string directory;      // Virtual
    std::string error;          // Invalid: names the setting and its value
};

// The environment setting's name for a channel ("CONTROLCAN_CHANNEL0").
std::string ChannelSettingName(int channel);
// value null or empty: the default interface can<channel>.
ChannelSetting ParseChannelSetting(int channel, const char* value);

}  // namespace controlcan
