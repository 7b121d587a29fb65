// High-resolution timer of the download window: raises Timer at millisecond
// intervals from a timing loop that runs nested on the window thread while
// the timer is switched on. The control is never shown, so it has no size.
//
// Time comes from the process clock (ui::CurrentClock(): the monotonic clock,
// nanosecond resolution). Between passes the loop sleeps in the kernel until
// the next event is due, so a running timer costs almost no processor; tests
// put a fake clock in place and the loop then steps through simulated time.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace firmware {

class HQ_Timer : public QObject {
    Q_OBJECT
public:
    explicit HQ_Timer(QObject* parent = nullptr);
    // The terminate handler: a running loop is switched off and ends.
    ~HQ_Timer() override;

    int32_t Interval() const { return interval_; }
    // Milliseconds; counts from the next pass of the loop.
    void SetInterval(int32_t ms) { interval_ = ms; }

    bool Enabled() const { return enabled_; }
    // true: runs the timing loop and returns when the timer has been switched
    // off or no window of the program is open any more; when the loop already
    // runs (a write from inside Timer) it goes on with that loop. false:
    // switches off and returns at once; no further Timer is raised.
    void SetEnabled(bool on);

    // Milliseconds from the start of the current run to the last pass, with
    // four decimals, as an integer scaled by 10,000 (0 before the first run).
    int64_t TimeDiffScaled() const { return timeDiff_; }
    double TimeDiff() const { return double(timeDiff_) / 10000.0; }

    // Lets pending window events run once and tells whether a window of the
    // program is still open. By default: the application's events, and any
    // visible top-level window. Tests replace it.
    using EventPump = std::function<bool()>;
    void SetEventPump(EventPump pump) { pump_ = std::move(pump); }
    static bool ProcessWindowEvents();

    // The longest the loop sleeps before it lets window events run again.
    static constexpr int64_t MaxSleepNanoseconds = 10'000'000;

signals:
    void Timer();

private:
    void TimerLoop();

    int32_t interval_ = 0;
    bool enabled_ = false;
    bool running_ = false;
    int64_t timeDiff_ = 0;
    EventPump pump_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace firmware
