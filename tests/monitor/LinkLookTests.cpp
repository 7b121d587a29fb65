// A look at the link between ticks (a build whose own work keeps the tick
// from running) takes the waiting frames into a hold, through the rule of
// who was heard, and leaves them for the next tick to dispatch first and in
// order; every clear empties the hold with the adapter's queue (what it
// throws away still tells who was heard); only the build's watched
// controller's frames make it heard.
#include <gtest/gtest.h>

#include <vector>

#include "diag/monitor/TickSteps.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorHarness.h"

using namespace diag;

namespace {

struct Seen {
    uint8_t tag;
    uint64_t before;  // where it stood in the adapter's order
};
std::vector<Seen> g_seen;

void Note(MonitorContext& ctx, const CanFrameRecord& f)
{
    g_seen.push_back({f.Payload[1], ctx.state.dispatching.before});
}

// Counts the silence by time (as the output test does) and watches node 29's
// pages.
const MonitorBuild& LookingBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "looking";
        b.tick.periodMs = 5;
        b.tick.steps = {
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"link loss", HandleLinkLoss},
        };
        b.tick.dispatch.everyFrame = Note;
        b.tick.linkLossAfterTicks = 20;
        b.tick.linkLossByTime = true;
        b.tick.watched = {{protocol::IdHeartbeatPage}, protocol::NodeScrubber};
        return b;
    }();
    return build;
}

CanFrameRecord Page(uint8_t tag)
{
    return MakeDataFrame(protocol::IdHeartbeatPage, {protocol::NodeScrubber, tag});
}
CanFrameRecord Other(uint8_t tag)
{
    return MakeDataFrame(protocol::IdCrPage, {1, tag});
}

class LinkLookTest : public ::testing::Test, public MonitorHarness {
protected:
    LinkLookTest() : MonitorHarness(LookingBuild())
    {
        g_seen.clear();
        core.state.link.no_data = 0;  // as the output test's load leaves it
    }
    bool Look() { return LinkLostNow(core.Context(), core.Build()); }
    std::vector<uint8_t> Tags() const
    {
        std::vector<uint8_t> tags;
        for (const Seen& s : g_seen) tags.push_back(s.tag);
        return tags;
    }
};

TEST_F(LinkLookTest, ALookHoldsTheWaitingFramesAndTheNextTickDispatchesThemFirstInOrder)
{
    adapter.receiveBatches.push_back({Page(1), Other(2)});
    EXPECT_FALSE(Look());
    EXPECT_TRUE(g_seen.empty()) << "dispatched during the look";
    EXPECT_TRUE(adapter.receiveBatches.empty());
    EXPECT_EQ(2u, core.state.held.frames.size());
    adapter.receiveBatches.push_back({Page(3)});
    EXPECT_FALSE(Look());
    Receive({Other(4)});
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), Tags());
    for (std::size_t i = 0; i < g_seen.size(); ++i) EXPECT_EQ(i, g_seen[i].before);
    EXPECT_TRUE(core.state.held.frames.empty());
}

// Sixty frames a tick, the held ones first; what a clear finds held goes
// with the adapter's queue, and stays for the next tick while the panel's
// last command failed (no clear).
TEST_F(LinkLookTest, EveryClearEmptiesTheHoldWithTheAdaptersQueue)
{
    for (const bool sendFailed : {false, true}) {
        SCOPED_TRACE(sendFailed ? "send failed" : "cleared");
        g_seen.clear();
        conn.SendFailed = sendFailed ? 1 : 0;
        std::vector<CanFrameRecord> waiting;
        for (int i = 0; i < 70; ++i) waiting.push_back(Other(uint8_t(i)));
        adapter.receiveBatches.push_back(waiting);
        Look();
        const int clears = adapter.Count("clear");
        core.Tick();
        EXPECT_EQ(60u, g_seen.size());
        EXPECT_EQ(sendFailed ? 10u : 0u, core.state.held.frames.size());
        EXPECT_EQ(sendFailed ? clears : clears + 1, adapter.Count("clear"));
        core.Tick();
        EXPECT_EQ(sendFailed ? 70u : 60u, g_seen.size());
        EXPECT_EQ(sendFailed ? 69 : 59, g_seen.back().tag);
        EXPECT_TRUE(core.state.held.frames.empty());
    }
}

// A clear throws away what a tick did not read, unread; who sent it is known
// all the same: the watched controller's page beyond the tick's 60 records
// makes it heard, so that no silence is made of frames the program threw
// away.
TEST_F(LinkLookTest, AFrameAClearThrowsAwayIsNotDispatchedButItsSenderIsHeard)
{
    adapter.keepRest = true;
    std::vector<CanFrameRecord> waiting;
    for (int i = 0; i < 60; ++i) waiting.push_back(Other(uint8_t(i)));
    waiting.push_back(Page(60));
    adapter.receiveBatches.push_back(waiting);
    const connection::FrameMoment before = core.state.heard.Moment(0);
    core.Tick();
    EXPECT_EQ(60u, g_seen.size());
    EXPECT_EQ(59, g_seen.back().tag);
    EXPECT_TRUE(adapter.receiveBatches.empty());
    EXPECT_TRUE(core.state.heard.HeardSince(connection::FrameMoment{before.before + 60}));
    EXPECT_EQ(61u, core.state.heard.Moment(0).before);
    core.Tick();
    EXPECT_EQ(60u, g_seen.size()) << "dispatched after it was thrown away";
}

// Frames taken by a look, and only the watched controller's, make it heard;
// it goes unheard past a bound by when its latest frame came. A build that
// watches nothing counts every frame and hears no one.
TEST_F(LinkLookTest, OnlyTheWatchedControllersFramesMakeItHeard)
{
    const int64_t bound = 105'000'000;
    EXPECT_TRUE(WatchedUnheardPast(core.Context(), bound)) << "heard before any frame";
    adapter.receiveBatches.push_back({Other(1), Other(2)});
    Look();
    EXPECT_TRUE(WatchedUnheardPast(core.Context(), bound)) << "heard by another node's frames";
    const connection::FrameMoment before = core.state.heard.Moment(0);
    adapter.receiveBatches.push_back({Page(3)});
    Look();
    EXPECT_TRUE(core.state.heard.HeardSince(before));
    EXPECT_FALSE(WatchedUnheardPast(core.Context(), bound));
    clock.AdvanceMilliseconds(100);
    Receive({Other(4)});
    EXPECT_FALSE(WatchedUnheardPast(core.Context(), bound));
    clock.AdvanceMilliseconds(10);
    Receive({Other(5)});
    EXPECT_TRUE(WatchedUnheardPast(core.Context(), bound));

    MonitorHarness base;
    base.Receive({Page(1), Other(2)});
    EXPECT_FALSE(base.core.state.heard.LastHeardNs());
    EXPECT_EQ(2u, base.core.state.heard.Moment(0).before);
}

// After a spell without receives or looks (the program kept from running),
// the watched controller's silence as far as the program can tell counts
// from the first look after it; by its last frame it is unheard all the
// same.
TEST_F(LinkLookTest, AfterTheProgramWasKeptFromRunningTheSilenceCountsFromItsFirstLook)
{
    const int64_t bound = LinkLossLimitNs(LookingBuild().tick);
    Receive({Page(1)});
    clock.AdvanceMilliseconds(300);
    Look();
    const int64_t lookNs = clock.now;
    EXPECT_TRUE(WatchedUnheardPast(core.Context(), bound));
    while (clock.now - lookNs <= bound) {
        EXPECT_FALSE(WatchedSilentPast(core.Context(), bound)) << (clock.now - lookNs) / 1'000'000 << " ms";
        clock.AdvanceMilliseconds(5);
        EmptyTicks(1);
    }
    EXPECT_TRUE(WatchedSilentPast(core.Context(), bound));
    // Looked at without a gap, it counts from the controller's last frame.
    Receive({Page(2)});
    for (int i = 0; i < 21; ++i) {
        clock.AdvanceMilliseconds(5);
        EmptyTicks(1);
    }
    EXPECT_FALSE(WatchedSilentPast(core.Context(), bound));
    clock.AdvanceMilliseconds(5);
    EmptyTicks(1);
    EXPECT_TRUE(WatchedSilentPast(core.Context(), bound));
}

// The silence's time counts from the look that took frames: the tick that
// dispatches them later brings no news (the link is lost once the silence
// since that look passes the limit, not since that tick).
TEST_F(LinkLookTest, HeldFramesAreNoNewsToTheTickThatDispatchesThem)
{
    Receive({Page(1)});
    adapter.receiveBatches.push_back({Page(2)});
    EXPECT_FALSE(Look());
    const int64_t lookNs = clock.now;
    clock.AdvanceMilliseconds(8);
    core.Tick();  // the held page
    EXPECT_EQ(2u, g_seen.size());
    while (clock.now - lookNs < LinkLossLimitNs(LookingBuild().tick)) {
        EXPECT_EQ(0, core.state.link.no_data) << (clock.now - lookNs) / 1'000'000 << " ms after the look";
        clock.AdvanceMilliseconds(10);
        EmptyTicks(1);
    }
    EXPECT_EQ(1, core.state.link.no_data);
}

// Work that keeps the tick from running for long (the output test's close)
// reads what a look held, in order, as the tick would; the tick then takes
// only what came after.
TEST_F(LinkLookTest, HeldFramesReadBeforeTheTickAreNotReadAgain)
{
    adapter.receiveBatches.push_back({Page(1), Other(2)});
    Look();
    DispatchHeldFrames(core.Context(), core.Build());
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), Tags());
    EXPECT_TRUE(core.state.held.frames.empty());
    adapter.receiveBatches.push_back({Page(3)});
    Look();
    Receive({Other(4)});
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), Tags());
    for (std::size_t i = 0; i < g_seen.size(); ++i) EXPECT_EQ(i, g_seen[i].before);
}

// The hold keeps a bound: with it full, the rest stay in the adapter and
// the link still counts as up.
TEST_F(LinkLookTest, TheHoldIsBounded)
{
    std::vector<CanFrameRecord> flood(HeldFrames::kBound, Other(1));
    adapter.receiveBatches.push_back(flood);
    Look();
    EXPECT_EQ(HeldFrames::kBound, core.state.held.frames.size());
    adapter.receiveBatches.push_back({Page(2)});
    const int receives = adapter.Count("receive");
    clock.AdvanceMilliseconds(200);
    EXPECT_FALSE(Look());
    EXPECT_EQ(receives, adapter.Count("receive"));
    EXPECT_EQ(1u, adapter.receiveBatches.size());
}

}  // namespace
