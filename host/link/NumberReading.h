// Reading numbers out of stored texts and values, the same in every locale:
// the decimal point is always ".", whatever the process's numeric locale is.
//
//   ReadDecimal(" 12.5 ")       -> 12.5      blanks around the number ignored
//   ReadDecimal("-2147483648")  -> -2147483648
//   ReadDecimal("12,5")         -> none      a comma is no decimal point
//   ReadDecimal("abc"), ("")    -> none
//   RoundToInt32(12.5)          -> 12        an exact half goes to the even one
//   RoundToInt32(13.5)          -> 14
//   RoundToInt32(-2.5)          -> -2
//   RoundToInt32(2147483647.5)  -> none      outside 32 bits after rounding
//
// The host dialog's hexadecimal boxes: one to four digits as typed (leading
// zeros counted) are a signed 16-bit number, five to eight digits a 32-bit
// pattern:
//   "FFFF" -> 0xFFFFFFFF   "8000" -> 0xFFFF8000   "7FF" -> 0x000007FF
//   "0000FFFF" -> 0x0000FFFF   "" or "xyz" -> 0   "123456789" -> refused
//   in an 8-bit box: "FF" -> 0xFF, "FFFF" (reads -1) and "0100" refused
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A decimal number: optional sign, digits with an optional fraction and an
// optional exponent, blanks (space, tab) around it ignored. Infinite and
// not-a-number texts are no numbers.
std::optional<double> ReadDecimal(std::string_view text);

// The nearest 32-bit signed integer, an exact half going to the even one;
// none when the rounded value does not fit in 32 bits or the value is not
// finite.
std::optional<int32_t> RoundToInt32(double value);

// Reads a hexadecimal box of the host dialog for a field `bits` wide (32 or
// 8): blanks skipped, digits up to the first other character. False when
// more than eight digits are typed, or an 8-bit box reads negative or above
// FF.
bool ReadHostHexField(const std::string& text, int bits, uint32_t& value);

} // namespace host
