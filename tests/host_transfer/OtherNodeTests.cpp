// The setup copy and download with another node on the bus: a second reader
// whose line reads the drive answers too, and a node sending line answers or
// acknowledgements of its own. The answers carry no address, so a transfer
// that cannot tell its own answers from the other's trusts none: it ends
// within a bound with a failure that names the other tool, keeps no file and
// closes write mode; it never saves a file or claims a download. Once the
// other node is gone a copy takes its usual time again.
#include "host/link/protocol/AnswersOwed.h"
#include "protocol/HostProtocol.h"

#include "tests/host_transfer/TransferFixture.h"

using namespace host;

namespace {

const std::string kCopyDisturbed =
    "EEPROM READ FAILED|Another tool is talking to the controller:\r\nits answers cannot be told from this "
    "copy's.\r\nNo file was saved; copy again once it has stopped.";
// "now holds" while lines were left unsent, "may hold" once every line went.
std::string DownloadDisturbed(bool everyLineSent)
{
    return std::string(
               "SETUP DOWNLOAD FAILED|Setup download failed (another tool is talking to the controller: its "
               "answers cannot be told from this download's): the controller ") +
           (everyLineSent ? "may hold" : "now holds") + " a partial setup. Write the setup file again.";
}

enum class Other {
    Reader,      // reads the setup lines 00..F0, one every 150 ms, as a second host's copy does
    CopyStray,   // sends a line's second half 0x08E [1D 11 .. 77] of its own (another tool's read answered)
    WriteStray,  // sends a line-written acknowledgement 0x091 [1D 00 77] of its own
};

struct OtherNodeCase {
    const char* name;
    std::vector<std::string> drive;  // scrubber_sim's commands
    Other other;
    double everyMs;    // a stray's interval
    double startMs;    // when the other node begins, from the transfer's start (below 0: before)
    bool download;     // else a copy
    int64_t maxTicks;  // engine ticks from the transfer's start to its end
};

void PrintTo(const OtherNodeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<OtherNodeCase>& info)
{
    std::string out;
    for (char c : std::string(info.param.name)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

const std::vector<std::string> kLate = {"delay 60", "random-delay 60"};  // 60 to 120 ms late

// The bound of each: the engine ticks the same transfer takes on a quiet bus
// from the same drive (64 ticks of 25 ms for a copy from a drive 60-120 ms
// late, 16 from a prompt one; 28 and 22 for a download, at its 100 ms tick).
// Line read answers during a download do not disturb its lines, but they keep
// the bus from the quiet spell the download waits for before it claims
// success: that wait ends at the hold bound (4 s, 40 ticks more).
const OtherNodeCase kCases[] = {
    {"copy second reader before", kLate, Other::Reader, 0, -500, false, 64},
    {"copy second reader with it", kLate, Other::Reader, 0, 0, false, 64},
    {"copy second reader after", kLate, Other::Reader, 0, 500, false, 64},
    {"copy stray every 500 ms", kLate, Other::CopyStray, 500, 200, false, 64},
    {"copy stray every 500 ms from 1 s", kLate, Other::CopyStray, 500, 1000, false, 64},
    {"copy stray every 50 ms", kLate, Other::CopyStray, 50, 0, false, 64},
    {"copy stray every 50 ms prompt drive", {}, Other::CopyStray, 50, 0, false, 16},
    {"download second reader before", kLate, Other::Reader, 0, -500, true, 28},
    {"download second reader after", kLate, Other::Reader, 0, 500, true, 28},
    {"download stray every 500 ms", kLate, Other::WriteStray, 500, 300, true, 28},
    {"download stray every 500 ms from 2 s", kLate, Other::WriteStray, 500, 2000, true, 28},
    {"download stray every 500 ms from 2 s prompt drive", {}, Other::WriteStray, 500, 2000, true, 22},
    {"download stray every 300 ms", kLate, Other::WriteStray, 300, 0, true, 28},
    {"download stray every 50 ms", kLate, Other::WriteStray, 50, 0, true, 28},
    {"download stray every 50 ms prompt drive", {}, Other::WriteStray, 50, 0, true, 22},
    {"download line read stray every 300 ms", kLate, Other::CopyStray, 300, 0, true, 28 + 41},
    {"download line read stray every 150 ms", kLate, Other::CopyStray, 150, 0, true, 28 + 41},
    {"download line read stray every 150 ms prompt drive", {}, Other::CopyStray, 150, 0, true, 22 + 41},
};

class OtherNode : public TransferTest, public ::testing::WithParamInterface<OtherNodeCase> {
protected:
    std::array<uint8_t, 256> image{};
    bool otherOn = false;
    int readerLine = 0;

    void SetUp() override
    {
        TransferTest::SetUp();
        image = MachineImage();
        for (int line = 0; line < 16; ++line) image[size_t(line * 16 + 5)] ^= 0x3C;
        WriteAll(Path("changed.stu"), SetupText(image));
        values.ReplyCode = "80";
    }

    // The other node, from now on until otherOn is cleared.
    void StartOther(const OtherNodeCase& c)
    {
        otherOn = true;
        if (c.other == Other::Reader) {
            // Its reads go to the drive (which answers them) and are heard by the host.
            timeline.AddStepper(150, [this] {
                if (!otherOn || readerLine > 15) return;
                const CanFrameRecord read =
                    MakeDataFrame(0x00A, {protocol::HostEepromReadLine, 0, 0, uint8_t(readerLine++ * 16), 0, 0, 0, 0});
                bus.machine.inbox.push_back(read);
                Heard(read);
            });
            return;
        }
        const CanFrameRecord stray = c.other == Other::CopyStray
                                         ? MakeDataFrame(0x08E, {0x1D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77})
                                         : MakeDataFrame(0x091, {0x1D, 0x00, 0x77});
        timeline.AddStepper(c.everyMs, [this, stray] {
            if (otherOn) Heard(stray);
        });
    }
    void Heard(const CanFrameRecord& f) { bus.host.inbox.push_back(f); }
    // The host sent the file's last line.
    bool LastLineSent() const
    {
        for (const SeenFrame& f : seen)
            if (f.id == 0x00A && f.data.size() == 8 && f.data[0] == protocol::HostEepromWriteLine && f.data[3] == 0xF0)
                return true;
        return false;
    }
    bool Ended() const
    {
        const int16_t s = values.CommState;
        return GetParam().download ? s == ST_CONNECTED || s == ST_CONNECT : s != ST_EEPROM_READ;
    }
};
INSTANTIATE_TEST_SUITE_P(Cases, OtherNode, ::testing::ValuesIn(kCases), CaseName);

TEST_P(OtherNode, EndsWithinItsBoundWithTheImageOrAFailureAndNoFile)
{
    const OtherNodeCase& c = GetParam();
    for (const std::string& line : c.drive) Command(line);
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    timeline.RunFor(25);
    if (c.startMs < 0) {
        StartOther(c);
        timeline.RunFor(-c.startMs);
    }
    const uint64_t ticksAtStart = engineTick.fired;
    if (c.download)
        StartProgram("changed.stu");
    else
        StartCopy("copied");
    if (c.startMs > 0) timeline.RunFor(c.startMs);
    if (!otherOn) StartOther(c);
    ASSERT_TRUE(timeline.RunUntil([this] { return Ended(); }, 120'000)) << mainWindow.status;
    const int64_t ticks = int64_t(engineTick.fired - ticksAtStart);
    EXPECT_LE(ticks, c.maxTicks);
    timeline.RunFor(2000);
    // The other node was heard during every one of these transfers.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), c.download ? DownloadDisturbed(LastLineSent()) : kCopyDisturbed);
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    if (c.download) {
        EXPECT_NE(mainWindow.status.rfind("Successful Sending", 0), 0u) << mainWindow.status;
        EXPECT_FALSE(machine.HostSide().Drive().writeMode);
        EXPECT_FALSE(transfer.WriteModeOpen());
    } else {
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"changed.stu"});
    }
    EXPECT_TRUE(core.model.Update_mode.Enabled);
}

// After ten seconds of stray line answers, during which a copy fails, the
// strays stop: the next copy takes one tick a line again and saves the image.
TEST_F(TransferTest, AfterStraysStopACopyTakesItsUsualTime)
{
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    bool strays = true;
    timeline.AddStepper(50, [&] {
        if (strays) bus.host.inbox.push_back(MakeDataFrame(0x08E, {0x1D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    });
    timeline.RunFor(25);
    StartCopy("during");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 10'000)) << mainWindow.status;
    EXPECT_EQ(boxes, std::vector<std::string>{kCopyDisturbed});
    EXPECT_TRUE(FolderNames().empty());
    timeline.RunFor(10'000);
    strays = false;
    timeline.RunFor(2000);

    const double ms = TimedCopyMs("after");
    ASSERT_GE(ms, 0) << ::testing::PrintToString(boxes);
    EXPECT_LE(ms, 1.05 * 16 * 25);
}

// The program's end while a download waits for its quiet spell, every line
// confirmed, another tool's line reads answered every 0.3 s: what it says
// counts the file's lines, not the ticks of the wait.
TEST_F(TransferTest, TheEndDuringTheLastWaitCountsTheFilesLines)
{
    std::array<uint8_t, 256> image = MachineImage();
    image[0x35] ^= 0x3C;
    WriteAll(Path("changed.stu"), SetupText(image));
    values.ReplyCode = "80";
    timeline.AddStepper(300, [this] {
        bus.host.inbox.push_back(MakeDataFrame(0x08E, {0x1D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    });
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() >= 16; }, 20'000));
    timeline.RunFor(2'000);  // within the bound: still waiting
    ASSERT_TRUE(transfer.Writing());
    testing::internal::CaptureStderr();
    connection::RunSafeStop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Setup download interrupted: the controller may hold a partial setup (16 of 16 lines written). Write "
              "the setup file again.\n");
}

// A line sent again whose second answer is lost holds the next line's
// request until the bus is quiet; another node's service replies every 20 ms
// keep it from ever being so. The hold ends at its bound and the copy fails.
TEST_F(TransferTest, ACopyHeldOnABusThatNeverFallsQuietFailsAtTheHoldBound)
{
    Command("delay 200");
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[3] == 0x40 && LineRequests(4) == 2) Command("drop 1");
    };
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    timeline.RunFor(25);
    StartCopy("held");
    timeline.AddStepper(20, [this] { bus.host.inbox.push_back(MakeDataFrame(0x081, {0x1D, 0x03, 0x86, 0, 0})); });
    ASSERT_TRUE(timeline.RunUntil([this] { return LineRequests(4) == 2 && values.answers.held >= 0; }, 20'000));
    const int64_t heldAt = clock.now;
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 60'000)) << mainWindow.status;
    machine.onReceived = record;
    EXPECT_EQ(boxes, std::vector<std::string>{kCopyDisturbed});
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_GE(clock.now - heldAt, int64_t(kHoldBoundMs) * 1'000'000);
    EXPECT_LE(clock.now - heldAt, int64_t(kHoldBoundMs + 100) * 1'000'000);
}

// The second half of line 0030's answer is lost (a full receive buffer is
// cleared): the line is read again, its first half comes again alike, and
// the copy saves the image.
TEST_F(TransferTest, ALineWhoseSecondHalfWasLostIsReadAgain)
{
    Command("delay 60");
    bool lost = false;
    timeline.AddStepper(1, [&] {
        for (auto it = bus.host.inbox.begin(); !lost && it != bus.host.inbox.end(); ++it)
            if (it->Identifier == 0x08E && LineRequests(3) == 1 && values.EepromLineCounter == 3) {
                bus.host.inbox.erase(it);
                lost = true;
                break;
            }
    });
    const double ms = TimedCopyMs("lost");
    EXPECT_TRUE(lost);
    EXPECT_GE(ms, 0) << ::testing::PrintToString(boxes);
    EXPECT_EQ(LineRequests(3), 2u);
}

// The host is kept from running for 1.5 s right after a line's request
// went (a busy PC): the drive's answer, received at once, is taken late. It
// is still the answer to that request, not another tool's, and the copy
// saves the image.
TEST_F(TransferTest, AnAnswerTakenLateByAHostKeptFromRunningIsStillItsRequests)
{
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    timeline.RunFor(25);
    StartCopy("late");
    ASSERT_TRUE(timeline.RunUntil([this] { return LineRequests(5) == 1; }, 20'000));
    engineTick.Stop();
    dispatchTick.Stop();
    timeline.RunFor(1'500);
    engineTick.Start();
    dispatchTick.Start();
    ASSERT_TRUE(RunUntilState(ST_CONNECTED)) << mainWindow.status;
    EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ AND SAVED|New File Name late.stu"});
    EXPECT_EQ(SplitLines(ReadAll(Path("late.stu"))), SplitLines(SetupText(MachineImage())));
}

// In loopback mode the adapter hands the host its own frames too: its own
// line requests are not another node's, and both transfers succeed.
TEST_F(TransferTest, InLoopbackModeTheHostsOwnRequestsAreNotAnotherNodes)
{
    connection::Conn().InitRecord.OperatingMode = 2;
    bus.host.loopback = true;
    engineTick.SetIntervalMs(25);
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("looped");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ AND SAVED|New File Name looped.stu"});
    EXPECT_EQ(SplitLines(ReadAll(Path("looped.stu"))), SplitLines(SetupText(MachineImage())));

    boxes.clear();
    values.ReplyCode = "80";
    StartProgram("looped.stu");
    ASSERT_TRUE(
        timeline.RunUntil([this] { return values.CommState == ST_CONNECTED && !transfer.WriteModeOpen(); }, 60'000))
        << mainWindow.status;
    EXPECT_EQ(mainWindow.status, std::string(kWrittenStatus) + kWriteModeEndedLine);
}

}  // namespace
