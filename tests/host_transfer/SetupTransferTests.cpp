#include <algorithm>
#include <set>

#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "host/link/Detection.h"
#include "host/link/DetectionValues.h"
#include "tests/host_transfer/TransferFixture.h"
#include "tests/support/HostBuilds.h"

using namespace host;

namespace {

bool ReadOnly(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

using SetupCopy = TransferTest;

// The copy is the same in both builds.
class SetupCopyBuilds : public WithHostBuild<TransferTest> {};
INSTANTIATE_TEST_SUITE_P(Builds, SetupCopyBuilds, ::testing::ValuesIn(kHostBuilds), HostBuildName());

TEST_P(SetupCopyBuilds, SixteenLinesIntoExactBytesWithTheAttributesOfTheLevel)
{
    for (const auto& [level, readOnly] : {std::pair{"0", true}, {"2", false}, {"3", true}}) {
        SCOPED_TRACE(level);
        config.access = level;
        values.CommState = ST_EEPROM_XFER_MODE;
        boxes.clear();
        const std::string name = std::string("unit") + level;
        StartCopy(name);
        ASSERT_TRUE(RunUntilState(ST_CONNECTED));
        EXPECT_EQ(ReadAll(Path(name + ".stu")), SetupText(MachineImage()));
        EXPECT_EQ(ReadOnly(Path(name + ".stu")), readOnly);
        EXPECT_EQ(mainWindow.status, "EEPROM SAVED last line = 00F0\r\nFile Saved as\r\n< " + name + ".stu >");
        EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ AND SAVED|New File Name " + name + ".stu"});
        EXPECT_EQ(engineTick.IntervalMs(), 200);
        EXPECT_FALSE(panel.EE_xfer_frame.Visible);
        // The copy disabled the mode buttons and the options while it ran.
        EXPECT_TRUE(core.model.Update_mode.Enabled);
        EXPECT_TRUE(panel.EE_write_button.Enabled);
        SetupCheckTarget target{Identity(), machine.Options().customerId, false};
        EXPECT_TRUE(CheckSetupFile(Path(name + ".stu"), target).passed());
    }
    EXPECT_EQ(FolderNames().size(), 3u);  // no temporary file left
}

TEST_P(SetupCopyBuilds, ControllerStoppingAfterLineThreeLeavesNoFile)
{
    Command("copy-lines 3");
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("partial");
    ASSERT_TRUE(RunUntilState(ST_CONNECT));
    EXPECT_EQ(mainWindow.status, "Timeout receiving Controller\r\nEEPROM Values 80\r\nCheck Connections to Controller");
    // Still heard: the drive did not answer.
    EXPECT_EQ(boxes, std::vector<std::string>{"EEPROM READ FAILED|The controller did not answer EEPROM line 0030.\r\n"
                                              "No file was saved; check the connections and copy again."});
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_TRUE(core.model.EE_xfer_mode.Enabled);
    // First, next, next, next (unanswered), then ten resends of the last one.
    EXPECT_EQ(SeenIds(0x00A).size(), 14u);
    EXPECT_EQ(engineTick.IntervalMs(), 500);
}

// A drive slower than the copy's resend (six 25 ms ticks) answers every line
// twice, the second answer after the first has been taken: it is the same
// line's, so it is dropped, and the next line's request waits for it; when
// it never comes (lost on the bus), the next request goes after a quiet spell.
TEST_P(SetupCopyBuilds, LateSecondAnswersOfALineSentAgainAreDropped)
{
    struct Case {
        const char* name;      // of the case and the file
        int lostSecondAnswer;  // the line whose second answer is lost; -1: none
    };
    for (const Case& c : {Case{"twice", -1}, Case{"lost", 4}}) {
        SCOPED_TRACE(c.name);
        Command("delay 200");
        seen.clear();
        engineTick.SetIntervalMs(25);  // the copy runs at the tick in force
        const auto record = machine.onReceived;
        machine.onReceived = [&](double t, const CanFrameRecord& f) {
            record(t, f);
            if (f.Identifier == 0x00A && LineRequests(c.lostSecondAnswer) == 2 &&
                f.Payload[3] == c.lostSecondAnswer * 16)
                Command("drop 1");
        };
        values.CommState = ST_EEPROM_XFER_MODE;
        StartCopy(c.name);
        ASSERT_TRUE(RunUntilState(ST_CONNECTED, 60'000)) << mainWindow.status;
        machine.onReceived = record;
        EXPECT_EQ(SplitLines(ReadAll(Path(std::string(c.name) + ".stu"))), SplitLines(SetupText(MachineImage())));
        // Every line's request went out more than once.
        for (int line = 0; line < 16; ++line) EXPECT_GE(LineRequests(line), 2u) << line;
        Command("delay 0");
        timeline.RunFor(1000);
    }
}

// The next line's request waits for the answers owed; the user leaving the
// copy meanwhile ("Program") leaves it unsent.
TEST_F(SetupCopy, ARequestHeldForAnswersOwedIsNotSentAfterTheCopyIsLeft)
{
    Command("delay 200");
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("left");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.answers.held >= 0; }, 60'000));
    const size_t requests = SeenIds(0x00A).size();
    transfer.EE_write_button_Click();
    timeline.RunFor(2000);
    EXPECT_EQ(SeenIds(0x00A).size(), requests);
    EXPECT_EQ(values.CommState, ST_VERIFY_CONTROL_EE);
    EXPECT_TRUE(FolderNames().empty());
}

// OK on the box of an unexpected answer, and a tick falls due before the
// step that showed it has ended (its reset of the reply state lets events
// run): that tick runs no step; the time-out text stands until the next one.
TEST_F(SetupCopy, ATickDueWhileTheBoxStepEndsRunsNoStep)
{
    // A node that keeps sending line-written frames while the copy reads.
    timeline.AddStepper(20, [this] {
        if (values.CommState == ST_EEPROM_READ) bus.host.inbox.push_back(MakeDataFrame(0x091, {29}));
    });
    uint64_t stepsAtOk = 0, sentAtOk = 0;
    int64_t okAt = 0;
    whileShowing = [&] {
        timeline.RunFor(1000);          // the box is read
        clock.AdvanceMilliseconds(30);  // OK: the engine's tick is due now
        okAt = clock.now;
        stepsAtOk = engine.StepsRun();
        sentAtOk = bus.host.transmitted;
    };
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("stray");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECT; }, 20'000));
    ASSERT_EQ(boxes.size(), 1u) << mainWindow.status;
    EXPECT_EQ(boxes[0].rfind("Unexpected Response to EE READ |Response code ", 0), 0u) << boxes[0];
    const std::string timeout = mainWindow.status;
    EXPECT_EQ(timeout.rfind("Timeout receiving Controller\r\nEEPROM Values ", 0), 0u) << timeout;
    EXPECT_EQ(engine.StepsRun(), stepsAtOk);
    EXPECT_EQ(bus.host.transmitted, sentAtOk);
    // The time-out text stands until the next tick, which comes as the timer
    // gives it, 500 ms after OK: the connect state's step.
    bool textStood = true;
    ASSERT_TRUE(timeline.RunUntil(
        [&] {
            if (engine.StepsRun() > stepsAtOk) return true;
            textStood = textStood && mainWindow.status == timeout;
            return false;
        },
        2'000));
    EXPECT_TRUE(textStood);
    EXPECT_GE(clock.now - okAt, 500'000'000);
    EXPECT_GT(bus.host.transmitted, sentAtOk);
    EXPECT_EQ(mainWindow.status.rfind("Waiting to Communicate", 0), 0u) << mainWindow.status;
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(SetupCopy, ChineseTextsOfTheCopy)
{
    config.language = "CHIN";
    StartCopy("中文名字");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(mainWindow.status, "控制器最后一行( 00F0 ) 参数已导出\r\n存入文件 < 中文名字.stu >");
    EXPECT_EQ(boxes, std::vector<std::string>{"参数已导出且保存成功|导出的参数文件名为 中文名字.stu"});
}

// "Copy" gives the name box the keyboard focus, whatever had it: what the
// user types next is the name. At every level that offers "Copy" (the
// production level's panel has "Program" only).
TEST_F(SetupCopy, CopyGivesTheNameBoxTheFocus)
{
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        config.access = level;
        transfer.EE_write_button_Click();
        panel.TransferFocus.control.clear();  // as the form takes a request
        transfer.EE_read_button_Click();
        ASSERT_TRUE(panel.EE_save_textbox.Visible);
        EXPECT_EQ(panel.TransferFocus.control, "EE_save_textbox");
        // The name typed arms the button; the focus stays in the box.
        panel.TransferFocus.control.clear();
        panel.EE_save_textbox.Text = "unit";
        transfer.EE_save_textbox_Change();
        EXPECT_TRUE(panel.EE_xfer_button.Visible);
        EXPECT_EQ(panel.TransferFocus.control, "");
    }
}

TEST_F(SetupCopy, RefusedNamesSendNothing)
{
    WriteAll(Path("taken.stu"), "keep");
    struct Case {
        std::string name;
        std::string box;
    };
    const Case cases[] = {
        {"taken", "Invalid File Name|A setup file of this name already exists\r\n< taken.stu >"},
        {"", "Invalid File Name|Please enter a valid file name under 24 letters long"},
        {std::string(25, 'x'), "Invalid File Name|Please enter a valid file name under 24 letters long"},
        {"../up", "Invalid File Name|Please enter a file name without path characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        StartCopy(c.name);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(values.CommState, ST_EEPROM_READ_INIT);
        EXPECT_EQ(panel.EE_save_textbox.Text, "");
        EXPECT_FALSE(panel.EE_xfer_button.Visible);
    }
    timeline.RunFor(100);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ReadAll(Path("taken.stu")), "keep");
    // 24 characters in Chinese letters are a name (characters, not bytes).
    std::string chinese;
    for (int k = 0; k < 24; ++k) chinese += "字";
    StartCopy(chinese);
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(ReadAll(Path(chinese + ".stu")), SetupText(MachineImage()));
}

TEST_F(SetupCopy, AFileThatCannotBeWrittenEndsTheCopyWithoutAFile)
{
    // A file of the name made while the copy runs: the copy is abandoned, the
    // other file stays as it is.
    StartCopy("late");
    timeline.RunFor(60);
    WriteAll(Path("late.stu"), "made meanwhile");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Invalid File Name|A setup file of this name already exists\r\n< late.stu >");
    EXPECT_EQ(ReadAll(Path("late.stu")), "made meanwhile");
    EXPECT_EQ(FolderNames().size(), 1u);

    // A working folder that cannot take the file: the box, nothing sent.
    boxes.clear();
    seen.clear();
    transfer.SetWorkingFolder(folder + "/missing");
    StartCopy("nowhere");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Setup File Error|Setup file could not be written\r\n< nowhere.stu >", 0), 0u);
    timeline.RunFor(100);
    EXPECT_TRUE(seen.empty());
}

TEST_F(SetupCopy, WindowClosingAbandonsTheCopy)
{
    StartCopy("closing");
    timeline.RunFor(60);
    EXPECT_TRUE(transfer.CopyOpen());
    transfer.WindowClosing();
    EXPECT_TRUE(FolderNames().empty());
}

class SetupProgram : public TransferTest {
public:
    using TransferTest::TransferTest;

protected:
    std::array<uint8_t, 256> image{};

    void SetUp() override
    {
        TransferTest::SetUp();
        image = MachineImage();
        for (int a : {0x10, 0x11, 0x7E, 0xF5}) image[size_t(a)] = uint8_t(image[size_t(a)] ^ 0x5A);
        WriteAll(Path("changed.stu"), SetupText(image));
        // The Program panel waits with a request outstanding, as after a connection.
        values.ReplyCode = "80";
    }
    std::vector<uint8_t> MachineBytes() const
    {
        const auto& img = const_cast<sim::SimEngine&>(machine).HostSide().Drive().image;
        return {img.begin(), img.end()};
    }
    // The setup lines the drive has written.
    size_t WrittenLines()
    {
        const std::vector<int>& written = machine.HostSide().Drive().linesWritten;
        return std::set<int>(written.begin(), written.end()).size();
    }
};

// What the setup write does differently by build: the host communicator opens
// write mode around the lines (begin pair, end pair on every path: twice on a
// healthy bus, as the drive's frames between the first pair's two frames came
// while the first may still have been in the adapter, and its next frame sends
// it again); the earlier build sends the lines alone, to a drive that takes
// them without write mode.
struct ProgramBuild : HostBuildCase {
    std::vector<std::string> machineCommands;
    std::vector<int> writeModeRequests;  // 1 begin, 0 end
    uint32_t lastFrameAfterAFailure;     // the end pair's, or the last line's
};

const ProgramBuild kProgramBuilds[] = {
    {kHostBuilds[0], {}, {1, 1, 0, 0, 0, 0}, 0x001},
    {kHostBuilds[1], {"write-mode-needed off"}, {}, 0x00E},
};

class SetupProgramBuilds : public WithHostBuild<SetupProgram, ProgramBuild> {
protected:
    void SetUp() override
    {
        WithHostBuild::SetUp();
        for (const std::string& line : GetParam().machineCommands) Command(line);
    }
    // The frames of a begin pair, and of the end pairs.
    size_t PairFrames() const
    {
        const std::vector<int>& r = GetParam().writeModeRequests;
        return size_t(std::count(r.begin(), r.end(), 1));
    }
    size_t EndFrames() const { return GetParam().writeModeRequests.size() - PairFrames(); }
    // The status of a download written whole, once its write mode's end (if
    // it has one) was heard across: runs until then.
    std::string WrittenAndEnded()
    {
        EXPECT_TRUE(timeline.RunUntil([this] { return !transfer.WriteModeOpen(); }, 2'000));
        return std::string(kWrittenStatus) + (PairFrames() > 0 ? kWriteModeEndedLine : "");
    }
};
INSTANTIATE_TEST_SUITE_P(Builds, SetupProgramBuilds, ::testing::ValuesIn(kProgramBuilds), HostBuildName());

TEST_P(SetupProgramBuilds, WritesTheFileLineByLineBetweenTheWriteModePairs)
{
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(boxes, std::vector<std::string>{"CONFIRM SETUP DOWNLOAD  |Selecting OK will force \r\nDOWNLOAD SETUP to "
                                              "Controller EEPROM"});
    EXPECT_EQ(mainWindow.status, WrittenAndEnded());
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    EXPECT_EQ(WriteModeRequests(), GetParam().writeModeRequests);
    // Begin pair, sixteen three-frame lines in address order, end pairs.
    std::vector<uint32_t> order;
    for (const SeenFrame& f : seen) order.push_back(f.id);
    std::vector<uint32_t> expected(PairFrames(), 0x001);
    for (int line = 0; line < 16; ++line) expected.insert(expected.end(), {0x00A, 0x009, 0x00E});
    expected.insert(expected.end(), EndFrames(), 0x001);
    EXPECT_EQ(order, expected);
    for (int line = 0; line < 16; ++line) EXPECT_EQ(seen[PairFrames() + size_t(3 * line)].data[3], line * 16);
    EXPECT_FALSE(transfer.WriteModeOpen());
}

// The program's end (its close, a signal, the safe stop at exit) in the
// middle of the write: the engine stops where it is, the end pair goes out
// (the build that opened write mode), the lines the drive may hold are said
// (those it confirmed, and the one on its way, which it writes) and the end
// is unfinished; the adapter closes. A second run of the stop says and sends
// nothing more; the end of a finished write says nothing.
TEST_P(SetupProgramBuilds, TheProgramsEndDuringTheWriteEndsItAndSaysWhatTheDriveHolds)
{
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() == 5; }, 20'000));
    // The sixth line, sent on the fifth's acknowledgement, taken by the drive.
    ASSERT_TRUE(timeline.RunUntil([this] { return LineRequests(5) == 1 && seen.back().id == 0x00E; }, 1'000));
    const size_t before = seen.size();
    const size_t boxesBefore = boxes.size();
    connection::RunSafeStop();
    timeline.RunFor(1'000);
    EXPECT_EQ(WriteModeRequests(), GetParam().writeModeRequests);
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    std::vector<uint32_t> after;
    for (size_t k = before; k < seen.size(); ++k) after.push_back(seen[k].id);
    EXPECT_EQ(after, std::vector<uint32_t>(EndFrames(), 0x001)) << "nothing but the end pairs after the stop";
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back(),
              "SETUP DOWNLOAD INTERRUPTED|Setup download interrupted: the controller now holds a "
              "partial setup (5 or 6 of 16 lines written). Write the setup file again.");
    EXPECT_EQ(WrittenLines(), 6u);
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_EQ(connection::Conn().AdapterOpen, 0);
    EXPECT_FALSE(transfer.Writing());

    connection::RunSafeStop();
    EXPECT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(WriteModeRequests(), GetParam().writeModeRequests);
}

TEST_P(SetupProgramBuilds, TheEndOfAFinishedWriteSaysNothing)
{
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(mainWindow.status, WrittenAndEnded());
    const size_t before = seen.size();
    const size_t boxesBefore = boxes.size();
    connection::RunSafeStop();
    EXPECT_EQ(seen.size(), before);
    EXPECT_EQ(boxes.size(), boxesBefore);
    EXPECT_FALSE(connection::EndUnfinished());
}

// What the end of a write cut short says: in the window's language (the
// error output in English), and, where the adapter took none of the end
// frames, that the controller may still be in write mode and how to get it
// out.
struct CutShortCase {
    const char* name;
    bool chinese;
    bool adapterRefuses;
    const char* box;  // "title|text"
};

class SetupProgramCutShort : public SetupProgram, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(SetupProgramCutShort, SaysWhatTheDriveHolds)
{
    if (GetParam().chinese) config.language = "CHIN";
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() == 5; }, 20'000));
    bus.host.refusing = GetParam().adapterRefuses;
    testing::internal::CaptureStderr();
    connection::RunSafeStop();
    const std::string said = testing::internal::GetCapturedStderr();
    timeline.RunFor(1'000);
    EXPECT_EQ(boxes.back(), GetParam().box);
    EXPECT_EQ(said, std::string("Setup download interrupted: the controller now holds a partial setup (5 or 6 of 16 "
                                "lines written)") +
                        (GetParam().adapterRefuses ? " and may still be in write mode (the adapter refused its end). "
                                                     "Switch the controller off and on, then write the setup file "
                                                     "again.\n"
                                                   : ". Write the setup file again.\n"));
    EXPECT_EQ(machine.HostSide().Drive().writeMode, GetParam().adapterRefuses);
    EXPECT_TRUE(connection::EndUnfinished());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SetupProgramCutShort,
    ::testing::Values(
        CutShortCase{"AdapterRefusesTheEnd", false, true,
                     "SETUP DOWNLOAD INTERRUPTED|Setup download interrupted: the controller now holds a partial "
                     "setup (5 or 6 of 16 lines written) and may still be in write mode (the adapter refused its end). "
                     "Switch the controller off and on, then write the setup file again."},
        CutShortCase{"Chinese", true, false,
                     "参数导入中断|参数导入被中断：控制器现在只有部分新参数（已导入 5 或 6 行，共 16 "
                     "行）。请重新导入参数文件。"},
        CutShortCase{"ChineseAdapterRefusesTheEnd", true, true,
                     "参数导入中断|参数导入被中断：控制器现在只有部分新参数（已导入 5 或 6 行，共 16 行），"
                     "且可能仍处于写入模式（适配器拒绝了结束命令）。请关闭控制器电源再打开，然后重新导入参数文件。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that ends without its last line confirmed while the program runs,
// at line 0050 (five lines confirmed, the sixth on its way) or at the last
// line F0 (fifteen confirmed: the drive may hold the whole file): a box and a
// line on the error output (in English) say that the controller holds (or may
// hold) a partial setup, never fewer lines than it may hold, and to write the
// file again; the end is unfinished. The drive is heard, so the write mode's
// end is taken and the drive leaves write mode; the program's end says
// nothing more.
struct EndsShortCase {
    const char* name;
    const char* command;  // to the drive at the line's request
    int line;             // its number, 0..15
    bool chinese;
    int16_t fallback;
    const char* box;  // "title|text"
    const char* said;
};

void PrintTo(const EndsShortCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetupWriteEndsShort : public SetupProgram, public ::testing::WithParamInterface<EndsShortCase> {};

TEST_P(SetupWriteEndsShort, SaysThePartialSetupAndEndsTheWriteMode)
{
    const EndsShortCase& c = GetParam();
    if (c.chinese) config.language = "CHIN";
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[3] == c.line * 16 && LineRequests(c.line) == 1) Command(c.command);
    };
    StartProgram("changed.stu");
    testing::internal::CaptureStderr();
    const bool ended = RunUntilState(c.fallback);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << mainWindow.status;
    ASSERT_EQ(boxes.size(), 2u);  // the confirmation, then this
    EXPECT_EQ(boxes.back(), c.box);
    EXPECT_EQ(said, std::string(c.said) + "\n");
    EXPECT_EQ(WrittenLines(), size_t(c.line));
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    // The drive's next frame sends the end again; heard across that, it is
    // delivered.
    EXPECT_TRUE(timeline.RunUntil([this] { return !transfer.WriteModeOpen(); }, 2'000));
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(transfer.Writing());

    connection::RunSafeStop();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(connection::EndUnfinished());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SetupWriteEndsShort,
    ::testing::Values(
        EndsShortCase{"NoAcknowledgement", "line-writes silent", 5, false, ST_CONNECT,
                      "SETUP DOWNLOAD FAILED|Setup download failed (the controller did not acknowledge Address line "
                      "0050): the controller now holds a partial setup (5 or 6 of 16 lines written). Write the setup "
                      "file again.",
                      "Setup download failed (the controller did not acknowledge Address line 0050): the controller "
                      "now holds a partial setup (5 or 6 of 16 lines written). Write the setup file again."},
        EndsShortCase{"AnotherReplyCode", "line-writes refuse", 5, false, ST_CONNECTED,
                      "SETUP DOWNLOAD FAILED|Setup download failed (the controller answered Address line 0050 with "
                      "response code F7): the controller now holds a partial setup (5 or 6 of 16 lines written). "
                      "Write the setup file again.",
                      "Setup download failed (the controller answered Address line 0050 with response code F7): the "
                      "controller now holds a partial setup (5 or 6 of 16 lines written). Write the setup file "
                      "again."},
        EndsShortCase{"NoAcknowledgementChinese", "line-writes silent", 5, true, ST_CONNECT,
                      "参数导入失败|参数导入失败（控制器没有确认第 0050 行数据）：控制器现在只有部分新参数（已导入 5 "
                      "或 6 行，共 16 行）。请重新导入参数文件。",
                      "Setup download failed (the controller did not acknowledge Address line 0050): the controller "
                      "now holds a partial setup (5 or 6 of 16 lines written). Write the setup file again."},
        EndsShortCase{"LastLineNotAcknowledged", "line-writes silent", 15, false, ST_CONNECT,
                      "SETUP DOWNLOAD FAILED|Setup download failed (the controller did not acknowledge Address line "
                      "F0): the controller may hold a partial setup (15 or 16 of 16 lines written). Write the setup "
                      "file again.",
                      "Setup download failed (the controller did not acknowledge Address line F0): the controller "
                      "may hold a partial setup (15 or 16 of 16 lines written). Write the setup file again."},
        EndsShortCase{"LastLineNotAcknowledgedChinese", "line-writes silent", 15, true, ST_CONNECT,
                      "参数导入失败|参数导入失败（控制器没有确认第 F0 行数据）：控制器可能只有部分新参数（已导入 15 "
                      "或 16 行，共 16 行）。请重新导入参数文件。",
                      "Setup download failed (the controller did not acknowledge Address line F0): the controller "
                      "may hold a partial setup (15 or 16 of 16 lines written). Write the setup file again."}),
    [](const auto& info) { return std::string(info.param.name); });

// The link lost for 8 s right after the drive took line 0050 (written, its
// acknowledgement lost), then back. The write times out while nothing is
// heard: the box says the controller holds a partial setup (5 or 6 lines:
// the drive holds 6) and may still be in write mode, whose end goes out again
// once the controller is heard. The end pair sent at the time-out is lost; it
// stays owed until the link is back, when the detection tick hears the drive
// and the pair goes out again: only then is the drive out of write mode, and
// the status says write mode ended. The program's end then says nothing
// more, and ends unfinished.
// Ctrl+Z in the middle of the write: before the program stops, the write
// stops where it is, the end pair goes out (the build that opened write mode)
// and the line of what the drive may hold is written at once; its box waits
// for the continue. After the continue no line goes out by itself and the
// panel is given back. A later write of the whole file, confirmed, leaves
// nothing undone at the end.
TEST_P(SetupProgramBuilds, ASuspendDuringTheWriteStopsItAndNothingGoesOnAfterTheContinue)
{
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() == 5; }, 20'000));
    ASSERT_TRUE(timeline.RunUntil([this] { return LineRequests(5) == 1 && seen.back().id == 0x00E; }, 1'000));
    const size_t boxesBefore = boxes.size();
    testing::internal::CaptureStderr();
    connection::RunBeforeSuspend();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string text =
        "Setup download interrupted: the controller now holds a partial setup (5 or 6 of 16 "
        "lines written). Write the setup file again.";
    EXPECT_EQ(said, text + "\n");
    EXPECT_EQ(boxes.size(), boxesBefore) << "no box before the program stops";
    EXPECT_TRUE(connection::EndUnfinished());
    timeline.RunFor(5);
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);

    // The continue.
    connection::ShowBoxesHeldBySuspend();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back(), "SETUP DOWNLOAD INTERRUPTED|" + text);
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    timeline.RunFor(3'000);
    EXPECT_EQ(LineRequests(6), 0u);
    EXPECT_EQ(WrittenLines(), 6u);
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    EXPECT_FALSE(transfer.Writing());
    EXPECT_EQ(values.CommState, ST_CONNECTED);

    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(mainWindow.status, WrittenAndEnded());
    EXPECT_FALSE(connection::EndUnfinished());
}

class SetupWriteLinkLost : public SetupProgram {
protected:
    void SetUp() override
    {
        SetupProgram::SetUp();
        timeline.Add(detectionTick);
        link.parts.detectionTimer = &detectionTick;
    }
    // Machine time, as its stepper gives it.
    double MachineMs() const { return double(clock.now - start) / 1e6; }

    CanInitModel detectionWindow;
    DetectionContext detection{detectionWindow, link, [] { return nullptr; }};
    TimelineTimer detectionTick{clock, 10, [this] { DetectionTick(detection); }};
};

TEST_F(SetupWriteLinkLost, TheWriteModeEndStaysOwedUntilTheDriveIsHeardAgain)
{
    constexpr double kLostMs = 8'000;
    Detection().ConnectRequest = kDriveRequest;  // the drive's "Connect" was clicked
    const auto record = machine.onReceived;
    bool lineTaken = false, lost = false;
    double backAt = 0;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        // The drive writes the line; its answer is lost.
        if (f.Identifier == 0x00E && LineRequests(5) == 1 && !lineTaken) {
            lineTaken = true;
            Command("drop 1");
        }
    };
    // Then nothing goes either way.
    timeline.AddStepper(1, [&] {
        if (!lineTaken || lost) return;
        lost = true;
        machine.SilenceFor(MachineMs(), kLostMs);
        backAt = MachineMs() + kLostMs;
    });
    StartProgram("changed.stu");
    testing::internal::CaptureStderr();
    const bool timedOut = RunUntilState(ST_CONNECT);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(timedOut) << mainWindow.status;
    ASSERT_TRUE(lost);
    EXPECT_LT(MachineMs(), backAt);
    EXPECT_EQ(WrittenLines(), 6u);
    const std::string text =
        "Setup download failed (the link to the controller was lost at Address line 0050): the controller now holds "
        "a partial setup (5 or 6 of 16 lines written) and may still be in write mode: its end goes out again as soon "
        "as the controller is heard. Write the setup file again.";
    EXPECT_EQ(boxes.back(), "SETUP DOWNLOAD FAILED|" + text);
    EXPECT_EQ(said, text + "\n");
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_TRUE(transfer.WriteModeOpen());

    // Still owed while the link is gone.
    timeline.RunFor(backAt - MachineMs() - 20);
    EXPECT_TRUE(machine.HostSide().Drive().writeMode);
    EXPECT_TRUE(transfer.WriteModeOpen());
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0}));

    // Back: the pair goes out again, once; heard across it and connected
    // again, the status says so.
    timeline.RunFor(1'000);
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_TRUE(mainWindow.status.ends_with("\r\nWrite mode ended")) << mainWindow.status;
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    EXPECT_FALSE(transfer.WriteModeOpen());

    const size_t boxesBefore = boxes.size();
    connection::RunSafeStop();
    EXPECT_EQ(boxes.size(), boxesBefore);
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(connection::EndUnfinished());
}

// The same loss, the link not back: the program's end sends the pair once
// more, and with nothing heard it says that the controller may still be in
// write mode and how to get it out.
TEST_F(SetupWriteLinkLost, TheProgramsEndSaysAnEndStillOwed)
{
    bool lost = false;
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier == 0x00A && f.Payload[3] == 0x50 && !lost) {
            lost = true;
            machine.SilenceFor(t, 60'000);
        }
    };
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECT)) << mainWindow.status;
    EXPECT_TRUE(transfer.WriteModeOpen());
    timeline.RunFor(3'000);
    testing::internal::CaptureStderr();
    connection::RunSafeStop();
    const std::string said = testing::internal::GetCapturedStderr();
    timeline.RunFor(100);  // the machine takes what went out
    const std::string text =
        "Setup download failed (the link to the controller was lost at Address line 0050): the controller now holds "
        "a partial setup (5 or 6 of 16 lines written) and may still be in write mode (the controller was not heard "
        "when its end was sent). Switch the controller off and on, then write the setup file again.";
    EXPECT_EQ(said, text + "\n");
    EXPECT_EQ(boxes.back(), "SETUP DOWNLOAD FAILED|" + text);
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(machine.HostSide().Drive().writeMode);
    EXPECT_FALSE(transfer.WriteModeOpen());
    EXPECT_TRUE(connection::EndUnfinished());
}

// The link lost for 2 s or 8 s (nothing either way) while a copy waits for
// line 0040: the copy times out, keeps no file, and its box says where the
// link was lost, in the window's language; the link's own texts ("CAN
// Disconnected", the drive connected again) follow, and nothing more is said.
// At the program's 200 ms tick with a drive 150 ms late, the requests sent
// again into the silence leave answers that cannot be confirmed once the
// link is back: the box names the lost link all the same.
struct CopyLinkLostCase {
    const char* name;
    double lostMs;
    bool chinese;
    const char* box;
    int tickMs = 25;
    const char* drive = nullptr;  // a command to the drive before the copy
};

void PrintTo(const CopyLinkLostCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetupCopyLinkLost : public SetupWriteLinkLost, public ::testing::WithParamInterface<CopyLinkLostCase> {};

TEST_P(SetupCopyLinkLost, EndsWithTheFailureBoxAndNoFile)
{
    const CopyLinkLostCase& c = GetParam();
    if (c.chinese) config.language = "CHIN";
    if (c.drive) Command(c.drive);
    engineTick.SetIntervalMs(c.tickMs);  // the copy runs at the tick in force
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("cut");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.EepromLineCounter == 4; }, 20'000));
    machine.SilenceFor(MachineMs(), c.lostMs);
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState != ST_EEPROM_READ; }, 60'000));
    timeline.RunFor(c.lostMs + 2'000);
    EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"changed.stu"}) << "no copy, no temporary file";
    EXPECT_NE(values.CommState, ST_EEPROM_READ);
    EXPECT_FALSE(connection::EndUnfinished());
}

INSTANTIATE_TEST_SUITE_P(
    Lost, SetupCopyLinkLost,
    ::testing::Values(CopyLinkLostCase{"For2s", 2'000, false,
                                       "EEPROM READ FAILED|The link to the controller was lost at EEPROM line 0040.\r\n"
                                       "No file was saved; copy again once the controller is heard."},
                      CopyLinkLostCase{"For8s", 8'000, false,
                                       "EEPROM READ FAILED|The link to the controller was lost at EEPROM line 0040.\r\n"
                                       "No file was saved; copy again once the controller is heard."},
                      CopyLinkLostCase{"For2sChinese", 2'000, true,
                                       "参数导出失败|与控制器的连接在第 0040 行参数时中断\r\n未保存文件, "
                                       "请在连接恢复后重新导出"},
                      CopyLinkLostCase{"For8sSlowDriveAt200msTick", 8'000, false,
                                       "EEPROM READ FAILED|The link to the controller was lost at EEPROM line 0040.\r\n"
                                       "No file was saved; copy again once the controller is heard.",
                                       200, "delay 150"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupProgram, TheFileChoiceWaitsForTheUserAfterACopy)
{
    values.CommState = ST_EEPROM_XFER_MODE;
    StartCopy("first");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(values.ReplyCode, "");
    transfer.EE_write_button_Click();
    transfer.EE_write_fileselect_Click(0);
    timeline.RunFor(5'000);
    EXPECT_EQ(values.CommState, ST_VERIFY_CONTROL_EE);
    EXPECT_TRUE(panel.EE_xfer_button.Visible);
    EXPECT_EQ(panel.EE_xfer_button.Text, "WRITE NOW");

    // A code left by another exchange goes by the wait rule to the idle state.
    values.ReplyCode = "B2";
    timeline.RunFor(1'000);
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\nIndentity Response B2 0");
}

TEST_P(SetupProgramBuilds, CancelSendsNothing)
{
    answers = {ui::BoxAnswer::Cancel};
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(mainWindow.status, "EEPROM SETUP DOWNLOAD   Aborted");
    EXPECT_EQ(engineTick.IntervalMs(), 500);
    EXPECT_FALSE(panel.EE_xfer_button.Visible);
    EXPECT_TRUE(seen.empty());
}

TEST_P(SetupProgramBuilds, EveryCheckFailureShowsItsTextAndSendsNothing)
{
    const std::string good = SetupText(image);
    auto replaceAt = [&good](size_t at, const std::string& with) {
        std::string t = good;
        t.replace(at, with.size(), with);
        return t;
    };
    const size_t line11 = good.find("00A0, ");
    struct Case {
        const char* what;
        std::string text;
        std::string title;
        std::string status;
    };
    const Case cases[] = {
        {"wrong controller", "30" + good.substr(2), "FILE VERIFICATION ERROR  ", "Invalid control for setup file"},
        {"fifteen lines", good.substr(0, good.rfind("00F0")), "FILE VERIFICATION ERROR  ",
         "File lines are not correct"},
        {"seventeen lines", good + "\r\n", "FILE VERIFICATION ERROR  ", "File lines are not correct"},
        {"line sum of line 11", replaceAt(line11 + 7, "FFFF"), "FILE CHECKSUM ERROR  ", "Please Choose another File  "},
        {"not hexadecimal", replaceAt(line11 + 7, "XYZW"), "FILE VERIFICATION ERROR  ",
         "Setup file format error\r\nLine 12"},
        {"header not numbers", "a, b, c, d, e\r\n" + good.substr(good.find("\r\n") + 2), "FILE VERIFICATION ERROR  ",
         "Setup file format error\r\nLine 1"},
        {"binary", std::string(100, '\0'), "FILE VERIFICATION ERROR  ", "Setup file format error\r\nLine 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("bad.stu"), c.text);
        boxes.clear();
        StartProgram("bad.stu");
        ASSERT_TRUE(RunUntilState(ST_VERIFY_CONTROL_EE, 5'000));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].substr(0, boxes[1].find('|')), c.title);
        EXPECT_EQ(mainWindow.status, c.status);
        EXPECT_TRUE(panel.EE_write_fileselect.Visible);
        values.ReplyCode = "80";
    }
    EXPECT_EQ(boxes[1], "FILE VERIFICATION ERROR  |Setup file format error\r\nLine 1");
    EXPECT_TRUE(WriteModeRequests().empty());
    EXPECT_TRUE(seen.empty());

    // The line-sum failure names the line by its address text.
    WriteAll(Path("bad.stu"), replaceAt(line11 + 7, "FFFF"));
    boxes.clear();
    StartProgram("bad.stu");
    ASSERT_TRUE(RunUntilState(ST_VERIFY_CONTROL_EE, 5'000));
    EXPECT_EQ(boxes.back(), "FILE CHECKSUM ERROR  |Checksum invalid for \r\nAddress line A0");
}

// The earlier build checks no customer id (its own tests write such a file).
TEST_F(SetupProgram, AnotherCustomersFileIsRefused)
{
    values.FirmwareCustomerId = 7;
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_VERIFY_CONTROL_EE, 5'000));
    EXPECT_EQ(mainWindow.status, "STU Customer ID doesn't match firmware\r\n(STU file Customer ID= 0 )");
    EXPECT_TRUE(seen.empty());
}

TEST_F(SetupProgram, AFileRemovedAfterListingIsAVerificationFailure)
{
    transfer.EE_write_button_Click();
    transfer.EE_write_fileselect_Click(0);
    std::filesystem::remove(Path("changed.stu"));
    transfer.EE_xfer_button_Click();
    ASSERT_TRUE(RunUntilState(ST_VERIFY_CONTROL_EE, 5'000));
    EXPECT_EQ(mainWindow.status.rfind("Setup file could not be read\r\n< changed.stu >", 0), 0u);
    EXPECT_TRUE(seen.empty());
}

TEST_P(SetupProgramBuilds, EndsWithoutAcknowledgementCloseWriteMode)
{
    struct Case {
        const char* mode;
        int16_t fallback;
        std::string status;
        size_t lineFrames;
    };
    const Case cases[] = {
        {"silent", ST_CONNECT, "Acknowlegement timeout \r\nCheck connections or cycle power", 30},
        {"refuse", ST_CONNECTED, "Unsuccessful  Response Code F7\r\nAddress line 0000", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Command(std::string("line-writes ") + c.mode);
        seen.clear();
        values.CommState = ST_CONNECTED;
        timeline.RunFor(50);
        values.ReplyCode = "80";
        StartProgram("changed.stu");
        ASSERT_TRUE(RunUntilState(c.fallback));
        EXPECT_EQ(mainWindow.status, c.status);
        // Until the end pair goes again after the drive's next frame.
        EXPECT_TRUE(timeline.RunUntil([this] { return !transfer.WriteModeOpen(); }, 2'000));
        EXPECT_EQ(WriteModeRequests(), GetParam().writeModeRequests);
        EXPECT_EQ(SeenIds(0x00A).size() * 3, c.lineFrames);
        EXPECT_EQ(seen.back().id, GetParam().lastFrameAfterAFailure);
        EXPECT_FALSE(machine.HostSide().Drive().writeMode);
        EXPECT_FALSE(transfer.WriteModeOpen());
        EXPECT_TRUE(core.model.EE_xfer_mode.Enabled);
        EXPECT_EQ(engineTick.IntervalMs(), 500);
    }
}

// Every end of a write, a success or a failure, sends the write mode's end
// pair once, or twice where none of the drive's pages came between the
// pair's two frames once the first can have left the adapter (its next page
// sends it again), and nothing after that,
// however seldom the drive broadcasts: judged at the drive's own pace, its
// pages around the end show it delivered. A success says so once it is
// delivered; a failure names the drive's own failure, not a lost link.
struct EndPairCase {
    const char* name;
    int pageMs;
    const char* lineWrites;  // the drive's line writes; nullptr: answered
    int16_t fallback;
    const char* status;
};

void PrintTo(const EndPairCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteModeEndPair : public SetupProgram, public ::testing::WithParamInterface<EndPairCase> {};

TEST_P(WriteModeEndPair, GoesOutOnceOrTwiceWhateverTheBroadcastInterval)
{
    const EndPairCase& c = GetParam();
    machine.Options().pageIntervalMs = c.pageMs;
    if (c.lineWrites) Command(std::string("line-writes ") + c.lineWrites);
    timeline.RunFor(2 * c.pageMs);
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(c.fallback, 60'000)) << mainWindow.status;
    EXPECT_EQ(mainWindow.status.substr(0, std::string(c.status).size()), c.status);
    if (!c.lineWrites) {
        EXPECT_TRUE(transfer.WriteModeOpen() || mainWindow.status == c.status + std::string(kWriteModeEndedLine))
            << mainWindow.status;
    }
    timeline.RunFor(3 * c.pageMs + 1'000);
    if (!c.lineWrites) {
        EXPECT_EQ(mainWindow.status, c.status + std::string(kWriteModeEndedLine));
    }
    const std::vector<int> requests = WriteModeRequests();
    EXPECT_TRUE(requests == (std::vector<int>{1, 1, 0, 0}) || requests == (std::vector<int>{1, 1, 0, 0, 0, 0}))
        << ::testing::PrintToString(requests);
    // Every 10 ms a page falls between the pair's frames, but while the
    // first may still be in the adapter: the next page sends it again.
    if (c.pageMs == 10) {
        EXPECT_EQ(requests.size(), 6u);
    }
    EXPECT_FALSE(machine.HostSide().Drive().writeMode);
    EXPECT_FALSE(transfer.WriteModeOpen());
    EXPECT_EQ(connection::EndUnfinished(), c.lineWrites != nullptr);
    if (c.lineWrites) {
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().find("link"), std::string::npos) << boxes.back();
    }
}

constexpr const char* kWritten = kWrittenStatus;
constexpr const char* kNotAcknowledged = "Acknowlegement timeout \r\nCheck connections or cycle power";
constexpr const char* kRefused = "Unsuccessful  Response Code F7\r\nAddress line 0000";

INSTANTIATE_TEST_SUITE_P(
    Pages, WriteModeEndPair,
    ::testing::Values(EndPairCase{"Written10ms", 10, nullptr, ST_CONNECTED, kWritten},
                      EndPairCase{"Written100ms", 100, nullptr, ST_CONNECTED, kWritten},
                      EndPairCase{"Written500ms", 500, nullptr, ST_CONNECTED, kWritten},
                      EndPairCase{"NotAcknowledged100ms", 100, "silent", ST_CONNECT, kNotAcknowledged},
                      EndPairCase{"NotAcknowledged500ms", 500, "silent", ST_CONNECT, kNotAcknowledged},
                      EndPairCase{"Refused100ms", 100, "refuse", ST_CONNECTED, kRefused},
                      EndPairCase{"Refused500ms", 500, "refuse", ST_CONNECTED, kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line confirmed, then the adapter refuses the write mode's end (a
// failing adapter, a cable pulled after the last line): no success is
// claimed, the status says write mode may still be open, and the end stays
// owed and the program's end unfinished. Refused to the end, the close says
// so; taken again 3 s later, the end goes out, the drive leaves write mode,
// and nothing is left undone.
class WholeWriteEndRefused : public SetupProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeWriteEndRefused, IsNoSuccessAndStaysOwedUntilTaken)
{
    const bool takenAgain = GetParam();
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() == 16; }, 20'000));
    bus.host.refusing = true;
    ASSERT_TRUE(RunUntilState(ST_CONNECTED)) << mainWindow.status;
    EXPECT_EQ(mainWindow.status, "Successful Sending of \r\nNew EEPROM Data\r\nWrite mode may still be open");
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(boxes.size(), 1u) << "the confirmation only";
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_TRUE(transfer.WriteModeOpen());
    timeline.RunFor(3'000);
    EXPECT_TRUE(machine.HostSide().Drive().writeMode);
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1}));

    const std::string text =
        "Setup download written (16 of 16 lines confirmed), but the controller may still be in write mode (the "
        "adapter refused its end). Switch the controller off and on.";
    if (takenAgain) {
        bus.host.refusing = false;
        timeline.RunFor(1'000);
        EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
        EXPECT_FALSE(machine.HostSide().Drive().writeMode);
        EXPECT_FALSE(transfer.WriteModeOpen());
        EXPECT_FALSE(connection::EndUnfinished());
    }
    testing::internal::CaptureStderr();
    connection::RunSafeStop();
    const std::string said = testing::internal::GetCapturedStderr();
    if (takenAgain) {
        EXPECT_EQ(said, "");
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(connection::EndUnfinished());
    } else {
        EXPECT_EQ(said, text + "\n");
        EXPECT_EQ(boxes.back(), "WRITE MODE NOT ENDED|" + text);
        EXPECT_TRUE(connection::EndUnfinished());
        EXPECT_TRUE(machine.HostSide().Drive().writeMode);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, WholeWriteEndRefused, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TakenAgain3sLater" : "RefusedToTheClose"; });

// A drive slower than the download's resend (six ticks of 100 ms, 300 ms for
// the first line) acknowledges lines sent again twice: a late second
// acknowledgement is the same line's, never the next line's. Line 0070's
// first sending is lost (the drive neither writes nor acknowledges it): only
// its own acknowledgement may move the download on.
TEST_P(SetupProgramBuilds, LateSecondAcknowledgementsOfALineSentAgainAreDropped)
{
    Command("delay 700");
    const auto record = machine.onReceived;
    bool lost = false, back = false;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (f.Identifier != 0x00A || back) return;
        if (lost) {
            back = true;
            Command("line-writes answer");
        } else if (f.Payload[3] == 0x70) {
            lost = true;
            Command("line-writes silent");
        }
    };
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED, 120'000)) << mainWindow.status;
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(mainWindow.status, WrittenAndEnded());
    EXPECT_EQ(WriteModeRequests(), GetParam().writeModeRequests);
    // Every line was on the bus before the end pair, and lines after the
    // first went out more than once.
    for (int line = 1; line < 16; ++line) EXPECT_GE(LineRequests(line), 2u) << line;
}

TEST_F(SetupProgram, TakesTheSelectedEntryNotTheTopOne)
{
    WriteAll(Path("a.stu"), SetupText(image));
    WriteAll(Path("B.STU"), "listed whatever the case");
    WriteAll(Path("notes.txt"), "not listed");
    transfer.EE_write_button_Click();
    EXPECT_EQ(panel.EE_write_fileselect.Entries(), (std::vector<std::string>{"B.STU", "a.stu", "changed.stu"}));
    transfer.EE_write_fileselect_Click(2);
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(transfer.write_filename, "changed.stu");
    EXPECT_EQ(values.CommState, ST_EEPROM_WRITE_CONFIRM);

    // A scroll selects the new top entry.
    transfer.EE_write_button_Click();
    transfer.EE_write_fileselect_Scroll(1);
    EXPECT_EQ(panel.EE_xfer_button.Text, "WRITE NOW");
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(transfer.write_filename, "a.stu");

    // Armed by the focus with nothing selected: no file, the choice stays.
    transfer.EE_write_button_Click();
    transfer.EE_write_fileselect_GotFocus();
    EXPECT_TRUE(panel.EE_xfer_button.Visible);
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(mainWindow.status, "No file selected ");
    EXPECT_EQ(values.CommState, ST_EEPROM_WRITE_INIT);
}

// A file clicked before the engine's next tick reads the list again (a quick
// user, a busy machine) is the one WRITE NOW writes.
TEST_F(SetupProgram, AFileClickedBeforeTheListIsReadAgainStaysChosen)
{
    WriteAll(Path("a.stu"), SetupText(image));
    transfer.EE_write_button_Click();
    const auto& entries = panel.EE_write_fileselect.Entries();
    ASSERT_EQ(entries, (std::vector<std::string>{"a.stu", "changed.stu"}));
    transfer.EE_write_fileselect_Click(1);
    ASSERT_TRUE(RunUntilState(ST_VERIFY_CONTROL_EE));
    EXPECT_EQ(panel.EE_write_fileselect.FileName(), "changed.stu");
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(transfer.write_filename, "changed.stu");
    EXPECT_EQ(values.CommState, ST_EEPROM_WRITE_CONFIRM);
}

TEST_F(SetupProgram, FocusDuringACopyDoesNotArm)
{
    values.CommState = ST_EEPROM_READ;
    panel.EE_xfer_button.Visible = false;
    transfer.EE_write_fileselect_GotFocus();
    EXPECT_FALSE(panel.EE_xfer_button.Visible);
}

TEST_P(SetupProgramBuilds, ProductionProgramsTheRememberedFileControllerAfterController)
{
    config.access = "3";
    WriteAll(Path("a.stu"), SetupText(MachineImage()));
    timeline.RunFor(30);  // the idle state opens the Program panel
    EXPECT_FALSE(core.model.Update_mode.Visible);
    EXPECT_FALSE(panel.EE_read_button.Visible);
    EXPECT_TRUE(panel.EE_write_button.Value);
    EXPECT_TRUE(panel.EE_write_fileselect.Visible);
    values.ReplyCode = "80";
    timeline.RunFor(30);
    transfer.EE_write_fileselect_Click(1);  // changed.stu
    EXPECT_EQ(panel.TransferFocus.control, "EE_xfer_button");
    transfer.EE_xfer_button_Click();
    ASSERT_TRUE(RunUntilState(ST_CONNECT));
    EXPECT_EQ(asks, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"test_host_transfer|Turn Power OFF to the controller"});
    EXPECT_EQ(transfer.FileSaveforProduction, "changed.stu");
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));

    // The next controller: the user clicks another file, the remembered one is programmed.
    Command("eeprom 10 00 00");
    values.CommState = ST_CONNECTED;
    values.ReplyCode = "80";
    timeline.RunFor(30);
    transfer.EE_write_fileselect_Click(0);  // a.stu
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(transfer.write_filename, "changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECT));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));

    // The remembered file gone: nothing is taken.
    std::filesystem::remove(Path("changed.stu"));
    values.CommState = ST_CONNECTED;
    timeline.RunFor(30);
    transfer.EE_write_fileselect_Click(0);
    transfer.EE_xfer_button_Click();
    EXPECT_EQ(mainWindow.status, "No file selected ");
    EXPECT_NE(values.CommState, ST_EEPROM_WRITE_CONFIRM);
}

}  // namespace
