// The earlier build's engine against the simulated machine: the runtime
// monitor and the error read put nothing on the bus and end in their
// time-outs, after which the connect state asks for the identity only.
#include <gtest/gtest.h>

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "tests/host_values/HostValuesFixture.h"

using namespace host;

namespace {

class EarlierEngine : public HostValues {
protected:
    EarlierEngine() : HostValues(host_earlier::EarlierHostBuild()) {}
    // Requests the engine made while running: every request sets msg_wait
    // back to 0, every silent tick raises it.
    int RunCountingRequests(const std::function<bool()>& done, double limitMs)
    {
        int requests = 0;
        int16_t last = values.msg_wait;
        timeline.RunUntil(
            [&] {
                if (values.msg_wait < last) ++requests;
                last = values.msg_wait;
                return done();
            },
            limitMs);
        return requests;
    }
};

TEST_F(EarlierEngine, RuntimeMonitorPollsNothingOnTheBusAndTimesOut)
{
    Drive();
    hostEnd.sent.clear();
    const int64_t t0 = clock.now;
    core.Runtime_mon_mode_Click();
    EXPECT_EQ(m.RT_D[0].Text, "000 111 222 333");
    const int requests = RunCountingRequests([this] { return values.CommState == ST_CONNECTED; }, 120'000);
    ASSERT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_TRUE(hostEnd.sent.empty());
    EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\nRuntime Data Response ");
    for (const ui::TextBox& row : m.RT_D) EXPECT_EQ(row.Text, " ");
    // The click's request and ten more, 3,825 ms apart: the tick is left
    // as it was, as the request has no frame here.
    EXPECT_EQ(requests + 1, 11);
    EXPECT_EQ(clock.now - t0, 11 * 3'825'000'000LL);
}

TEST_F(EarlierEngine, ErrorReadTimesOutThenOnlyIdentifyRequests)
{
    Drive();
    hostEnd.sent.clear();
    values.CommState = ST_ERROR_DUMP_MODE;
    values.CommandPending = kFalse;
    SendCommand(link, CmdReadError);
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECT; }, 60'000));
    EXPECT_TRUE(hostEnd.sent.empty());
    timeline.RunFor(1'000);
    ASSERT_FALSE(hostEnd.sent.empty());
    for (const CanFrameRecord& f : hostEnd.sent) EXPECT_EQ(f.Identifier, 0x005u);
}

}  // namespace
