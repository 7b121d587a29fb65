/*
 * Reads numbers the same way in every locale. ReadDecimal trims blanks and takes the sign itself,
 * then lets std::from_chars, which ignores the locale, read the rest. RoundToInt32 rounds halves
 * to even and then checks the 32-bit range. ReadHostHexField reads a hex box by its digit count.
 */
#include "host/link/NumberReading.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace host {

std::optional<double> ReadDecimal(std::string_view text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own here and never reads "inf"/"nan"
    // as a number once the first character must be a digit or a point.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    // The whole remaining text must be consumed, and a value beyond double range such as "1e999"
    // fails in from_chars, so both give none.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    // The sign is applied after reading, so "-0" yields negative zero.
    return negative ? -value : value;
}

std::optional<int32_t> RoundToInt32(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    double whole = std::floor(value);
    double fraction = value - whole;
    // Halves go to the even neighbour: 12.5 has whole 12 (even) and stays 12; 13.5 goes to 14; for
    // -2.5 floor gives -3, fmod(-3, 2) is -1, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // Checked after rounding: 2147483647.5 rounds up to 2147483648 and is refused.
    if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(whole);
}

bool ReadHostHexField(const std::string& text, int bits, uint32_t& value)
{
    uint32_t pattern = 0;
    int digits = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        // Reading stops at the first character that is neither blank nor hex; the digits before it
        // still count, so "12G3" reads as 0x12.
        if (d < 0) break;
        // Leading zeros count toward the limit of eight digits.
        if (++digits > 8) return false;
        pattern = pattern << 4 | uint32_t(d);
    }
    // Up to four digits: a signed 16-bit number, widened with its sign.
    int32_t number = digits <= 4 ? int32_t(int16_t(uint16_t(pattern))) : int32_t(pattern);
    // Only narrower boxes are checked. In an 8-bit box, "FF" is 255 and passes; "0100" is 256 and
    // "FFFF" is -1, and both fail. Empty text reads as 0 and passes.
    if (bits < 32 && (number < 0 || number >= (int32_t(1) << bits))) return false;
    value = uint32_t(number);
    return true;
}

} // namespace host
