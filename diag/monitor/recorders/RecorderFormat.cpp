#include "diag/monitor/recorders/RecorderFormat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace recorders {

namespace {

struct ColumnTitles {
    std::string_view a, b;
};

// Header texts of columns 1 to 57 (layout B uses the first 48 and then its
// own last two). An empty B text means "same as A".
constexpr ColumnTitles kColumns[ScrubberTestColumnsA] = {
    {"Traction Direction", {}},
    {"Traction Current (A) ", {}},
    {"Traction Volt(V)", {}},
    {"Brush Current(A)", {}},
    {"Brush Volt(V)", {}},
    {"Vacuum Current(A)", {}},
    {"Vacuum Volt(V)", {}},
    {"Squeegee Current(A)", {}},
    {"Brush Deck Current(A)", {}},
    {"Accel Voltage(V)", {}},
    {"BAT Voltage(V)", {}},
    {"Mcu Temp(0C)", {}},
    {"Mofet Temp(0C)", {}},
    {"Vehicle State", {}},
    {"Error Value", {}},
    {"input Flag", {}},
    {"input Flag1", {}},
    {"input Flag2", {}},
    {"input Flag3", {}},
    {"Traction ddc", {}},
    {"Traction adc", {}},
    {"Brush ddc", {}},
    {"Brush adc", {}},
    {"Vacuum adc", {}},
    {"Brush Deck Direction", {}},
    {"Brush Adjust Flag", {}},
    {"BEEPER SW", {}},
    {"ONE KEY SW", {}},
    {"SQUEEGEE SW", {}},
    {"VALVE SW", {}},
    {"PRESSURE SW", {}},
    {"Hydrel SW", {}},
    {"AUX2 ON", {}},
    {"Aux2\xEF\xBC\x88P2 Pin9) Volt(V)", {}},  // full-width left parenthesis
    {"Hydrel ON", "Brush Adjust Flag"},
    {"SEAT SW", {}},
    {"DIRTY WATER SW", {}},
    {"CLEAN WATER SW", {}},
    {"SERVICE PEDAL", "STEP BRAKE BUF"},
    {"BRUSH DECK UP LIMT", {}},
    {"BRUSH DECK DOWN LIMIT", {}},
    {"SQUEEGEE UP LIMIT", {}},
    {"SQUEEGEE DOWN LIMIT", {}},
    {"Corvane SW1(P2 PIN6) ", "P2 PIN6 "},
    {"Corvane SW2(P2 PIN13)", "P2 PIN13"},
    {"Corvane HIGH PRESSURE POSITION", "BRUSH DOWN PROTECT LIMIT"},
    {"Tract_l_null_current", {}},
    {"Tract_r_null_current", {}},
    {"Peak Timer", {}},
    {"Peak Recovry Timer", {}},
    {"Inhibit Timer", {}},
    {"Inhibit Recovery Timer", {}},
    {"PEAK CURRENT MODE", {}},
    {"INHBIT CURRENT MODE", {}},
    {"BRAKING MODE", {}},
    {"Timer(Second)", {}},
    {"System Time", {}},
};

bool WideSeparator(int column, int last)
{
    switch (column) {
    case 3: case 7: case 15: case 16: case 17: case 18: case 24: case 25: case 26: case 27:
        return true;
    default:
        return column == last;
    }
}

} // namespace

ScrubberTestLayout ChooseScrubberLayout(std::string_view text)
{
    const auto id = ui::text::ReadWholeNumber(text);
    if (!id) return ScrubberTestLayoutB;
    for (int water : WaterFlowCustomerIds)
        if (*id == water) return ScrubberTestLayoutA;
    return ScrubberTestLayoutB;
}

std::string_view ScrubberColumnTitle(ScrubberTestLayout layout, int column)
{
    if (column < 1 || column > ColumnCount(layout)) return {};
    if (layout == ScrubberTestLayoutB) {
        if (column == 49) return kColumns[55].a;  // "Timer(Second)"
        if (column == 50) return kColumns[56].a;  // "System Time"
        const ColumnTitles& c = kColumns[column - 1];
        return c.b.empty() ? c.a : c.b;
    }
    return kColumns[column - 1].a;
}

std::string ScrubberTestHeader(ScrubberTestLayout layout)
{
    const int last = ColumnCount(layout);
    std::string line;
    line.reserve(1200);
    for (int column = 1; column <= last; ++column) {
        if (column > 1) line += WideSeparator(column, last) ? ", " : ",";
        line += ScrubberColumnTitle(layout, column);
    }
    return line;
}

std::string RecordBaseName(const LocalDateTime& t, std::string_view title)
{
    char stamp[64];
    const int sec = static_cast<int>(std::floor(t.second));
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                  sec);
    std::string name = stamp;
    name += title;
    return name;
}

std::string TimeOfDayText(const LocalDateTime& t)
{
    char buf[16];
    const int sec = static_cast<int>(std::floor(t.second));
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, sec);
    return buf;
}

Period PeriodFromText(std::string_view text)
{
    const double value = ui::text::ReadLeadingNumber(text);
    Period p;
    if (value < 0.1) {
        p.seconds = 0.1f;
        p.replaceText = true;
    } else if (value > FLT_MAX) {
        p.seconds = FLT_MAX;
    } else {
        p.seconds = static_cast<float>(value);
    }
    return p;
}

} // namespace recorders
