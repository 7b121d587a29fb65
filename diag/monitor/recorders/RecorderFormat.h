// Texts of the recorders' files: names, header lines, number texts, and the
// reading of the period box and the customer id.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <optional>

#include "ui/Clock.h"
#include "ui/NumberText.h"

namespace diag::recorders {

// The fixed words of each record's file name.
inline constexpr std::string_view ScrubberTestTitle = "Scrubber Controller Performance Test Result";
inline constexpr std::string_view SepexCaptureTitle = "SepEx Controller Performance Test Result";
inline constexpr std::string_view CycleTestTitle = "CR Controller Cycle Test Result";

using LocalDateTime = ui::LocalDateTime;

// The customer id in item 43's text as the recorder reads it: the whole text
// (blanks around it and a leading "+" allowed) must be a number; an empty or
// non-numeric text (no scrubber page decoded yet) gives none.
std::optional<double> ReadCustomerIdText(std::string_view customerIdText);

// "yyyy-mm-dd hh-mm-ss" followed directly by the title: the file's name
// without ".csv".
std::string RecordBaseName(const LocalDateTime& start, std::string_view title);

// Seconds since midnight as ui::text::SingleText writes them ("45296.56").
inline std::string SecondsText(double secondsSinceMidnight)
{
    return ui::text::SingleText(secondsSinceMidnight);
}
// The time of day as "hh:mm:ss", 24-hour clock.
std::string TimeOfDayText(const LocalDateTime& t);
// The minutes box: ui::text::RoundedText.
using ui::text::RoundedText;

// The sampling period at a START that records to a file.
struct Period {
    float seconds = 0.1f;
    bool replaceText = false;  // the box is to show "0.1"
};
// The box's text read by ui::text::ReadLeadingNumber: a number below 0.1 (or
// none) becomes 0.1 and the box shows "0.1"; a number beyond single precision
// is held as the largest single value.
Period PeriodFromText(std::string_view text);

}  // namespace diag::recorders