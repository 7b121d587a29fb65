// The adapter library on the kernel's CAN stack, checked against can-utils
// (cansend, candump, cangen). They need the virtual CAN interfaces vcan0 and
// vcan1 and run inside the test VM (tests/vm); elsewhere they skip.
#include <fcntl.h>
#include <linux/can.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "can/CanWire.h"
#include "can/ControlCAN.h"
#include "can/ControlCanCore.h"
#include "tests/can/BusTestSupport.h"
#include "tests/can/NumberedFrames.h"

using namespace cantest;
using namespace std::chrono_literals;

namespace {

// vcan0 carries the default channel in most tests; vcan1 is the interface that tests take down,
// bring up or give a new MTU, each through its own ChannelEnv, so vcan0 keeps its settings for the
// rest.
constexpr const char* kBus = "vcan0";
constexpr const char* kSpare = "vcan1";

// Two checks in order: a raw CAN socket can be created at all, then both interface names resolve
// to an index. Either failure fills why with the skip message and returns false; the probe socket
// is closed straight away.
bool VcanHere(std::string& why)
{
    const int fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (fd < 0) {
        why = "this kernel has no CAN sockets (the VM test runs these)";
        return false;
    }
    close(fd);
    if (if_nametoindex(kBus) == 0 || if_nametoindex(kSpare) == 0) {
        why = "no vcan0/vcan1 here (the VM test makes them)";
        return false;
    }
    return true;
}

// The command runs through the shell, so a chain joined with && gives a nonzero status as soon as
// one part fails. ASSERT_EQ inside a void helper records the failure but returns only from Shell,
// so the calling test goes on after it.
void Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << command;
}

// can-utils' text of a classic frame: 3 hex digits (standard) or 8
// (extended), '#', the data bytes, or 'R' and the length, if any, for a
// remote frame.
std::string CanUtilsText(const CanFrameRecord& f)
{
    // Sixteen bytes hold the eight hex digits, the '#' and the terminator. The width follows
    // IsExtended, e.g. standard 0x5 gives "005#" and extended 0x1 gives "00000001#".
    char id[16];
    std::snprintf(id, sizeof id, f.IsExtended ? "%08X#" : "%03X#", f.Identifier);
    std::string text = id;
    // A remote frame's text has no data bytes; a nonzero length follows the R, so remote 0x7FF
    // with length 8 gives "7FF#R8", and with length 0 just "7FF#R".
    if (f.IsRemote) return text + "R" + (f.PayloadLength ? std::to_string(f.PayloadLength) : "");
    // Each byte is two uppercase hex digits with no separator, e.g. {0x00, 0x80} on 0x7FF gives
    // "7FF#0080".
    for (int i = 0; i < f.PayloadLength; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", f.Payload[i]);
        text += b;
    }
    return text;
}

// PayloadLength is the vector's size, so for a remote frame the vector only sets the length: {0,
// 0, 0} makes a remote frame of length 3 whose byte values SameFrame and CanUtilsText ignore.
CanFrameRecord Frame(uint32_t id, bool extended, bool remote, std::vector<uint8_t> data)
{
    CanFrameRecord f{};
    f.Identifier = id;
    f.IsExtended = extended;
    f.IsRemote = remote;
    f.PayloadLength = uint8_t(data.size());
    for (size_t i = 0; i < data.size(); ++i) f.Payload[i] = data[i];
    return f;
}

// Payload bytes are compared only for data frames and only up to the length, so bytes past the
// length, or any bytes of a remote frame, never make two frames differ.
bool SameFrame(const CanFrameRecord& a, const CanFrameRecord& b)
{
    if (a.Identifier != b.Identifier || a.IsExtended != b.IsExtended || a.IsRemote != b.IsRemote ||
        a.PayloadLength != b.PayloadLength)
        return false;
    for (int i = 0; i < a.PayloadLength && !a.IsRemote; ++i)
        if (a.Payload[i] != b.Payload[i]) return false;
    return true;
}

// The explicit length is added for failure messages, because a remote frame of length 0 and a data
// frame of length 0 otherwise differ only by the R.
std::string Describe(const CanFrameRecord& f)
{
    return CanUtilsText(f) + " len " + std::to_string(f.PayloadLength);
}

// EXPECT rather than ASSERT: a failed read marks the test failed but still returns c as
// constructed, so callers can keep polling.
controlcan::ChannelCounters CountersOf(int32_t channel)
{
    controlcan::ChannelCounters c;
    EXPECT_TRUE(controlcan::GetChannelCounters(channel, c));
    return c;
}

// SetUp skips every test in this fixture when vcan0 or vcan1 is missing. TearDown closes both
// device types the tests use, 3 with one channel and 4 with two, so a test stopped by a failed
// ASSERT leaves neither open for the next test.
class SocketCan : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!VcanHere(why)) GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        VCI_CloseDevice(3, 0);
        VCI_CloseDevice(4, 0);
    }

    // Device type 3 on vcan0, set up with init and started.
    bool Start(const CanInitRecord& init)
    {
        // Open, init and start in that order, short-circuiting: the first call that does not
        // return 1 ends the chain, and LastError then holds that call's message.
        if (VCI_OpenDevice(3, 0, 0) != 1 || VCI_InitCAN(3, 0, 0, &init) != 1 || VCI_StartCAN(3, 0, 0) != 1) {
            ADD_FAILURE() << LastError();
            return false;
        }
        return true;
    }

    // Frames that arrive within the limit, expecting n.
    std::vector<CanFrameRecord> Collect(int32_t type, int32_t channel, size_t n, std::chrono::milliseconds limit = 10s)
    {
        // The wait's result is ignored: whatever arrived within the limit is returned, so a short
        // delivery shows up as a size mismatch in the caller instead of a bare timeout.
        WaitQueued(type, channel, int(n), limit);
        return ReceiveAll(type, channel);
    }

    // Each test starts with the device's channel pointed at vcan0 through this member; tests that
    // need another interface declare their own ChannelEnv in the body.
    ChannelEnv env{kBus};
};

// candump -L on vcan0 in a child process. Lines before a sync frame that this
// process sent are dropped, so the dump is known to be listening.
class CanDump {
public:
    // exec makes candump replace the shell, so the child process is candump itself and the SIGTERM
    // sent in the destructor reaches it. -L prints each frame as "(stamp) interface text".
    explicit CanDump(const char* interfaceName)
        : peer_({"/bin/sh", "-c", std::string("exec candump -L ") + interfaceName})
    {
    }
    ~CanDump() { peer_.Kill(SIGTERM); }

    // Sends the sync frame until the dump shows it.
    bool Synchronise(int32_t type)
    {
        // Up to 50 rounds, each sending the 0x7FE marker and reading lines until 200 ms pass with
        // none, so a dump that never starts fails after roughly 10 s. Lines before the marker are
        // thrown away; Drain then swallows any further copies of the marker from earlier rounds,
        // so Next starts with the test's own frames.
        const CanFrameRecord sync = Frame(0x7FE, false, false, {0x5A});
        for (int i = 0; i < 50; ++i) {
            // A failed transmit ends synchronisation at once instead of retrying.
            if (VCI_Transmit(type, 0, 0, &sync, 1) != 1) return false;
            for (std::string line; !(line = peer_.ReadLine(200ms)).empty();)
                if (Text(line) == "7FE#5A") return Drain();
        }
        return false;
    }

    // The frame texts of the next n lines.
    std::vector<std::string> Next(size_t n)
    {
        // Stops early after 10 s without a line, returning fewer than n texts; callers compare the
        // size.
        std::vector<std::string> texts;
        while (texts.size() < n) {
            const std::string line = peer_.ReadLine(10s);
            if (line.empty()) break;
            texts.push_back(Text(line));
        }
        return texts;
    }

    // Timestamps (seconds) of the next lines whose text starts with prefix,
    // read for the given time.
    std::vector<double> TimesOf(const std::string& prefix, std::chrono::milliseconds during)
    {
        std::vector<double> times;
        const auto end = std::chrono::steady_clock::now() + during;
        while (std::chrono::steady_clock::now() < end) {
            const std::string line = peer_.ReadLine(200ms);
            if (line.size() > 2 && Text(line).rfind(prefix, 0) == 0) times.push_back(std::atof(line.c_str() + 1));
        }
        return times;
    }

private:
    // "(1700000000.123456) vcan0 123#0011" -> "123#0011"
    static std::string Text(const std::string& line)
    {
        // Splits on whitespace into stamp, interface and frame text; a line with fewer than three
        // fields yields an empty text.
        std::istringstream in(line);
        std::string stamp, name, text;
        in >> stamp >> name >> text;
        return text;
    }
    bool Drain()
    {
        // Reads until 100 ms pass with no line.
        while (!peer_.ReadLine(100ms).empty()) {}
        return true;
    }
    Peer peer_;
};

// Covers every data length from 0 to 8 in both identifier kinds, the identifier extremes and
// remote frames of several lengths. The batch goes out in one Transmit call, so the candump order
// must match the array order exactly.
TEST_F(SocketCan, TransmittedFramesAreLoggedExactlyByCandump)
{
    ASSERT_TRUE(Start(DefaultInit()));
    CanDump dump(kBus);
    ASSERT_TRUE(dump.Synchronise(3));
    std::vector<CanFrameRecord> frames;
    for (uint8_t len = 0; len <= 8; ++len) {
        std::vector<uint8_t> data;
        // Bytes 0x11, 0x22 and so on, so for length 3 the frames carry 11 22 33 and each length
        // has its own content.
        for (uint8_t i = 0; i < len; ++i) data.push_back(uint8_t(0x11 * (i + 1)));
        frames.push_back(Frame(0x123 + len, false, false, data));
        frames.push_back(Frame(0x1ABCDE00 + len, true, false, data));
    }
    frames.push_back(Frame(0x000, false, false, {0xFF}));
    frames.push_back(Frame(0x7FF, false, false, {0x00, 0x80}));
    frames.push_back(Frame(0x1FFFFFFF, true, false, {0x01}));
    frames.push_back(Frame(0x00000001, true, false, {}));
    frames.push_back(Frame(0x005, false, true, {}));
    frames.push_back(Frame(0x7FF, false, true, {0, 0, 0, 0, 0, 0, 0, 0}));
    frames.push_back(Frame(0x18FF0002, true, true, {0, 0, 0}));
    frames.push_back(Frame(0x18FF0001, true, true, {}));
    ASSERT_EQ(VCI_Transmit(3, 0, 0, frames.data(), int32_t(frames.size())), int32_t(frames.size())) << LastError();
    const std::vector<std::string> logged = dump.Next(frames.size());
    ASSERT_EQ(logged.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(logged[i], CanUtilsText(frames[i])) << "frame " << i;
}

// Each cansend text is paired with the record the library must deliver. "5A1#11.22.33" uses
// cansend's dots between bytes, and "321#R5" is a remote frame of length 5, matched by five zero
// bytes that only set the length.
TEST_F(SocketCan, CansendFramesAreReceivedExactly)
{
    ASSERT_TRUE(Start(DefaultInit()));
    const std::vector<std::pair<std::string, CanFrameRecord>> cases = {
        {"123#", Frame(0x123, false, false, {})},
        {"7FF#0102030405060708", Frame(0x7FF, false, false, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"000#FF", Frame(0x000, false, false, {0xFF})},
        {"5A1#11.22.33", Frame(0x5A1, false, false, {0x11, 0x22, 0x33})},
        {"00000123#AB", Frame(0x123, true, false, {0xAB})},
        {"1FFFFFFF#00112233445566", Frame(0x1FFFFFFF, true, false, {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66})},
        {"18FF0001#", Frame(0x18FF0001, true, false, {})},
        {"123#R", Frame(0x123, false, true, {})},
        {"321#R5", Frame(0x321, false, true, {0, 0, 0, 0, 0})},
        {"1ABCDEF0#R", Frame(0x1ABCDEF0, true, true, {})},
    };
    std::string command;
    // Chained with && so one failing cansend stops the rest and fails Shell; the trailing "&& " is
    // closed by "true".
    for (const auto& c : cases) command += std::string("cansend ") + kBus + " " + c.first + " && ";
    Shell(command + "true");
    const std::vector<CanFrameRecord> got = Collect(3, 0, cases.size());
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(SameFrame(got[i], cases[i].second))
            << cases[i].first << ": got " << Describe(got[i]) << ", want " << Describe(cases[i].second);
        // Every frame received from the bus must carry its receive-time flag as 1.
        EXPECT_EQ(got[i].ReceiveTimeValid, 1);
    }
}

// One adapter filter setting and frames with whether it lets them through.
struct FilterCase {
    // Label used in failure messages and SCOPED_TRACE.
    const char* what;
    uint8_t mode;
    uint32_t code, mask;
    std::vector<std::pair<std::string, bool>> frames;  // cansend text, passes
};

// The static table is built once on first call and shared by the pure table check and the
// on-the-wire test.
const std::vector<FilterCase>& FilterTable()
{
    // By their labels, mode 1 takes every frame, 2 standard only, 3 extended only, 0 both kinds.
    // In these rows a set mask bit marks a code bit that is ignored: a standard identifier sits in
    // bits 31..21 with its RTR bit at 20, an extended one in bits 31..3 with RTR at bit 2. For
    // example, 0x123 << 21 is 0x24600000; mask 0x001FFFFF checks just the 11 identifier bits, so
    // 123#11 and 123#R both pass.
    static const std::vector<FilterCase> table = {
        {"every frame",
         1,
         0,
         0xFFFFFFFF,
         {{"123#11", true}, {"00000123#11", true}, {"7FF#R", true}, {"1ABCDEF0#R", true}}},
        {"standard frames only",
         2,
         0,
         0xFFFFFFFF,
         {{"123#11", true}, {"000#", true}, {"00000123#11", false}, {"1FFFFFFF#R", false}}},
        {"extended frames only",
         3,
         0,
         0xFFFFFFFF,
         {{"123#11", false}, {"7FF#R", false}, {"00000123#11", true}, {"1FFFFFFF#R", true}}},
        {"standard 0x123 exactly, any RTR",
         2,
         0x123u << 21,
         0x001FFFFF,
         {{"123#11", true}, {"123#R", true}, {"124#11", false}, {"023#11", false}, {"00000123#11", false}}},
        {"standard 0x120 to 0x12F",
         2,
         0x120u << 21,
         (0x00Fu << 21) | 0x1FFFFF,
         {{"120#", true}, {"12F#01", true}, {"12A#R", true}, {"130#", false}, {"11F#", false}, {"520#", false}}},
        {"standard 0x123 data frames only", 2, 0x123u << 21, 0x000FFFFF, {{"123#11", true}, {"123#R", false}}},
        {"standard 0x123 remote frames only",
         2,
         (0x123u << 21) | (1u << 20),
         0x000FFFFF,
         {{"123#11", false}, {"123#R", true}}},
        {"extended 0x1ABCDEF0 exactly",
         3,
         0x1ABCDEF0u << 3,
         0x00000007,
         {{"1ABCDEF0#01", true},
          {"1ABCDEF0#R", true},
          {"1ABCDEF1#01", false},
          {"0ABCDEF0#01", false},
          {"4F0#01", false}}},
        {"extended 0x18FF00xx data frames",
         3,
         0x18FF0000u << 3,
         0x000007FB,
         {{"18FF0000#01", true}, {"18FF00FF#", true}, {"18FF00FF#R", false}, {"18FF0100#01", false}}},
        {"both kinds, standard rule 0x100 and extended rule 0x800",
         0,
         0x100u << 21,
         0x001FFFFF,
         {{"100#", true}, {"101#", false}, {"00000800#", false}}},
    };
    // More worked rows: (0x00F << 21) | 0x1FFFFF also ignores the low four identifier bits, so 120
    // to 12F pass and 130 and 11F fail. Mask 0x7FB sets bits 0, 1 and 3..10 but leaves bit 2
    // clear, so an extended 0x18FF00xx must match the code's RTR bit of 0 and 18FF00FF#R fails.
    return table;
}

// Builds the kernel's can_id from a cansend text: eight hex digits before '#' mean extended, and
// an R right after '#' means remote. For example, "1FFFFFFF#R" gives 0x1FFFFFFF | CAN_EFF_FLAG |
// CAN_RTR_FLAG, while "123#11" gives 0x123.
uint32_t CanIdOf(const std::string& cansendText)
{
    const size_t hash = cansendText.find('#');
    uint32_t id = uint32_t(std::stoul(cansendText.substr(0, hash), nullptr, 16));
    if (hash == 8) id |= CAN_EFF_FLAG;
    if (cansendText.compare(hash + 1, 1, "R") == 0) id |= CAN_RTR_FLAG;
    return id;
}

// The frame a cansend text without dots stands for.
CanFrameRecord FromCansend(const std::string& text)
{
    // The flags are masked off to leave the bare identifier. Hex pairs are read only for data
    // frames, two digits at a time, so "7FF#R" gives length 0 and a trailing odd digit would be
    // dropped.
    const uint32_t id = CanIdOf(text);
    const bool extended = id & CAN_EFF_FLAG, remote = id & CAN_RTR_FLAG;
    std::vector<uint8_t> data;
    const std::string hex = text.substr(text.find('#') + 1);
    for (size_t i = 0; !remote && i + 2 <= hex.size(); i += 2)
        data.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return Frame(id & (extended ? CAN_EFF_MASK : CAN_SFF_MASK), extended, remote, data);
}

CanInitRecord FilterInit(const FilterCase& c)
{
    // Starts from the defaults, so timing and mode stay as in DefaultInit and only the three
    // filter fields change.
    CanInitRecord init = DefaultInit();
    init.FilterMode = c.mode;
    init.AcceptanceCode = c.code;
    init.AcceptanceMask = c.mask;
    return init;
}

// The table itself agrees with the adapter's acceptance rule (runs anywhere).
TEST(SocketCanFilterTable, MatchesTheAdapterRule)
{
    // No bus is involved: FiltersFor turns the init record into filters and FilterAccepts checks a
    // can_id built like the kernel's, so a wrong row fails here and not only on the wire.
    for (const FilterCase& c : FilterTable())
        for (const auto& [text, passes] : c.frames)
            EXPECT_EQ(controlcan::FilterAccepts(controlcan::FiltersFor(FilterInit(c)), CanIdOf(text)), passes)
                << c.what << ": " << text;
}

// On the wire: channel 0 filters, channel 1 on the same interface takes
// everything and shows when all frames have gone by. The kernel does the
// filtering: nothing reaches the library's own check.
TEST_F(SocketCan, AcceptanceFilterBecomesKernelFilters)
{
    // Both channels use vcan0. Channel 1 has no filter, so once it holds every frame of a case,
    // channel 0 has had its chance to see them all.
    ChannelEnv both(kBus, kBus);
    for (const FilterCase& c : FilterTable()) {
        SCOPED_TRACE(c.what);
        const CanInitRecord filtered = FilterInit(c), all = DefaultInit();
        // The device is opened and closed again for each case, so each case's filter is installed
        // fresh; a failed ASSERT mid-case leaves the close to TearDown.
        ASSERT_EQ(VCI_OpenDevice(4, 0, 0), 1) << LastError();
        ASSERT_EQ(VCI_InitCAN(4, 0, 0, &filtered), 1) << LastError();
        ASSERT_EQ(VCI_InitCAN(4, 0, 1, &all), 1) << LastError();
        ASSERT_EQ(VCI_StartCAN(4, 0, 0), 1);
        ASSERT_EQ(VCI_StartCAN(4, 0, 1), 1);
        std::string command;
        std::vector<std::string> passing;
        for (const auto& [text, passes] : c.frames) {
            command += std::string("cansend ") + kBus + " " + text + " && ";
            if (passes) passing.push_back(text);
        }
        Shell(command + "true");
        // Channel 1 must hold every frame of the case, not only the passing ones.
        ASSERT_TRUE(WaitQueued(4, 1, int(c.frames.size())));
        // Channel 0's socket had them at the same moment: wait for the ones
        // that pass, and a little longer for any that should not.
        WaitQueued(4, 0, int(passing.size()));
        // The extra 50 ms lets a frame that should have been stopped show up if the filter let it
        // through.
        std::this_thread::sleep_for(50ms);
        const std::vector<CanFrameRecord> got = ReceiveAll(4, 0);
        std::vector<std::string> gotTexts;
        for (const CanFrameRecord& f : got) gotTexts.push_back(CanUtilsText(f));
        std::vector<std::string> wantedTexts;
        // The expected texts go through FromCansend and CanUtilsText, so both sides use one
        // spelling, and the comparison keeps the cansend order.
        for (const std::string& t : passing) wantedTexts.push_back(CanUtilsText(FromCansend(t)));
        EXPECT_EQ(gotTexts, wantedTexts);
        // A nonzero count would mean the library's own check rejected a frame that the kernel
        // filter had passed.
        EXPECT_EQ(CountersOf(0).filteredOut, 0u) << "a frame got past the kernel filter";
        ASSERT_EQ(VCI_CloseDevice(4, 0), 1);
    }
}

TEST_F(SocketCan, LoopbackModeReceivesOwnFramesOnceNormalModeNot)
{
    // Loopback (mode 2) first, then normal (mode 0), reopening the device each time. The 200 ms
    // wait in both modes means a late second copy in loopback, or a late echo in normal mode,
    // would be caught.
    for (uint8_t mode : {uint8_t(2), uint8_t(0)}) {
        SCOPED_TRACE(mode == 2 ? "loopback" : "normal");
        ASSERT_TRUE(Start(DefaultInit(mode)));
        const CanFrameRecord f = Frame(0x321, false, false, {1, 2, 3});
        ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
        if (mode == 2) {
            ASSERT_TRUE(WaitQueued(3, 0, 1));
        }
        std::this_thread::sleep_for(200ms);
        const std::vector<CanFrameRecord> got = ReceiveAll(3, 0);
        ASSERT_EQ(got.size(), mode == 2 ? 1u : 0u);
        if (mode == 2) {
            EXPECT_TRUE(SameFrame(got[0], f));
        }
        ASSERT_EQ(VCI_CloseDevice(3, 0), 1);
    }
}

// First half: a peer process receives 5000 numbered frames this process sends and reports its
// count and errors. Second half: the peer sends 5000 and this process checks them. The inner scope
// ends the first Peer before the second starts, and "ready" is awaited before any frame is sent.
TEST_F(SocketCan, TwoProcessesShareTheInterface)
{
    {
        Peer peer({CAN_BUS_PEER, "recv", kBus, "5000"});
        ASSERT_EQ(peer.ReadLine(), "ready");
        ASSERT_TRUE(Start(DefaultInit()));
        for (uint32_t i = 0; i < 5000; ++i) {
            const CanFrameRecord f = NumberedFrame(i);
            ASSERT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
        }
        EXPECT_EQ(peer.ReadLine(60s), "received 5000 errors 0");
        EXPECT_EQ(peer.Wait(), 0);
    }
    Peer peer({CAN_BUS_PEER, "send", kBus, "5000"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    peer.WriteLine("go");
    EXPECT_EQ(peer.ReadLine(60s), "sent 5000");
    // 30 s for all 5000 frames to be queued on channel 0.
    ASSERT_TRUE(WaitQueued(3, 0, 5000, 30s));
    SequenceChecker checker;
    // Each frame must be exactly frame i in arrival order. The checker's count advances on every
    // frame, so one lost frame turns every later frame into an error too.
    for (const CanFrameRecord& f : ReceiveAll(3, 0)) checker.Check(f);
    EXPECT_EQ(checker.count, 5000u);
    EXPECT_EQ(checker.errors, 0u);
}

TEST_F(SocketCan, ReceiveNumAndClearBuffer)
{
    ASSERT_TRUE(Start(DefaultInit()));
    // Three frames are queued, counted as 3, then cleared to 0. A frame sent after the clear is
    // the only one received, so clearing discards queued frames without stopping reception.
    Shell(std::string("cansend ") + kBus + " 111#01 && cansend " + kBus + " 112#02 && cansend " + kBus + " 113#03");
    ASSERT_TRUE(WaitQueued(3, 0, 3));
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 3);
    EXPECT_EQ(VCI_ClearBuffer(3, 0, 0), 1);
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), 0);
    Shell(std::string("cansend ") + kBus + " 114#04");
    const std::vector<CanFrameRecord> got = Collect(3, 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Identifier, 0x114u);
}

// vcan has no bit rate: the channel runs, and says the rate was not set.
TEST_F(SocketCan, BitRateThatCannotBeSetIsReported)
{
    ASSERT_TRUE(Start(DefaultInit()));
    const std::string why = LastError();
    EXPECT_NE(why.find(kBus), std::string::npos) << why;
    EXPECT_NE(why.find("250000 bit/s"), std::string::npos) << why;
    CanErrorRecord e{};
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    // In the error record, bit value 8 of byte 0 carries the note that the rate was not set; bytes
    // 4–5 and 6–7 are little-endian kbit/s values.
    EXPECT_EQ(e.Bytes[0] & 8, 8);
    EXPECT_EQ(e.Bytes[4] | (e.Bytes[5] << 8), 250);  // asked, kbit/s
    EXPECT_EQ(e.Bytes[6] | (e.Bytes[7] << 8), 0);    // the interface has none
    const CanFrameRecord f = Frame(0x100, false, false, {});
    // Despite the note, the channel transmits normally.
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
}

TEST_F(SocketCan, InterfaceThatGoesDownAndUpAgain)
{
    // The channel runs on vcan1, so taking that interface down leaves vcan0 up for later tests.
    ChannelEnv spare(kSpare);
    ASSERT_TRUE(Start(DefaultInit()));
    CanErrorRecord e{};
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);  // forget the bit-rate note's first read
    // Nothing is sent while the interface goes down; the counter must rise from the receive side
    // alone.
    Shell(std::string("ip link set ") + kSpare + " down");
    // The receive side notices by itself, with nothing sent.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Polls every 5 ms for up to 10 s.
    while ((CountersOf(0).interfaceDown == 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(CountersOf(0).interfaceDown, 0u);
    const CanFrameRecord f = Frame(0x222, false, false, {2});
    // A transmit on a down interface returns -1. LastError must name the interface and the
    // system's "Network is down" text, and bit value 128 of byte 0 of the error record flags the
    // condition.
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), -1);
    const std::string why = LastError();
    EXPECT_NE(why.find(kSpare), std::string::npos) << why;
    EXPECT_NE(why.find("Network is down"), std::string::npos) << why;
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    EXPECT_EQ(e.Bytes[0] & 128, 128);
    // After the interface is up again, a frame arrives and a transmit returns 1, and the same flag
    // must then read clear.
    Shell(std::string("ip link set ") + kSpare + " up");
    Shell(std::string("cansend ") + kSpare + " 223#03");
    const std::vector<CanFrameRecord> got = Collect(3, 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Identifier, 0x223u);
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &f, 1), 1) << LastError();
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    EXPECT_EQ(e.Bytes[0] & 128, 0);
}

// A kernel-driven adapter that has a bit rate: the serial-line CAN driver
// (slcan) on a pseudo-terminal whose far side this test plays, reading the
// adapter commands the driver writes and writing the frames it receives.
class SlcanAdapter {
public:
    // Each step that fails stops setup, leaving why_ with the step and the errno text and name_
    // empty, which the test uses to skip. In order: open the pseudo-terminal master without
    // blocking, grant and unlock it, open the slave, put it in raw mode so bytes pass unchanged,
    // hand it to the slcan line discipline, then ask the driver for the network interface it
    // created.
    SlcanAdapter()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            Fail("no pseudo-terminal");
            return;
        }
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            Fail("cannot open the pseudo-terminal");
            return;
        }
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        const int slcanDiscipline = 17;  // N_SLCAN
        // From here the slave side belongs to the kernel's slcan driver; this object speaks only
        // through the master.
        if (ioctl(slave_, TIOCSETD, &slcanDiscipline) != 0) {
            Fail("no slcan driver");
            return;
        }
        char name[IFNAMSIZ] = {};
        if (ioctl(slave_, SIOCGIFNAME, name) != 0) {
            Fail("slcan gave no interface name");
            return;
        }
        name_ = name;
        // The driver waits for each command to be taken: read all the time.
        reader_ = std::thread([this] {
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                char buf[256];
                const ssize_t n = read(master_, buf, sizeof buf);
                std::lock_guard lock(mutex_);
                if (n > 0) written_.append(buf, size_t(n));
            }
        });
    }
    ~SlcanAdapter()
    {
        // The reader is stopped and joined before either descriptor is closed, so the thread never
        // reads a closed master.
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) close(slave_);  // the interface goes with it
        if (master_ >= 0) close(master_);
    }
    const std::string& Name() const { return name_; }
    const std::string& Why() const { return why_; }

    // What the driver wrote, read until it holds `text` (or 10 s pass).
    std::string ReadUntil(const std::string& text)
    {
        // Returns everything collected so far and empties the buffer, so text already returned is
        // not matched again: after "S6\rO\r" is taken, the next call sees only later commands. On
        // timeout it returns what it has, and the caller's find check fails with that text in the
        // message.
        const auto end = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (written_.find(text) != std::string::npos || std::chrono::steady_clock::now() > end) {
                    std::string all;
                    all.swap(written_);
                    return all;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    // ASSERT_EQ in a void member fails the test but returns only from Write.
    void Write(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size())); }

private:
    // Clearing name_ makes Name().empty() the failure signal.
    void Fail(const char* what)
    {
        why_ = std::string(what) + ": " + std::strerror(errno);
        name_.clear();
    }
    // master_ is read by the reader thread; written_ is shared with it and guarded by mutex_;
    // stop_ is atomic because the destructor sets it while the thread runs.
    int master_ = -1, slave_ = -1;
    std::string name_, why_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string written_;
};

// The dialog's bit rate and mode reach the adapter through netlink: the
// library sets them on the down interface and brings it up, and the driver
// opens the adapter with them ("S6" is 500 kbit/s, "O" open, "L" listen only).
TEST_F(SocketCan, BitRateAndModeReachAnAdapterThroughNetlink)
{
    SlcanAdapter adapter;
    if (adapter.Name().empty()) GTEST_SKIP() << adapter.Why();
    ChannelEnv env(adapter.Name().c_str());
    CanInitRecord init = DefaultInit();
    init.BusTiming0 = 0x00;
    init.BusTiming1 = 0x1C;  // 500 kbit/s
    ASSERT_TRUE(Start(init));
    const std::string opened = adapter.ReadUntil("O\r");
    // The driver must get the rate command before the open command.
    EXPECT_NE(opened.find("S6\rO\r"), std::string::npos) << opened;
    CanErrorRecord e{};
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    // The adapter has a rate, so the note that the rate was not set must stay clear.
    EXPECT_EQ(e.Bytes[0] & 8, 0) << "the rate is the one asked for";

    const CanFrameRecord out = Frame(0x123, false, false, {0x11, 0x22});
    ASSERT_EQ(VCI_Transmit(3, 0, 0, &out, 1), 1) << LastError();
    // slcan's text for a standard data frame: 't', three hex digits of identifier, a length digit,
    // then the bytes, so 0x123 with {0x11, 0x22} is "t12321122\r".
    EXPECT_NE(adapter.ReadUntil("t12321122\r").find("t12321122\r"), std::string::npos);
    // 'T' is the extended form: eight hex digits 1ABCDEF0, length 3, bytes 01 02 03, which must
    // arrive as that extended data frame.
    adapter.Write("T1ABCDEF03010203\r");
    const std::vector<CanFrameRecord> got = Collect(3, 0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameFrame(got[0], Frame(0x1ABCDEF0, true, false, {1, 2, 3}))) << Describe(got[0]);
    ASSERT_EQ(VCI_CloseDevice(3, 0), 1);

    // Listen only: the interface is taken down, switched and opened again.
    ASSERT_TRUE(Start(DefaultInit(1)));
    const std::string reopened = adapter.ReadUntil("L\r");
    EXPECT_NE(reopened.find("S5\rL\r"), std::string::npos) << reopened;
    // A listen-only channel refuses to transmit with -1.
    EXPECT_EQ(VCI_Transmit(3, 0, 0, &out, 1), -1);
}

TEST_F(SocketCan, InterfaceThatDoesNotExist)
{
    {
        // The inner scope ends this ChannelEnv before the two-channel one below is made.
        ChannelEnv missing("nosuch0");
        EXPECT_EQ(VCI_OpenDevice(3, 0, 0), 0);
        EXPECT_EQ(LastError(), "no CAN interface nosuch0: No such device");
    }
    ChannelEnv half(kBus, "nosuch1");
    // Device 4 opens even though channel 1's interface does not exist; the failure comes only at
    // InitCAN for that channel, with the channel's variable name in front, and channel 0 still
    // initialises.
    ASSERT_EQ(VCI_OpenDevice(4, 0, 0), 1) << LastError();
    const CanInitRecord init = DefaultInit();
    EXPECT_EQ(VCI_InitCAN(4, 0, 1, &init), 0);
    EXPECT_EQ(LastError(), "CONTROLCAN_CHANNEL1: no CAN interface nosuch1: No such device");
    EXPECT_EQ(VCI_InitCAN(4, 0, 0, &init), 1) << LastError();
}

// Error frames and CAN FD frames are not for the adapter: never delivered,
// never read as classic frames; the classic frame after them arrives.
TEST_F(SocketCan, ErrorAndFdFramesAreIgnored)
{
    // The interface is taken down, given the larger MTU and brought up again as one shell chain.
    ChannelEnv spare(kSpare);
    // CAN FD frames need an FD-sized MTU (the default of recent kernels).
    Shell(std::string("ip link set ") + kSpare + " down && ip link set " + kSpare + " mtu 72 && ip link set " + kSpare +
          " up");
    ASSERT_TRUE(Start(DefaultInit()));
    // The first text carries the error flag bit in its identifier; the "##" texts are cansend's
    // CAN FD form; only 125#0102 is a classic frame.
    Shell(std::string("cansend ") + kSpare + " 20000080#0000000000000000");
    Shell(std::string("cansend ") + kSpare + " 123##1AABBCCDDEEFF00112233445566778899");
    Shell(std::string("cansend ") + kSpare + " 124##0");
    Shell(std::string("cansend ") + kSpare + " 125#0102");
    const std::vector<CanFrameRecord> got = Collect(3, 0, 1);
    // After the one frame is collected, 100 ms more let any late delivery of the other frames show
    // up in the second ReceiveAll.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameFrame(got[0], Frame(0x125, false, false, {1, 2})));
    EXPECT_EQ(ReceiveAll(3, 0).size(), 0u);
    // Zero malformed frames shows the error and FD frames were dropped, not parsed as classic
    // frames and rejected.
    EXPECT_EQ(CountersOf(0).malformed, 0u);
}

// A flood from cangen into a channel nobody reads: the queue fills, the
// overflow is counted and reported, and the channel still works afterwards.
TEST_F(SocketCan, FloodOverflowsTheQueueAndIsCounted)
{
    ASSERT_TRUE(Start(DefaultInit()));
    CanErrorRecord e{};
    // This first read clears the earlier bit-rate note, so the later read reflects the flood.
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    // 20000 more frames than the queue holds, so the queue must overflow even if the kernel drops
    // none.
    const uint64_t sent = controlcan::kReceiveQueueCapacity + 20000;
    // cangen options: no gap between frames, ignore buffer-full errors on write, fixed identifier
    // 0x5F0, length 8, incrementing data, and a fixed count.
    Shell(std::string("cangen ") + kBus + " -g 0 -i -I 5F0 -L 8 -D i -n " + std::to_string(sent));
    // Every frame is queued or counted as dropped, by the queue or, when the
    // channel's reader fell behind, by the kernel at the socket.
    auto accounted = [] {
        const controlcan::ChannelCounters c = CountersOf(0);
        return c.received + c.queueOverflow + c.socketOverflow;
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (accounted() < sent && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    const controlcan::ChannelCounters c = CountersOf(0);
    EXPECT_EQ(accounted(), sent) << "queued " << c.received << ", queue overflow " << c.queueOverflow
                                 << ", socket overflow " << c.socketOverflow;
    // The count the adapter reports must equal the frames the counters say were queued, and never
    // more than the queue holds.
    EXPECT_EQ(VCI_GetReceiveNum(3, 0, 0), int32_t(c.received));
    EXPECT_LE(c.received, uint64_t(controlcan::kReceiveQueueCapacity));
    ASSERT_EQ(VCI_ReadErrInfo(3, 0, 0, &e), 1);
    EXPECT_EQ(e.Bytes[0] & 1, 1);
    // Bytes 2–3 hold the dropped count, little-endian and capped at 0xFFFF. If the queue holds
    // exactly kReceiveQueueCapacity frames, 20000 were dropped, which is 0x4E20: byte 2 is 0x20,
    // byte 3 is 0x4E.
    EXPECT_EQ(uint64_t(e.Bytes[2] | (e.Bytes[3] << 8)), std::min<uint64_t>(sent - c.received, 0xFFFF));
    // Clearing frees the full queue so the new frame can be queued. back() is checked because
    // frames from the flood still on the socket may arrive before 5F1.
    ASSERT_EQ(VCI_ClearBuffer(3, 0, 0), 1);
    Shell(std::string("cansend ") + kBus + " 5F1#AA");
    const std::vector<CanFrameRecord> got = Collect(3, 0, 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Identifier, 0x5F1u);
}

}  // namespace
