/*
 * Converts between numbers and their text with "." as the decimal point, using std::to_chars and
 * std::from_chars, which ignore the locale. Most writers come as a Format* form that fills a
 * caller's buffer, wrapped by a *Text form that returns a std::string. The readers share small
 * scanners for blanks, a sign and digits with one point, and differ in how much of the text must
 * be a number and what they give when it is not. RoundHalfEven serves RoundToInt32 and
 * ReadTypedByte, and ReadHexText serves both hexadecimal readers.
 */
#include "ui/NumberText.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ui::text {
namespace {

// Only spaces and tabs are blanks; a line break or other whitespace counts as text.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Moves i past digits with at most one point; returns how many digits.
int SkipDecimalDigits(std::string_view text, std::size_t& i)
{
    int digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    // Only one point is taken: in "1.2.3" the scan stops at the second point, and "." alone counts
    // 0 digits, which callers treat as no number.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    return digits;
}

// Moves i past blanks and a sign; returns whether the sign was "-".
bool SkipBlanksAndSign(std::string_view text, std::size_t& i)
{
    while (i < text.size() && IsBlank(text[i])) ++i;
    // One sign at most is taken, and blanks after it are not skipped.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++] == '-';
    return false;
}

}  // namespace

std::size_t FormatRounded(char* out, double value, int places)
{
    if (!std::isfinite(value)) {
        out[0] = '0';
        return 1;
    }
    // Snap to 15 significant digits, then take the shortest fixed text.
    char sci[64];
    // Fourteen decimals in scientific form give 15 significant digits; reading that text back
    // moves a binary value lying just below a written half onto that half, so it is rounded as the
    // tie it stands for.
    const auto s = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    double snapped = value;
    std::from_chars(sci, s.ptr, snapped);
    char buf[400];
    // The shortest fixed text of the snapped value; 400 characters hold even the 309 integer
    // digits of the largest doubles.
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

    // For 0.825 with 2 places, keep is 2, so digits becomes "082" with intDigits 1 and '5' is the
    // next digit.
    const std::size_t keep = fracDigits < std::size_t(places) ? fracDigits : std::size_t(places);
    std::memcpy(digits + n, frac, keep);
    n += keep;

    bool up = false;
    if (fracDigits > keep) {
        const char next = frac[keep];
        bool restNonZero = false;
        for (const char* q = frac + keep + 1; q < end; ++q)
            if (*q != '0') restNonZero = true;
        // A tie goes to the even neighbour: with '5' next and only zeros after it, rounding up
        // happens only when the last kept digit (the units digit when places is 0) is odd, so
        // 0.825 gives 0.82 but 0.835 gives 0.84.
        const bool lastOdd = n > 0 && ((digits[n - 1] - '0') % 2 == 1);
        up = next > '5' || (next == '5' && (restNonZero || lastOdd));
    }
    if (up) {
        std::size_t i = n;
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                // A carry out of the first digit widens the number: 99.95 with 1 place turns "999"
                // into "1000" with intDigits 3, and dropping trailing zeros leaves "100".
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

    // A result that rounds to zero loses its sign, so -0.04 with 1 place writes "0".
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

std::size_t FormatDecimal(char* out, long long value)
{
    // The most negative long long takes 20 characters with its sign, within the 24 of room.
    return std::size_t(std::to_chars(out, out + 24, value).ptr - out);
}

std::string DecimalText(long long value)
{
    char buf[24];
    return std::string(buf, FormatDecimal(buf, value));
}

std::size_t FormatHex(char* out, unsigned long long value, int minDigits)
{
    static const char digits[] = "0123456789ABCDEF";
    // Sixteen places hold every digit of a 64-bit value; the do loop writes one "0" for zero.
    char rev[16];
    int n = 0;
    do {
        rev[n++] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    // Capping minDigits keeps the output within 16 characters; zeros are added only for missing
    // digits, so (5, 2) pads one.
    if (minDigits > 16) minDigits = 16;
    std::size_t o = 0;
    for (int i = n; i < minDigits; ++i) out[o++] = '0';
    while (n > 0) out[o++] = rev[--n];
    return o;
}

std::string HexText(unsigned long long value, int minDigits)
{
    char buf[24];
    return std::string(buf, FormatHex(buf, value, minDigits));
}

std::size_t FormatSpacedHex(char* out, unsigned long long value)
{
    // The 4-character prefix plus at most 16 digits stays within the 24 of room.
    std::memcpy(out, "0 X ", 4);
    return 4 + FormatHex(out + 4, value);
}

std::string SpacedHexText(unsigned long long value)
{
    char buf[24];
    return std::string(buf, FormatSpacedHex(buf, value));
}

std::string FixedPointText(long long units, int decimals)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the most negative long long, whose magnitude does not
    // fit a long long.
    const unsigned long long u =
        negative ? 0ull - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    char digits[24];
    const std::size_t n = std::size_t(std::to_chars(digits, digits + sizeof digits, u).ptr - digits);
    // Zero or negative decimals write the units as a whole number without a point.
    const std::size_t d = decimals > 0 ? std::size_t(decimals) : 0;
    std::string text;
    if (negative) text += '-';
    // With no more digits than decimals the whole part is 0 and zeros pad the fraction: (7, 3)
    // gives "0.", "00", then "7".
    if (n <= d) {
        text += "0";
        if (d > 0) text += '.';
        text.append(d - n, '0');
        text.append(digits, n);
        return text;
    }
    text.append(digits, n - d);
    if (d > 0) {
        text += '.';
        text.append(digits + (n - d), d);
    }
    return text;
}

namespace {
// The general form with `digits` significant digits and "E" in an exponent.
template <typename Number>
std::string GeneralText(Number value, int digits)
{
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    if (ec != std::errc()) return "0";
    std::string text(buf, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}
}  // namespace

std::string SingleText(double value)
{
    // Converting to float first leaves only the single-precision digits to format.
    return GeneralText(static_cast<float>(value), 7);
}

std::string DoubleText(double value)
{
    return GeneralText(value, 15);
}

std::optional<double> ReadWholeNumber(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.empty()) return std::nullopt;
    // from_chars accepts a "-" but not a "+", hence the dropped "+"; its out-of-range result (as
    // for "1e999") gives none, as does any text left unread.
    if (text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

double ReadLeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    const std::size_t start = i;
    // No digit before or after the point means no number, so "-", "." and "e5" give 0.
    if (SkipDecimalDigits(text, i) == 0) return 0;
    bool negativeExponent = false;
    // An exponent counts only with a digit after its optional sign; otherwise i stays before the
    // "e", so "3e+" reads as 3.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0;
    // The sign was already skipped, so from_chars sees an unsigned number and the sign is applied
    // at the end.
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value);
    (void)end;
    // When from_chars reports out of range, a negative exponent is taken as an underflow to 0 and
    // any other as infinity; "-1e999" thus ends as minus infinity.
    if (ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

double ReadBoxValue(std::string_view text)
{
    const double v = ReadLeadingNumber(text);
    return std::isfinite(v) ? v : 0;
}

double ReadLeadingWholeNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double v = 0;
    // Digits accumulate in a double, so a long digit run cannot overflow an integer.
    for (; i < text.size() && IsDigit(text[i]); ++i) v = v * 10 + (text[i] - '0');
    return negative ? -v : v;
}

std::optional<double> ReadTypedDecimal(std::string_view text)
{
    text = TrimBlanks(text);
    std::size_t i = 0;
    // Blanks are already trimmed, so only the sign is taken; "- 5" leaves no digit after the sign
    // and gives none.
    const bool negative = SkipBlanksAndSign(text, i);
    // Only digits with at most one point are a number here.
    const std::size_t first = i;
    if (SkipDecimalDigits(text, i) == 0 || i != text.size()) return std::nullopt;
    double v = 0;
    // Fixed format keeps from_chars from reading an exponent; requiring the whole span to be read
    // keeps the parse in line with the scan.
    const auto r = std::from_chars(text.data() + first, text.data() + i, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != text.data() + i) return std::nullopt;
    return negative ? -v : v;
}

std::optional<double> ReadEnteredNumber(std::string_view text)
{
    const std::string_view trimmed = TrimBlanks(text);
    std::size_t i = 0;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    const std::size_t wholeStart = i;
    while (i < trimmed.size() && IsDigit(trimmed[i])) ++i;
    // Unlike ReadTypedDecimal, a digit is required before the point and after it, so "5." and ".5"
    // are refused before the shared reader computes the value.
    if (i == wholeStart) return std::nullopt;
    if (i < trimmed.size() && trimmed[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < trimmed.size() && IsDigit(trimmed[i])) ++i;
        if (i == fractionStart) return std::nullopt;
    }
    if (i != trimmed.size()) return std::nullopt;
    return ReadTypedDecimal(trimmed);
}

double RoundHalfEven(double v)
{
    const double lower = std::floor(v);
    const double diff = v - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1;
    // fmod keeps the sign, so for -2.5 the floor -3 gives -1, not 0, and the result is the even
    // -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

std::optional<int32_t> RoundToInt32(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double r = RoundHalfEven(value);
    // The negated test also refuses a NaN; 2147483647.5 rounds to the even 2147483648 and is
    // refused.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return int32_t(r);
}

std::optional<uint8_t> ReadTypedByte(std::string_view text)
{
    const auto v = ReadTypedDecimal(text);
    if (!v) return std::nullopt;
    // Rounding comes before the range test, so "255.5" becomes 256 and is refused while "-0.4"
    // becomes 0 and is kept.
    const double r = RoundHalfEven(*v);
    if (!(r >= 0 && r <= 255)) return std::nullopt;
    return uint8_t(r);
}

HexReading ReadHexText(std::string_view text)
{
    HexReading r;
    for (char c : text) {
        if (IsBlank(c)) continue;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        ++r.digits;
        // Once the next shift would push bits past 64, value stays at UINT64_MAX, still above the
        // threshold, so later digits keep it there while digits keeps counting.
        if (r.value > (UINT64_MAX >> 4))
            r.value = UINT64_MAX;
        else
            r.value = (r.value << 4) | uint64_t(d);
    }
    return r;
}

std::optional<uint64_t> ReadHexDigits(std::string_view text)
{
    // Blanks are skipped and not counted, any other character ends the digits:
    // only a text of digits alone counts as many digits as it has characters.
    const HexReading h = ReadHexText(text);
    if (text.empty() || std::size_t(h.digits) != text.size()) return std::nullopt;
    return h.value;
}

bool ReadSignExtendedHexField(std::string_view text, int bits, uint32_t& value)
{
    const HexReading h = ReadHexText(text);
    if (h.digits > 8) return false;
    // The digit count, not the value, picks the width: up to four digits are read as a signed
    // 16-bit number, so "8000" widens to 0xFFFF8000 while the eight digits of "00008000" stay
    // 0x8000.
    const int32_t number = h.digits <= 4 ? int32_t(int16_t(uint16_t(h.value))) : int32_t(uint32_t(h.value));
    // A field narrower than 32 bits takes only 0 up to 2^bits - 1; a 32-bit field takes every
    // pattern.
    if (bits < 32 && (number < 0 || number >= (int32_t(1) << bits))) return false;
    value = uint32_t(number);
    return true;
}

}  // namespace ui::text
