// Texts of rounded values as the monitor shows them: rounded to a number of
// decimal places, a value exactly halfway going to the even neighbour, in its
// shortest form (no trailing zeros, no point for a whole number, "-" only
// when the shown value is not zero), "." as decimal point whatever the locale.
#pragma once

#include <cstddef>
#include <string>

// "Exactly halfway" is judged on the value's first 15 significant digits, so
// a product such as 96 * 32 * 3.3 / 4096, held in binary as 2.4749999999999996,
// counts as the 2.475 it stands for. A value that is not finite shows "0".
// Writes into out (room for 400 characters) and returns the length.
std::size_t FormatRounded(char* out, double value, int places);
std::string RoundedText(double value, int places);

// Number texts used throughout the monitor.
std::string Dec(long long value);
std::string Hex(unsigned value);   // upper case, no leading zeros, no prefix
std::string Hex2(unsigned value);  // exactly two upper-case digits
