// A build other than the base one, put together from the shared steps and a
// handling of its own, runs on the same core, adapter and harness.
#include <gtest/gtest.h>

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "tests/support/MonitorHarness.h"
#include "ui/NumberText.h"

using namespace connection;

using namespace diag;

namespace {

// The small build's own handling: D4 of 0x372 into the spare debug box.
void Handle372(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    ctx.view.Text6.Text = ui::text::DecimalText(f.Payload[4]);
}

int g_framesSeen = 0;
void CountFrame(diag::MonitorContext&, const CanFrameRecord&)
{
    ++g_framesSeen;
}

// No panel, no queries, no keep-alive; clears after every receive; the link
// is lost after 20 empty ticks; one identifier more than the base build handles.
const diag::MonitorBuild& SmallBuild()
{
    static const diag::MonitorBuild build = [] {
        diag::MonitorBuild b;
        b.name = "small";
        b.tick.periodMs = 10;
        b.tick.steps = {
            {"receive", diag::ReceiveFrames},
            {"clear", diag::ClearAlways},
            {"dispatch", diag::DispatchFrames},
            {"link loss", diag::HandleLinkLoss},
        };
        b.tick.dispatch.entries = {
            {0x087, identity::HandleIdentityReply},
            {0x372, Handle372},
        };
        b.tick.dispatch.everyFrame = CountFrame;
        b.tick.linkLossAfterTicks = 20;
        return b;
    }();
    return build;
}

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

class SmallBuildTest : public ::testing::Test, public MonitorHarness {
protected:
    SmallBuildTest() : MonitorHarness(SmallBuild()) { g_framesSeen = 0; }
};

TEST_F(SmallBuildTest, RunsItsOwnStepsAndTable)
{
    conn.Controller_Code = "29";
    conn.SendFailed = 1;
    Receive({Frame(0x087, {29, 1, 2, 3, 4, 5, 6, 7}), Frame(0x372, {0, 0, 0, 0, 77}), Frame(0x081, {29, 3, 134, 1, 2}),
             Frame(0x080, {29, 1, 1, 1, 1, 1, 1, 1})});
    Receive({Frame(0x082, {})});

    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EXPECT_EQ("77", core.m.Text6.Text);
    // Not in its table: no service-reply log, no co-processor version, no heartbeat page.
    EXPECT_TRUE(panelLog.empty());
    EXPECT_EQ("", core.m.Box("STM8_Minor")->Text);
    EXPECT_EQ(0, core.state.detected.SC_Detected);
    EXPECT_EQ(5, g_framesSeen);  // the per-frame step sees every frame, unknown ones too
    // No query steps: nothing sent; its clear runs whatever SendFailed says.
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_EQ(2, adapter.Count("clear"));
    EXPECT_EQ(std::vector<std::string>({"receive", "clear", "receive", "clear"}), events);
}

TEST_F(SmallBuildTest, LosesTheLinkAfterItsOwnCount)
{
    Receive({Frame(0x087, {29})});
    EmptyTicks(20);
    EXPECT_EQ(0, core.state.link.no_data);
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EmptyTicks(1);
    EXPECT_EQ(1, core.state.link.no_data);
    EXPECT_EQ("", core.m.Controller_ID.Text);
}

TEST_F(SmallBuildTest, HasNoKeepAlive)
{
    core.TimerTick("Timer5");
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_EQ("", core.m.Text21.Text);
}

// A build with state of its own, reached through the context, and the hooks
// a build may set: its link-loss handling, its version request's pause, its
// own rule for the identity, and heartbeat page rules.
struct HookedState : diag::BuildExtension {
    int linkLosses = 0;
    int afterCaptions = 0;
    int sepexSelections = 0;
};
HookedState& Hooked(diag::MonitorContext& ctx)
{
    return dynamic_cast<HookedState&>(*ctx.extension);
}

const diag::MonitorBuild& HookedBuild()
{
    static const diag::MonitorBuild build = [] {
        diag::MonitorBuild b;
        b.name = "hooked";
        b.tick.steps = {
            {"identity query", identity::RequestIdentityWhileUnknown},
            {"receive", diag::ReceiveFrames},
            {"dispatch", diag::DispatchFrames},
            {"link loss", diag::HandleLinkLoss},
        };
        b.tick.dispatch.entries = {
            // Only a reply with a controller code counts as the identity.
            {0x087,
             [](diag::MonitorContext& ctx, const CanFrameRecord& f) {
                 identity::ShowIdentityReply(ctx, f);
                 if (f.Payload[0] != 0) ctx.state.identity.GOT_VERSION = 1;
             }},
            {0x097, identity::ShowIdentityExtra},
            {0x080, diag::heartbeat::HandleHeartbeatPage},
        };
        b.pages.heartbeat = {
            .nodes = diag::heartbeat::Node29NodePages(),
            .selectSepex = [](diag::MonitorContext& ctx) { ++Hooked(ctx).sepexSelections; },
            .scrubber = {.waterFlowCustomers = std::nullopt,
                         .panelSteps = false,
                         .midForOtherDirections = true,
                         .afterCaptions = [](diag::MonitorContext& ctx) { ++Hooked(ctx).afterCaptions; }},
        };
        b.tick.linkLossAfterTicks = 2;
        b.tick.linkLost = [](diag::MonitorContext& ctx) { ++Hooked(ctx).linkLosses; };
        b.tick.versionRequestPauseMs = 200;
        b.life.extension = [] { return std::unique_ptr<diag::BuildExtension>(new HookedState); };
        return b;
    }();
    return build;
}

class HookedBuildTest : public ::testing::Test, public MonitorHarness {
protected:
    HookedBuildTest() : MonitorHarness(HookedBuild()) {}
    HookedState& own() { return Hooked(core.Context()); }
};

TEST_F(HookedBuildTest, AsksWithItsPauseUntilItsOwnRuleSaysIdentified)
{
    Receive({Frame(0x087, {0, 1, 2}), Frame(0x097, {0, 0, 0, 0, 9})});
    EXPECT_EQ("0(0x0)", core.m.Controller_ID.Text);
    EXPECT_EQ("9", core.m.Firmware_Minor_Minor.Text);
    EXPECT_EQ(0, core.state.identity.GOT_VERSION);  // shown, yet neither frame identified the controller
    Receive({Frame(0x087, {29})});
    EXPECT_EQ(1, core.state.identity.GOT_VERSION);
    EmptyTicks(1);
    EXPECT_EQ(2u, Sent(0x005).size());
    EXPECT_EQ(std::vector<int>({200, 200}), pauses);
}

TEST_F(HookedBuildTest, RunsItsLinkLossOnEveryEmptyTickPastTheLimit)
{
    Receive({Frame(0x087, {29})});
    EmptyTicks(2);
    EXPECT_EQ(0, own().linkLosses);
    EmptyTicks(2);
    EXPECT_EQ(2, own().linkLosses);
    // Its own handling only: no notice, the identity kept, no clears.
    EXPECT_EQ("", core.m.Text3.Text);
    EXPECT_EQ("29(0x1D)", core.m.Controller_ID.Text);
    EXPECT_EQ(0, adapter.Count("clear"));
}

TEST_F(HookedBuildTest, PageRulesDirectionSepexSelectionAndStepAfterCaptions)
{
    const struct {
        uint8_t code;
        const char* direction;
    } cases[] = {{1, "FWD"}, {3, "MID"}, {2, "RVS"}, {255, "MID"}, {0, "MID"}};
    int pages = 0;
    for (const auto& c : cases) {
        // Element 14 is D4 of page 3.
        Receive({Frame(0x080, {29, 3, 0, 0, c.code, 0, 0, 0})});
        EXPECT_EQ(c.direction, core.m.scrubber.SC_Direction.Text) << int(c.code);
        EXPECT_EQ(++pages, own().afterCaptions);
    }
    // Page 0 is not stored: no step after the captions.
    Receive({Frame(0x080, {29, 0, 0, 0, 0, 0, 0, 0})});
    EXPECT_EQ(pages, own().afterCaptions);

    const bool sepexWasSelected = core.m.Sepex_select.Value;
    Receive({Frame(0x080, {28, 0, 0, 1, 0, 0, 0, 0}), Frame(0x080, {28, 0, 0, 2, 0, 0, 0, 0})});
    EXPECT_EQ(1, own().sepexSelections);  // the first detection only, through the build's handling
    EXPECT_EQ(sepexWasSelected, core.m.Sepex_select.Value);
}

TEST(BaseBuild, DirectionCodesOutsideZeroToTwoKeepTheBox)
{
    MonitorHarness h;
    h.Receive({Frame(0x080, {29, 3, 0, 0, 1, 0, 0, 0})});
    h.Receive({Frame(0x080, {29, 3, 0, 0, 3, 0, 0, 0})});
    EXPECT_EQ("FWD", h.core.m.scrubber.SC_Direction.Text);
    EXPECT_EQ(nullptr, h.core.Context().extension);
}

TEST(BaseBuild, LeavesTheSmallBuildsIdentifierAlone)
{
    MonitorHarness h;
    h.Receive({Frame(0x372, {0, 0, 0, 0, 77})});
    EXPECT_EQ("", h.core.m.Text6.Text);
    EXPECT_EQ(&diag::BaseMonitorBuild(), &h.core.Build());
}

}  // namespace
