/*
 * Builds the recorders' file names and time texts from a LocalDateTime, and reads the period box
 * and customer id through ui::text.
 */
#include "diag/monitor/recorders/RecorderFormat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace diag::recorders {

std::optional<double> ReadCustomerIdText(std::string_view text)
{
    return ui::text::ReadWholeNumber(text);
}

std::string RecordBaseName(const LocalDateTime& t, std::string_view title)
{
    char stamp[64];
    // The seconds are floored, never rounded, so 59.7 prints as 59 and never as 60.
    const int sec = static_cast<int>(std::floor(t.second));
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute, sec);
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
    // For example, "0.05" or no number gives 0.1 and the box is reset, while "2.5" is kept as 2.5.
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

}  // namespace diag::recorders
