/*
 * Table-driven checks for four host helpers: decimal text to an optional double, a double to a
 * 32-bit integer, a label padded or cut to a width, and hexadecimal text into a field of a given
 * bit width. Each test walks a local case array, and SCOPED_TRACE names the input of any failing
 * case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/link/ConfigValues.h"
#include "host/link/NumberReading.h"

using host::ReadDecimal;
using host::RoundToInt32;

// Blanks around the text, a sign, a leading dot and an exponent are accepted. A comma decimal, an
// inner blank, inf, nan, a bare sign, an exponent past double range and a 0x prefix all give
// nullopt.
TEST(NumberReading, DecimalTexts)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},       {" 13.5\t", 13.5},  {"-2.5", -2.5},  {"+7", 7.0},
        {"-2147483648", -2147483648.0},           {".5", 0.5},     {"1e3", 1000.0},
        {"12,5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
        {"1 2", std::nullopt},  {"inf", std::nullopt}, {"nan", std::nullopt}, {"-", std::nullopt},
        {"1e999", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadDecimal(c.text), c.value);
    }
}

TEST(NumberReading, RoundsHalvesToEvenWithin32Bits)
{
    struct Case {
        double value;
        std::optional<int32_t> rounded;
    } cases[] = {
        {12.5, 12},  {13.5, 14},  {-2.5, -2},  {2.5, 2},   {-3.5, -4}, {0.49999999999999994, 0},
        {12.4, 12},  {12.6, 13},  {-12.6, -13}, {0.0, 0},  {-0.5, 0},  {1.5, 2},
        {2147483647.0, 2147483647},   {2147483647.4, 2147483647}, {2147483647.5, std::nullopt},
        {-2147483648.0, -2147483648}, {-2147483648.5, -2147483648}, {-2147483649.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToInt32(c.value), c.rounded);
    }
}

// The width counts characters, not UTF-8 bytes. "转/分" has three characters plus four blanks;
// "安培小时(Ah)" has eight characters and is cut to seven.
TEST(NumberReading, FixedWidthCountsCharacters)
{
    struct Case {
        const char* text;
        int width;
        const char* fixed;
    } cases[] = {
        {"转/分", 7, "转/分    "},
        {"安培小时(Ah)", 7, "安培小时(Ah"},
        {"°C", 7, "°C     "},
        {"", 7, "       "},
        {"litres/h", 7, "litres/"},
        {"Maximum Traction Current", 21, "Maximum Traction Curr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::FixedWidthText(c.text, c.width), c.fixed);
    }
}

// In 32 bits a four-digit text is sign-extended ("8000" gives 0xFFFF8000, "7FFF" stays 0x7FFF),
// while five or more digits are taken as they stand. Empty or non-hex text gives 0, reading stops
// at the first non-hex digit ("12G4" gives 0x12), and nine digits are refused even when all zero.
// In 8 bits leading zeros are allowed, but a value above 0xFF is refused.
TEST(NumberReading, HostHexadecimalBoxes)
{
    struct Case {
        const char* text;
        int bits;
        bool fits;
        uint32_t value;
    } cases[] = {
        {"FFFF", 32, true, 0xFFFFFFFF},     {"8000", 32, true, 0xFFFF8000},  {"7FF", 32, true, 0x000007FF},
        {"7FFF", 32, true, 0x00007FFF},     {"0000FFFF", 32, true, 0x0000FFFF}, {"0FFFF", 32, true, 0x0000FFFF},
        {"FFFFFFFF", 32, true, 0xFFFFFFFF}, {"00000000", 32, true, 0},       {"", 32, true, 0},
        {"xyz", 32, true, 0},               {"ff ff", 32, true, 0xFFFFFFFF}, {"12G4", 32, true, 0x12},
        {"123456789", 32, false, 0},        {"000000000", 32, false, 0},
        {"1C", 8, true, 0x1C},              {"FF", 8, true, 0xFF},           {"00FF", 8, true, 0xFF},
        {"FFFF", 8, false, 0},              {"0100", 8, false, 0},           {"8000", 8, false, 0},
        {"000000FF", 8, true, 0xFF},        {"", 8, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.bits) + " bits");
        // Seeding the field with a distinct pattern shows whether a refused text left it
        // untouched.
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(host::ReadHostHexField(c.text, c.bits, value), c.fits);
        if (c.fits) EXPECT_EQ(value, c.value);
        else EXPECT_EQ(value, 0x5A5A5A5Au);  // a refused text leaves the field alone
    }
}
