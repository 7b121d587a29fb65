// Reading the dialog's hexadecimal texts: blanks are skipped, hexadecimal
// digits are read up to the first other character, and a text without a
// leading digit reads as 0.
#pragma once

#include <cstdint>
#include <string>

struct HexReading {
    uint64_t value = 0;   // saturates past 64 bits; only used to test the fit
    bool fits(uint64_t maximum) const { return value <= maximum; }
};

HexReading ReadHexText(const std::string& text);
