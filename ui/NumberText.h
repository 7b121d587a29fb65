// Every conversion between a number and its text, one rule each. Numbers are
// written and read with "." as decimal point whatever the process locale;
// "blanks" are spaces and tabs.
//
// Writing
//   RoundedText(value, places)   rounded to `places` decimals, an exact half
//                                going to the even neighbour; shortest text.
//       2.4749999999999996, 2 -> "2.48" (the 2.475 it stands for)
//       0.825, 2 -> "0.82"      1.25, 1 -> "1.2"      80.0, 1 -> "80"
//       99.95, 1 -> "100"       -0.04, 1 -> "0"       NaN, 1 -> "0"
//   DecimalText(value)           decimal, "-" for negatives
//       0 -> "0"    -188 -> "-188"    4095 -> "4095"
//   HexText(value, minDigits)    upper-case hexadecimal, leading zeros only up
//                                to minDigits, no prefix
//       29 -> "1D"    0 -> "0"    (0x5A, 2) -> "5A"    (5, 2) -> "05"    (1, 3) -> "001"
//   SpacedHexText(value)         "0 X " and HexText: the form of the heartbeat
//                                pages' flag bytes
//       29 -> "0 X 1D"    0 -> "0 X 0"    0x20 -> "0 X 20"
//   FixedPointText(units, decimals)  a count of 10^-decimals units with exactly
//                                `decimals` decimals
//       (12345, 3) -> "12.345"    (7, 3) -> "0.007"    (-1500, 3) -> "-1.500"
//   SingleText(value)            the value in single precision, at most seven
//                                significant digits, exponent as "E"
//       45296.5625 -> "45296.56"    86399.999 -> "86400"    0.25 -> "0.25"
//   DoubleText(value)            at most 15 significant digits, no trailing
//                                zeros, exponent as "E" ("%.15g", C locale)
//       123.4 -> "123.4"    2.0 / 3 -> "0.666666666666667"    1e20 -> "1E+20"
//
// Reading
//   ReadWholeNumber(text)        the whole text as a number (blanks around it
//                                and a "+" allowed); nothing when any of it is no number
//       " 1.29 " -> 1.29    "-188" -> -188    "12a" -> none    "0 X 20" -> none
//   ReadLeadingNumber(text)      the number the text starts with (blanks, sign,
//                                digits with one point, exponent); 0 for none
//       "2s" -> 2    "1e1" -> 10    "3e" -> 3    "abc" -> 0    "1e999" -> infinity
//   ReadBoxValue(text)           ReadLeadingNumber, 0 when that is not finite
//       " -2.5 " -> -2.5    "0 X 85" -> 0    "1e999" -> 0
//   ReadLeadingWholeNumber(text) the digits before any point (spaces, sign); 0 for none
//       "160" -> 160    "12x5" -> 12    "0.9" -> 0    "abc" -> 0
//   ReadTypedDecimal(text)       a number typed by the user: blanks, sign,
//                                digits with at most one point; no exponent
//       " 32 " -> 32    "5." -> 5    ".5" -> 0.5    "1e2" -> none    "1,5" -> none
//   ReadEnteredNumber(text)      a number entered in a value box: blanks, a
//                                sign, digits, then "." and digits or nothing
//       " 12 " -> 12    "-1.5" -> -1.5    "5." -> none    ".5" -> none    "1,5" -> none
//   RoundHalfEven(value)         nearest whole number, halves to the even one
//       2.5 -> 2    3.5 -> 4    -2.5 -> -2
//   ReadTypedByte(text)          ReadTypedDecimal, RoundHalfEven, kept when 0..255
//       "2.5" -> 2    "254.5" -> 254    "255.5" -> none    "-0.4" -> 0
//   RoundToInt32(value)          RoundHalfEven, kept when it fits 32 signed bits
//       12.5 -> 12    13.5 -> 14    -2.5 -> -2    2147483647.5 -> none    NaN -> none
//   ReadHexText(text)            blanks skipped, hexadecimal digits up to the
//                                first other character; 0 for none; the digits
//                                read are counted, leading zeros too
//       "1c" -> 0x1C    " 0 1" -> 1 (2 digits)    "12G4" -> 0x12    "x" -> 0 (0 digits)
//   ReadHexDigits(text)          the whole text as hexadecimal digits and
//                                nothing else (no blanks, no sign); none when
//                                empty or when any other character is in it
//       "00F0" -> 0xF0    "1c" -> 0x1C    "" -> none    " 1" -> none    "1G" -> none
//   ReadSignExtendedHexField(text, bits, value)  ReadHexText into a field of
//                                `bits` (32 or 8): one to four digits are a signed
//                                16-bit number widened with its sign, five to
//                                eight a 32-bit pattern; more than eight digits,
//                                or a negative or too large value for 8 bits, do
//                                not fit (false, value untouched)
//       "FFFF" -> 0xFFFFFFFF    "8000" -> 0xFFFF8000    "7FF" -> 0x7FF
//       "0000FFFF" -> 0x0000FFFF    "" -> 0    "123456789" -> false
//       8 bits: "FF" -> 0xFF    "FFFF" (-1) -> false    "0100" -> false
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui::text {

// ---- Writing ----
// The Format* forms write into out and return the length: room for 400
// characters for FormatRounded, 24 for the others.
std::size_t FormatRounded(char* out, double value, int places);
std::string RoundedText(double value, int places);
std::size_t FormatDecimal(char* out, long long value);
std::string DecimalText(long long value);
std::size_t FormatHex(char* out, unsigned long long value, int minDigits = 1);
std::string HexText(unsigned long long value, int minDigits = 1);
std::size_t FormatSpacedHex(char* out, unsigned long long value);
std::string SpacedHexText(unsigned long long value);
std::string FixedPointText(long long units, int decimals);
std::string SingleText(double value);
std::string DoubleText(double value);

// ---- Reading ----
std::optional<double> ReadWholeNumber(std::string_view text);
double ReadLeadingNumber(std::string_view text);
double ReadBoxValue(std::string_view text);
double ReadLeadingWholeNumber(std::string_view text);
std::optional<double> ReadTypedDecimal(std::string_view text);
std::optional<double> ReadEnteredNumber(std::string_view text);
double RoundHalfEven(double value);
std::optional<uint8_t> ReadTypedByte(std::string_view text);
std::optional<int32_t> RoundToInt32(double value);

struct HexReading {
    uint64_t value = 0;  // saturates past 64 bits; only used to test the fit
    int digits = 0;      // hexadecimal digits read, leading zeros counted
    bool fits(uint64_t maximum) const { return value <= maximum; }
};
HexReading ReadHexText(std::string_view text);
std::optional<uint64_t> ReadHexDigits(std::string_view text);
bool ReadSignExtendedHexField(std::string_view text, int bits, uint32_t& value);

}  // namespace ui::text
