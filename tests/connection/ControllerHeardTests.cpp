// Whether a controller has been heard since a moment: only its own frames,
// only those the adapter received after the moment.
#include <gtest/gtest.h>

#include <vector>

#include "connection/ControllerHeard.h"
#include "protocol/Protocol.h"

using namespace connection;

namespace {

constexpr int64_t kMs = 1'000'000;

// The scrubber controller: its pages and replies, node 29.
ControllerFrames Scrubber()
{
    return {{protocol::IdHeartbeatPage, protocol::IdIdentityReply}, protocol::NodeScrubber};
}

CanFrameRecord Frame(uint32_t id, uint8_t d0, std::optional<uint32_t> stampMs = std::nullopt)
{
    CanFrameRecord f = MakeDataFrame(id, {d0, 1, 2, 3, 4, 5, 6, 7});
    if (stampMs) {
        f.ReceiveTime = *stampMs * 10;
        f.ReceiveTimeValid = 1;
    }
    return f;
}

CanFrameRecord Page(std::optional<uint32_t> stampMs = std::nullopt)
{
    return Frame(protocol::IdHeartbeatPage, protocol::NodeScrubber, stampMs);
}

// An adapter's queue as the rule sees it: frames arrive, the program takes
// them in order or clears them.
struct Queue {
    ControllerHeard heard{Scrubber()};
    std::vector<CanFrameRecord> waiting;
    int64_t nowNs = 1000 * kMs;

    void Arrive(const CanFrameRecord& f) { waiting.push_back(f); }
    void Take(std::size_t n = SIZE_MAX)
    {
        n = std::min(n, waiting.size());
        heard.Took(waiting.data(), int32_t(n), nowNs);
        waiting.erase(waiting.begin(), waiting.begin() + std::ptrdiff_t(n));
    }
    void Clear(int32_t counted)
    {
        heard.Cleared(counted);
        waiting.clear();
    }
    FrameMoment Now() const { return heard.Moment(int32_t(waiting.size())); }
};

}  // namespace

TEST(ControllerHeard, OnlyItsOwnFramesReceivedAfterTheMomentCount)
{
    struct Case {
        const char* name;
        CanFrameRecord after;
        bool heard;
    };
    const Case cases[] = {
        {"its page", Page(), true},
        {"its identity reply", Frame(protocol::IdIdentityReply, protocol::NodeScrubber), true},
        {"another node's page (SepEx)", Frame(protocol::IdHeartbeatPage, protocol::NodeSepex), false},
        {"a CR1 page", Frame(protocol::IdCrPage, 1), false},
        {"0x371", Frame(protocol::IdCr371, protocol::NodeScrubber), false},
        {"its node byte on another identifier", Frame(protocol::IdServiceReply, protocol::NodeScrubber), false},
    };
    for (const Case& c : cases) {
        Queue q;
        // Pages queued before the command went, taken after it.
        q.Arrive(Page());
        q.Arrive(Page());
        const FrameMoment sent = q.Now();
        q.Take();
        EXPECT_FALSE(q.heard.HeardSince(sent)) << c.name << ": frames queued before the moment";
        q.Arrive(c.after);
        q.Take();
        EXPECT_EQ(c.heard, q.heard.HeardSince(sent)) << c.name;
    }
}

TEST(ControllerHeard, FramesTakenPartlyThenTheRestInLaterTakes)
{
    Queue q;
    for (int i = 0; i < 5; ++i) q.Arrive(Page());
    const FrameMoment sent = q.Now();
    q.Arrive(Page());  // the first after
    q.Take(3);
    EXPECT_FALSE(q.heard.HeardSince(sent));
    q.Take(2);
    EXPECT_FALSE(q.heard.HeardSince(sent)) << "the fifth was queued at the moment";
    q.Take(1);
    EXPECT_TRUE(q.heard.HeardSince(sent));
}

TEST(ControllerHeard, AClearDropsTheOldFramesAndWhatComesAfterItCounts)
{
    Queue q;
    q.Arrive(Page());
    q.Arrive(Page());
    const FrameMoment sent = q.Now();
    q.Arrive(Page());
    q.Clear(3);
    EXPECT_FALSE(q.heard.HeardSince(sent));
    q.Arrive(Page());
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
}

TEST(ControllerHeard, AClearThatCountsTooFewOnlyMakesLaterFramesLookOlder)
{
    Queue q;
    q.Arrive(Page());
    const FrameMoment sent = q.Now();
    // The queued frame and one after the moment cleared, the clear knowing
    // of neither (the count read before they came).
    q.Arrive(Page());
    q.Clear(0);
    q.Arrive(Page());
    q.Take();
    EXPECT_FALSE(q.heard.HeardSince(sent)) << "a frame after the clear is taken for the uncounted one";
    q.Arrive(Page());
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
}

TEST(ControllerHeard, AcrossTheMomentByTheAdaptersStamps)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> beforeMs, afterMs;  // stamps of its pages
        bool across;
    };
    const Case cases[] = {
        {"pages every 10 ms", {0, 10, 20}, {30, 40}, true},
        {"pages every 500 ms", {0, 500}, {1000}, true},
        {"a 3 s silence over the moment", {0, 10}, {3010}, false},
        {"just within the bound", {0}, {1000}, true},
        {"just past the bound", {0}, {1001}, false},
        {"never heard before the moment", {}, {10}, false},
        {"not heard since", {0, 10}, {}, false},
    };
    for (const Case& c : cases) {
        Queue q;
        for (uint32_t ms : c.beforeMs) q.Arrive(Page(ms));
        const FrameMoment sent = q.Now();
        for (uint32_t ms : c.afterMs) q.Arrive(Page(ms));
        // Taken all at once, long after: the stamps, not the take, tell.
        q.Take();
        EXPECT_EQ(c.across, q.heard.HeardAcross(sent, 1000 * kMs)) << c.name;
    }
}

TEST(ControllerHeard, AcrossByWhenTakenWithoutStamps)
{
    Queue q;
    q.Arrive(Page());
    q.Take();
    const FrameMoment sent = q.Now();
    q.nowNs += 2000 * kMs;
    q.Arrive(Page());
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
    EXPECT_FALSE(q.heard.HeardAcross(sent, 1000 * kMs));
    EXPECT_TRUE(q.heard.HeardAcross(sent, 2000 * kMs));
}

TEST(ControllerHeard, AFrameBeforeTheMomentNoLongerRememberedIsNotAcross)
{
    Queue q;
    q.Arrive(Page(0));
    const FrameMoment sent = q.Now();
    for (uint32_t i = 1; i <= ControllerHeard::kRemembered; ++i) q.Arrive(Page(i));
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
    EXPECT_FALSE(q.heard.HeardAcross(sent, 1000 * kMs));
}

TEST(ControllerHeard, AnotherControllerFollowedForgetsTheFirst)
{
    Queue q;
    q.Arrive(Page());
    const FrameMoment sent = q.Now();
    q.Arrive(Page());
    q.Take();
    ASSERT_TRUE(q.heard.HeardSince(sent));
    q.heard.Follow({{protocol::IdHeartbeatPage}, 41});
    EXPECT_FALSE(q.heard.HeardSince(sent));
    q.heard.Follow({{protocol::IdHeartbeatPage}, 41});  // the same: nothing forgotten
    q.Arrive(Frame(protocol::IdHeartbeatPage, 41));
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
}

TEST(ControllerHeard, LastHeardIsWhenTheAdapterReceivedItsLatestFrame)
{
    Queue q;
    EXPECT_FALSE(q.heard.LastHeardNs());
    // Unstamped: when taken.
    q.Arrive(Page());
    q.Take();
    EXPECT_EQ(q.nowNs, q.heard.LastHeardNs());

    // Stamped: the adapter's clock 1000 ms behind the PC's. A frame taken at
    // once teaches the lag; frames taken late are as old as their stamps.
    Queue s;
    s.Arrive(Frame(protocol::IdCrPage, 1, 0));
    s.Take();
    s.nowNs += 300 * kMs;
    s.Arrive(Page(100));
    s.Arrive(Frame(protocol::IdCrPage, 1, 300));  // another node's, taken with it
    s.Take();
    EXPECT_EQ(1100 * kMs, s.heard.LastHeardNs()) << "its page came 200 ms before the take";
}

TEST(ControllerHeard, StampsFollowWrapsAndRestartsOfTheAdaptersClock)
{
    // Near the end of the 32-bit stamp's range, and past it.
    Queue q;
    const uint32_t last = UINT32_MAX - 5;
    CanFrameRecord before = Page();
    before.ReceiveTime = last;
    before.ReceiveTimeValid = 1;
    q.Arrive(before);
    const FrameMoment sent = q.Now();
    CanFrameRecord after = Page();
    after.ReceiveTime = 4;  // ten stamps (1 ms) later
    after.ReceiveTimeValid = 1;
    q.Arrive(after);
    q.Take();
    EXPECT_TRUE(q.heard.HeardAcross(sent, 2 * kMs));
    EXPECT_FALSE(q.heard.HeardAcross(sent, kMs / 2));

    // The adapter opened again: its stamps start from 0; gaps over the
    // restart are measured by the takes.
    Queue r;
    r.Arrive(Page(5000));
    r.Take();
    const FrameMoment mark = r.Now();
    r.nowNs += 10 * kMs;
    r.Arrive(Page(1));
    r.Take();
    EXPECT_TRUE(r.heard.HeardAcross(mark, 20 * kMs));
    EXPECT_EQ(r.nowNs, r.heard.LastHeardNs()) << "the lag is learnt again";
}

// Heard across a moment at the controller's own pace: its frames every
// `paceMs` (by the adapter's stamps), the moment after the last of them, then
// its next frame `gapMs` after that last one. Across while the gap is within
// the pace and half again (the floor at least) and within the limit; with one
// frame before the moment only, its pace is not known and the limit alone
// judges. Another node's frames between them change nothing.
TEST(ControllerHeard, AcrossAtItsOwnPace)
{
    constexpr int64_t kFloor = 20 * kMs, kLimit = 1000 * kMs;
    const struct {
        const char* name;
        int framesBefore;
        uint32_t paceMs, gapMs;
        bool across;
    } cases[] = {
        {"10 ms pages, the next page on time", 8, 10, 10, true},
        {"10 ms pages, within the floor", 8, 10, 20, true},
        {"10 ms pages, a 100 ms outage", 8, 10, 110, false},
        {"100 ms pages, on time", 8, 100, 100, true},
        {"100 ms pages, a page lost", 8, 100, 200, false},
        {"500 ms pages, on time", 8, 500, 500, true},
        {"500 ms pages, within the margin", 8, 500, 740, true},
        {"500 ms pages, two lost", 8, 500, 1500, false},
        {"1 s pages: the limit caps the pace", 8, 1000, 1400, false},
        {"heard once before: the limit", 1, 10, 900, true},
        {"heard once before: past the limit", 1, 10, 1100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        uint32_t at = 5000;
        for (int i = 0; i < c.framesBefore; ++i, at += c.paceMs) {
            q.Arrive(Page(at));
            q.Arrive(Frame(protocol::IdCrPage, 1, at + 1));
        }
        q.Take();
        const FrameMoment moment = q.Now();
        EXPECT_EQ(q.heard.PaceBefore(moment).has_value(), c.framesBefore > 1);
        q.Arrive(Frame(protocol::IdCrPage, 1, at - c.paceMs + 2));
        q.Arrive(Page(at - c.paceMs + c.gapMs));
        q.Take();
        EXPECT_EQ(c.across, q.heard.HeardAcrossAtPace(moment, kFloor, kLimit));
    }
}

// A frame of the controller between two moments: received after the first
// and before the second; another node's, or one after the second, is not.
TEST(ControllerHeard, HeardBetweenTwoMoments)
{
    Queue q;
    q.Arrive(Page(10));
    q.Take();
    const FrameMoment first = q.Now();
    q.Arrive(Frame(protocol::IdCrPage, 1, 15));
    q.Take();
    const FrameMoment second = q.Now();
    q.Arrive(Page(20));
    q.Take();
    EXPECT_FALSE(q.heard.HeardBetween(first, second)) << "another node's frame, or one after";
    EXPECT_TRUE(q.heard.HeardBetween(first, q.Now()));
    EXPECT_FALSE(q.heard.HeardBetween(second, second));
}

// A command the adapter may hold for kLeavesAdapterNs after its transmit
// returned: a frame of the controller the adapter received 1, 5 or 9 ms after
// that may have come before the command reached the bus, and is not after it
// (though it is after the moment); one received 11 ms after it is. By the
// adapter's stamp carried over to the PC's clock (its clock 400 ms behind the
// PC's here), else, unstamped, by the look before the one that took it; a
// look that found nothing as the frame came, the frame taken 30 ms after the
// transmit.
TEST(ControllerHeard, AFrameBeforeTheCommandCanHaveLeftTheAdapterIsNotAfterIt)
{
    const struct {
        int64_t receivedMs;  // after the transmit returned
        bool after;
    } cases[] = {{1, false}, {5, false}, {9, false}, {11, true}};
    for (const auto& c : cases) {
        for (const bool stamped : {true, false}) {
            SCOPED_TRACE(std::to_string(c.receivedMs) + (stamped ? " ms, stamped" : " ms, unstamped"));
            Queue q;
            // A page taken as it came teaches how far behind the adapter's
            // clock is.
            q.Take();
            q.Arrive(stamped ? Page(600) : Page());
            q.Take();
            q.nowNs += 100 * kMs;
            const int64_t sentNs = q.nowNs;
            const SentMoment sent = Sent(q.Now(), sentNs);
            EXPECT_EQ(sent.leftByNs, sentNs + kLeavesAdapterNs);
            q.nowNs = sentNs + c.receivedMs * kMs;
            q.Take();
            q.Arrive(stamped ? Page(uint32_t(700 + c.receivedMs)) : Page());
            q.nowNs = sentNs + 30 * kMs;
            q.Take();
            EXPECT_TRUE(q.heard.HeardSince(sent.moment)) << "received after the moment";
            EXPECT_EQ(c.after, q.heard.HeardSince(sent));
            EXPECT_EQ(c.after, q.heard.HeardBetween(sent, q.Now()));
            EXPECT_TRUE(q.heard.HeardBetween(sent.moment, q.Now()));
        }
    }
}

// A stamped frame counts as after a command from the earliest it may have
// come: its stamp carried over by the least the adapter's clock can be behind
// the PC's, as the looks before the takes tell, not by the smallest lag seen
// between a stamp and its take, which would make it later than it may have
// come. Here the looks come every 10 ms and every frame 3 ms before one: the
// smallest lag seen is 3 ms, though each frame may have come right after the
// look before (7 ms before its stamp carried over). A command right after a
// look, then a late look 14 ms after it: its frame stamped 8 ms after the
// transmit may have come 1 ms after it, inside the margin (its latest, by the
// smallest lag, is 11 ms after it); one stamped 18 ms after it came no
// earlier than 14.
TEST(ControllerHeard, AStampedFrameCountsFromTheEarliestItMayHaveCome)
{
    Queue q;
    q.Take();
    for (uint32_t ms = 1010; ms <= 1100; ms += 10) {
        q.Arrive(Page(ms - 3));
        q.nowNs = int64_t(ms) * kMs;
        q.Take();
    }
    q.nowNs += 1 * kMs;
    const SentMoment sent = Sent(q.Now(), q.nowNs);
    q.Arrive(Page(1109));
    q.nowNs = 1115 * kMs;
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent.moment));
    EXPECT_FALSE(q.heard.HeardSince(sent)) << "it may have come 1 ms after the transmit";
    EXPECT_EQ(q.heard.LastHeardNs(), 1112 * kMs) << "when it came at the latest";
    q.Arrive(Page(1119));
    q.nowNs = 1125 * kMs;
    q.Take();
    EXPECT_TRUE(q.heard.HeardSince(sent));
}

// Heard across a command at the controller's own pace, the command held in
// the adapter for up to kLeavesAdapterNs: its frames received meanwhile lie
// between its last frame before the moment and its first after the command,
// and every gap from the one to the other must be within its pace (10 or
// 100 ms pages here, the bound 20 or 150 ms). Judged by the moment alone, a
// frame inside the margin would do. Each frame taken as it came (a look that
// found nothing, then the take), its stamp on the PC's clock.
TEST(ControllerHeard, AcrossACommandStillInTheAdapterAtItsOwnPace)
{
    constexpr int64_t kFloor = 20 * kMs, kLimit = 1000 * kMs;
    const struct {
        const char* name;
        uint32_t paceMs;
        uint32_t sentAfterLastMs;       // the transmit returned so long after its last frame
        std::vector<uint32_t> afterMs;  // its frames, so long after the transmit returned
        bool across, acrossTheMoment;   // at its pace after the command; after the moment alone
    } cases[] = {
        {"10 ms pages on", 10, 2, {8, 18}, true, true},
        {"10 ms pages, the first after at the margin", 10, 2, {10}, true, true},
        {"a page inside the margin, then a 40 ms outage", 10, 2, {1, 45}, false, true},
        {"a page inside the margin, then on time", 10, 2, {5, 15}, true, true},
        {"a 30 ms outage before a page inside the margin", 10, 30, {5, 15}, false, false},
        {"only pages inside the margin", 10, 2, {1, 5, 9}, false, true},
        {"100 ms pages, the next one late within the margin", 100, 2, {3, 150}, true, true},
        {"100 ms pages, a page lost after one inside the margin", 100, 2, {3, 203}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        const auto asItCame = [&q](uint32_t ms) {
            q.nowNs = int64_t(ms) * kMs;
            q.Take();
            q.Arrive(Page(ms));
            q.Take();
        };
        uint32_t last = 5000;
        for (int i = 0; i < 8; ++i) asItCame(last = 5000 + uint32_t(i) * c.paceMs);
        const uint32_t sentMs = last + c.sentAfterLastMs;
        const SentMoment sent = Sent(q.Now(), int64_t(sentMs) * kMs);
        for (uint32_t ms : c.afterMs) asItCame(sentMs + ms);
        EXPECT_EQ(c.across, q.heard.HeardAcrossAtPace(sent, kFloor, kLimit));
        EXPECT_EQ(c.acrossTheMoment, q.heard.HeardAcrossAtPace(sent.moment, kFloor, kLimit));
    }
}
