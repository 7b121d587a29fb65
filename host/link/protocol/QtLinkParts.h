// The program's parts of the host link: window timers and the event pump.
#pragma once

#include <QTimer>
#include <functional>

#include "host/link/protocol/LinkSeams.h"

namespace host {

// A QTimer (Qt::PreciseTimer) as a link timer; its handler runs on each elapse.
class QtLinkTimer : public LinkTimer {
public:
    QtLinkTimer(int intervalMs, std::function<void()> handler);
    int IntervalMs() const override { return timer_.interval(); }
    void SetIntervalMs(int ms) override { timer_.setInterval(ms); }
    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }
    QTimer& Timer() { return timer_; }

private:
    QTimer timer_;
};

// Lets pending window events run (the program's event pump).
void PumpWindowEvents();

}  // namespace host
