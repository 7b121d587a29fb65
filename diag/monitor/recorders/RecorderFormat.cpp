#include "diag/monitor/recorders/RecorderFormat.h"

#include "diag/monitor/ValueText.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace recorders {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::optional<double> ReadCustomerIdText(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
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

std::string SecondsText(double secondsSinceMidnight)
{
    const float value = static_cast<float>(secondsSinceMidnight);
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    if (ec != std::errc()) return "0";
    std::string text(buf, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

std::string TimeOfDayText(const LocalDateTime& t)
{
    char buf[16];
    const int sec = static_cast<int>(std::floor(t.second));
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, sec);
    return buf;
}

std::string RoundedText(double value, int decimals) { return ::RoundedText(value, decimals); }

double LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
    }
    if (!digits) return 0;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            i = j;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

Period PeriodFromText(std::string_view text)
{
    const double value = LeadingNumber(text);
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
