// The library's calls on a virtual bus inside one process: the two channels
// of a USB_CAN2 device on the same bus directory are two nodes of one bus.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "can/ControlCAN.h"
#include "can/ControlCanCore.h"
#include "tests/can/BusTestSupport.h"
#include "tests/can/NumberedFrames.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace cantest;

namespace {

// Fixture for every test below: each test gets its own temporary directory, and its bus directory
// "bus" inside it is where the nodes of the virtual bus meet.
class VirtualBus : public ::testing::Test {
protected:
    // Closes both device types at index 0 whether or not the test opened them. Closing a device
    // that is not open just returns 0, so this is harmless. It also clears the fault exemption so
    // it cannot carry into the next test.
    void TearDown() override
    {
        VCI_CloseDevice(3, 0);
        VCI_CloseDevice(4, 0);
        controlcan::SetProcessExemptFromFaults(false);
    }
    // The "virtual:" prefix picks the virtual bus rather than a SocketCAN interface name.
    // ChannelEnv passes this string as a channel setting.
    std::string Bus() const { return "virtual:" + dir.path() + "/bus"; }
    std::string BusDir() const { return dir.path() + "/bus"; }
    // Reads one channel's library counters. A failed read is recorded as a test failure, and the
    // default-built counters are returned.
    controlcan::ChannelCounters Counters(int32_t channel)
    {
        controlcan::ChannelCounters c;
        EXPECT_TRUE(controlcan::GetChannelCounters(channel, c));
        return c;
    }

    TempDir dir;
};

TEST_F(VirtualBus, FramesKeepOrderAndFieldsBetweenTwoNodes)
{
    // Both channels name the same bus directory, so channel 0 and channel 1 of device 4 are two
    // nodes that hear each other.
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));

    CanFrameRecord ext{};
    ext.Identifier = 0x18FF50E5;
    ext.IsExtended = 1;
    ext.PayloadLength = 2;
    ext.Payload[0] = 0x11;
    ext.Payload[1] = 0x22;
    CanFrameRecord rtr{};
    rtr.Identifier = 0x123;
    rtr.IsRemote = 1;
    CanFrameRecord extRtr = ext;
    extRtr.IsRemote = 1;
    // Covers a standard data frame, an extended data frame, a standard remote frame, an extended
    // remote frame and a three-byte data frame. The extended remote frame is copied from the
    // extended data frame, so it keeps a length of 2 and payload bytes 0x11 0x22.
    const std::vector<CanFrameRecord> sent = {NumberedFrame(0), ext, rtr, extRtr, MakeDataFrame(0x080, {1, 2, 3})};
    for (const CanFrameRecord& f : sent) ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1) << LastError();

    ASSERT_TRUE(WaitQueued(4, 1, int(sent.size())));
    const std::vector<CanFrameRecord> got = ReceiveAll(4, 1);
    ASSERT_EQ(got.size(), sent.size());
    uint32_t lastTime = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].Identifier, sent[i].Identifier);
        EXPECT_EQ(got[i].IsExtended, sent[i].IsExtended);
        EXPECT_EQ(got[i].IsRemote, sent[i].IsRemote);
        EXPECT_EQ(got[i].PayloadLength, sent[i].PayloadLength);
        // All 8 payload bytes are compared, not just PayloadLength of them. The sent records are
        // zero-initialised, so unused bytes must also arrive as zero, and the remote frame's two
        // bytes must survive.
        EXPECT_EQ(0, std::memcmp(got[i].Payload, sent[i].Payload, 8));
        EXPECT_EQ(got[i].ReceiveTimeValid, 1);
        // Receive times may repeat but never go backwards in arrival order.
        EXPECT_GE(got[i].ReceiveTime, lastTime);
        lastTime = got[i].ReceiveTime;
    }
    // The sender does not hear itself in normal mode.
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 0), 0);
}

TEST_F(VirtualBus, MultiFrameTransmitReturnsCountAndReceiveHonoursCapacity)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    std::vector<CanFrameRecord> frames;
    for (uint32_t i = 0; i < 10; ++i) frames.push_back(NumberedFrame(i));
    ASSERT_EQ(VCI_Transmit(4, 0, 0, frames.data(), 10), 10);
    ASSERT_TRUE(WaitQueued(4, 1, 10));

    CanFrameRecord out[4];
    // Asks for 4 of the 10 queued frames with a 100 ms wait. Only the four oldest (numbers 0 to 3)
    // come out, leaving 6 behind.
    ASSERT_EQ(VCI_Receive(4, 0, 1, out, 4, 100), 4);
    EXPECT_EQ(NumberOf(out[0]), 0u);
    EXPECT_EQ(NumberOf(out[3]), 3u);
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), 6);
    // A capacity of 0 is not an error: it returns 0 and leaves the 6 queued frames alone.
    EXPECT_EQ(VCI_Receive(4, 0, 1, out, 0, 0), 0);
    EXPECT_EQ(VCI_ClearBuffer(4, 0, 1), 1);
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), 0);
    // After the clear, the receive waits up to 100 ms and returns 0 rather than failing.
    EXPECT_EQ(VCI_Receive(4, 0, 1, out, 4, 100), 0);
}

TEST_F(VirtualBus, BurstOfTenThousandArrivesCompleteAndInOrder)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    SequenceChecker checker;
    CanFrameRecord buf[64];
    for (uint32_t i = 0; i < 10000; ++i) {
        const CanFrameRecord f = NumberedFrame(i);
        ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
        // With i starting at 0, this runs 200 times (i = 0, 50, …, 9950). Each pass takes at most
        // 64 frames without waiting, so some frames are still queued when the loop ends.
        if (i % 50 == 0) {  // the receiving program reads now and then, as a timer would
            const int n = VCI_Receive(4, 0, 1, buf, 64, 0);
            for (int k = 0; k < n; ++k) checker.Check(buf[k]);
        }
    }
    // Waits only for the frames the reads inside the loop did not already take. For example, if
    // they took 9800, this waits for 200.
    ASSERT_TRUE(WaitQueued(4, 1, int(10000 - checker.count)));
    for (const CanFrameRecord& f : ReceiveAll(4, 1)) checker.Check(f);
    EXPECT_EQ(checker.count, 10000u);
    EXPECT_EQ(checker.errors, 0u);
    // Neither the sender's nor the receiver's counter may show a frame that was not delivered.
    EXPECT_EQ(Counters(1).undelivered + Counters(0).undelivered, 0u);
}

TEST_F(VirtualBus, LoopbackHearsItselfNormalModeDoesNot)
{
    // Mode 0 is normal and mode 2 is loopback. Each round opens the device afresh on a
    // single-channel device type.
    for (uint8_t mode : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(mode));
        ChannelEnv env(Bus().c_str());
        ASSERT_TRUE(OpenAndStart(3, {0}, mode));
        const CanFrameRecord f = MakeDataFrame(0x005, {});
        ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
        // No wait comes before this read: in loopback mode the frame is expected to be queued on
        // the sender by the time transmit returns.
        const std::vector<CanFrameRecord> got = ReceiveAll(3, 0);
        if (mode == 2) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].Identifier, 0x005u);
            EXPECT_EQ(got[0].ReceiveTimeValid, 1);
        } else {
            EXPECT_TRUE(got.empty());
        }
        // The device must be closed here, because the next round opens it again.
        ASSERT_EQ(VCI_CloseDevice(3, 0), 1);
    }
}

TEST_F(VirtualBus, ListenOnlyReceivesButDoesNotTransmit)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_EQ(VCI_OpenDevice(4, 0, 0), 1);
    // DefaultInit's argument is the operating mode: 1 makes channel 0 listen-only and 0 makes
    // channel 1 normal.
    const CanInitRecord listen = DefaultInit(1), normal = DefaultInit(0);
    ASSERT_EQ(VCI_InitCAN(4, 0, 0, &listen), 1);
    ASSERT_EQ(VCI_InitCAN(4, 0, 1, &normal), 1);
    ASSERT_EQ(VCI_StartCAN(4, 0, 0), 1);
    ASSERT_EQ(VCI_StartCAN(4, 0, 1), 1);

    const CanFrameRecord f = MakeDataFrame(0x001, {1});
    EXPECT_EQ(VCI_Transmit(4, 0, 0, &f, 1), -1);
    EXPECT_EQ(LastError(), "channel 0 is listen-only");
    ASSERT_EQ(VCI_Transmit(4, 0, 1, &f, 1), 1);
    // The listener still receives channel 1's frame, even though it cannot send one.
    ASSERT_TRUE(WaitQueued(4, 0, 1));
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), 0);  // nothing came from the listener
}

TEST_F(VirtualBus, AcceptanceFilterAppliesToTheVirtualBus)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_EQ(VCI_OpenDevice(4, 0, 0), 1);
    CanInitRecord only080 = DefaultInit();
    // Puts the 11-bit identifier 0x080 at the top of the 32-bit code word: 0x080 << 21 is
    // 0x10000000. The set bits of the mask cover only the low 21 bits below it.
    only080.AcceptanceCode = 0x080u << 21;
    only080.AcceptanceMask = 0x001FFFFF;
    // Filter mode 2 means standard frames only, as the init error text lists. So the extended
    // frame with the same identifier 0x080 is dropped as well as 0x340.
    only080.FilterMode = 2;
    const CanInitRecord all = DefaultInit();
    ASSERT_EQ(VCI_InitCAN(4, 0, 0, &all), 1);
    ASSERT_EQ(VCI_InitCAN(4, 0, 1, &only080), 1);
    ASSERT_EQ(VCI_StartCAN(4, 0, 0), 1);
    ASSERT_EQ(VCI_StartCAN(4, 0, 1), 1);

    CanFrameRecord ext080 = MakeDataFrame(0x080, {9});
    ext080.IsExtended = 1;
    for (const CanFrameRecord& f : {MakeDataFrame(0x340, {1}), ext080, MakeDataFrame(0x080, {2})})
        ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
    // Waiting for one frame is enough, because the accepted frame was sent last.
    ASSERT_TRUE(WaitQueued(4, 1, 1));
    // The filtered frames were sent before the accepted one, so by now they are handled.
    const std::vector<CanFrameRecord> got = ReceiveAll(4, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Identifier, 0x080u);
    EXPECT_EQ(got[0].Payload[0], 2);
    // The two rejected frames, 0x340 and the extended 0x080, are counted as filtered out on the
    // receiving channel.
    EXPECT_EQ(Counters(1).filteredOut, 2u);
}

TEST_F(VirtualBus, WrongSizeDatagramsAreDroppedAndCounted)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    // With one channel open there is exactly one socket file in the bus directory, and the test
    // writes straight to it.
    const std::vector<std::string> eps = Endpoints(BusDir());
    ASSERT_EQ(eps.size(), 1u);

    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = BusDir() + "/" + eps[0];
    std::strcpy(addr.sun_path, path.c_str());
    uint8_t junk[100] = {};
    // None of these five sizes is the 16-byte size a frame takes, so each one is dropped and
    // counted as malformed.
    for (std::size_t size : {0u, 1u, 15u, 17u, 100u})
        ASSERT_EQ(sendto(fd, junk, size, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), ssize_t(size));
    // The one correctly sized datagram. It must still arrive after the five bad ones, which shows
    // that the bad datagrams did not block the endpoint.
    uint8_t good[16] = {0x87, 0, 0, 0, 1, 0, 0, 0, 0x29};
    ASSERT_EQ(sendto(fd, good, 16, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 16);
    close(fd);

    ASSERT_TRUE(WaitQueued(3, 0, 1));
    const std::vector<CanFrameRecord> got = ReceiveAll(3, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Identifier, 0x087u);
    EXPECT_EQ(got[0].Payload[0], 0x29);
    EXPECT_EQ(Counters(0).malformed, 5u);

    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
    // Bit value 2 of the first error byte reports the malformed datagrams.
    EXPECT_EQ(err.Bytes[0] & 2, 2);
    // Reading the error record resets it, so a second read straight after reports nothing.
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
    EXPECT_EQ(err.Bytes[0], 0);  // nothing new since the last read
}

TEST_F(VirtualBus, EndpointOfAGoneProcessIsRemovedAndSenderUnaffected)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    // A socket file nobody listens on: bound, then closed without unlinking.
    const std::string stale = BusDir() + "/gone.sock";
    {
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    const CanFrameRecord f = MakeDataFrame(0x000, {0, 0, 0});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1) << LastError();
    struct stat st;
    // Polls for up to 1000 × 10 ms, about 10 s, for the library to delete the stale file.
    for (int i = 0; i < 1000 && lstat(stale.c_str(), &st) == 0; ++i) usleep(10000);
    EXPECT_NE(lstat(stale.c_str(), &st), 0) << "stale endpoint still there";
    // The removal is counted on the sending channel, and channel 1 still receives all three
    // frames.
    EXPECT_EQ(Counters(0).endpointsRemoved, 1u);
    ASSERT_TRUE(WaitQueued(4, 1, 3));
}

TEST_F(VirtualBus, QueueOfAReceiverThatStopsReadingIsBoundedAndCountsDrops)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    // More than the error record's two bytes can count.
    const int extra = 70000;
    const int total = controlcan::kReceiveQueueCapacity + extra;
    // A frame has been handled once it was either queued or dropped for overflow, so this sum
    // catches up with every frame sent.
    auto handled = [&] {
        const auto c = Counters(1);
        return c.received + c.queueOverflow;
    };
    for (int i = 0; i < total; ++i) {
        const CanFrameRecord f = NumberedFrame(uint32_t(i));
        ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
        // Let the bus carry each part before the next, as a real bus would:
        // the sender thread is never a whole queue behind, however busy the
        // machine.
        if (i % 4096 == 4095) {
            ASSERT_TRUE(WaitUntil([&] { return handled() >= uint64_t(i + 1); })) << i;
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return handled() >= uint64_t(total); }));
    // The queue holds exactly its capacity; the extra 70000 frames were all dropped.
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), controlcan::kReceiveQueueCapacity);
    EXPECT_EQ(Counters(1).queueOverflow, uint64_t(extra));
    CanErrorRecord err;
    ASSERT_EQ(VCI_ReadErrInfo(4, 0, 1, &err), 1);
    // Bit value 1 of the first error byte flags the overflow. Bytes 2 and 3 form a little-endian
    // count that stops at 0xFFFF instead of wrapping.
    EXPECT_EQ(err.Bytes[0] & 1, 1);
    EXPECT_EQ(err.Bytes[2] | (err.Bytes[3] << 8), 0xFFFF);
    // The text carries the figure the record cannot.
    EXPECT_EQ(LastError(), "since the last error read: 70000 frames dropped: receive queue full");
    // The oldest frames are kept.
    CanFrameRecord first;
    ASSERT_EQ(VCI_Receive(4, 0, 1, &first, 1, 0), 1);
    EXPECT_EQ(NumberOf(first), 0u);
}

TEST_F(VirtualBus, TransmitWithNobodyElseOnTheBusSucceedsAndCountsAcknowledgementErrors)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    const CanFrameRecord f = MakeDataFrame(0x000, {0, 0, 0});
    // Only one node is on this bus, so no one acknowledges the frames, yet each transmit still
    // reports success.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
    CanErrorRecord err;
    int noAck = 0;
    // Each read resets the record, so the loop adds up the per-read counts in the second byte
    // until all three frames are reported. Whenever that count is non-zero, the first byte must be
    // 64.
    WaitUntil([&] {
        EXPECT_EQ(VCI_ReadErrInfo(3, 0, 0, &err), 1);
        noAck += err.Bytes[1];
        if (err.Bytes[1]) {
            EXPECT_EQ(err.Bytes[0], 64);
        }
        return noAck >= 3;
    });
    EXPECT_EQ(noAck, 3);
    EXPECT_EQ(Counters(0).notAcknowledged, 3u);
}

TEST_F(VirtualBus, RefuseTransmitFileFailsThatManyTransmits)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    const std::string file = BusDir() + "/refuse-transmit";
    // The count in this file applies to the whole bus directory: one refusal hits channel 0 and
    // the next hits channel 1. The third transmit goes through, and the count is written back as
    // 0.
    std::ofstream(file) << "2\n";
    const CanFrameRecord f = MakeDataFrame(0x001, {1});
    EXPECT_EQ(VCI_Transmit(4, 0, 0, &f, 1), -1);
    EXPECT_NE(LastError().find("refuse-transmit"), std::string::npos) << LastError();
    EXPECT_EQ(VCI_Transmit(4, 0, 1, &f, 1), -1);
    EXPECT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
    std::string left;
    std::ifstream(file) >> left;
    EXPECT_EQ(left, "0");
    ASSERT_TRUE(WaitQueued(4, 1, 1));
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), 1);  // refused frames never went out
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 0), 0);

    // An exempt process is never refused and leaves the count alone.
    std::ofstream(file) << "5";
    // Once the process is exempt, transmits succeed and the count of 5 is neither used nor
    // decremented.
    controlcan::SetProcessExemptFromFaults(true);
    EXPECT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
    std::ifstream(file) >> left;
    EXPECT_EQ(left, "5");
}

// The refuse-transmit file is honoured only as a small count file of this
// user; anything else there is left exactly as it is and refuses nothing.
TEST_F(VirtualBus, RefuseTransmitFileThatIsNotAPlainCountIsLeftAlone)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_TRUE(OpenAndStart(3, {0}));
    const std::string file = BusDir() + "/refuse-transmit";
    const std::string victim = dir.path() + "/results.csv";
    const std::string csv = "1,2,3\r\n4,5,6\r\n";
    // Reads the whole file byte for byte, so carriage returns are kept for comparison.
    auto readFile = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string path;  // what must stay as it is
        std::string content;
    };
    // In each case a file that is not a plain count sits where the count should be. For the link
    // cases, the victim's content "3" would be a valid count if the link were followed.
    const std::vector<Case> cases = {
        {"symbolic link to another file", [&] { std::filesystem::create_symlink(victim, file); }, victim, "3"},
        {"symbolic link to a CSV", [&] { std::filesystem::create_symlink(victim, file); }, victim, csv},
        {"hard link to another file", [&] { std::filesystem::create_hard_link(victim, file); }, victim, "3"},
        {"CSV content", [&] { std::ofstream(file, std::ios::binary) << csv; }, file, csv},
        {"count and more", [&] { std::ofstream(file) << "3 frames\n"; }, file, "3 frames\n"},
        {"negative count", [&] { std::ofstream(file) << "-3\n"; }, file, "-3\n"},
        {"count above a million", [&] { std::ofstream(file) << "1000001\n"; }, file, "1000001\n"},
        {"long run of digits", [&] { std::ofstream(file) << std::string(40, '9'); }, file, std::string(40, '9')},
        {"empty", [&] { std::ofstream{file}; }, file, ""},
        {"a directory", [&] { std::filesystem::create_directory(file); }, file, ""},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, file, ""},
        {"another user's file",
         [&] {
             std::ofstream(file) << "3\n";
             // Not ours to rewrite either way.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
             } else {
                 ASSERT_EQ(chmod(file.c_str(), 0444), 0);
             }
         },
         file, "3\n"},
    };
    const CanFrameRecord f = MakeDataFrame(0x001, {1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever the previous case left behind (file, link, directory or pipe) before
        // the next case is made.
        std::filesystem::remove_all(file);
        // Also rewrites the victim each round, so a hard link made in this round points at fresh
        // content.
        std::ofstream(victim, std::ios::binary) << c.content;
        c.make();
        usleep(3000);  // past the library's 2 ms look-up pause
        // All three transmits must succeed, which shows that no refusal was taken from the file.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
        std::error_code ec;
        // Directories and pipes have no content to compare. For the link cases, the victim is
        // checked, because a rewrite through the link would land there.
        if (std::filesystem::is_regular_file(c.path, ec)) {
            EXPECT_EQ(readFile(c.path), c.content);
        }
    }
    // A plain count still works after all that.
    std::filesystem::remove_all(file);
    // A count ending in a carriage return is still accepted, and it is written back in the plain
    // form "0\n".
    std::ofstream(file) << "1\r\n";
    usleep(3000);
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), -1);
    EXPECT_EQ(readFile(file), "0\n");
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
}

TEST_F(VirtualBus, CloseRemovesTheEndpointAndTheDeviceOpensAgain)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    // Two rounds on the same bus directory show that a closed device reopens cleanly and starts
    // with one endpoint per channel again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OpenAndStart(4, {0, 1}));
        EXPECT_EQ(Endpoints(BusDir()).size(), 2u);
        const CanFrameRecord f = MakeDataFrame(0x001, {uint8_t(round)});
        // This time the frame goes from channel 1 to channel 0, the reverse of most tests.
        ASSERT_EQ(VCI_Transmit(4, 0, 1, &f, 1), 1);
        ASSERT_TRUE(WaitQueued(4, 0, 1));
        EXPECT_EQ(ReceiveAll(4, 0).at(0).Payload[0], round);
        ASSERT_EQ(VCI_CloseDevice(4, 0), 1);
        EXPECT_TRUE(Endpoints(BusDir()).empty());
    }
}

// Every call made out of order fails, and the channel goes on as before.
TEST_F(VirtualBus, CallsOutOfOrderFailAndChangeNothing)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    const CanInitRecord init = DefaultInit();
    CanFrameRecord frames[4];
    CanErrorRecord err;
    const CanFrameRecord f = MakeDataFrame(0x001, {1});

    struct Call {
        const char* name;
        int32_t result, failure;
    };
    // Each Call is built from the result of an API call. The calls therefore run while the vector
    // is being built, in the order listed, because a braced list is evaluated left to right.
    auto allChannelCalls = [&](int32_t type, int32_t channel) {
        return std::vector<Call>{
            {"transmit", VCI_Transmit(type, 0, channel, &f, 1), -1},
            {"receive", VCI_Receive(type, 0, channel, frames, 4, 0), -1},
            {"receive num", VCI_GetReceiveNum(type, 0, channel), -1},
            {"clear", VCI_ClearBuffer(type, 0, channel), 0},
        };
    };
    auto expectAllFail = [](const std::vector<Call>& calls, const char* stage) {
        for (const Call& c : calls) EXPECT_EQ(c.result, c.failure) << stage << ": " << c.name;
    };

    // Device not open.
    expectAllFail(allChannelCalls(4, 0), "not open");
    expectAllFail({{"init", VCI_InitCAN(4, 0, 0, &init), 0},
                   {"start", VCI_StartCAN(4, 0, 0), 0},
                   {"read error", VCI_ReadErrInfo(4, 0, 0, &err), 0},
                   {"close", VCI_CloseDevice(4, 0), 0}},
                  "not open");

    ASSERT_EQ(VCI_OpenDevice(4, 0, 0), 1);
    // Open, not initialised.
    expectAllFail(allChannelCalls(4, 0), "not initialised");
    expectAllFail({{"start", VCI_StartCAN(4, 0, 0), 0}}, "not initialised");
    // Wrong type, index or channel on the open device.
    expectAllFail({{"init other type", VCI_InitCAN(3, 0, 0, &init), 0},
                   {"init index 1", VCI_InitCAN(4, 1, 0, &init), 0},
                   {"init channel 2", VCI_InitCAN(4, 0, 2, &init), 0},
                   {"init channel -1", VCI_InitCAN(4, 0, -1, &init), 0},
                   {"init without record", VCI_InitCAN(4, 0, 0, nullptr), 0},
                   {"close other type", VCI_CloseDevice(3, 0), 0},
                   {"open other type", VCI_OpenDevice(3, 0, 0), 0}},
                  "open");

    ASSERT_EQ(VCI_InitCAN(4, 0, 0, &init), 1);
    ASSERT_EQ(VCI_InitCAN(4, 0, 1, &init), 1);
    // Initialised, not started.
    expectAllFail(allChannelCalls(4, 0), "not started");

    ASSERT_EQ(VCI_StartCAN(4, 0, 0), 1);
    ASSERT_EQ(VCI_StartCAN(4, 0, 1), 1);
    // Once the channels are running, a second init is refused. So are null frame or record
    // pointers and a negative transmit count.
    expectAllFail({{"init while running", VCI_InitCAN(4, 0, 0, &init), 0},
                   {"transmit without frames", VCI_Transmit(4, 0, 0, nullptr, 1), -1},
                   {"transmit negative count", VCI_Transmit(4, 0, 0, &f, -1), -1},
                   {"receive without room", VCI_Receive(4, 0, 0, nullptr, 4, 0), -1},
                   {"read error without record", VCI_ReadErrInfo(4, 0, 0, nullptr), 0}},
                  "running");
    // The channels still work after all that.
    ASSERT_EQ(VCI_Transmit(4, 0, 0, &f, 1), 1);
    EXPECT_TRUE(WaitQueued(4, 1, 1));
    // This returns 1 but makes no new set-up: the frame already queued on channel 1 is still
    // there, and the count stays at 1.
    EXPECT_EQ(VCI_OpenDevice(4, 0, 0), 1);  // opening the open device again changes nothing
    EXPECT_EQ(VCI_GetReceiveNum(4, 0, 1), 1);
}

TEST_F(VirtualBus, USB_CANHasOneChannel)
{
    // The channel-1 setting is invalid, which would make a two-channel open fail (see the "bad
    // setting 1" case). Opening type 3 succeeds, which shows that setting is never read.
    ChannelEnv env(Bus().c_str(), "foo:bar");  // channel 1 is not looked at for a one-channel device
    ASSERT_EQ(VCI_OpenDevice(3, 0, 0), 1) << LastError();
    const CanInitRecord init = DefaultInit();
    EXPECT_EQ(VCI_InitCAN(3, 0, 1, &init), 0);
    EXPECT_EQ(LastError(), "USB_CAN has no channel 1");
    EXPECT_EQ(VCI_InitCAN(3, 0, 0, &init), 1);
}

TEST_F(VirtualBus, OpenAndInitFailuresSayWhy)
{
    const std::string file = dir.path() + "/plainfile";
    std::ofstream(file) << "x";
    const std::string underFile = "virtual:" + file + "/bus";
    struct Case {
        const char* name;
        int32_t type, index;
        std::string channel0, channel1;
        std::string error;
    };
    const Case cases[] = {
        {"device type 2", 2, 0, Bus(), Bus(), "device type 2 is not supported (3 USB_CAN, 4 USB_CAN2)"},
        {"device type 5", 5, 0, Bus(), Bus(), "device type 5 is not supported (3 USB_CAN, 4 USB_CAN2)"},
        {"device index 1", 3, 1, Bus(), Bus(), "device index 1 does not exist (only 0)"},
        {"bad setting 0", 3, 0, "foo:bar", Bus(),
         "CONTROLCAN_CHANNEL0=foo:bar is not a SocketCAN interface name or virtual:DIR"},
        {"bad setting 1", 4, 0, Bus(),
         "virtual:", "CONTROLCAN_CHANNEL1=virtual: is not a SocketCAN interface name or virtual:DIR"},
        {"bus directory under a file", 3, 0, underFile, Bus(),
         "cannot create bus directory " + file + "/bus: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelEnv env(c.channel0.c_str(), c.channel1.c_str());
        EXPECT_EQ(VCI_OpenDevice(c.type, c.index, 0), 0);
        EXPECT_EQ(LastError(), c.error);
        // Closing after a failed open also fails, because no device was left half open.
        EXPECT_EQ(VCI_CloseDevice(c.type, c.index), 0);  // nothing was opened
    }
    // The text is cut to the buffer and its full length returned.
    ASSERT_EQ(VCI_OpenDevice(2, 0, 0), 0);
    char small[8];
    // With an 8-byte buffer, 7 characters plus the terminating zero are written. The return value
    // is still the full message length, so a caller can size a second call from it. A null buffer
    // of size 0 returns just the length.
    EXPECT_EQ(ControlCAN_LastErrorText(small, sizeof small), int32_t(cases[0].error.size()));
    EXPECT_STREQ(small, "device ");
    EXPECT_EQ(ControlCAN_LastErrorText(nullptr, 0), int32_t(cases[0].error.size()));
}

TEST_F(VirtualBus, UnwritableBusDirectoryFailsOpen)
{
    const std::string locked = dir.path() + "/locked";
    // The temporary directory is opened up so that the child process, running as another user, can
    // reach the locked directory inside it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    ChannelEnv env(("virtual:" + locked).c_str());
    const std::string expected = "cannot write to bus directory " + locked + ": Permission denied";
    if (geteuid() != 0) {
        EXPECT_EQ(VCI_OpenDevice(3, 0, 0), 0);
        EXPECT_EQ(LastError(), expected);
        return;
    }
    // Directory permissions do not bind root: try as an ordinary user in a
    // child process (no device is open here, so nothing else is copied).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group id is dropped before the user id, because after setuid the process could no
        // longer change its group. Exit code 2 means the switch failed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const bool ok = VCI_OpenDevice(3, 0, 0) == 0 && LastError() == expected;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become an ordinary user; 1: wrong result";
}

TEST_F(VirtualBus, BadInitRecordValuesAreRefused)
{
    ChannelEnv env(Bus().c_str());
    ASSERT_EQ(VCI_OpenDevice(3, 0, 0), 1);
    CanInitRecord badMode = DefaultInit(3), badFilter = DefaultInit();
    badFilter.FilterMode = 4;
    EXPECT_EQ(VCI_InitCAN(3, 0, 0, &badMode), 0);
    EXPECT_EQ(LastError(), "operating mode 3 is not one of 0 normal, 1 listen only, 2 loopback");
    EXPECT_EQ(VCI_InitCAN(3, 0, 0, &badFilter), 0);
    EXPECT_EQ(LastError(), "filter mode 4 is not one of 1 all, 2 standard, 3 extended");
    EXPECT_EQ(VCI_StartCAN(3, 0, 0), 0);
}

TEST_F(VirtualBus, FailedSecondSetUpKeepsTheFirst)
{
#ifdef BUILT_WITH_SANITIZERS
    // UBSan's type check of a virtual call opens a pipe to see whether the
    // object is readable; in a process without a free descriptor it reports
    // every sound call it has not cached as one on a bad object.
    GTEST_SKIP() << "runs the process out of descriptors, which the sanitizers' runtime needs";
#endif
    ChannelEnv env(Bus().c_str());
    ASSERT_EQ(VCI_OpenDevice(3, 0, 0), 1);
    const CanInitRecord loopback = DefaultInit(2), normal = DefaultInit(0);
    ASSERT_EQ(VCI_InitCAN(3, 0, 0, &loopback), 1);
    // No descriptor left for a new endpoint's socket. (Not the bus
    // directory taken away: the first endpoint would notice that too,
    // whenever it next looks.)
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number. With the soft limit set to that number, no
    // new descriptor can be made. For example, if 0 to 5 are in use, dup gives 6, and a limit of 6
    // allows only descriptors 0 to 5.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const int32_t second = VCI_InitCAN(3, 0, 0, &normal);
    // The limit is restored before any assertion, so that the test framework's own reporting can
    // open files again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(second, 0);
    EXPECT_NE(LastError().find("cannot create a socket for bus directory " + BusDir()), std::string::npos)
        << LastError();
    // Still the first set-up: started, it hears itself.
    ASSERT_EQ(VCI_StartCAN(3, 0, 0), 1);
    const CanFrameRecord f = MakeDataFrame(0x001, {7});
    ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1);
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 1);
}

TEST_F(VirtualBus, FramesThatCannotTravelAreRefused)
{
    ChannelEnv env(Bus().c_str(), Bus().c_str());
    ASSERT_TRUE(OpenAndStart(4, {0, 1}));
    CanFrameRecord frames[3] = {MakeDataFrame(0x001, {1}), MakeDataFrame(0x002, {2}), {}};
    // 0x800 (2048) is one more than 0x7FF, the largest value 11 bits can hold.
    frames[2].Identifier = 0x800;  // does not fit a standard frame
    // The first two frames go out and the count 2 is returned. The error names the refused frame
    // by its position in the array, which starts at 0.
    EXPECT_EQ(VCI_Transmit(4, 0, 0, frames, 3), 2);
    EXPECT_EQ(LastError(), "frame 2 not sent: identifier 2048 does not fit a standard (11-bit) frame");
    // When the only frame in the call is refused, no frame is sent, and the call returns -1
    // instead of 0.
    EXPECT_EQ(VCI_Transmit(4, 0, 0, &frames[2], 1), -1);
    ASSERT_TRUE(WaitQueued(4, 1, 2));
}

}  // namespace
