/*
 * Turns the controller's error codes and hour meter into text for a reader, and appends log
 * entries to a file. Error texts come from a fixed table searched in order. The hour meter is
 * built from four byte texts, split into years down to seconds, and each part gets its box text.
 * ErrorLogEntry lays out one saved entry as quoted CR LF lines, and AppendToFile writes it,
 * cutting the file back to its earlier size when a write fails partway.
 */
#include "host/link/ErrorRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ui/Files.h"
#include "ui/NumberText.h"

namespace host {

const std::vector<ErrorTextRow>& ErrorTextTable()
{
    // Built once on the first call and shared by every caller; the rows are in ascending code
    // order, but ErrorTextOf only tests each row for equality.
    static const std::vector<ErrorTextRow> rows = {
        {0x12, "0x12 - Bad Personality"},
        {0x17, "0x17 - Main Contactor Shut"},
        {0x1A, "0x1A - Low Battery Protect"},
        {0x21, "0x21 - Low Battery Charge"},
        {0x23, "0x23 - Mcu Over Temperature"},
        {0x26, "0x26 - Tra PreCharge failure"},
        {0x29, "0x29 - Tract Left Null Error"},
        {0x2D, "0x2D - Brush Null error"},
        {0x2E, "0x2E - Vacuum Null error"},
        {0x2F, "0x2F - Squee Null error"},
        {0x31, "0x31 - Brush Pressure Adjustment Timeout"},
        {0x32, "0x32 - Tra Solenoid Weld"},
        {0x33, "0x33 - Tra Solenoid didn't Close"},
        {0x37, "0x37 - Throttle Fault"},
        {0x39, "0x39 - Traction start-up protection"},
        {0x3A, "0x3A - Brake fault"},
        {0x3B, "0x3B - Alarm fault"},
        {0x3C, "0x3C - Aux1 fault"},
        {0x3D, "0x3D - Aux2 fault"},
        {0x3F, "0x3F - Brush Deck Null error"},
        {0x42, "0x42 - Traction Stalled Motor"},
        {0x44, "0x44 - Tract Reverse Short-Circuit Protection"},
        {0x4C, "0x4C - Tract Forward Short-Circuit Protection"},
        {0x4D, "0x4D - Brush Over Current Protection"},
        {0x4E, "0x4E - Brush Short-Circuit Protection"},
        {0x57, "0x57 - No Drain Hi Control"},
        {0x58, "0x58 - Regen Current Exceeded"},
        {0x59, "0x59 - Traction Left Drain Fault"},
        {0x5B, "0x5B - Traction Right Drain Fault"},
        {0x5C, "0x5C - Tract Reverse Over Current Protection"},
        {0x5D, "0x5D - Tract Forward Over Current Protection"},
        {0x61, "0x61 - Brush Drain Fault"},
        {0x62, "0x62 - Supply out of Range"},
        {0x63, "0x63 - Aux OC Fault"},
        {0x64, "0x64 - Brush Deck Over Current Protection"},
        {0x65, "0x65 - Vacuum Short-Circuit Protection"},
        {0x66, "0x66 - Brush Deck Short-Circuit Protection"},
        {0x67, "0x67 - Squeegee Over Current Protection"},
        {0x68, "0x68 - Vacuum Over Current Protection"},
        {0x69, "0x69 - Squeegee Short-Circuit Protection"},
        {0x6A, "0x6A - Valve Fault"},
        {0x6C, "0x6C - Tract Right Null Error"},
        {0x71, "0x71 - Trial Timeout"},
        {0x72, "0x72 - Other Solenoid Weld"},
        {0x73, "0x73 - Other Solenoid didn't Close"},
        {0x74, "0x74 - Squeegee Stalled Motor"},
        {0x75, "0x75 - Brush Deck Stalled Motor"},
        {0x76, "0x76 - Other PreCharge failure"},
        {0x77, "0x77 - Brush Stalled Motor"},
        {0x78, "0x78 - Vacuum Stalled Motor"},
        {0x79, "0x79 - Tract Over Temperature Protection"},
        {0x7B, "0x7B - Brush Over Temperature Protection"},
        {0x7E, "0x7E - Tract Left Low Mosfet Short"},
        {0x83, "0x83 - Mosfet Over Temperature"},
        {0x8E, "0x8E - Tract Left High Mosfet Short"},
        {0x9A, "0x9A - Tract Right Low Mosfet Short"},
        {0x9B, "0x9B - Tract Right High Mosfet Short"},
        {0x9C, "0x9C - Brush Negative Short to Gnd"},
        {0x9D, "0x9D - Vacuum Negative Short to Gnd"},
        {0x9E, "0x9E - Brush Deck Actuator SW1 Error"},
        {0x9F, "0x9F - Brush Deck Actuator SW2 Error"},
        {0xA2, "0xA2 - High Battery Protect"},
    };
    return rows;
}

std::string ErrorTextOf(int code)
{
    // Linear search; a code with no row, for example 0x13, falls through to a single-space text
    // rather than an empty string.
    for (const ErrorTextRow& r : ErrorTextTable())
        if (r.code == code) return r.text;
    return " ";
}

uint32_t HourMetersFromBytes(const std::array<std::string, 4>& byteTexts)
{
    uint32_t total = 0;
    // Each text shifts the running total by one byte, most significant first: texts 12, 34, 56 and
    // 78 give 0x12345678. A text that cannot be read or is above 0xFF adds 0 but still shifts, so
    // the other bytes keep their places.
    for (const std::string& t : byteTexts) {
        const ui::text::HexReading r = ui::text::ReadHexText(t);
        total = total * 256u + uint32_t(r.fits(0xFF) ? r.value : 0);
    }
    return total;
}

HourMeterParts BreakDownHourMeter(uint32_t seconds)
{
    HourMeterParts p;
    // Years are fixed blocks of 365 days (31,536,000 s) with no leap days. For example, 31,626,061
    // s gives 1 year; the remaining 90,061 s give 1 day, 1 hour, 1 minute and 1 second.
    p.Years = seconds / 31'536'000u;
    uint32_t rest = seconds % 31'536'000u;
    p.Days = rest / 86'400u;
    rest %= 86'400u;
    p.Hours = rest / 3'600u;
    rest %= 3'600u;
    p.Minutes = rest / 60u;
    p.Seconds = rest % 60u;
    return p;
}

std::string HourMeterPartText(uint32_t part)
{
    return part >= 1 ? ui::text::DecimalText(part) : "  0";
}

namespace {
// Wraps the item in double quotes and leaves its content as it is.
std::string Quoted(const std::string& item)
{
    return "\"" + item + "\"";
}
std::string Line(const std::string& item)
{
    return Quoted(item) + "\r\n";
}
// Two quoted fields joined by a comma, as in "Error Code 1","0x12 - Bad Personality".
std::string Line(const std::string& first, const std::string& second)
{
    return Quoted(first) + "," + Quoted(second) + "\r\n";
}
}  // namespace

std::string ErrorLogEntry(const ErrorLogValues& v)
{
    // The line of 74 blanks serves as a spacer and is as wide as the line of 74 dashes that closes
    // the entry.
    const std::string blanks74(74, ' ');
    std::string out;
    out += Line("Date & Time Saved :", v.savedAt);
    out += Line(blanks74);
    out += Line(std::string(20, ' ') + "-- Hour Meters --");
    // The raw value is printed in hexadecimal, while the breakdown line below uses the box texts
    // as given and does not recompute them from hourMeters.
    out += Line("Raw Hour Meter Values -> 0x" + ui::text::HexText(v.hourMeters));
    out += Line(v.years + "Years " + v.days + "Days " + v.hours + "Hours " + v.minutes + "Minutes " + v.seconds +
                "Seconds ");
    out += Line(blanks74);
    out += Line(std::string(20, ' ') + "-- Error Codes --" + std::string(37, ' '));
    // Seven heading lines, one line for each of the eight error boxes (numbered from 1) and two
    // closing lines make up the entry.
    for (size_t k = 0; k < v.errors.size(); ++k)
        out += Line("Error Code " + ui::text::DecimalText(static_cast<long long>(k + 1)), v.errors[k]);
    out += Line(std::string(24, ' ') + "-- END --" + std::string(2, ' '));
    out += Line(std::string(74, '-'));
    return out;
}

std::string LogDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own tm instead of the C library's shared one; the 19
    // characters plus the terminator fit in buf.
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

std::optional<std::string> AppendToFile(const std::string& path, const std::string& text)
{
    // When the open fails, the opener's own problem text is returned and nothing is written.
    ui::OpenedFile file = ui::OpenForAppending(path);
    if (!file) return file.problem();
    // The size before the write is the point to cut back to; if fstat fails, a failed write is
    // left in the file as it stands.
    struct stat before {};
    const bool sized = ::fstat(file.fd(), &before) == 0;
    std::optional<std::string> failure;
    if (!ui::WriteAll(file, text)) {
        failure = std::strerror(errno);
        // A part of an entry is taken back, so that the file stays as it was.
        if (sized) (void)::ftruncate(file.fd(), before.st_size);
    }
    // A close failure is reported only when the write succeeded, so the first failure's reason is
    // the one returned.
    if (!file.Close() && !failure) failure = file.problem();
    return failure;
}

}  // namespace host
