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
#pragma once

#include <cstdint>
#include <optional>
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

} // namespace host
