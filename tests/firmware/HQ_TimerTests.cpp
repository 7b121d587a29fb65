#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <vector>

#include "firmware/HQ_Timer.h"
#include "tests/support/FakeClock.h"

using firmware::HQ_Timer;

namespace {

// A timer on the fake clock whose window events are scripted: `pump` runs on
// every pass (with its number from 1) and says whether a window is open.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        start = clock.now;
        timer.SetInterval(5);
        timer.SetEventPump([this] {
            ++passes;
            return onPass ? onPass(passes) : true;
        });
        QObject::connect(&timer, &HQ_Timer::Timer, [this] {
            EXPECT_FALSE(inHandler) << "a second loop raised Timer inside the handler";
            inHandler = true;
            events.push_back(timer.TimeDiffScaled());
            if (onEvent) onEvent(int(events.size()));
            inHandler = false;
        });
    }
    // Switches the timer on; it returns when the loop has ended.
    void Run() { timer.SetEnabled(true); }
    int64_t ElapsedUnits() const { return (clock.now - start + 50) / 100; }

    ScopedFakeClock clock;
    int64_t start = 0;
    HQ_Timer timer;
    int passes = 0;
    bool inHandler = false;
    std::vector<int64_t> events;  // TimeDiff of each event, in 0.0001 ms
    std::function<void(int)> onEvent;
    std::function<bool(int)> onPass;
};

TEST_F(TimerTest, TimeDiffIsZeroBeforeTheFirstRun)
{
    EXPECT_EQ(timer.TimeDiffScaled(), 0);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(TimerTest, FirstEventComesStrictlyAfterTheInterval)
{
    // The first window events take exactly 5.0000 ms: not yet enough.
    onPass = [this](int pass) {
        if (pass == 1) clock.AdvanceMilliseconds(5);
        return true;
    };
    onEvent = [this](int n) {
        if (n == 3) timer.SetEnabled(false);
    };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{50001, 100002, 150003}));
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(TimerTest, ASlowHandlerIsFollowedByOneEventNotABurst)
{
    onEvent = [this](int n) {
        if (n == 1) clock.AdvanceMilliseconds(40);
        if (n == 4) timer.SetEnabled(false);
    };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{50001, 450001, 500002, 550003}));
}

TEST_F(TimerTest, AHandlerThatSwitchesOffEndsTheLoopAtOnce)
{
    onEvent = [this](int) { timer.SetEnabled(false); };
    Run();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(passes, 1);  // no window events after that handler
}

TEST_F(TimerTest, NoEventAfterASwitchOffAmongTheWindowEvents)
{
    int offAtPass = 0;
    onPass = [&](int pass) {
        if (events.size() == 2 && offAtPass == 0) {
            offAtPass = pass;
            timer.SetEnabled(false);
            clock.AdvanceMilliseconds(6);  // the stop click takes longer than an interval
        }
        return true;
    };
    Run();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(passes, offAtPass);
    EXPECT_EQ(ElapsedUnits(), events.back() + 60000);  // no further waiting either
}

TEST_F(TimerTest, ReArmInsideTheHandlerGoesOnWithTheOneLoop)
{
    onEvent = [this](int n) {
        if (n == 2) timer.SetEnabled(true);  // returns at once
        if (n == 4) timer.SetEnabled(false);
    };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{50001, 100002, 150003, 200004}));
}

TEST_F(TimerTest, IntervalChangeCountsFromTheNextPass)
{
    onEvent = [this](int n) {
        if (n == 1) timer.SetInterval(10);
        if (n == 3) timer.SetEnabled(false);
    };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{50001, 150002, 250003}));
}

TEST_F(TimerTest, IntervalZeroRaisesAnEventWheneverTimeMoved)
{
    timer.SetInterval(0);
    onEvent = [this](int n) {
        if (n == 5) timer.SetEnabled(false);
    };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(TimerTest, TheLastWindowClosingEndsTheLoop)
{
    onPass = [this](int) { return events.size() < 3; };
    Run();
    EXPECT_EQ(events.size(), 3u);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(TimerTest, LongIntervalsStillLetWindowEventsRun)
{
    timer.SetInterval(1000);
    onEvent = [this](int) { timer.SetEnabled(false); };
    Run();
    EXPECT_EQ(events, (std::vector<int64_t>{10000001}));
    // Never more than the longest sleep between two passes.
    EXPECT_GE(passes, int(1000'000'000 / HQ_Timer::MaxSleepNanoseconds));
}

TEST(TimerLifetime, DestroyedInsideItsHandler)
{
    ScopedFakeClock clock;
    auto* timer = new HQ_Timer;
    timer->SetInterval(5);
    timer->SetEventPump([] { return true; });
    int events = 0;
    QObject::connect(timer, &HQ_Timer::Timer, [&] {
        if (++events == 2) delete timer;
    });
    timer->SetEnabled(true);
    EXPECT_EQ(events, 2);
}

TEST(TimerRealClock, IntervalsAreNeverShortAndTheLoopSleeps)
{
    HQ_Timer timer;
    timer.SetInterval(5);
    timer.SetEventPump([] { return true; });
    std::vector<int64_t> at;
    QObject::connect(&timer, &HQ_Timer::Timer, [&] {
        at.push_back(timer.TimeDiffScaled());
        if (at.size() == 40) timer.SetEnabled(false);
    });
    const std::clock_t cpu0 = std::clock();
    timer.SetEnabled(true);
    const double cpuSeconds = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    for (size_t i = 1; i < at.size(); ++i) EXPECT_GT(at[i] - at[i - 1], 50000);
    // 200 ms of running; a busy loop would use all of it.
    EXPECT_LT(cpuSeconds, 0.1);
}

}  // namespace
