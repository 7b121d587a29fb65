// A setup value travels as two bytes, high byte first.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct WordBytes {
    uint8_t high = 0;
    uint8_t low = 0;
    // The two bytes as two-digit upper-case hexadecimal texts.
    std::string HighText() const;
    std::string LowText() const;
};

// The value clamped to 0..0xFFFF, split into its high and low byte.
WordBytes SplitWord(long long value);
// high * 256 + low, unsigned.
int32_t JoinWord(uint8_t high, uint8_t low);

// Direction of ConvertSetupValue that decodes; any other encodes.
constexpr int16_t kDecodeSetupValue = 55;

struct SetupValueConversion {
    double value = 0;  // the value after the conversion
    WordBytes bytes;   // the bytes after an encode (the inputs after a decode)
};

// Decode (direction 55): value := JoinWord(bytes) for every kind. Encode:
// kinds 176..181 travel with 150 subtracted; the value, rounded to a whole
// number, is split into the two bytes.
SetupValueConversion ConvertSetupValue(int32_t kind, int16_t direction, double value, WordBytes bytes = {});

}  // namespace host
