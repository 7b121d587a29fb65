// Window timers on a fake clock: each timer fires its handler when the clock
// reaches its due time, in time order, and events "let run" fire what is due
// now. As with window timers, a timer never fires again while its own
// handler runs; but setting the interval of a running timer (or starting it
// again) restarts it as a new timer, which may fire inside a handler of the
// old one once it falls due there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/link/protocol/LinkSeams.h"
#include "tests/support/FakeClock.h"

class TimelineTimer : public host::LinkTimer {
public:
    TimelineTimer(FakeClock& clock, int intervalMs, std::function<void()> handler)
        : clock_(clock), interval_(intervalMs), handler_(std::move(handler))
    {
    }

    int IntervalMs() const override { return interval_; }
    void SetIntervalMs(int ms) override
    {
        interval_ = ms;
        if (active_) Renew();
    }
    void Start() override
    {
        active_ = true;
        Renew();
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }

    bool Due() const { return Runnable() && due_ <= clock_.now; }
    int64_t DueAt() const { return due_; }
    bool Runnable() const
    {
        return active_ && std::find(running_.begin(), running_.end(), generation_) == running_.end();
    }
    void Fire()
    {
        Restart();
        running_.push_back(generation_);
        ++fired;
        handler_();
        running_.pop_back();
    }
    uint64_t fired = 0;

private:
    void Restart() { due_ = clock_.now + int64_t(std::max(interval_, 1)) * 1'000'000; }
    void Renew()
    {
        ++generation_;
        Restart();
    }
    FakeClock& clock_;
    int interval_;
    std::function<void()> handler_;
    bool active_ = false;
    uint64_t generation_ = 0;
    std::vector<uint64_t> running_;  // the timers whose handlers run, innermost last
    int64_t due_ = 0;
};

class SimTimeline {
public:
    explicit SimTimeline(FakeClock& clock) : clock_(clock) {}

    void Add(TimelineTimer& timer) { timers_.push_back(&timer); }
    // Something stepped every stepMs of simulated time (a simulated machine).
    void AddStepper(double stepMs, std::function<void()> step) { steppers_.push_back({stepMs, 0, std::move(step)}); }

    // Fires every timer that is due now, without moving the clock.
    void RunDue()
    {
        for (TimelineTimer* t : timers_)
            if (t->Due()) t->Fire();
    }

    // Moves the clock forward by ms, firing timers and steppers in time order.
    void RunFor(double ms)
    {
        int64_t end = clock_.now + int64_t(ms * 1e6);
        for (;;) {
            int64_t next = end;
            for (TimelineTimer* t : timers_)
                if (t->Runnable()) next = std::min(next, std::max(t->DueAt(), clock_.now));
            for (Stepper& s : steppers_) next = std::min(next, std::max(s.due, clock_.now));
            if (next > clock_.now) clock_.AdvanceNanoseconds(next - clock_.now);
            for (Stepper& s : steppers_)
                if (s.due <= clock_.now) {
                    s.due = clock_.now + int64_t(s.stepMs * 1e6);
                    s.step();
                }
            RunDue();
            if (clock_.now >= end) return;
        }
    }

    // Runs until done() or the limit of simulated time; true when done.
    bool RunUntil(const std::function<bool()>& done, double limitMs)
    {
        int64_t end = clock_.now + int64_t(limitMs * 1e6);
        while (!done()) {
            if (clock_.now >= end) return false;
            RunFor(1);
        }
        return true;
    }

private:
    struct Stepper {
        double stepMs;
        int64_t due;
        std::function<void()> step;
    };
    FakeClock& clock_;
    std::vector<TimelineTimer*> timers_;
    std::vector<Stepper> steppers_;
};

// The host link's two ticks on the timeline: Timer1 and the dispatch tick
// fire there, and the link's event pump fires what is due.
inline void RunLinkOnTimeline(SimTimeline& timeline, host::HostLink& link, TimelineTimer& engineTick,
                              TimelineTimer& dispatchTick)
{
    timeline.Add(engineTick);
    timeline.Add(dispatchTick);
    link.parts.engineTimer = &engineTick;
    link.parts.dispatchTimer = &dispatchTick;
    link.parts.pumpEvents = [&timeline] { timeline.RunDue(); };
}
