// The one clock of every program: monotonic time for every wait, period and
// elapsed time, and the local date and time only where a file name or a log
// line shows it. Tests put a fake in its place (tests/support/FakeClock.h).
#pragma once

#include <cstdint>

namespace ui {

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0;
    double second = 0;  // 0 <= second < 60, with its fraction

    double SecondsSinceMidnight() const { return hour * 3600.0 + minute * 60.0 + second; }
};

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds from an arbitrary fixed point; never goes back.
    virtual int64_t MonotonicNanoseconds() = 0;
    // The local date and time now.
    virtual LocalDateTime Now() = 0;
    // Blocks the calling thread until MonotonicNanoseconds() has reached the
    // deadline (returns at once when it already has).
    virtual void SleepUntil(int64_t deadlineNanoseconds) = 0;
    // The same, for pacing loops that must not wake late: the system's clock
    // sleeps to just before the deadline and watches the last stretch.
    virtual void SleepUntilPrecisely(int64_t deadlineNanoseconds) { SleepUntil(deadlineNanoseconds); }

    double MonotonicSeconds() { return double(MonotonicNanoseconds()) / 1e9; }
    double MonotonicMilliseconds() { return double(MonotonicNanoseconds()) / 1e6; }
    void SleepFor(int64_t nanoseconds) { SleepUntil(MonotonicNanoseconds() + nanoseconds); }
};

// The computer's clocks (steady clock, local time).
class SystemClock : public Clock {
public:
    int64_t MonotonicNanoseconds() override;
    LocalDateTime Now() override;
    void SleepUntil(int64_t deadlineNanoseconds) override;
    void SleepUntilPrecisely(int64_t deadlineNanoseconds) override;
    // How long before a precise deadline the sleep ends (the kernel's usual
    // wake-up delay); the rest is watched.
    static constexpr int64_t WatchedNanoseconds = 150'000;
};

// The process-wide clock: the system's unless a test set another.
Clock& CurrentClock();
// nullptr goes back to the system's clock. The caller keeps the clock alive.
void SetClock(Clock* clock);

}  // namespace ui
