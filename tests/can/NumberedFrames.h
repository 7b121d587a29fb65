// Frames numbered 0, 1, 2, ... for checking order and loss across the bus.
#pragma once

#include <cstdint>

#include "can/AdapterRecords.h"

namespace cantest {

// Frame i: identifier 0x100 + i % 0x600 (standard), eight bytes, the first
// four the number, little-endian, the rest its complement.
inline CanFrameRecord NumberedFrame(uint32_t i)
{
    CanFrameRecord f{};
    f.Identifier = 0x100 + i % 0x600;
    f.PayloadLength = 8;
    for (int b = 0; b < 4; ++b) {
        f.Payload[b] = uint8_t(i >> (8 * b));
        f.Payload[4 + b] = uint8_t(~(i >> (8 * b)));
    }
    return f;
}

inline uint32_t NumberOf(const CanFrameRecord& f)
{
    return uint32_t(f.Payload[0]) | (uint32_t(f.Payload[1]) << 8) | (uint32_t(f.Payload[2]) << 16) |
           (uint32_t(f.Payload[3]) << 24);
}

// Counts frames and the ones that are not exactly the next expected frame.
struct SequenceChecker {
    uint32_t count = 0;
    uint32_t errors = 0;
    void Check(const CanFrameRecord& f)
    {
        const CanFrameRecord want = NumberedFrame(count);
        bool same = f.Identifier == want.Identifier && f.PayloadLength == 8 && !f.IsExtended && !f.IsRemote;
        for (int b = 0; b < 8; ++b) same = same && f.Payload[b] == want.Payload[b];
        if (!same) ++errors;
        ++count;
    }
};

}  // namespace cantest
