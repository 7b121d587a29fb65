// The host link against scrubber_sim as a program on a virtual bus, in real
// time: generous limits, no timing asserted.
#include <gtest/gtest.h>

#include "tests/host_protocol/RealTimeHost.h"
#include "tests/support/HostHarness.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

TEST(HostEndToEnd, ReadsWritesAndRecoversAgainstTheSimulatedMachine)
{
    TempDir bus, marks;
    ChildProcess sim(BinFolder() + "/scrubber_sim",
                     {"--bus", bus.path(), "--stdin-control", "--setup-variables", "40", "--drop", "1"}, {}, true);
    HostHarness harness;
    RealTimeHost host;
    ASSERT_TRUE(host.Open(bus.path(), 40));
    ASSERT_TRUE(host.MachineHeard(30s));

    // The first read is dropped: the wait rule sends it again.
    hosttest::StartReadAll(host.link, host.log);
    ASSERT_TRUE(host.Idle(60s)) << "read index " << host.values.ReadIndex << ", timeouts " << host.log.timeouts;
    EXPECT_GE(host.log.resends, 1);
    EXPECT_EQ(host.values.ReadIndex, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(host.values.SetupValues[size_t(i)].id, i + 1) << i;

    hosttest::StartWrite(host.link, 7, 321);
    ASSERT_TRUE(host.Idle(30s));
    EXPECT_EQ(host.log.writeVerdict, "B2");
    hosttest::StartReadAll(host.link, host.log);
    ASSERT_TRUE(host.Idle(60s));
    EXPECT_EQ(host.values.SetupValues[7].valueText, "321");

    const std::string taken = SendSimCommand(sim, "refuse 1", marks.path());
    ASSERT_TRUE(host.RunUntil([&] { return SimCommandTaken(taken); }, 30s));
    hosttest::StartWrite(host.link, 7, 5);
    ASSERT_TRUE(host.Idle(30s));
    EXPECT_EQ(host.log.writeVerdict, "F7");
    EXPECT_EQ(host.log.refusal, "0");
    EXPECT_EQ(host.log.timeouts, 0);
    EXPECT_TRUE(sim.Running());
}

}  // namespace
