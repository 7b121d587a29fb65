// The machine on its own thread, over the tests' fake adapter shared with the test thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Bootloader.h"
#include "sim/SimMachine.h"
#include "tests/support/TestSupport.h"

using namespace connection;

namespace {

using namespace sim;

// The machine's adapter, shared by the test thread and the machine's thread.
class MachineBus {
public:
    // The machine is handed a pointer to this adapter, and every access from the test thread in
    // this class goes through Locked, which runs the given lambda on the adapter and returns
    // whatever the lambda returns.
    FakeAdapter adapter;

    // One frame for the machine's next receive.
    void Put(const CanFrameRecord& f)
    {
        // Each Put queues a batch of its own, so two Puts give the machine two receives of one
        // frame each rather than one receive of two frames.
        adapter.Locked([&](FakeAdapter& a) { a.receiveBatches.push_back({f}); });
    }
    std::vector<CanFrameRecord> Sent()
    {
        // The lambda returns the transmitted list by value, so the caller scans a snapshot while
        // the machine goes on sending into the live list.
        return adapter.Locked([](FakeAdapter& a) { return a.transmitted; });
    }
    // "name type index channel" of each call but transmit and receive.
    std::vector<std::string> Calls()
    {
        // Transmit and receive calls are dropped, so what remains is only the setup and teardown
        // sequence, which a test can compare whole, for example "open 4 0 -1".
        return adapter.Locked([](FakeAdapter& a) {
            std::vector<std::string> out;
            for (const auto& c : a.calls)
                if (c.name != "transmit" && c.name != "receive")
                    out.push_back(c.name + " " + std::to_string(c.type) + " " + std::to_string(c.index) + " " +
                                  std::to_string(c.channel));
            return out;
        });
    }
    CanInitRecord Init()
    {
        // Gives the last init record, or a default-constructed one when init was never called, so
        // reading fields after a failed start does not index an empty list.
        return adapter.Locked(
            [](FakeAdapter& a) { return a.initRecords.empty() ? CanInitRecord{} : a.initRecords.back(); });
    }
};

// Polls until pred holds; the limit is generous (a pass normally takes a few
// ms), for a machine busy with other work.
template <class Pred>
bool WaitFor(Pred pred, int limitMs = 30000)
{
    // The deadline is on the steady clock, so a change to the wall clock can neither stretch nor
    // cut the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the deadline counts a condition that came true during the final 2 ms
    // sleep.
    return pred();
}

// With byte left at -1 any frame with the identifier matches; otherwise Payload[byte] must equal
// value, so HasFrame(s, 0x087, 0, 29) needs first byte 29; byte must lie within the payload when
// given.
bool HasFrame(const std::vector<CanFrameRecord>& frames, uint32_t id, int byte = -1, int value = -1)
{
    for (const auto& f : frames)
        if (f.Identifier == id && (byte < 0 || f.Payload[byte] == value)) return true;
    return false;
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes exactly as written; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SimMachine, StartPointsChannel0AtTheBusAndOpensItToEveryFrame)
{
    TempDir dir;
    MachineBus bus;
    // The fake adapter stands in for the library, so every call the machine makes lands in the
    // fake's call list.
    SimMachine m({}, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path())) << m.Error();
    // Start hands the bus directory to the library through the CONTROLCAN_CHANNEL0 environment
    // variable, as "virtual:" followed by the directory.
    EXPECT_EQ(std::string(std::getenv("CONTROLCAN_CHANNEL0")), "virtual:" + dir.path());
    m.Stop();
    // Open and close carry channel -1, while init and start carry channel 0; the close is only
    // made by Stop, which is why Calls is read after it.
    EXPECT_EQ(bus.Calls(), (std::vector<std::string>{"open 4 0 -1", "init 4 0 0", "start 4 0 0", "close 4 0 -1"}));
    const CanInitRecord init = bus.Init();
    // An all-ones acceptance mask with filter mode 1 passes every frame, as the test's name says;
    // the two timing bytes are checked as fixed values.
    EXPECT_EQ(init.AcceptanceMask, 0xFFFFFFFFu);
    EXPECT_EQ(init.FilterMode, 1);
    EXPECT_EQ(init.BusTiming0, 0x01);
    EXPECT_EQ(init.BusTiming1, 0x1C);
    EXPECT_EQ(init.OperatingMode, 0);
}

TEST(SimMachine, FailedStartLeavesNothingOpenAndSaysWhichStep)
{
    TempDir dir;
    MachineBus bus;
    // An init result of 0 makes the fake's init fail, so Start must stop at that step, name it in
    // the error and still close the device.
    bus.adapter.initResult = 0;
    SimMachine m({}, {}, &bus.adapter);
    EXPECT_FALSE(m.Start(dir.path()));
    EXPECT_NE(m.Error().find("VCI_InitCAN"), std::string::npos) << m.Error();
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(bus.Calls().back(), "close 4 0 -1");
}

// The interface goes to the library as the tools' channel setting: an
// interface that is not there fails the open with the library's reason.
TEST(SimMachine, InterfaceIsTheLibrarysChannelSetting)
{
    SimOptions o;
    o.interfaceName = "nosuch0";
    // With no adapter given, the interface name goes to the library's open through the environment
    // variable, and the open fails for an interface that is not there.
    SimMachine m(o, {});
    EXPECT_FALSE(m.Start(""));
    EXPECT_EQ(std::string(getenv("CONTROLCAN_CHANNEL0")), "nosuch0");
    EXPECT_NE(m.Error().find("VCI_OpenDevice failed"), std::string::npos) << m.Error();
    EXPECT_NE(m.Error().find("nosuch0"), std::string::npos) << m.Error();
    // RefuseTransmits needs a bus directory, which an interface run lacks, so it fails and leaves
    // a fixed reason in Error.
    EXPECT_FALSE(m.RefuseTransmits(1));
    EXPECT_EQ(m.Error(), "refuse-transmits needs a bus directory");
}

TEST(SimMachine, AnswersOnItsThreadAndKeepsWhatItReceived)
{
    TempDir dir;
    MachineBus bus;
    SimMachine m({}, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path()));
    // One frame on 0x005 should draw a 0x097 frame, then a 0x087 frame whose first byte is the
    // default node 29.
    bus.Put(MakeDataFrame(0x005, {}));
    EXPECT_TRUE(WaitFor([&] { return HasFrame(bus.Sent(), 0x097); }));
    EXPECT_TRUE(HasFrame(bus.Sent(), 0x087, 0, 29));
    // Page frames on 0x080 carry the page number in byte 1; waiting for page 10 covers the whole
    // set.
    EXPECT_TRUE(WaitFor([&] { return HasFrame(bus.Sent(), 0x080, 1, 10); })) << "all ten pages go out";
    const auto received = m.ReceivedFrames();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].frame.Identifier, 0x005u);
    // Each received frame keeps its time offset in milliseconds alongside the frame.
    EXPECT_GE(received[0].timeMs, 0);
    m.Stop();
    // The count is taken right after Stop; the 30 ms wait then shows the machine's thread sends
    // nothing more.
    const size_t afterStop = bus.Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(bus.Sent().size(), afterStop) << "nothing is sent once stopped";
}

TEST(SimMachine, StartsAgainAfterStop)
{
    TempDir dir;
    MachineBus bus;
    SimOptions o;
    // A 120 s page interval means the first run sends only its page at 0 ms, so a new page after
    // the restart can only come from the rhythm starting over.
    o.pageIntervalMs = 120000;
    SimMachine m(o, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path()));
    ASSERT_TRUE(WaitFor([&] { return !bus.Sent().empty(); }));  // the page at 0 ms
    m.Stop();
    const size_t first = bus.Sent().size();
    // The same bus directory is reused; Start must succeed on a machine that was stopped.
    ASSERT_TRUE(m.Start(dir.path()));
    EXPECT_TRUE(m.Running());
    // The rhythm starts afresh: a page goes out at once, not when the old
    // run's next page (120 s) would have been due; the wait, however long a
    // busy machine makes it, ends well before that.
    EXPECT_TRUE(WaitFor([&] { return bus.Sent().size() > first; }));
    m.Stop();
}

TEST(SimMachine, SettersChangeWhatTheRunningMachineSends)
{
    TempDir dir;
    MachineBus bus;
    SimMachine m({}, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path()));
    // The setters act on the running machine; their effect shows in later broadcasts, not at the
    // moment of the call.
    m.SetCustomerId(26);
    m.SetNode(41);
    ASSERT_TRUE(m.SetSwitch("cr2", true));
    // An unknown switch name returns false, matching ApplySwitch.
    EXPECT_FALSE(m.SetSwitch("wipers", true));
    m.InjectBadPage(11);
    m.InjectCrBadIndex();
    EXPECT_TRUE(WaitFor([&] {
        const auto s = bus.Sent();
        for (const auto& f : s)
            if (f.Identifier == 0x080 && f.Payload[0] == 41 && f.Payload[1] == 9 && f.Payload[2] == 26) return true;
        return false;
    }));
    EXPECT_TRUE(HasFrame(bus.Sent(), 0x340, 0, 2));
    EXPECT_TRUE(HasFrame(bus.Sent(), 0x340, 0, 3));
    // After InjectBadPage(11), a page numbered 11 appears beside the ten normal pages.
    EXPECT_TRUE(HasFrame(bus.Sent(), 0x080, 1, 11));
    const std::string status = m.StatusLine();
    // scrubber=on and sepex=off come from the defaults, cr2=on from the setter.
    for (const char* part : {"node=41", "customer=26", "cr2=on", "scrubber=on", "sepex=off"})
        EXPECT_NE(status.find(part), std::string::npos) << part << " in " << status;
    m.Stop();
}

TEST(SimMachine, RecordsEveryReceivedFrameAsALineFlushedAtOnce)
{
    TempDir dir;
    MachineBus bus;
    SimOptions o;
    // The record file lies in the fresh temp dir, so it does not exist yet, which Start requires.
    o.recordFile = dir.path() + "/rx.txt";
    SimMachine m(o, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path())) << m.Error();
    // In the record line the identifier is written as three hex digits, then the length, then the
    // bytes in hex, so 29 becomes 1D: " 001 5 1D F7 05 00 01".
    bus.Put(MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}));
    bus.Put(MakeDataFrame(0x000, {0, 0, 0}));
    // Flushed per line: the lines are in the file while the machine runs.
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        text = ReadFile(o.recordFile);
        // Exactly two newlines means each frame got its own line and both were in the file while
        // the machine was still running.
        return std::count(text.begin(), text.end(), '\n') == 2;
    })) << text;
    m.Stop();
    std::istringstream lines(ReadFile(o.recordFile));
    std::string line1, line2;
    std::getline(lines, line1);
    std::getline(lines, line2);
    // The leading space in the pattern skips whatever the line holds before the identifier.
    EXPECT_NE(line1.find(" 001 5 1D F7 05 00 01"), std::string::npos) << line1;
    EXPECT_NE(line2.find(" 000 3 00 00 00"), std::string::npos) << line2;
    // A recording run that went well leaves Error empty.
    EXPECT_EQ(m.Error(), "");
}

TEST(SimMachine, RecordNeverReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.path() + "/rx.txt";
    {
        // The temporary stream closes at the end of this scope, so the file exists with its
        // content before Start.
        std::ofstream(path) << "earlier run\n";
    }
    MachineBus bus;
    SimOptions o;
    o.recordFile = path;
    SimMachine m(o, {}, &bus.adapter);
    // Start refuses, names the path, leaves the old content as it was and closes the device it had
    // opened.
    EXPECT_FALSE(m.Start(dir.path()));
    EXPECT_NE(m.Error().find(path), std::string::npos) << m.Error();
    EXPECT_EQ(ReadFile(path), "earlier run\n");
    EXPECT_EQ(bus.Calls().back(), "close 4 0 -1");
}

TEST(SimMachine, RefuseTransmitsWritesTheCountIntoTheBusDirectory)
{
    TempDir dir;
    MachineBus bus;
    SimMachine m({}, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path()));
    // Each call overwrites the file with the count and a newline, so 3 then 7 leaves only "7\n".
    ASSERT_TRUE(m.RefuseTransmits(3)) << m.Error();
    EXPECT_EQ(ReadFile(dir.path() + "/refuse-transmit"), "3\n");
    ASSERT_TRUE(m.RefuseTransmits(7));
    EXPECT_EQ(ReadFile(dir.path() + "/refuse-transmit"), "7\n");
    m.Stop();

    // A machine never started has no bus directory, whatever adapter it was given.
    SimMachine unplaced({}, {}, &bus.adapter);
    EXPECT_FALSE(unplaced.RefuseTransmits(1)) << "no bus directory before Start";
}

TEST(SimMachine, SilenceStopsTheBroadcastsForAWhile)
{
    TempDir dir;
    MachineBus bus;
    SimMachine m({}, {}, &bus.adapter);
    ASSERT_TRUE(m.Start(dir.path()));
    ASSERT_TRUE(WaitFor([&] { return !bus.Sent().empty(); }));
    // 60 s of silence outlasts the test, so only Silence(0) can end it.
    m.Silence(60000);
    EXPECT_NE(m.StatusLine().find("silent=on"), std::string::npos);
    // A round already under way may finish; after that nothing more goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const size_t quiet = bus.Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(bus.Sent().size(), quiet);
    // Silence(0) ends the silence at once, and broadcasts must resume.
    m.Silence(0);
    EXPECT_TRUE(WaitFor([&] { return bus.Sent().size() > quiet; }));
    m.Stop();
}

// The bootloader shares the machine's bus: the hand-over stops the pages,
// a forced role never sends them.
TEST(SimMachine, BootloaderTakesOverTheNode)
{
    TempDir dir;
    {
        MachineBus bus;
        SimMachine m({}, {}, &bus.adapter);
        ASSERT_TRUE(m.Start(dir.path()));
        // Waiting for a node-29 page first makes sure the machine is broadcasting before the
        // hand-over request arrives.
        ASSERT_TRUE(WaitFor([&] { return HasFrame(bus.Sent(), 0x080, 0, 29); }));
        bus.Put(protocol::HandOverRequestFrame(29));
        // After the request the machine must send a 0x080 frame with first byte 0x80 and a 0x081
        // frame carrying node 29.
        ASSERT_TRUE(WaitFor([&] { return HasFrame(bus.Sent(), 0x080, 0, 0x80); }));
        EXPECT_TRUE(HasFrame(bus.Sent(), 0x081, 0, 29));
        EXPECT_FALSE(HasFrame(bus.Sent(), 0x041)) << "the hand-over is not echoed as a panel command";
        // Only node-29 pages are counted, so the 0x080 frame with first byte 0x80 does not mix
        // into the count.
        auto pages = [&] {
            const auto sent = bus.Sent();
            return std::count_if(sent.begin(), sent.end(),
                                 [](const CanFrameRecord& f) { return f.Identifier == 0x080 && f.Payload[0] == 29; });
        };
        const auto before = pages();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // No new page in 60 ms, at the default 10 ms interval, shows the pages stopped after the
        // hand-over.
        EXPECT_EQ(pages(), before);
        EXPECT_NE(m.StatusLine().find("boot-state=announcing"), std::string::npos) << m.StatusLine();
        m.Stop();
    }
    {
        MachineBus bus;
        SimOptions o;
        // With the controller role forced from the start, the machine answers as a bootloader and
        // never pages.
        o.boot.role = BootOptions::Role::Controller;
        SimMachine m(o, {}, &bus.adapter);
        ASSERT_TRUE(m.Start(dir.path()));
        CanFrameRecord probe;
        probe.Identifier = 0x048;
        probe.PayloadLength = 8;
        bus.Put(probe);
        ASSERT_TRUE(WaitFor([&] { return HasFrame(bus.Sent(), 0x060, 0, 0x80); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Exactly one frame sent means the answer to the 0x048 probe and nothing else.
        EXPECT_EQ(bus.Sent().size(), 1u) << "a bootloader sends nothing but its answers";
        m.Stop();
    }
}

}  // namespace
