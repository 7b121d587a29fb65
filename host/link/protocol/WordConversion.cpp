/*
 * Converts setup values to and from the two bytes they travel in. SplitWord clamps to 0..0xFFFF
 * before splitting, JoinWord rebuilds high * 256 + low, and ConvertSetupValue picks one or the
 * other by direction.
 */
#include "host/link/protocol/WordConversion.h"

#include <cmath>

#include "ui/NumberText.h"

namespace host {

std::string WordBytes::HighText() const
{
    return ui::text::HexText(high, 2);
}
std::string WordBytes::LowText() const
{
    return ui::text::HexText(low, 2);
}

WordBytes SplitWord(long long value)
{
    if (value < 0) value = 0;
    if (value > 0xFFFF) value = 0xFFFF;
    return {uint8_t(value >> 8), uint8_t(value & 0xFF)};
}

int32_t JoinWord(uint8_t high, uint8_t low)
{
    return int32_t(high) * 256 + low;
}

SetupValueConversion ConvertSetupValue(int32_t kind, int16_t direction, double value, WordBytes bytes)
{
    SetupValueConversion out;
    if (direction == kDecodeSetupValue) {
        out.bytes = bytes;
        out.value = JoinWord(bytes.high, bytes.low);
        return out;
    }
    // Example: kind 178 with value 300.5 becomes 150.5, which rounds to the even 150 and splits
    // into 0x00 and 0x96.
    if (kind >= 176 && kind <= 181) value -= 150;
    out.value = value;
    double rounded = std::nearbyint(value);  // halves to even, as the value entry's rounding
    // A NaN fails the > 0 test and becomes 0; +infinity becomes 0xFFFF and -infinity 0.
    if (!std::isfinite(rounded)) rounded = rounded > 0 ? 0xFFFF : 0;
    if (rounded > 1e9) rounded = 1e9;
    if (rounded < -1e9) rounded = -1e9;
    out.bytes = SplitWord((long long)rounded);
    return out;
}

}  // namespace host
