#include "firmware/HQ_Timer.h"

#include <sys/prctl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "ui/Clock.h"

namespace firmware {

namespace {

// TimeDiff units (0.1 microsecond) per millisecond and nanoseconds per unit.
constexpr int64_t UnitsPerMs = 10000;
constexpr int64_t NsPerUnit = 100;

// Wakes the thread close to its deadline: the kernel's default slack of
// 50 microseconds would stretch every 5 ms step by about 1 %.
class TightTimerSlack {
public:
    TightTimerSlack() : old_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) { prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }
    ~TightTimerSlack()
    {
        if (old_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_), 0, 0, 0);
    }

private:
    long old_;
};

}  // namespace

HQ_Timer::HQ_Timer(QObject* parent) : QObject(parent) {}

HQ_Timer::~HQ_Timer()
{
    // A loop still running on the stack sees this and ends without touching
    // the object again.
    enabled_ = false;
    *alive_ = false;
}

bool HQ_Timer::ProcessWindowEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow* w : windows)
        if (w->isVisible()) return true;
    return false;
}

void HQ_Timer::SetEnabled(bool on)
{
    enabled_ = on;
    // A write of true while the loop runs (from a Timer handler or a window
    // event) goes on with that loop instead of nesting another.
    if (on && !running_) TimerLoop();
}

void HQ_Timer::TimerLoop()
{
    const std::shared_ptr<bool> alive = alive_;
    TightTimerSlack slack;
    running_ = true;
    const int64_t start = ui::CurrentClock().MonotonicNanoseconds();
    int64_t lastEvent = 0;
    for (;;) {
        const int64_t now = ui::CurrentClock().MonotonicNanoseconds();
        timeDiff_ = (now - start + NsPerUnit / 2) / NsPerUnit;
        // Strictly more than Interval since the last event; the last-event
        // time is taken before the handler runs, and one event at most per
        // pass, so a slow handler is followed by one event, not a burst.
        if (enabled_ && timeDiff_ - lastEvent > int64_t(interval_) * UnitsPerMs) {
            lastEvent = timeDiff_;
            emit Timer();
            if (!*alive) return;
        }
        if (!enabled_) break;
        const bool windowOpen = pump_ ? pump_() : ProcessWindowEvents();
        if (!*alive) return;
        if (!windowOpen) {
            enabled_ = false;
            break;
        }
        // Switched off among the window events: no further pass, no event.
        if (!enabled_) break;

        // Sleep until the first moment at which TimeDiff exceeds Interval,
        // but never so long that window events wait for more than a few ms.
        const int64_t dueUnits = lastEvent + int64_t(interval_) * UnitsPerMs + 1;
        int64_t deadline = start + dueUnits * NsPerUnit - NsPerUnit / 2;
        const int64_t after = ui::CurrentClock().MonotonicNanoseconds();
        if (deadline > after + MaxSleepNanoseconds) deadline = after + MaxSleepNanoseconds;
        if (deadline > after) ui::CurrentClock().SleepUntilPrecisely(deadline);
    }
    running_ = false;
}

}  // namespace firmware
