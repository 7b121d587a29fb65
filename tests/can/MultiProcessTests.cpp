// The virtual bus between processes: this test process and can_bus_peer.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    void TearDown() override
    {
        VCI_CloseDevice(3, 0);
        VCI_CloseDevice(4, 0);
    }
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
    std::chrono::steady_clock::duration SendNumbered(uint32_t n)
    {
        std::chrono::steady_clock::duration longest{};
        for (uint32_t i = 0; i < n; ++i) {
            const CanFrameRecord f = NumberedFrame(i);
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
            longest = std::max(longest, std::chrono::steady_clock::now() - begin);
        }
        return longest;
    }
};

// The reader that must keep up is this process's second channel, and the
// frames go out a step at a time once it has the last step: it can never be
// a whole queue behind, however busy the machine. The slow reader takes one
// frame every 90 ms; had a transmit waited for it, the first step would take
// minutes.
TEST_F(PeerCases, SlowReaderLosesItsOwnFramesAndHoldsNobodyBack)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    const uint32_t total = controlcan::kPeerQueueFrames + 4000;
    const uint32_t step = 1000;
    std::filesystem::create_directories(BusDir());
    auto slow = StartPeer({"slow", BusDir(), "90"});
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    SequenceChecker fast;
    for (uint32_t sent = 0; sent < total;) {
        const uint32_t n = std::min(step, total - sent);
        for (uint32_t i = 0; i < n; ++i) {
            const CanFrameRecord f = NumberedFrame(sent + i);
            ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1) << LastError();
        }
        sent += n;
        ASSERT_TRUE(WaitQueued(4, 1, int(sent - fast.count), std::chrono::seconds(60))) << "frame " << sent;
        for (const CanFrameRecord& f : ReceiveAll(4, 1)) fast.Check(f);
    }
    EXPECT_EQ(fast.count, total);
    EXPECT_EQ(fast.errors, 0u);
    // Every frame has passed the sender thread: what the slow reader lost is
    // counted now. It lost all but the last queue of frames, less what it
    // took and what its socket holds (the kernel's datagram queue length,
    // and one more).
    controlcan::ChannelCounters c;
    ASSERT_TRUE(controlcan::GetChannelCounters(0, c));
    const uint64_t undelivered = c.undelivered;
    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(4, 0, 0, &err), 1);
    EXPECT_EQ(err.Bytes[0] & 4, 4);
    EXPECT_NE(LastError().find("frames lost by receivers that did not keep up"), std::string::npos) << LastError();
    slow->CloseInput();
    const std::string line = slow->ReadLine();
    ASSERT_EQ(line.rfind("took ", 0), 0u) << line;
    const uint64_t took = std::strtoull(line.c_str() + 5, nullptr, 10);
    EXPECT_LT(took, total - controlcan::kPeerQueueFrames) << "the slow reader was never a whole queue behind";
    EXPECT_LE(undelivered, total - controlcan::kPeerQueueFrames);
    long queueLength = 10;
    if (std::FILE* f = std::fopen("/proc/sys/net/unix/max_dgram_qlen", "r")) {
        if (std::fscanf(f, "%ld", &queueLength) != 1) queueLength = 10;
        std::fclose(f);
    }
    EXPECT_GE(undelivered + took + uint64_t(queueLength) + 1, total - controlcan::kPeerQueueFrames);
}

TEST_F(PeerCases, ThirtySilentSocketsHoldNobodyBack)
{
    ChannelEnv env(Bus().c_str());
    std::filesystem::create_directories(BusDir());
    auto silent = StartPeer({"silent", BusDir(), "30"});
    auto fast = StartPeer({"recv", BusDir(), "10000"});
    ASSERT_TRUE(OpenAndStart(3, {0}));
    // A transmit that waited for each full socket in turn took seconds;
    // the bound leaves room for a busy machine's scheduling.
    EXPECT_LT(SendNumbered(10000), std::chrono::seconds(2));
    EXPECT_EQ(fast->ReadLine(std::chrono::seconds(90)), "received 10000 errors 0");
}

// A program transmits and closes at once (the host communicator's last
// requests, the download tool after a download): a peer that reads gets
// every frame, in order. Sockets that never read beside it make the close
// wait the library's bound at most, counted and named.
// A machine so busy that the reader cannot take 16,000 frames within the
// bound (its socket holds a few at a time) may leave some: then the close
// must have waited its whole bound and counted exactly what the reader
// missed; the frames it got are the first ones, in order.
TEST_F(PeerCases, CloseHandsEveryTransmittedFrameToAReadingPeer)
{
    struct Case {
        uint32_t frames;
        int silent;
    };
    const auto bound = std::chrono::milliseconds(controlcan::kCloseWaitMs);
    for (const Case c : {Case{400, 0}, Case{16000, 0}, Case{400, 30}, Case{16000, 30}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.silent) + " silent sockets");
        const std::string bus = dir.path() + "/close-" + std::to_string(c.frames) + "-" + std::to_string(c.silent);
        std::filesystem::create_directories(bus);
        ChannelEnv env(("virtual:" + bus).c_str());
        ASSERT_EQ(VCI_CloseDevice(3, 0), 0);  // not open: a last error text of its own
        std::unique_ptr<Peer> silent;
        if (c.silent) silent = StartPeer({"silent", bus, std::to_string(c.silent)});
        auto reader = StartPeer({"recv", bus, std::to_string(c.frames)});
        ASSERT_TRUE(OpenAndStart(3, {0}));
        SendNumbered(c.frames);
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(VCI_CloseDevice(3, 0), 1);
        const auto took = std::chrono::steady_clock::now() - begin;
        const std::string text = LastError();

        const std::string line = reader->ReadLine(std::chrono::seconds(90));
        unsigned received = 0, errors = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "received %u errors %u", &received, &errors), 2) << line;
        EXPECT_EQ(errors, 0u) << line;
        if (c.silent) {
            // The library's own deadline, with room for a busy machine.
            EXPECT_LT(took, bound + std::chrono::seconds(2));
            EXPECT_EQ(text.rfind("at close: ", 0), 0u) << text;
        }
        if (received == c.frames) {
            if (c.silent) {
                EXPECT_NE(text.find("frames lost by receivers that did not keep up (first " + bus + "/raw-"),
                          std::string::npos)
                    << text;
            } else {
                EXPECT_EQ(text.find("at close"), std::string::npos) << text;
            }
            continue;
        }
        EXPECT_EQ(c.frames, 16000u) << "400 frames take the reader a few turns: " << line;
        EXPECT_GE(took, bound) << "the close gave up early: " << line;
        EXPECT_EQ(text.rfind("at close: ", 0), 0u) << text;
        if (!c.silent) {
            EXPECT_EQ(text.find("at close: " + std::to_string(c.frames - received) + " frames lost"), 0u)
                << line << "; " << text;
        }
    }
}

// A process that transmits and ends without closing: the library's own
// clean-up at the end hands over what it queued.
TEST_F(PeerCases, EndOfTheSendingProcessHandsOverWhatItTransmitted)
{
    ChannelEnv env(Bus().c_str());
    auto sender = StartPeer({"burst", BusDir(), "400"});
    ASSERT_TRUE(OpenAndStart(3, {0}));
    sender->WriteLine("go");
    EXPECT_EQ(sender->ReadLine(), "sent 400");
    EXPECT_EQ(sender->Wait(), 0);
    ASSERT_TRUE(WaitQueued(3, 0, 400)) << VCI_GetReceiveNum(3, 0, 0);
    SequenceChecker checker;
    for (const CanFrameRecord& f : ReceiveAll(3, 0)) checker.Check(f);
    EXPECT_EQ(checker.count, 400u);
    EXPECT_EQ(checker.errors, 0u);
}

// Anyone who may write in the bus directory can bind sockets there: 1,100 of
// them must not take this process's descriptors (limit 1,024 here), and a
// real peer among them still gets every frame.
TEST_F(PeerCases, ThousandForeignSocketsLeaveTheProcessItsDescriptors)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1200)
        GTEST_SKIP() << "the foreign sockets need a limit of open files above 1,100";
    ChannelEnv env(Bus().c_str());
    std::filesystem::create_directories(BusDir());
    auto foreign = StartPeer({"silent", BusDir(), "1100"});
    auto reader = StartPeer({"recv", BusDir(), "3000"});
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    ASSERT_TRUE(OpenAndStart(3, {0}));
    SendNumbered(3000);
    EXPECT_EQ(reader->ReadLine(std::chrono::seconds(90)), "received 3000 errors 0");
    std::vector<int> files;
    for (int i = 0; i < 100; ++i) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        files.push_back(fd);
    }
    EXPECT_EQ(files.size(), 100u) << "the bus took the process's descriptors";
    for (int fd : files) close(fd);

    // The foreign sockets leave; the error read names no empty endpoint,
    // and none was unreachable.
    foreign->CloseInput();
    ASSERT_EQ(foreign->Wait(), 0);
    SendNumbered(10);
    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
    EXPECT_EQ(err.Bytes[0] & 32, 0);
    EXPECT_EQ(LastError().find("(first )"), std::string::npos) << LastError();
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

TEST_F(PeerCases, DirectoryMovedAwayAndBackSendsAndHearsAgain)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    const std::string away = dir.path() + "/away";
    ASSERT_EQ(rename(BusDir().c_str(), away.c_str()), 0);
    const CanFrameRecord f = MakeDataFrame(0x000, {0, 0, 0});
    int result = 1;
    for (int i = 0; i < 3000 && result == 1; ++i, usleep(10000)) result = VCI_Transmit(3, 0, 0, &f, 1);
    ASSERT_EQ(result, -1) << "a transmit succeeded with the bus directory gone";

    // Back with our socket file in it: the same endpoint works again, no second one is bound.
    ASSERT_EQ(rename(away.c_str(), BusDir().c_str()), 0);
    for (int i = 0; i < 3000 && LastError().find("is back") == std::string::npos; ++i) usleep(10000);
    EXPECT_NE(LastError().find("bus directory " + BusDir() + " is back"), std::string::npos) << LastError();
    EXPECT_EQ(Endpoints(BusDir()).size(), 1u);
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);

    auto sender = StartPeer({"send", BusDir(), "100"});
    sender->WriteLine("go");
    EXPECT_EQ(sender->ReadLine(), "sent 100");
    ASSERT_TRUE(WaitQueued(3, 0, 100));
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
