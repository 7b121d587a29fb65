// Copy and program against scrubber_sim as a program on a virtual bus, in
// real time: generous limits, no timing asserted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>

#include "tests/host_transfer/RealTimeTransfer.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Write-mode requests among the host's transmits: 1 begin, 0 end.
std::vector<int> WriteModeRequests(const std::vector<CanFrameRecord>& sent)
{
    std::vector<int> out;
    for (const CanFrameRecord& f : sent)
        if (f.Identifier == 0x001 && f.PayloadLength == 5 && f.Payload[2] == 0x18) out.push_back(f.Payload[4]);
    return out;
}

// Sends a command to the machine and waits until it has been taken.
void Command(ChildProcess& sim, RealTimeTransfer& t, const std::string& dir, const std::string& line)
{
    const std::string mark = SendSimCommand(sim, line, dir);
    ASSERT_TRUE(t.host.RunUntil([&mark] { return SimCommandTaken(mark); }, 30s)) << line;
}

// The write mode's begin pair, then its end pair once or twice (the second
// where none of the drive's pages came between the first pair's frames).
::testing::AssertionResult OneOrTwoEndPairs(const std::vector<int>& requests)
{
    if (requests == std::vector<int>{1, 1, 0, 0} || requests == std::vector<int>{1, 1, 0, 0, 0, 0})
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(requests);
}

TEST(TransferEndToEnd, CopiesAndProgramsTheSimulatedDrive)
{
    TempDir bus, work;
    ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path(), "--stdin-control"}, {}, true);
    RealTimeTransfer t(work.path());
    ASSERT_TRUE(t.Open(bus.path()));

    // Copy: the file holds the machine's image and is read-only at level "0".
    ASSERT_TRUE(t.Copy("drive", 30s)) << t.host.values.CommState;
    Command(sim, t, work.path(), "image-save " + work.path() + "/before.img");
    const std::string before = RealTimeTransfer::ReadAll(work.path() + "/before.img");
    ASSERT_EQ(before.size(), 256u);
    EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/drive.stu"), SimSetupText(before));
    struct stat st {};
    ASSERT_EQ(stat((work.path() + "/drive.stu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    // Some words changed (their line sums fixed), programmed, read back.
    std::string changed = before;
    for (int a : {0x02, 0x03, 0x40, 0x9F, 0xFE}) changed[size_t(a)] = char(~changed[size_t(a)]);
    std::ofstream(work.path() + "/changed.stu", std::ios::binary) << SimSetupText(changed);
    t.adapter.sent.clear();
    ASSERT_TRUE(t.Program("changed.stu", 30s));
    EXPECT_EQ(t.host.values.CommState, host::ST_CONNECTED);
    Command(sim, t, work.path(), "image-save " + work.path() + "/after.img");
    EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/after.img"), changed);
    EXPECT_TRUE(t.host.RunUntil([&t] { return !t.transfer.WriteModeOpen(); }, 30s));
    EXPECT_TRUE(OneOrTwoEndPairs(WriteModeRequests(t.adapter.sent)));

    // A machine that stops acknowledging: the download ends with the end pair.
    Command(sim, t, work.path(), "line-writes silent");
    t.adapter.sent.clear();
    t.host.values.CommState = host::ST_CONNECTED;
    t.host.values.ReplyCode = "80";
    ASSERT_TRUE(t.Program("changed.stu", 60s));
    EXPECT_EQ(t.host.values.CommState, host::ST_CONNECT);
    EXPECT_TRUE(t.host.RunUntil([&t] { return !t.transfer.WriteModeOpen(); }, 30s));
    EXPECT_TRUE(OneOrTwoEndPairs(WriteModeRequests(t.adapter.sent)));
    ASSERT_FALSE(t.adapter.sent.empty());
    EXPECT_EQ(t.adapter.sent.back().Identifier, 0x001u);
    EXPECT_TRUE(sim.Running());
}

// The write mode's end pair after a download, a success or a failure, with
// the drive broadcasting every 10, 100 or 500 ms, prompt or 60-120 ms late:
// one pair, or two where none of the drive's pages came between the first
// pair's frames (the second after its next page), each pair's second frame
// at least the pause after its first, and no end frame again; a success
// leaves the file in the drive.
struct EndPairRow {
    const char* name;
    const char* pageMs;
    const char* lineWrites;  // nullptr: answered
    int16_t state;           // the engine's when the download has ended
    bool late = false;       // the drive answers 60 to 120 ms late
};

void PrintTo(const EndPairRow& r, std::ostream* os)
{
    *os << r.name;
}

class WriteModeEndOnTheBus : public ::testing::TestWithParam<EndPairRow> {};

TEST_P(WriteModeEndOnTheBus, OneOrTwoEndPairsThenNothing)
{
    const EndPairRow& r = GetParam();
    TempDir bus, work;
    std::vector<std::string> args{"--bus", bus.path(), "--stdin-control", "--page-ms", r.pageMs};
    if (r.late) args.insert(args.end(), {"--delay", "60", "--random-delay", "60"});
    ChildProcess sim(BinFolder() + "/scrubber_sim", args, {}, true);
    RealTimeTransfer t(work.path());
    ASSERT_TRUE(t.Open(bus.path()));
    Command(sim, t, work.path(), "image-save " + work.path() + "/before.img");
    std::string changed = RealTimeTransfer::ReadAll(work.path() + "/before.img");
    ASSERT_EQ(changed.size(), 256u);
    for (int a : {0x05, 0x40, 0xF3}) changed[size_t(a)] = char(~changed[size_t(a)]);
    std::ofstream(work.path() + "/changed.stu", std::ios::binary) << SimSetupText(changed);
    if (r.lineWrites) Command(sim, t, work.path(), std::string("line-writes ") + r.lineWrites);
    t.host.values.ReplyCode = "80";
    t.adapter.sent.clear();
    t.adapter.sentAt.clear();
    ASSERT_TRUE(t.Program("changed.stu", 60s));
    EXPECT_EQ(t.host.values.CommState, r.state);
    t.host.RunUntil([] { return false; }, 1500ms);

    std::vector<std::chrono::steady_clock::time_point> ends;
    for (size_t k = 0; k < t.adapter.sent.size(); ++k) {
        const CanFrameRecord& f = t.adapter.sent[k];
        if (f.Identifier == 0x001 && f.PayloadLength == 5 && f.Payload[2] == 0x18 && f.Payload[4] == 0)
            ends.push_back(t.adapter.sentAt[k]);
    }
    // Counted until 1.5 s after the download ended: no pair again at a
    // later page.
    ASSERT_TRUE(ends.size() == 2u || ends.size() == 4u) << ends.size();
    for (size_t k = 0; k + 1 < ends.size(); k += 2) EXPECT_GE(ends[k + 1] - ends[k], 5ms) << k;
    EXPECT_FALSE(t.transfer.WriteModeOpen());
    if (!r.lineWrites) {
        Command(sim, t, work.path(), "image-save " + work.path() + "/after.img");
        EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/after.img"), changed);
    }
    EXPECT_TRUE(sim.Running());
}

INSTANTIATE_TEST_SUITE_P(Pages, WriteModeEndOnTheBus,
                         ::testing::Values(EndPairRow{"Written10ms", "10", nullptr, host::ST_CONNECTED},
                                           EndPairRow{"Written100ms", "100", nullptr, host::ST_CONNECTED},
                                           EndPairRow{"Written500ms", "500", nullptr, host::ST_CONNECTED},
                                           EndPairRow{"NotAcknowledged100ms", "100", "silent", host::ST_CONNECT},
                                           EndPairRow{"NotAcknowledged500ms", "500", "silent", host::ST_CONNECT},
                                           EndPairRow{"Refused500ms", "500", "refuse", host::ST_CONNECTED},
                                           EndPairRow{"Written100msLate", "100", nullptr, host::ST_CONNECTED, true},
                                           EndPairRow{"Written500msLate", "500", nullptr, host::ST_CONNECTED, true},
                                           EndPairRow{"NotAcknowledged500msLate", "500", "silent", host::ST_CONNECT,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy from a drive that broadcasts every 100 or 500 ms and answers 60 to
// 120 ms late: one box. Saved, every line was read in order and the file
// holds the drive's image; else (answers lost on a starved machine) the box
// says the copy failed and no file is left, never a wrong one.
class CopyOnTheBus : public ::testing::TestWithParam<const char*> {};

TEST_P(CopyOnTheBus, SlowPagesAndLateAnswersSaveTheImage)
{
    TempDir bus, work;
    ChildProcess sim(
        BinFolder() + "/scrubber_sim",
        {"--bus", bus.path(), "--stdin-control", "--page-ms", GetParam(), "--delay", "60", "--random-delay", "60"}, {},
        true);
    RealTimeTransfer t(work.path());
    std::vector<std::string> boxes;
    ui::SetMessageHandler(
        [&boxes](const std::string& text, const std::string& title) { boxes.push_back(title + "|" + text); });
    ASSERT_TRUE(t.Open(bus.path()));
    t.host.engineTimer.SetIntervalMs(25);
    t.adapter.sent.clear();
    ASSERT_TRUE(t.Copy("slowpages", 60s)) << t.host.values.CommState;
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    if (boxes[0] != "EEPROM READ AND SAVED|New File Name slowpages.stu") {
        EXPECT_EQ(boxes[0].rfind("EEPROM READ FAILED|", 0), 0u) << boxes[0];
        EXPECT_FALSE(std::ifstream(work.path() + "/slowpages.stu").good());
        return;
    }
    Command(sim, t, work.path(), "image-save " + work.path() + "/drive.img");
    EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/slowpages.stu"),
              SimSetupText(RealTimeTransfer::ReadAll(work.path() + "/drive.img")));
    // The line reads, each line's again only where it was sent again.
    std::vector<int> lines;
    for (const CanFrameRecord& f : t.adapter.sent)
        if (f.Identifier == 0x00A && f.Payload[0] == 0x01) lines.push_back(f.Payload[3] / 16);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::set<int>(lines.begin(), lines.end()).size(), 16u) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Pages, CopyOnTheBus, ::testing::Values("100", "500"),
                         [](const auto& info) { return std::string("Every") + info.param + "ms"; });

// A drive whose answer to a read sent again comes 250 ms after its first
// answer (170 ms, later than the copy's resend), set by start options: the
// copy saves the drive's image, or says it could not and keeps no file;
// never a wrong file with "EEPROM READ AND SAVED".
TEST(TransferEndToEnd, CopyFromADriveSlowerForARequestSentAgain)
{
    TempDir bus, work;
    ChildProcess sim(BinFolder() + "/scrubber_sim",
                     {"--bus", bus.path(), "--stdin-control", "--delay", "170", "--resent-delay", "250"}, {}, true);
    RealTimeTransfer t(work.path());
    std::vector<std::string> boxes;
    ui::SetMessageHandler(
        [&boxes](const std::string& text, const std::string& title) { boxes.push_back(title + "|" + text); });
    ASSERT_TRUE(t.Open(bus.path()));
    t.host.engineTimer.SetIntervalMs(25);
    ASSERT_TRUE(t.Copy("slow", 300s)) << t.host.values.CommState;
    ASSERT_EQ(boxes.size(), 1u);
    if (boxes[0] == "EEPROM READ AND SAVED|New File Name slow.stu") {
        Command(sim, t, work.path(), "image-save " + work.path() + "/drive.img");
        const std::string image = RealTimeTransfer::ReadAll(work.path() + "/drive.img");
        ASSERT_EQ(image.size(), 256u);
        EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/slow.stu"), SimSetupText(image));
    } else {
        EXPECT_EQ(boxes[0].rfind("EEPROM READ FAILED|", 0), 0u) << boxes[0];
        EXPECT_FALSE(std::ifstream(work.path() + "/slow.stu").good());
    }
    EXPECT_TRUE(sim.Running());
}

// The drive and another node on one bus, each scrubber_sim in its own
// process (the other one plays no controller and answers nothing; it sends
// what it is told to, every so often); the host copies from and programs the
// drive. Each transfer ends within its limit with the drive's image (the
// file it wrote) or a failure box and no file, the write-mode end last.
class AnotherNodeOnTheBus : public ::testing::Test {
protected:
    TempDir bus, work;
    std::unique_ptr<ChildProcess> drive, other;
    std::unique_ptr<RealTimeTransfer> t;
    std::vector<std::string> boxes;

    void Start(const std::vector<std::string>& driveOptions)
    {
        std::vector<std::string> args{"--bus", bus.path(), "--stdin-control"};
        args.insert(args.end(), driveOptions.begin(), driveOptions.end());
        drive = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim", args, std::vector<std::string>{}, true);
        other = std::make_unique<ChildProcess>(
            BinFolder() + "/scrubber_sim",
            std::vector<std::string>{"--bus", bus.path(), "--stdin-control", "--no-scrubber", "--no-answer"},
            std::vector<std::string>{}, true);
        t = std::make_unique<RealTimeTransfer>(work.path());
        ui::SetMessageHandler(
            [this](const std::string& text, const std::string& title) { boxes.push_back(title + "|" + text); });
        ASSERT_TRUE(t->Open(bus.path()));
        t->host.engineTimer.SetIntervalMs(25);
    }
    std::string DriveImage(const std::string& name)
    {
        Command(*drive, *t, work.path(), "image-save " + work.path() + "/" + name);
        return RealTimeTransfer::ReadAll(work.path() + "/" + name);
    }
    // A copy: the drive's image saved, or a failure and no file; the box.
    std::string CopyEnds(const std::string& name)
    {
        boxes.clear();
        t->host.values.CommState = host::ST_CONNECTED;
        t->host.engineTimer.SetIntervalMs(25);  // the copy runs at the tick in force
        EXPECT_TRUE(t->Copy(name, 60s)) << t->host.values.CommState;
        EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        const std::string box = boxes.empty() ? "" : boxes.back();
        if (box == "EEPROM READ AND SAVED|New File Name " + name + ".stu") {
            EXPECT_EQ(RealTimeTransfer::ReadAll(work.path() + "/" + name + ".stu"), SimSetupText(DriveImage(name)));
        } else {
            EXPECT_EQ(box.rfind("EEPROM READ FAILED|", 0), 0u) << box;
            EXPECT_FALSE(std::ifstream(work.path() + "/" + name + ".stu").good());
        }
        return box;
    }
    // A download of a changed image: success only when the drive holds it,
    // else a failure box; the write-mode end pair goes last.
    std::string DownloadEnds(const std::string& name)
    {
        std::string changed = DriveImage(name + ".img");
        for (int a : {0x05, 0x33, 0x7A, 0xC1}) changed[size_t(a)] = char(~changed[size_t(a)]);
        std::ofstream(work.path() + "/" + name + ".stu", std::ios::binary) << SimSetupText(changed);
        boxes.clear();
        t->adapter.sent.clear();
        t->host.values.CommState = host::ST_CONNECTED;
        t->host.values.ReplyCode = "80";
        EXPECT_TRUE(t->Program(name + ".stu", 60s)) << t->host.values.CommState;
        // A download that succeeds shows no box.
        const bool success = boxes.empty() && t->host.values.CommState == host::ST_CONNECTED;
        if (success) {
            EXPECT_EQ(DriveImage(name + "-after.img"), changed);
        } else {
            EXPECT_EQ(boxes.empty() ? "" : boxes.back().substr(0, 22), "SETUP DOWNLOAD FAILED|");
        }
        const std::vector<int> modes = WriteModeRequests(t->adapter.sent);
        EXPECT_GE(modes.size(), 4u);
        if (modes.size() >= 2) {
            EXPECT_EQ(std::vector<int>(modes.end() - 2, modes.end()), (std::vector<int>{0, 0}));
        }
        return boxes.empty() ? "" : boxes.back();
    }
};

// A second reader (another tool copying) and the drive 60-120 ms late: its
// line reads are heard, and neither transfer trusts an answer.
TEST_F(AnotherNodeOnTheBus, ASecondReaderEndsTheTransfersWithoutAFile)
{
    Start({"--delay", "60", "--random-delay", "60"});
    Command(*other, *t, work.path(), "send-every 100 A 1 0 0 30 0 0 0 0");
    EXPECT_EQ(CopyEnds("read").rfind("EEPROM READ FAILED|Another tool is talking to the controller", 0), 0u);
    EXPECT_EQ(DownloadEnds("write").rfind(
                  "SETUP DOWNLOAD FAILED|Setup download failed (another tool is talking to the controller", 0),
              0u);
    EXPECT_TRUE(drive->Running());
}

// A node sending a line's second half, then a line-written acknowledgement,
// every 0.5 s, the drive 60-120 ms late; once it stops, a copy saves the
// drive's image.
TEST_F(AnotherNodeOnTheBus, StrayAnswersEndEachTransferWithinItsLimit)
{
    Start({"--delay", "60", "--random-delay", "60"});
    Command(*other, *t, work.path(), "send-every 500 8E 1D 11 22 33 44 55 66 77");
    CopyEnds("strays");
    Command(*other, *t, work.path(), "send-every 500 91 1D 0 77");
    DownloadEnds("acks");
    Command(*other, *t, work.path(), "send-every 0");
    t->host.RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(CopyEnds("after"), "EEPROM READ AND SAVED|New File Name after.stu");
    EXPECT_TRUE(drive->Running());
}

// Another tool's line reads answered every 0.3 s, the drive's answers in
// between: a download's lines go through, but the bus is never quiet for
// the spell its success waits for. It ends within the hold bound, failed
// for another tool, with the write-mode end last. On a busy machine the
// other tool's sender may fall behind and leave the bus quiet for that
// spell: the download then succeeds, and only with the drive holding the
// file byte for byte (DownloadEnds checks it).
TEST_F(AnotherNodeOnTheBus, LineReadAnswersThroughADownloadsLastWaitEndItWithinItsBound)
{
    Start({});
    Command(*other, *t, work.path(), "send-every 300 8E 1D 11 22 33 44 55 66 77");
    const auto began = std::chrono::steady_clock::now();
    const std::string box = DownloadEnds("reads");
    if (!box.empty()) {
        EXPECT_EQ(
            box.rfind("SETUP DOWNLOAD FAILED|Setup download failed (another tool is talking to the controller", 0), 0u)
            << box;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_TRUE(drive->Running());
}

}  // namespace
