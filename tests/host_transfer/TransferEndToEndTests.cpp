// Copy and program against scrubber_sim as a program on a virtual bus, in
// real time: generous limits, no timing asserted.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    EXPECT_EQ(WriteModeRequests(t.adapter.sent), (std::vector<int>{1, 1, 0, 0}));

    // A machine that stops acknowledging: the download ends with the end pair.
    Command(sim, t, work.path(), "line-writes silent");
    t.adapter.sent.clear();
    t.host.values.CommState = host::ST_CONNECTED;
    t.host.values.ReplyCode = "80";
    ASSERT_TRUE(t.Program("changed.stu", 60s));
    EXPECT_EQ(t.host.values.CommState, host::ST_CONNECT);
    EXPECT_EQ(WriteModeRequests(t.adapter.sent), (std::vector<int>{1, 1, 0, 0}));
    ASSERT_FALSE(t.adapter.sent.empty());
    EXPECT_EQ(t.adapter.sent.back().Identifier, 0x001u);
    EXPECT_TRUE(sim.Running());
}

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

}  // namespace
