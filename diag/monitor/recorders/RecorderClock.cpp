/*
 * Reads the computer's clocks: steady_clock seconds for elapsed times, and the system time split
 * into local calendar fields with a microsecond fraction.
 */
#include "diag/monitor/recorders/RecorderClock.h"

#include <chrono>
#include <ctime>

namespace recorders {

double SystemRecorderClock::MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemRecorderClock::Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // to_time_t may round rather than truncate, so this remainder can be negative; a negative
    // remainder then adds 0 to the second.
    const auto micros = duration_cast<microseconds>(now - system_clock::from_time_t(secs)).count();
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalDateTime t;
    // tm counts years from 1900 and months from 0.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    // A leap second shows as the last second of its minute.
    t.second = (tm.tm_sec > 59 ? 59 : tm.tm_sec) + (micros < 0 ? 0 : micros) / 1e6;
    return t;
}

} // namespace recorders
