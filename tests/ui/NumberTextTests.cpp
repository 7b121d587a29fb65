// One table of cases per number-text rule.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ui/Model.h"
#include "ui/NumberText.h"

namespace {

using namespace ui::text;

// Each case is checked through both RoundedText and the buffer form FormatRounded, so the two must
// agree for every value.
TEST(NumberText, RoundedText)
{
    struct Case {
        double value;
        int places;
        const char* text;
    };
    const Case cases[] = {
        // Decimal halves held inexactly in binary still go to the even neighbour.
        {96 * 32 * 3.3 / 4096, 2, "2.48"},   // 2.475, held as 2.4749999999999996
        {224 * 32 * 3.3 / 4096, 2, "5.78"},  // 5.775, held as 5.7749999999999995
        {32 * 32 * 3.3 / 4096, 2, "0.82"},   // 0.825: down to the even 2
        {0.15, 1, "0.2"},
        {-0.15, 1, "-0.2"},
        {1.65, 1, "1.6"},
        {44.985, 1, "45"},
        // Exact halves.
        {0.25, 1, "0.2"},
        {0.75, 1, "0.8"},
        {1.25, 1, "1.2"},
        {1.75, 1, "1.8"},
        {-0.25, 1, "-0.2"},
        {-0.5, 1, "-0.5"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {181.25, 1, "181.2"},
        {19.75, 1, "19.8"},
        // Shortest text: no trailing zeros, no point for whole numbers, carries.
        {80.0, 1, "80"},
        {50.0, 1, "50"},
        {-70.0, 1, "-70"},
        {2.5, 1, "2.5"},
        {2.50, 2, "2.5"},
        {1.5, 2, "1.5"},
        {2.0, 2, "2"},
        {0.0, 1, "0"},
        {0.0, 2, "0"},
        {99.95, 1, "100"},
        {9.96, 1, "10"},
        {4.95, 1, "5"},
        // Plain rounding.
        {19.7569, 1, "19.8"},
        {1.2890625, 2, "1.29"},
        {2.578125, 2, "2.58"},
        {353.2195, 1, "353.2"},
        {353.19, 1, "353.2"},
        {163.0814, 1, "163.1"},
        {-66.6085, 1, "-66.6"},
        {-118.53, 1, "-118.5"},
        {-1.25, 2, "-1.25"},
        {123.456, 2, "123.46"},
        {0.123456, 4, "0.1235"},
        // Never "-0".
        {0.05, 1, "0"},
        {-0.04, 1, "0"},
        {-0.05, 1, "0"},
        {-0.001, 2, "0"},
        // Not finite.
        {NAN, 1, "0"},
        {INFINITY, 1, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, RoundedText(c.value, c.places)) << c.value << " to " << c.places;
        char buf[400];
        // Whatever FormatRounded returns marks the end of its text in buf, and 400 bytes leaves
        // ample room for any case here.
        EXPECT_EQ(c.text, std::string(buf, FormatRounded(buf, c.value, c.places))) << c.value;
    }
}

TEST(NumberText, DecimalText)
{
    // The smallest long long is written as minus the maximum minus 1, since 9223372036854775808
    // does not fit a long long literal.
    const std::pair<long long, const char*> cases[] = {
        {0, "0"},       {7, "7"},       {255, "255"},
        {4095, "4095"}, {-188, "-188"}, {-9223372036854775807LL - 1, "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(text, DecimalText(value)) << value;
}

TEST(NumberText, HexText)
{
    struct Case {
        unsigned long long value;
        int minDigits;
        const char* text;
    };
    // minDigits pads with leading zeros but never truncates, so 0x1234 at 3 digits still gives
    // "1234". Letters are upper case.
    const Case cases[] = {
        {0, 1, "0"},
        {5, 1, "5"},
        {15, 1, "F"},
        {16, 1, "10"},
        {29, 1, "1D"},
        {247, 1, "F7"},
        {255, 1, "FF"},
        {0x5A, 2, "5A"},
        {5, 2, "05"},
        {0, 2, "00"},
        {1, 3, "001"},
        {0x340, 3, "340"},
        {0x1234, 3, "1234"},
        {0xF0, 4, "00F0"},  // a setup file's field
        {0x10E0, 4, "10E0"},
        {0xFFFFFFFFull, 1, "FFFFFFFF"},
        {0xFFFFFFFFFFFFFFFFull, 1, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, HexText(c.value, c.minDigits)) << c.value;
}

TEST(NumberText, SpacedHexText)
{
    // The "0 X " prefix is followed by the digits without padding, so 0x0F gives "0 X F".
    const std::pair<unsigned long long, const char*> cases[] = {
        {0, "0 X 0"},     {0x0F, "0 X F"},  {0x1D, "0 X 1D"},
        {0x20, "0 X 20"}, {0xFF, "0 X FF"}, {0xFFFFFFFFFFFFFFFFull, "0 X FFFFFFFFFFFFFFFF"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(text, SpacedHexText(value)) << value;
        char buf[24];
        // The longest text, "0 X " plus 16 digits, is 20 characters and fits the 24-byte buffer.
        EXPECT_EQ(text, std::string(buf, FormatSpacedHex(buf, value))) << value;
    }
}

TEST(NumberText, FixedPointText)
{
    struct Case {
        long long units;
        int decimals;
        const char* text;
    };
    // Units are scaled down by ten to the power of decimals, and exactly that many decimals are
    // kept, trailing zeros included. So 7 at 3 gives "0.007", and 42 at 0 gives no point.
    const Case cases[] = {
        {12345, 3, "12.345"}, {7, 3, "0.007"},      {0, 3, "0.000"}, {1000, 3, "1.000"},
        {61001, 3, "61.001"}, {-1500, 3, "-1.500"}, {42, 0, "42"},   {5, 1, "0.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, FixedPointText(c.units, c.decimals)) << c.units;
}

TEST(NumberText, SingleText)
{
    // Values are shown as a float holds them, to about seven significant digits. So 45296.5625
    // shows as "45296.56", and 1e10 takes exponent form "1E+10".
    const std::pair<double, const char*> cases[] = {
        {45296.5625, "45296.56"}, {0, "0"},
        {12.5, "12.5"},           {86399.999, "86400"},  // single precision holds no more
        {0.25, "0.25"},           {1e10, "1E+10"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(text, SingleText(value)) << value;
}

TEST(NumberText, ReadWholeNumber)
{
    // The whole text must be one number apart from surrounding blanks; an exponent is allowed.
    // Trailing letters, an inner space, a lone sign or only blanks give nullopt.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"4095", 4095},           {"-188", -188},        {" 1.29 ", 1.29},    {"+18", 18},
        {"\t27\t", 27},           {"1e2", 100},          {"", std::nullopt},  {"   ", std::nullopt},
        {"0 X 20", std::nullopt}, {"12a", std::nullopt}, {"+", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadWholeNumber(text)) << '"' << text << '"';
}

TEST(NumberText, ReadLeadingNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Only the longest leading number is read and the rest ignored, so "2s" gives 2 and "3e+"
    // gives 3. No number gives 0, underflow gives 0, and overflow gives plus or minus infinity.
    const std::pair<const char*, double> cases[] = {
        {"0.1", 0.1}, {"2", 2},   {"2s", 2},     {" 1.5", 1.5}, {"\t-2", -2},   {"1e1", 10},
        {"3e", 3},    {"3e+", 3}, {"1E-1", 0.1}, {".5", 0.5},   {"5.", 5},      {"abc", 0},
        {"", 0},      {".", 0},   {"+-5", 0},    {"1e-999", 0}, {"1e999", inf}, {"-1e999", -inf},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadLeadingNumber(text)) << '"' << text << '"';
}

TEST(NumberText, ReadBoxValue)
{
    // Like a leading read, but a non-finite result gives 0, so "1e999" and "inf" give 0. "12abc"
    // gives 12.
    const std::pair<const char*, double> cases[] = {
        {"", 0}, {"0 X 85", 0}, {"1000", 1000}, {" -2.5 ", -2.5}, {"2", 2}, {"12abc", 12}, {"1e999", 0}, {"inf", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadBoxValue(text)) << '"' << text << '"';
}

TEST(NumberText, ReadLeadingWholeNumber)
{
    // Reading stops at a point, so "0.9" gives 0 and "12x5" gives 12. A leading sign is kept.
    const std::pair<const char*, double> cases[] = {
        {"", 0}, {"abc", 0}, {"160", 160}, {"12x5", 12}, {"0.9", 0}, {"  7", 7}, {"-3", -3}, {"+4", 4},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadLeadingWholeNumber(text)) << '"' << text << '"';
}

TEST(NumberText, ReadTypedDecimal)
{
    // Only a plain decimal with an optional sign and point is accepted, with blanks around it.
    // Exponents, commas, hex, "inf", a lone point or sign, and a sign parted from its digits give
    // nullopt.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"26", 26},
        {" 32 ", 32},
        {"+7", 7},
        {"-0.4", -0.4},
        {"5.", 5},
        {".5", 0.5},
        {"007", 7},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1,5", std::nullopt},
        {"1e2", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"+ 5", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadTypedDecimal(text)) << '"' << text << '"';
}

TEST(NumberText, ReadEnteredNumber)
{
    // This is stricter than ReadTypedDecimal: a point needs digits on both sides, so "5." and ".5"
    // are refused. Values beyond 32 bits, such as 99999999999, are kept.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"+7", 7},
        {"-1.5", -1.5},
        {"12.5", 12.5},
        {"007", 7},
        {"5.", std::nullopt},
        {".5", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"1e2", std::nullopt},
        {"- 5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"99999999999", 99999999999.0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadEnteredNumber(text)) << '"' << text << '"';
}

TEST(NumberText, DoubleText)
{
    // Fifteen significant digits are kept, so 2/3 gives "0.666666666666667". The exponent has a
    // sign and at least two digits, as in "1.5E-07".
    const std::pair<double, const char*> cases[] = {
        {123.4, "123.4"},
        {1234, "1234"},
        {2.0 / 3, "0.666666666666667"},
        {0, "0"},
        {-0.5, "-0.5"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {65535, "65535"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(text, DoubleText(value)) << value;
}

TEST(NumberText, RoundHalfEven)
{
    // Only exact halves go to the even neighbour: 2.5 gives 2 and -3.5 gives -4. Other values
    // round to nearest, so -0.6 gives -1.
    const std::pair<double, double> cases[] = {
        {2.5, 2}, {3.5, 4}, {0.5, 0}, {1.5, 2}, {2.51, 3}, {2.49, 2}, {-2.5, -2}, {-3.5, -4}, {-0.6, -1}, {7, 7},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(rounded, RoundHalfEven(value)) << value;
}

TEST(NumberText, ReadTypedByte)
{
    // The text is read as a decimal, rounded half to even, and then checked against 0..255. So
    // "254.5" gives 254, "255.5" rounds to 256 and is refused, "-0.4" rounds to 0 and is kept, and
    // "-0.6" rounds to -1 and is refused.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"0", 0},
        {"29", 29},
        {"255", 255},
        {" 32 ", 32},
        {"+7", 7},
        {"2.5", 2},
        {"3.5", 4},
        {"0.5", 0},
        {"1.5", 2},
        {"254.5", 254},
        {"255.4", 255},
        {"2.51", 3},
        {"5.", 5},
        {".5", 0},
        {"-0.4", 0},
        {"007", 7},
        // Refused: not a number, or outside 0..255 once rounded.
        {"", {}},
        {"   ", {}},
        {"abc", {}},
        {"12a", {}},
        {"1,5", {}},
        {"1e2", {}},
        {".", {}},
        {"-", {}},
        {"1.2.3", {}},
        {"-1", {}},
        {"-0.6", {}},
        {"256", {}},
        {"255.5", {}},
        {"99999999999999999999999", {}},
        {"0x10", {}},
    };
    for (const auto& [text, value] : cases) {
        const auto v = ReadTypedByte(text);
        // The result is converted to std::optional<int>, so it compares with the table whatever
        // integer type it holds.
        EXPECT_EQ(value, v ? std::optional<int>(*v) : std::nullopt) << '"' << text << '"';
    }
}

TEST(NumberText, ReadHexText)
{
    // Blanks between digits are skipped and reading stops at the first non-hex character, so
    // "12G4" gives 0x12. Values past 64 bits saturate at UINT64_MAX.
    const std::pair<const char*, uint64_t> cases[] = {
        {"1c", 0x1C},
        {"1C", 0x1C},
        {"", 0},
        {"80000000", 0x80000000ull},
        {"FFFFFFFF", 0xFFFFFFFFull},
        {" 0 1", 0x01},
        {"\t1\tF", 0x1F},
        {"12G4", 0x12},
        {"F7", 0xF7},  // a setup line's byte as the receive boxes hold it
        {"G1", 0},
        {"x", 0},
        {"0000000001", 1},
        {"100000000", 0x100000000ull},
        {"1FFFFFFFFFFFFFFFF", UINT64_MAX},  // past 64 bits: saturated, fits no maximum below
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadHexText(text).value) << text;
    // digits counts hex digits read, not blanks, so " 0 1" gives 2. Leading zeros count, so
    // "0000FFFF" gives 8.
    EXPECT_EQ(ReadHexText(" 0 1").digits, 2);
    EXPECT_EQ(ReadHexText("0000FFFF").digits, 8);
    EXPECT_EQ(ReadHexText("x").digits, 0);
    EXPECT_TRUE(ReadHexText("FF").fits(0xFF));
    // fits compares the value with the given maximum: 0x100 is above 0xFF.
    EXPECT_FALSE(ReadHexText("100").fits(0xFF));
}

TEST(NumberText, ReadHexDigits)
{
    // Only bare hex digits are accepted. Any blank, sign or "0x" prefix, and empty text, give
    // nullopt.
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"00F0", 0xF0},  // a setup file's field
        {"10E0", 0x10E0},
        {"1c", 0x1C},  // a customer id's two digits
        {"0", 0},
        {"FFFFFFFF", 0xFFFFFFFFull},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0 1", std::nullopt},
        {"1G", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"0x1", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ReadHexDigits(text)) << '"' << text << '"';
}

TEST(NumberText, RoundToInt32)
{
    // Rounding is half to even and the range is checked after rounding. 2147483647.5 rounds up to
    // 2147483648, which is out of range. -2147483648.5 rounds to -2147483648, which is in range.
    // 0.49999999999999994 is the double just below a half and must give 0, although adding 0.5 to
    // it in double arithmetic yields 1.
    const std::pair<double, std::optional<int32_t>> cases[] = {
        {12.5, 12},
        {13.5, 14},
        {-2.5, -2},
        {-3.5, -4},
        {-0.5, 0},
        {12.6, 13},
        {0.49999999999999994, 0},
        {2147483647.4, 2147483647},
        {2147483647.5, std::nullopt},
        {-2147483648.5, -2147483648},
        {-2147483649.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(rounded, RoundToInt32(value)) << value;
}

TEST(NumberText, ReadSignExtendedHexField)
{
    struct Case {
        const char* text;
        int bits;
        bool fits;
        uint32_t value;
    } cases[] = {
        {"FFFF", 32, true, 0xFFFFFFFF},
        {"8000", 32, true, 0xFFFF8000},
        {"7FF", 32, true, 0x000007FF},
        {"7FFF", 32, true, 0x00007FFF},
        {"0000FFFF", 32, true, 0x0000FFFF},
        {"0FFFF", 32, true, 0x0000FFFF},
        {"FFFFFFFF", 32, true, 0xFFFFFFFF},
        {"", 32, true, 0},
        {"xyz", 32, true, 0},
        {"ff ff", 32, true, 0xFFFFFFFF},
        {"123456789", 32, false, 0},
        {"000000000", 32, false, 0},
        {"1C", 8, true, 0x1C},
        {"00FF", 8, true, 0xFF},
        {"000000FF", 8, true, 0xFF},
        {"FFFF", 8, false, 0},
        {"0100", 8, false, 0},
        {"8000", 8, false, 0},
    };
    for (const auto& c : cases) {
        // value is preset, and a refused field must leave it exactly as it was.
        uint32_t value = 0x5A5A5A5A;
        // Blanks between digits are skipped, as "ff ff" shows. A four-digit field with its top bit
        // set, such as "8000", is extended to 0xFFFF8000, while "0FFFF" has a clear top bit and
        // stays 0x0000FFFF. More than eight digits is refused even when zero. For 8 bits the
        // extended value must not exceed 0xFF, so "FFFF" is refused while "000000FF" fits.
        EXPECT_EQ(c.fits, ReadSignExtendedHexField(c.text, c.bits, value)) << c.text << " in " << c.bits;
        EXPECT_EQ(c.fits ? c.value : 0x5A5A5A5Au, value) << c.text << " in " << c.bits;
    }
}

// A lamp's colour as a screen reader and a test read it: six digits whatever
// the value, blue in the high byte as the number has it.
TEST(ColourText, SixUpperCaseDigits)
{
    const struct {
        uint32_t colour;
        const char* text;
    } cases[] = {{0xFFFFFF, "0xFFFFFF"}, {0x0000FF, "0x0000FF"}, {0x00FF00, "0x00FF00"},
                 {0xFF0000, "0xFF0000"}, {0, "0x000000"},        {0xAB00FFFF, "0x00FFFF"}};
    // Only the low 24 bits are shown, so 0xAB00FFFF gives "0x00FFFF".
    for (const auto& c : cases) EXPECT_EQ(c.text, ui::ColourText(c.colour)) << c.colour;
    ui::Lamp lamp;
    // Light sets the fill and the border to the same colour.
    lamp.Light(0x0000FF);
    EXPECT_EQ(0x0000FFu, lamp.FillColor);
    EXPECT_EQ(0x0000FFu, lamp.BorderColor);
}

}  // namespace
