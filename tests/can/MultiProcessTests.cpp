// The virtual bus between processes: this test process and can_bus_peer.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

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
    for (int i = 0; i < 1000 && lstat(left.c_str(), &st) == 0; ++i) usleep(10000);
    EXPECT_NE(lstat(left.c_str(), &st), 0);
    controlcan::ChannelCounters c;
    ASSERT_TRUE(controlcan::GetChannelCounters(0, c));
    EXPECT_EQ(c.endpointsRemoved, 1u);
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 1);  // its own frame, in loopback
}

// A slow or dead receiver, a bus directory that goes away, a receiver of
// another user: what a transmit does with each, with a well-behaved receiver
// beside them where it matters.
class PeerCases : public TwoProcesses {
protected:
    controlcan::ChannelCounters Counters()
    {
        controlcan::ChannelCounters c;
        EXPECT_TRUE(controlcan::GetChannelCounters(0, c));
        return c;
    }
    // Sends n numbered frames one per call; returns the longest call.
    std::chrono::steady_clock::duration SendNumbered(uint32_t n, uint32_t pauseEvery = 0)
    {
        std::chrono::steady_clock::duration longest{};
        for (uint32_t i = 0; i < n; ++i) {
            const CanFrameRecord f = NumberedFrame(i);
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
            longest = std::max(longest, std::chrono::steady_clock::now() - begin);
            // Paced like a busy bus, so a receiver that reads keeps up.
            if (pauseEvery && i % pauseEvery == pauseEvery - 1) usleep(10000);
        }
        return longest;
    }
};

TEST_F(PeerCases, SlowReaderLosesItsOwnFramesAndHoldsNobodyBack)
{
    ChannelEnv env(Bus().c_str());
    const uint32_t total = controlcan::kPeerQueueFrames + 4000;
    auto fast = StartPeer({"recv", BusDir(), std::to_string(total)});
    auto slow = StartPeer({"slow", BusDir(), "90"});  // one frame every 90 ms
    ASSERT_TRUE(OpenAndStart(3, {0}));
    const auto begin = std::chrono::steady_clock::now();
    SendNumbered(total, 1000);
    // Waiting 90 ms for the slow reader on each transmit would take hours.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_EQ(fast->ReadLine(std::chrono::seconds(90)), "received " + std::to_string(total) + " errors 0");
    // Everything the slow reader could not queue is counted as its loss.
    uint64_t undelivered = 0;
    for (int i = 0; i < 1000 && undelivered < total - controlcan::kPeerQueueFrames - 100; ++i, usleep(10000))
        undelivered = Counters().undelivered;
    EXPECT_GE(undelivered, total - controlcan::kPeerQueueFrames - 100);
    EXPECT_LE(undelivered, total - controlcan::kPeerQueueFrames);
    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
    EXPECT_EQ(err.Bytes[0] & 4, 4);
    EXPECT_NE(LastError().find("frames lost by receivers that did not keep up"), std::string::npos) << LastError();
    slow->CloseInput();
    EXPECT_NE(slow->ReadLine().rfind("took ", 0), std::string::npos);
}

TEST_F(PeerCases, ThirtySilentSocketsHoldNobodyBack)
{
    ChannelEnv env(Bus().c_str());
    std::filesystem::create_directories(BusDir());
    auto silent = StartPeer({"silent", BusDir(), "30"});
    auto fast = StartPeer({"recv", BusDir(), "10000"});
    ASSERT_TRUE(OpenAndStart(3, {0}));
    // A transmit that waited for each full socket in turn took seconds.
    EXPECT_LT(SendNumbered(10000), std::chrono::milliseconds(500));
    EXPECT_EQ(fast->ReadLine(std::chrono::seconds(90)), "received 10000 errors 0");
}

TEST_F(PeerCases, RemovedAndRecreatedDirectoryFailsTransmitsThenHearsAgain)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    std::filesystem::remove_all(BusDir());
    const CanFrameRecord f = MakeDataFrame(0x000, {0, 0, 0});
    int result = 1;
    for (int i = 0; i < 1000 && result == 1; ++i, usleep(10000)) result = VCI_Transmit(3, 0, 0, &f, 1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(LastError(),
              "bus directory " + BusDir() + " is gone: nothing can be sent or received until it is made again");

    std::filesystem::create_directories(BusDir());
    // Bound again once the event is recorded.
    for (int i = 0; i < 1000 && LastError().find("bound again") == std::string::npos; ++i) usleep(10000);
    ASSERT_EQ(Endpoints(BusDir()).size(), 1u) << "the endpoint was not bound again";
    EXPECT_NE(LastError().find("bound again as " + BusDir() + "/ep-"), std::string::npos) << LastError();
    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
    EXPECT_EQ(err.Bytes[0] & 16, 16);
    EXPECT_EQ(err.Bytes[6], 1);

    // Both ways work on the new directory.
    auto sender = StartPeer({"send", BusDir(), "100"});
    sender->WriteLine("go");
    EXPECT_EQ(sender->ReadLine(), "sent 100");
    ASSERT_TRUE(WaitQueued(3, 0, 100));
    SequenceChecker checker;
    for (const CanFrameRecord& r : ReceiveAll(3, 0)) checker.Check(r);
    EXPECT_EQ(checker.count, 100u);
    EXPECT_EQ(checker.errors, 0u);
    auto receiver = StartPeer({"recv", BusDir(), "100"});
    SendNumbered(100);
    EXPECT_EQ(receiver->ReadLine(), "received 100 errors 0");
}

TEST_F(PeerCases, EndpointOfAnotherUserThatRefusesFramesIsCountedAndNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to start a peer as another user whose frames this endpoint refuses";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directories(BusDir());
    ASSERT_EQ(chmod(BusDir().c_str(), 0777), 0);
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    ASSERT_EQ(Endpoints(BusDir()).size(), 1u);
    const std::string ours = BusDir() + "/" + Endpoints(BusDir())[0];
    ASSERT_EQ(chmod(ours.c_str(), 0700), 0);  // only root may send to it

    setenv("CAN_BUS_PEER_UID", "65534", 1);
    auto probe = StartPeer({"probe", BusDir()});
    unsetenv("CAN_BUS_PEER_UID");
    const std::string line = probe->ReadLine();
    EXPECT_EQ(line.rfind("flags ", 0), 0u) << line;
    const int flags = std::atoi(line.c_str() + 6);
    EXPECT_EQ(flags & 32, 32) << line;
    EXPECT_NE(line.find("unreachable 1 "), std::string::npos) << line;
    EXPECT_NE(line.find("frames not delivered to endpoints that cannot be reached (first " + ours +
                        " cannot be reached: Permission denied)"),
              std::string::npos)
        << line;
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 0);
}

}  // namespace
