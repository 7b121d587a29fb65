// What the controller's error store and hour meter mean to a reader: the
// texts of the error codes, the hour meter's breakdown and the entry that the
// error log receives on each save.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ErrorTextRow {
    uint8_t code;
    const char* text;
};

// Every error code that has a text, in code order.
const std::vector<ErrorTextRow>& ErrorTextTable();
// The code's text, or " " for a code without one.
std::string ErrorTextOf(int code);

// The hour meter from its four bytes' hexadecimal texts, most significant
// first; an empty or unreadable text counts as 0.
uint32_t HourMetersFromBytes(const std::array<std::string, 4>& byteTexts);

// Seconds above this have no breakdown.
constexpr uint32_t kLargestHourMeter = 2147483647u;

// Whole years of 365 days, days, hours, minutes and seconds.
struct HourMeterParts {
    uint32_t Years = 0, Days = 0, Hours = 0, Minutes = 0, Seconds = 0;
};
HourMeterParts BreakDownHourMeter(uint32_t seconds);
// A part's box text: its number, or "  0" for zero.
std::string HourMeterPartText(uint32_t part);

// What the error view shows at a save.
struct ErrorLogValues {
    std::string savedAt;  // "yyyy-mm-dd hh:mm:ss"
    uint32_t hourMeters = 0;
    std::string years, days, hours, minutes, seconds;  // the boxes' texts
    std::array<std::string, 8> errors;                 // Txt_error1..8
};

// The 17 lines of one entry, each ending in CR LF.
std::string ErrorLogEntry(const ErrorLogValues& v);
// Local time as "yyyy-mm-dd hh:mm:ss" (24-hour).
std::string LogDateTime();

// Appends text to the regular file at path; creates the file, never its
// folder, and never truncates or replaces it. A link, a FIFO or a folder in
// its place is refused. On failure: the reason, as a line.
std::optional<std::string> AppendToFile(const std::string& path, const std::string& text);

}  // namespace host
