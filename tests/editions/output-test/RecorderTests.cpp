// The output-test build's recorders: its scrubber test record (layout D, no
// header, fixed period) and the cycle test's start and end in this window.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/MonitorWindowParts.h"
#include "diag/monitor/recorders/Recorders.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/Recorders.h"
#include "tests/editions/output-test/OutputTestFixture.h"
#include "tests/support/MonitorWindowHarness.h"
#include "ui/Seams.h"

using namespace output_test;
using namespace output_test_testing;
namespace recorders = diag::recorders;

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& by)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (std::size_t at; (at = text.find(by, pos)) != std::string::npos; pos = at + by.size())
        out.push_back(text.substr(pos, at - pos));
    out.push_back(text.substr(pos));
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OutputTestRecorders, ScrubberRecordIsLayoutDForEveryCustomer)
{
    const recorders::RecorderLayouts& layouts = OutputTestBuild().recorders;
    EXPECT_FALSE(layouts.periodBox);
    EXPECT_EQ(&recorders::SepexCaptureLayout, layouts.sepexCapture);
    EXPECT_EQ(&recorders::CycleTestLayout, layouts.cycleTest);
    for (const char* id : {"0", "17", "18", "27", "28", "99", "255", ""})
        EXPECT_EQ(&recorders::ScrubberTestLayoutD, &layouts.scrubberTest(id)) << id;

    // A row from known box texts: the 26 display values, then the time.
    OutputTestHarness h;
    auto& item = h.sc().SC_Receive_Data_T;
    auto& perf = h.sc().SC_Performance;
    const struct {
        ui::TextBox& box;
        const char* text;
    } boxes[] = {
        {item[14], "1"},    {perf[1], "88"},    {perf[2], "19.8"},   {item[23], "23"},    {item[39], "24.1"},
        {item[24], "24"},   {item[40], ""},     {item[25], "25"},    {item[26], "26"},    {perf[7], "0.8"},
        {perf[8], "24.7"},  {item[34], "31.5"}, {item[22], "40.2"},  {item[0], "0 X 20"}, {item[1], "0 X 4C"},
        {item[2], "0 X 2"}, {item[3], "0 X 3"}, {item[4], "0 X 4"},  {item[5], "0 X 5"},  {item[20], "320"},
        {item[21], "16"},   {item[41], "4080"}, {item[48], "0 X 5"}, {item[42], "42"},    {item[27], "1"},
        {item[29], "29"},
    };
    for (const auto& b : boxes) b.box.Text = b.text;
    std::string row;
    recorders::BuildRow(row, layouts.scrubberTest("28"), h.core.m, ui::LocalDateTime{2024, 3, 5, 10, 20, 30.25});
    const std::vector<std::string> fields = Split(row, ",");
    ASSERT_EQ(28u, fields.size()) << row;
    for (std::size_t i = 0; i < std::size(boxes); ++i) EXPECT_EQ(boxes[i].text, fields[i]) << "field " << i + 1;
    EXPECT_EQ("37230.25", fields[26]);
}

TEST(OutputTestRecorders, ScrubberRecorderWritesRowsWithoutHeaderEveryTenthOfASecond)
{
    // Its controls are hidden in this window; its logic still runs.
    OutputTestHarness h;
    TempDir dir;
    h.UseProgramFolder(dir.path());
    h.clock.local = {2024, 3, 5, 10, 0, 0};
    recorders::Recorders rec(h.core.m, OutputTestBuild().recorders);
    auto& v = h.core.m.recorders;
    v.sc_save_to_file.Value = true;
    h.sc().SC_Receive_Data_T[14].Text = "2";
    int passes = 0;
    rec.LetEventsRun = [&] {
        h.clock.AdvanceMilliseconds(30);
        if (++passes == 40) rec.SC_Stop_RT_Click();
    };
    rec.SC_Start_RT_Click();
    const std::string all = ReadAll(rec.LastFilePath());
    const std::vector<std::string> lines = Split(all, "\r\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("", lines.back());  // every row ends in CR LF
    // 40 passes of 30 ms: a row each time more than 0.1 s has passed (every 4th pass).
    EXPECT_EQ(9u, lines.size() - 1);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(28u, Split(lines[i], ",").size()) << lines[i];
        EXPECT_EQ("2", Split(lines[i], ",")[0]);  // no header line: the first line is a row
    }
    EXPECT_TRUE(rec.LastFilePath().ends_with("2024-03-05 10-00-00Scrubber Controller Performance Test Result.csv"));
}

// ---- The cycle test in this window ----

// The window's parts the cycle test's steps use, on a bare parent: Frame5 at
// its design place and size.
class CycleTest : public ::testing::Test, public OutputTestHarness {
protected:
    CycleTest() : parts(&window, binder, core.m)
    {
        window.resize(ui::Px(20000), ui::Px(11000));
        frame5 = ui::MakeGroupBox(&window, "Frame5", "Cycle Test", 6600, 1560, 735, 495);
        above = ui::MakeGroupBox(&window, "Frame1", "Input Check", 4560, 1200, 9135, 1815);
        parts.Frame5 = frame5;
        parts.context = &core.Context();
        parts.recorders = &rec;
        AddCycleTestSteps(parts);
        UseProgramFolder(dir.path());
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
        core.m.recorders.Save_to_file_2.Value = true;
    }
    // What one pass of the running test sees.
    struct Seen {
        QSize frame5;
        bool frame5OnTop;
        bool frame1Enabled, frame2Enabled;
        int16_t diagnosticMode;
    };
    Seen Look()
    {
        const auto children = window.children();
        return {frame5->size(), children.indexOf(frame5) > children.indexOf(above), own().Frame1.Enabled,
                own().Frame2.Enabled, own().check.BRAIN_DIAGNOSTIC_MODE};
    }

    QWidget window;
    ui::Binder binder;
    diag::MonitorWindowParts parts;
    QGroupBox* frame5 = nullptr;
    QGroupBox* above = nullptr;
    recorders::Recorders rec{core.m, OutputTestBuild().recorders};
    TempDir dir;
    std::vector<std::string> messages;
};

TEST_F(CycleTest, StartDisablesTheChecksAndGrowsFrame5UntilTheEnd)
{
    ASSERT_EQ(QSize(ui::Px(735), ui::Px(495)), frame5->size());
    DiagnosticOn(core.Context());
    ASSERT_EQ(1, own().check.BRAIN_DIAGNOSTIC_MODE);
    std::vector<Seen> seen;
    rec.LetEventsRun = [&] {
        seen.push_back(Look());
        if (seen.size() == 3) rec.Command34_Click();
    };
    rec.Command33_Click();
    ASSERT_EQ(3u, seen.size());
    for (const Seen& s : seen) {
        EXPECT_EQ(QSize(ui::Px(6855), ui::Px(1575)), s.frame5);
        EXPECT_TRUE(s.frame5OnTop);
        EXPECT_FALSE(s.frame1Enabled);
        EXPECT_FALSE(s.frame2Enabled);
        EXPECT_EQ(0, s.diagnosticMode);  // left before Frame2 was disabled
    }
    // Back to its design place; the checks stay disabled.
    EXPECT_EQ(QRect(ui::Px(6600), ui::Px(1560), ui::Px(735), ui::Px(495)), frame5->geometry());
    EXPECT_FALSE(own().Frame1.Enabled);
    EXPECT_FALSE(own().Frame2.Enabled);
    EXPECT_EQ("1", core.m.recorders.Text15.Text);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CycleTest, ASecondStartIsRefusedAndAFileThatCannotBeMadeEndsTheTest)
{
    int inner = 0;
    rec.LetEventsRun = [&] {
        if (inner++ == 0) {
            rec.Command33_Click();  // refused: its line in Text1, nothing else
            EXPECT_NE(std::string::npos, core.m.Text1.Text.find("Another recording is running"));
            EXPECT_EQ(QSize(ui::Px(6855), ui::Px(1575)), frame5->size());
        }
        rec.Command34_Click();
    };
    rec.Command33_Click();
    EXPECT_EQ(QSize(ui::Px(735), ui::Px(495)), frame5->size());

    // A program folder where no file can be made (a file stands in its
    // place): the box says so and Frame5 goes back.
    const std::string notAFolder = dir.path() + "/program";
    std::ofstream(notAFolder) << "x";
    UseProgramFolder(notAFolder);
    rec.LetEventsRun = [&] { rec.Command34_Click(); };
    rec.Command33_Click();
    EXPECT_EQ(1u, messages.size());
    EXPECT_EQ(QSize(ui::Px(735), ui::Px(495)), frame5->size());
    EXPECT_FALSE(own().Frame2.Enabled);
}

// ---- In the build's window ----

class CycleTestWindow : public ::testing::Test {
protected:
    void SetUp() override { connection::Conn().AdapterDeviceType = 4; }
    FakeAdapter fake;
    MonitorWindowHarness harness{fake, OutputTestBuild()};
};

TEST_F(CycleTestWindow, StopIsWithinReachWhileItRuns)
{
    diag::Form1& f = diag::TheForm1();
    f.show();
    auto* frame5 = f.findChild<QGroupBox*>("Frame5");
    auto* frame1 = f.findChild<QGroupBox*>("Frame1");
    auto* frame2 = f.findChild<QGroupBox*>("Frame2");
    ASSERT_TRUE(frame5 && frame1 && frame2);
    const QRect designed = frame5->geometry();
    ASSERT_EQ(QRect(ui::Px(6600), ui::Px(1560), ui::Px(735), ui::Px(495)), designed);
    QPushButton* stop = f.recorderControls.Command34;
    ASSERT_FALSE(frame5->rect().contains(stop->geometry()));  // clipped by the design

    bool looked = false;
    QTimer::singleShot(50, &f, [&] {
        looked = true;
        EXPECT_EQ(QSize(ui::Px(6855), ui::Px(1575)), frame5->size());
        EXPECT_TRUE(frame5->rect().contains(stop->geometry()));
        EXPECT_TRUE(stop->isEnabled());
        EXPECT_FALSE(frame1->isEnabled());
        EXPECT_FALSE(frame2->isEnabled());
        stop->click();
    });
    f.recorderControls.Command33->click();  // returns when the test has ended
    EXPECT_TRUE(looked);
    EXPECT_EQ(designed, frame5->geometry());
    EXPECT_FALSE(frame1->isEnabled());  // nothing enables them again
    EXPECT_FALSE(frame2->isEnabled());
}

}  // namespace
