// The recorders' view of time: a monotonic clock for elapsed times and the
// local date and time for file names and the time columns of a row.
#pragma once

namespace recorders {

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0;
    double second = 0;  // 0 <= second < 60, with its fraction

    double SecondsSinceMidnight() const { return hour * 3600.0 + minute * 60.0 + second; }
};

class RecorderClock {
public:
    virtual ~RecorderClock() = default;
    // Seconds from an arbitrary fixed point; never goes back.
    virtual double MonotonicSeconds() = 0;
    // The local date and time now.
    virtual LocalDateTime Now() = 0;
};

// The computer's clocks.
class SystemRecorderClock : public RecorderClock {
public:
    double MonotonicSeconds() override;
    LocalDateTime Now() override;
};

} // namespace recorders
