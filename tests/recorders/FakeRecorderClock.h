// A clock the tests move by hand: monotonic seconds and a local date and time
// that advance together (the local time rolls over at midnight).
#pragma once

#include <cmath>

#include "diag/monitor/recorders/RecorderClock.h"

class FakeRecorderClock : public recorders::RecorderClock {
public:
    double mono = 5000;
    recorders::LocalDateTime local{2024, 3, 5, 10, 0, 0};

    double MonotonicSeconds() override { return mono; }
    recorders::LocalDateTime Now() override { return local; }

    void SetLocal(int hour, int minute, double second)
    {
        local.hour = hour;
        local.minute = minute;
        local.second = second;
    }

    void Advance(double seconds)
    {
        mono += seconds;
        double total = local.SecondsSinceMidnight() + seconds;
        while (total >= 86400) {
            total -= 86400;
            ++local.day;
        }
        local.hour = int(total / 3600);
        total -= local.hour * 3600.0;
        local.minute = int(total / 60);
        local.second = total - local.minute * 60.0;
    }
};
