/*
 * Checks RoundedText against a table: a value that reads as a half goes to the even last digit
 * even when it is held just below it, trailing zeros drop (80.0 gives 80), -0.04 gives 0, and NaN
 * or infinity give 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diag/monitor/ValueText.h"

TEST(ValueText, RoundsHalvesToEvenAndShowsShortestText)
{
    struct Case {
        double value;
        int places;
        const char* text;
    };
    const Case cases[] = {
        {96 * 32 * 3.3 / 4096, 2, "2.48"},  // held as 2.4749999999999996
        {64 * 16 * 3.3 / 4096, 2, "0.82"},  // 0.825: down to the even 2
        {0.15, 1, "0.2"},
        {0.25, 1, "0.2"},
        {19.75, 1, "19.8"},
        {80.0, 1, "80"},
        {99.95, 1, "100"},
        {-0.5, 1, "-0.5"},
        {-0.04, 1, "0"},
        {1.2890625, 2, "1.29"},
        {353.2195, 1, "353.2"},
        {NAN, 1, "0"},
        {INFINITY, 1, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, RoundedText(c.value, c.places)) << c.value;
}
