// A clock that moves only when a test moves it. Sleeping on it advances it to
// the deadline at once, so pauses and periods cost no real time.
#pragma once

#include "ui/Clock.h"

class FakeClock : public ui::Clock {
public:
    int64_t now = 1'000'000'000;  // an arbitrary start, away from zero
    ui::LocalDateTime local{};    // what Now() returns; moves with Advance*

    int64_t MonotonicNanoseconds() override { return now; }
    ui::LocalDateTime Now() override { return local; }
    void SleepUntil(int64_t deadline) override
    {
        if (deadline > now) AdvanceNanoseconds(deadline - now);
    }

    void AdvanceNanoseconds(int64_t ns)
    {
        now += ns;
        local.second += double(ns) / 1e9;
        while (local.second >= 60) {
            local.second -= 60;
            if (++local.minute == 60) {
                local.minute = 0;
                if (++local.hour == 24) {
                    local.hour = 0;
                    ++local.day;  // months are not rolled: tests stay within one
                }
            }
        }
    }
    void AdvanceMilliseconds(double ms) { AdvanceNanoseconds(int64_t(ms * 1e6)); }
    void AdvanceSeconds(double s) { AdvanceNanoseconds(int64_t(s * 1e9)); }

    void SetLocal(int hour, int minute, double second)
    {
        local.hour = hour;
        local.minute = minute;
        local.second = second;
    }
};

// Installs a fake clock as the process's clock for one scope.
class ScopedFakeClock : public FakeClock {
public:
    ScopedFakeClock() { ui::SetClock(this); }
    ~ScopedFakeClock() override { ui::SetClock(nullptr); }
};
