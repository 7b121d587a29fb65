// The virtual bus between processes: this test process and can_bus_peer.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "can/ControlCAN.h"
#include "can/ControlCanCore.h"
#include "tests/can/BusTestSupport.h"
#include "tests/can/NumberedFrames.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace cantest;

namespace {

class TwoProcesses : public ::testing::Test {
protected:
    void TearDown() override { VCI_CloseDevice(3, 0); }
    std::string BusDir() const { return dir.path() + "/bus"; }
    std::string Bus() const { return "virtual:" + BusDir(); }
    std::unique_ptr<Peer> StartPeer(std::vector<std::string> args)
    {
        args.insert(args.begin(), CAN_BUS_PEER);
        auto peer = std::make_unique<Peer>(args);
        EXPECT_EQ(peer->ReadLine(), "ready");
        return peer;
    }
    TempDir dir;
};

TEST_F(TwoProcesses, BurstFromThisProcessArrivesCompleteAndInOrder)
{
    ChannelEnv env(Bus().c_str());
    auto peer = StartPeer({"recv", BusDir(), "10000"});
    ASSERT_TRUE(OpenAndStart(3, {0}));
    for (uint32_t i = 0; i < 10000; ++i) {
        const CanFrameRecord f = NumberedFrame(i);
        ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
    }
    EXPECT_EQ(peer->ReadLine(std::chrono::seconds(90)), "received 10000 errors 0");
    EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(TwoProcesses, BurstFromThePeerArrivesCompleteAndInOrder)
{
    ChannelEnv env(Bus().c_str());
    auto peer = StartPeer({"send", BusDir(), "10000"});
    ASSERT_TRUE(OpenAndStart(3, {0}));
    peer->WriteLine("go");
    SequenceChecker checker;
    CanFrameRecord buf[60];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (checker.count < 10000 && std::chrono::steady_clock::now() < deadline) {
        const int n = VCI_Receive(3, 0, 0, buf, 60, 100);
        for (int i = 0; i < n; ++i) checker.Check(buf[i]);
        if (n <= 0) usleep(500);
    }
    EXPECT_EQ(peer->ReadLine(), "sent 10000");
    EXPECT_EQ(checker.count, 10000u);
    EXPECT_EQ(checker.errors, 0u);
}

TEST_F(TwoProcesses, EndpointOfAKilledProcessIsRemoved)
{
    ChannelEnv env(Bus().c_str());
    auto peer = StartPeer({"idle", BusDir()});
    ASSERT_EQ(Endpoints(BusDir()).size(), 1u);
    const std::string left = BusDir() + "/" + Endpoints(BusDir())[0];
    peer->Kill(SIGKILL);
    peer->Wait();
    struct stat st;
    ASSERT_EQ(lstat(left.c_str(), &st), 0) << "a killed process cannot clean up";

    ASSERT_TRUE(OpenAndStart(3, {0}, 2));
    const CanFrameRecord f = MakeDataFrame(0x000, {0, 0, 0});
    ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
    EXPECT_NE(lstat(left.c_str(), &st), 0);
    controlcan::ChannelCounters c;
    ASSERT_TRUE(controlcan::GetChannelCounters(0, c));
    EXPECT_EQ(c.endpointsRemoved, 1u);
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 1);  // its own frame, in loopback
}

TEST_F(TwoProcesses, StoppedReceiverDoesNotHoldTheSenderBack)
{
    ChannelEnv env(Bus().c_str());
    auto peer = StartPeer({"idle", BusDir()});
    peer->Kill(SIGSTOP);  // its drain thread stops with it; its socket fills up
    ASSERT_TRUE(OpenAndStart(3, {0}));
    const int total = 2000;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < total; ++i) {
        const CanFrameRecord f = NumberedFrame(uint32_t(i));
        ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    controlcan::ChannelCounters c;
    ASSERT_TRUE(controlcan::GetChannelCounters(0, c));
    EXPECT_GT(c.undelivered, uint64_t(total / 2));
    // One bounded wait for the stuck receiver, then no more: far below the
    // 2000 waits a sender held back frame by frame would take.
    EXPECT_LT(took, std::chrono::milliseconds(20 * controlcan::kCongestedReceiverWaitMs));
    peer->Kill(SIGCONT);
}

}  // namespace
