// The download timer with the application's own window events: the loop
// lets them run and ends when the program's last window closes.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWindow>

#include "firmware/HQ_Timer.h"

using firmware::HQ_Timer;

TEST(TimerWindows, LoopRunsWindowEventsAndEndsWithTheLastWindow)
{
    QWindow window;
    window.show();
    ASSERT_TRUE(HQ_Timer::ProcessWindowEvents());

    HQ_Timer timer;
    timer.SetInterval(5);
    int events = 0;
    bool queuedRan = false;
    QObject::connect(&timer, &HQ_Timer::Timer, [&] {
        if (++events == 2) QTimer::singleShot(0, [&] { queuedRan = true; });
        if (events == 4) window.hide();  // the program's last window closes
    });
    timer.SetEnabled(true);  // returns by itself once no window is open
    EXPECT_TRUE(queuedRan) << "window events run between passes";
    EXPECT_GE(events, 4);
    EXPECT_LE(events, 5);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(HQ_Timer::ProcessWindowEvents());
}
