// Florix Diagnostic Tool, started by its delivered name, against the
// simulated machine on a virtual bus of its own (or the SocketCAN interface
// named by TEST_CAN_INTERFACE). Real time: the limits are generous and the
// test waits for events, not for fixed delays.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// A frame the machine sent: anything but the tool's requests.
bool FromTheMachine(const CanFrameRecord& f)
{
    return f.Identifier != 0x005 && f.Identifier != 0x000 && f.Identifier != 0x001;
}

// No keep-alive (0x000) and no co-processor request (0x001) from the tool.
void ExpectNoKeepAliveNorServiceRequest(const BusTap& tap)
{
    EXPECT_TRUE(tap.With(0x000).empty());
    EXPECT_TRUE(tap.With(0x001).empty());
}

// The longest gap between two frames of the machine (the stamps count 0.1 ms).
struct Silence {
    uint32_t from = 0, to = 0;
    uint32_t Length() const { return to - from; }
};
Silence LongestSilence(const std::vector<TimedFrame>& frames)
{
    Silence longest;
    uint32_t last = 0;
    for (const auto& t : frames) {
        if (!FromTheMachine(t.frame)) continue;
        if (last != 0 && t.frame.ReceiveTime - last > longest.Length()) longest = {last, t.frame.ReceiveTime};
        last = t.frame.ReceiveTime;
    }
    return longest;
}

// Once the identity is known the tool asks again only after it lost the
// link: 21 ticks in a row that found nothing, which a loaded machine can
// cause while the simulated one talks (the tool's receive thread descheduled).
// Each such loss costs one request and its answer; a tool that went on asking
// would send one every 200 ms, 15 in 3 s.
void ExpectRequestsStopped(BusTap& tap)
{
    tap.frames.clear();
    tap.CollectFor(3000ms);
    ASSERT_GT(tap.frames.size(), 50u);  // the machine talks
    EXPECT_LE(tap.With(0x005).size(), 3u) << "requests while the identity is known";
}

TEST(OutputTestEndToEnd, AsksEveryTickUntilAnsweredAgainAfterASilenceAndNeverKeepsAlive)
{
    TestBus bus;
    BusTap tap(bus.Tap());
    ASSERT_TRUE(tap.ok());
    ChildProcess sim(BinFolder() + "/scrubber_sim", bus.SimArgs({"--no-answer", "--stdin-control"}), {}, true);
    const auto launched = std::chrono::steady_clock::now();
    ChildProcess tool(BinFolder() + "/Florix Diagnostic Tool V1.7", {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=" + bus.Channel()});

    // Unanswered: one request on every tick, each tick at least the request's
    // 200 ms pause. The gaps as the tap receives them are not the tool's (a
    // busy machine delivers some late and the next on time), so the pause is
    // held to what no load can shorten: n requests take (n - 1) pauses since
    // the launch. The pause itself, its place before the receive, is counted
    // in the build's tick tests.
    ASSERT_TRUE(tap.CollectUntil([&](const std::vector<TimedFrame>&) { return tap.With(0x005).size() >= 6; }, 60s))
        << "identity requests seen: " << tap.With(0x005).size();
    const auto asked = tap.With(0x005);
    const auto sinceLaunch = std::chrono::steady_clock::now() - launched;
    for (const auto& t : asked) EXPECT_EQ(0, t.frame.PayloadLength);
    EXPECT_GE(sinceLaunch, (asked.size() - 1) * 200ms) << asked.size() << " requests";

    // A reply with a zero EEPROM checksum is no identity: the requests go on.
    ASSERT_TRUE(tap.Send(MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0x00, 0x00, 150})));
    const std::size_t before = tap.With(0x005).size();
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return tap.With(0x005).size() >= before + 3; }, 30s));

    // Answered (a non-zero checksum): no more requests.
    sim.Send("answer on");
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return !tap.With(0x087).empty(); }, 30s));
    tap.CollectFor(500ms);
    ExpectNoKeepAliveNorServiceRequest(tap);
    ExpectRequestsStopped(tap);

    // Silent for 2 s: the link is lost and the requests come back while the
    // machine says nothing, the first within 1 s; once it talks and answers,
    // they stop again.
    // (The frames of the last 3 s stay: the silence begins after the last of them.)
    ExpectNoKeepAliveNorServiceRequest(tap);
    sim.Send("silent 2000");
    ASSERT_TRUE(tap.CollectUntil([&](const auto& f) { return LongestSilence(f).Length() >= 15000; }, 30s));
    const Silence silence = LongestSilence(tap.frames);
    std::vector<uint32_t> during;
    for (const auto& t : tap.With(0x005))
        if (t.frame.ReceiveTime > silence.from && t.frame.ReceiveTime < silence.to)
            during.push_back(t.frame.ReceiveTime);
    ASSERT_GE(during.size(), 3u);
    EXPECT_LT(during.front() - silence.from, 10000u);
    ASSERT_TRUE(tap.CollectUntil(
        [&](const auto&) {
            for (const auto& t : tap.frames)
                if (t.frame.Identifier == 0x087 && t.frame.ReceiveTime > silence.to) return true;
            return false;
        },
        30s));
    tap.CollectFor(500ms);
    ExpectNoKeepAliveNorServiceRequest(tap);
    ExpectRequestsStopped(tap);
    ExpectNoKeepAliveNorServiceRequest(tap);
    EXPECT_TRUE(tool.Running());
}

}  // namespace
