/*
 * Implements the system's clock over std::chrono's steady and system clocks, and holds the
 * process-wide choice of clock. CurrentClock returns whatever SetClock was last given, or a
 * file-local SystemClock when nothing or nullptr was set.
 */
#include "ui/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace ui {
namespace {
SystemClock g_system;
Clock* g_clock = nullptr;
}  // namespace

int64_t SystemClock::MonotonicNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemClock::Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // The fraction of a second that to_time_t drops. For 12:00:05.250, secs covers 12:00:05 and
    // micros is 250000, so second becomes 5.25; a negative remainder counts as zero.
    const auto micros = duration_cast<microseconds>(now - system_clock::from_time_t(secs)).count();
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalDateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    // A leap second shows as the last second of its minute.
    t.second = (tm.tm_sec > 59 ? 59 : tm.tm_sec) + (micros < 0 ? 0 : micros) / 1e6;
    return t;
}

void SystemClock::SleepUntil(int64_t deadline)
{
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(nanoseconds(deadline)));
}

void SystemClock::SleepUntilPrecisely(int64_t deadline)
{
    // Sleeps until 150 µs before the deadline and then yields until it passes. With 1 ms to go,
    // the sleep ends 850 µs later and the last 150 µs are watched; a nearer deadline is watched
    // whole.
    if (deadline - MonotonicNanoseconds() > WatchedNanoseconds) SleepUntil(deadline - WatchedNanoseconds);
    while (MonotonicNanoseconds() < deadline) std::this_thread::yield();
}

Clock& CurrentClock()
{
    // Falls back to the system clock while no clock is set or after SetClock(nullptr).
    return g_clock ? *g_clock : g_system;
}

void SetClock(Clock* clock)
{
    g_clock = clock;
}

}  // namespace ui
