/*
 * Formats a double for display by rounding its decimal text, not its binary value. FormatRounded
 * snaps the value to 15 significant digits and writes it in fixed notation. It then rounds that
 * digit string at the requested places, carries, trims and writes the result. RoundedText wraps it
 * in a std::string, and Dec, Hex and Hex2 give the integer texts.
 */
#include "diag/monitor/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

std::size_t FormatRounded(char* out, double value, int places)
{
    if (!std::isfinite(value)) {
        out[0] = '0';
        return 1;
    }
    // Snap to 15 significant digits, then take the shortest fixed text.
    char sci[64];
    // Scientific with precision 14 is one digit before the point plus 14 after, so 15 significant
    // digits. Parsing it back gives the double nearest that text: 2.4749999999999996 becomes
    // "2.47500000000000e+00", then 2.475.
    const auto s = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    double snapped = value;
    std::from_chars(sci, s.ptr, snapped);
    char buf[400];
    // Fixed without a precision gives the shortest text that reads back as the same double. A
    // magnitude near 1e308 needs over 300 integer digits, hence 400 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, snapped, std::chars_format::fixed);
    if (res.ec != std::errc{}) {
        out[0] = '0';
        return 1;
    }
    const char* p = buf;
    const char* end = res.ptr;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    // Digits without the point; point sits after intDigits of them.
    char digits[400];
    std::size_t n = 0, intDigits = 0;
    for (; p < end && *p != '.'; ++p) digits[n++] = *p;
    intDigits = n;
    std::size_t fracDigits = 0;
    const char* frac = (p < end) ? p + 1 : end;
    fracDigits = std::size_t(end - frac);

    const std::size_t keep = fracDigits < std::size_t(places) ? fracDigits : std::size_t(places);
    std::memcpy(digits + n, frac, keep);
    n += keep;

    bool up = false;
    // The first dropped digit decides. Above '5' rounds up; exactly '5' rounds up only if a later
    // digit is nonzero or the last kept digit is odd. At 2 places, 2.475 keeps "247", the '7' is
    // odd, so it becomes 2.48, while 2.465 stays 2.46.
    if (fracDigits > keep) {
        const char next = frac[keep];
        bool restNonZero = false;
        for (const char* q = frac + keep + 1; q < end; ++q)
            if (*q != '0') restNonZero = true;
        const bool lastOdd = n > 0 && ((digits[n - 1] - '0') % 2 == 1);
        up = next > '5' || (next == '5' && (restNonZero || lastOdd));
    }
    // The carry turns trailing 9s into 0s; a carry past the first digit prepends '1' and lengthens
    // the integer part. At 2 places, 9.996 gives "999" plus carry, which is "1000" with 2 integer
    // digits, so 10.00, then "10".
    if (up) {
        std::size_t i = n;
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) {
                    std::memmove(digits + 1, digits, n);
                    digits[0] = '1';
                    ++n;
                    ++intDigits;
                    break;
                }
            } else {
                ++digits[i];
                break;
            }
        }
    }
    // Drop trailing zeros of the fraction.
    while (n > intDigits && digits[n - 1] == '0') --n;

    // Checked after rounding and trimming, so -0.001 at 2 places becomes "0", not "-0".
    bool allZero = true;
    for (std::size_t i = 0; i < n; ++i)
        if (digits[i] != '0') allZero = false;

    std::size_t o = 0;
    if (negative && !allZero) out[o++] = '-';
    if (intDigits == 0) out[o++] = '0';
    for (std::size_t i = 0; i < n; ++i) {
        if (i == intDigits) out[o++] = '.';
        out[o++] = digits[i];
    }
    return o;
}

std::string RoundedText(double value, int places)
{
    char buf[400];
    return std::string(buf, FormatRounded(buf, value, places));
}

std::string Dec(long long value) { return std::to_string(value); }

std::string Hex(unsigned value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
}

// Only the low byte is shown: 0x1AB gives "AB".
std::string Hex2(unsigned value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
    return buf;
}
