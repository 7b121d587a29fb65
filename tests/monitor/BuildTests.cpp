// A build other than the base one, put together from the shared steps and a
// handling of its own, runs on the same core, adapter and harness.
#include <gtest/gtest.h>

#include "diag/monitor/TickSteps.h"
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
        b.tickMilliseconds = 10;
        b.tick = {
            {"receive", diag::ReceiveFrames},
            {"clear", diag::ClearAlways},
            {"dispatch", diag::DispatchFrames},
            {"link loss", diag::HandleLinkLoss},
        };
        b.dispatch.entries = {
            {0x087, identity::HandleIdentityReply},
            {0x372, Handle372},
        };
        b.dispatch.everyFrame = CountFrame;
        b.linkLossAfterTicks = 20;
        b.keepAlive = nullptr;
        b.hasPanel = false;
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
    EXPECT_EQ("", core.m.STM8_Minor.Text);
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
    core.KeepAliveTick();
    EXPECT_TRUE(adapter.transmitted.empty());
    EXPECT_EQ("", core.m.Text21.Text);
}

TEST(BaseBuild, LeavesTheSmallBuildsIdentifierAlone)
{
    MonitorHarness h;
    h.Receive({Frame(0x372, {0, 0, 0, 0, 77})});
    EXPECT_EQ("", h.core.m.Text6.Text);
    EXPECT_EQ(&diag::BaseMonitorBuild(), &h.core.Build());
}

}  // namespace
