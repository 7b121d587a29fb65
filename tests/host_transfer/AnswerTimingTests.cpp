// The setup copy and download against drives whose answers come late, later
// still for a request sent again, at random times, or twice: whatever the
// timing, a copy ends with a file equal to the drive's image or with a
// failure box and no file, and a download says it succeeded only when the
// drive holds the file. On a clean bus the copy takes no longer than the
// protocol's one tick a line.
#include <random>

#include "connection/ProgramEnd.h"
#include "host/link/protocol/AnswersOwed.h"
#include "protocol/HostProtocol.h"
#include "ui/NumberText.h"

#include "tests/host_transfer/TransferFixture.h"

using namespace host;

namespace {

struct DriveTiming {
    const char* name;
    std::vector<std::string> commands;  // scrubber_sim's, before the transfer
    bool mustSucceed;                   // every answer can be told apart in the end (else: the
                                        // second copy, with the repeats known)
};

void PrintTo(const DriveTiming& timing, std::ostream* os)
{
    *os << timing.name;
}

std::string CaseName(const ::testing::TestParamInfo<DriveTiming>& info)
{
    std::string out;
    for (char c : std::string(info.param.name)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// The first answer to each line after 170 ms, when the host has sent the
// request again (six 25 ms ticks): the answer to the re-sent request comes
// that much later still. Then answers at random times, and answers sent twice.
const DriveTiming kTimings[] = {
    {"resent plus 0", {"delay 170"}, true},
    {"resent plus 100", {"delay 170", "resent-delay 100"}, true},
    {"resent plus 250", {"delay 170", "resent-delay 250"}, true},
    {"random 0 to 400 seed 1", {"random-delay 400", "seed 1"}, true},
    {"random 0 to 400 seed 2", {"random-delay 400", "seed 2"}, true},
    {"random 0 to 400 seed 3", {"random-delay 400", "seed 3"}, true},
    {"random 0 to 308", {"random-delay 308", "seed 4"}, true},
    {"duplicates 0 to 300", {"duplicates 300", "seed 5"}, false},
    {"duplicates 0 to 300 slow 250", {"random-delay 250", "duplicates 300", "seed 6"}, false},
};

class CopyTiming : public TransferTest, public ::testing::WithParamInterface<DriveTiming> {};
INSTANTIATE_TEST_SUITE_P(Drives, CopyTiming, ::testing::ValuesIn(kTimings), CaseName);

TEST_P(CopyTiming, EndsWithTheDrivesImageOrAFailureAndNoFile)
{
    for (const std::string& line : GetParam().commands) Command(line);
    config.access = "0";
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("timed");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 600'000)) << mainWindow.status;
    timeline.RunFor(3000);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    if (boxes[0] == "EEPROM READ AND SAVED|New File Name timed.stu") {
        EXPECT_EQ(SplitLines(ReadAll(Path("timed.stu"))), SplitLines(SetupText(MachineImage())));
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"timed.stu"});
    } else {
        EXPECT_FALSE(GetParam().mustSucceed) << boxes[0];
        EXPECT_EQ(boxes[0].rfind("EEPROM READ FAILED|EEPROM line", 0), 0u) << boxes[0];
        EXPECT_TRUE(FolderNames().empty());
        EXPECT_EQ(values.CommState, ST_CONNECTED);
        // The drive is known to repeat itself now: copied again, each line
        // waits for a quiet bus, and the file is the drive's image.
        boxes.clear();
        values.CommState = ST_EEPROM_XFER_MODE;
        StartCopy("again");
        ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 600'000));
        EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ AND SAVED|New File Name again.stu"});
        EXPECT_EQ(SplitLines(ReadAll(Path("again.stu"))), SplitLines(SetupText(MachineImage())));
    }
}

// Line 0010 is requested while the answer to line 0000's re-sent read is
// still on its way, so it is read again; the drive's line changes with every
// read, so no two answers agree: the copy names the line and keeps no file.
TEST_F(TransferTest, ALineWhoseAnswersNeverAgreeEndsTheCopyWithoutAFile)
{
    Command("delay 170");
    Command("resent-delay 250");
    int reads = 0;
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[0] == protocol::HostEepromReadLine && f.Payload[3] == 0x10)
            Command("eeprom 10 " + ui::text::HexText(unsigned(++reads), 2));
    };
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("changing");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 600'000)) << mainWindow.status;
    machine.onReceived = record;
    EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ FAILED|EEPROM line 0010 could not be confirmed:\r\nthe "
                                              "controller's answers did not agree.\r\nNo file was saved; copy again."});
    EXPECT_EQ(mainWindow.status,
              "EEPROM line 0010 could not be confirmed:\r\nthe controller's answers did not "
              "agree.\r\nNo file was saved; copy again.");
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    // Its request and the step's re-send of it (the first answer takes longer
    // than six ticks), then the reads again.
    EXPECT_EQ(reads, 2 + kCheckReads);
    EXPECT_TRUE(core.model.Update_mode.Enabled);
}

// A clean drive: one answer a request, at once. The copy takes one engine
// tick a line (the protocol's minimum), within 5 %, and nothing is read twice.
TEST_F(TransferTest, ACleanCopyTakesOneTickALine)
{
    config.access = "0";
    const double ms = TimedCopyMs("clean");
    ASSERT_GE(ms, 0) << ::testing::PrintToString(boxes);
    const double minimumMs = 16 * 25;
    EXPECT_LE(ms, 1.05 * minimumMs);
    for (int line = 0; line < 16; ++line) EXPECT_EQ(LineRequests(line), 1u) << line;
}

class DownloadTiming : public TransferTest, public ::testing::WithParamInterface<DriveTiming> {
protected:
    std::array<uint8_t, 256> image{};
    void SetUp() override
    {
        TransferTest::SetUp();
        image = MachineImage();
        // Every line differs from the drive's, so a line not written shows.
        for (int line = 0; line < 16; ++line) image[size_t(line * 16 + 3)] ^= 0x5A;
        WriteAll(Path("changed.stu"), SetupText(image));
        values.ReplyCode = "80";
    }
};
INSTANTIATE_TEST_SUITE_P(Drives, DownloadTiming, ::testing::ValuesIn(kTimings), CaseName);

// With a fifth of the line writes lost on the way (the drive neither writes
// nor acknowledges them) besides the drive's timing.
TEST_P(DownloadTiming, SaysSuccessOnlyWhenTheDriveHoldsTheFile)
{
    for (const std::string& line : GetParam().commands) Command(line);
    std::mt19937 lose(7);
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[0] == protocol::HostEepromWriteLine)
            Command(std::uniform_int_distribution<int>(0, 4)(lose) == 0 ? "line-writes silent" : "line-writes answer");
    };
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECTED || values.CommState == ST_CONNECT; },
                                  900'000))
        << mainWindow.status;
    machine.onReceived = record;
    Command("line-writes answer");
    timeline.RunFor(3000);
    const bool held = image == MachineImage();
    const bool success = mainWindow.status == std::string(kWrittenStatus) + kWriteModeEndedLine;
    EXPECT_TRUE(!success || held) << "success claimed while the drive differs from the file";
    if (!success) {
        ASSERT_GE(boxes.size(), 2u) << mainWindow.status;
        EXPECT_EQ(boxes.back().rfind(
                      "SETUP DOWNLOAD FAILED|Setup download failed (the controller does not hold the file's data", 0),
                  0u)
            << boxes.back();
    }
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
}

// A drive that repeats its acknowledgements has the lines in doubt read
// back; one that does not hold what was written (line 0030 changed behind
// the download) is named in the failure box, which says that the controller
// holds a partial setup; write mode is closed and the end is unfinished.
TEST_F(DownloadTiming, ALineTheDriveDoesNotHoldIsNamedAndNoSuccessIsClaimed)
{
    Command("duplicates 300");
    Command("seed 5");
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[0] == protocol::HostEepromWriteLine && f.Payload[3] == 0xF0)
            Command("eeprom 33 00");
    };
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECTED || values.CommState == ST_CONNECT; },
                                  900'000))
        << mainWindow.status;
    machine.onReceived = record;
    timeline.RunFor(50);  // the machine takes the end pairs
    EXPECT_EQ(boxes.back(),
              "SETUP DOWNLOAD FAILED|Setup download failed (the controller does not hold the file's data in Address "
              "line 0030): the controller now holds a partial setup. Write the setup file again.");
    EXPECT_EQ(mainWindow.status,
              "The controller does not hold the file's data\r\nin Address line 0030\r\nWrite the file again.");
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    EXPECT_FALSE(transfer.WriteModeOpen());
    EXPECT_TRUE(core.model.Update_mode.Enabled);
}

}  // namespace
