#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "connection/ProgramInfo.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/recorders/Recorders.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace fs = std::filesystem;

namespace {

// A clock that moves one second every time the loop asks for the monotonic time.
class SteppingClock : public ScopedFakeClock {
public:
    SteppingClock() { local = {2024, 3, 5, 10, 0, 0}; }
    int64_t MonotonicNanoseconds() override
    {
        AdvanceSeconds(1.0);
        return now;
    }
};

class RecorderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection::Conn().AdapterDeviceType = 4;
        harness.UseProgramFolder(dir.path());
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
    }

    Form1& Window() { return TheForm1(); }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().string());
        return files;
    }

    FakeAdapter fake;
    TempDir dir;
    SteppingClock clock;
    std::vector<std::string> messages;
    MonitorWindowHarness harness{fake};
};

TEST_F(RecorderWindowTest, ControlsSitInTheirGroupBoxes)
{
    Form1& f = Window();
    const struct {
        QGroupBox* box;
        const char* name;
        const char* caption;
    } controls[] = {
        {f.SC_performance_frame, "SC_Start_RT", "START"},
        {f.SC_performance_frame, "SC_Stop_RT", "STOP"},
        {f.SC_performance_frame, "sc_save_to_file", "Save to File"},
        {f.Capture1, "Start_Capture", "Start"},
        {f.Capture1, "Stop_Capture", "Stop"},
        {f.Capture1, "Save_to_file_3", "Save to File"},
        {f.Frame5, "Command33", "Start"},
        {f.Frame5, "Command34", "Stop"},
        {f.Frame5, "Save_to_file_2", "Save to File"},
    };
    for (const auto& c : controls) {
        auto* w = c.box->findChild<QAbstractButton*>(c.name);
        ASSERT_NE(nullptr, w) << c.name;
        EXPECT_EQ(c.caption, w->text().toStdString()) << c.name;
        EXPECT_TRUE(w->isEnabled()) << c.name;
    }
    auto* period = f.SC_performance_frame->findChild<QLineEdit*>("Save_Time_Interval");
    ASSERT_NE(nullptr, period);
    EXPECT_EQ("0.1", period->text().toStdString());
    EXPECT_NE(nullptr, f.Frame5->findChild<QLineEdit*>("Text14"));
    EXPECT_NE(nullptr, f.Frame5->findChild<QLineEdit*>("Text15"));
}

TEST_F(RecorderWindowTest, StartRunsUntilTheStopClickFromTheEventQueue)
{
    Form1& f = Window();
    RecorderControls& c = f.recorderControls;
    c.sc_save_to_file->click();  // ticks the box through the widget
    c.Save_Time_Interval->setText("");
    emit c.Save_Time_Interval->textEdited("");
    bool lockedInLoop = false;
    QTimer::singleShot(0, &f, [&] {
        lockedInLoop = c.Save_Time_Interval->isReadOnly() && !c.Save_Time_Interval->isEnabled();
        c.SC_Stop_RT->click();
    });
    c.SC_Start_RT->click();  // returns after the loop has ended

    EXPECT_TRUE(lockedInLoop);
    EXPECT_EQ("0.1", c.Save_Time_Interval->text().toStdString());
    EXPECT_TRUE(c.Save_Time_Interval->isEnabled());
    EXPECT_FALSE(c.Save_Time_Interval->isReadOnly());
    EXPECT_FALSE(c.SC_Stop_RT->isEnabled());
    EXPECT_TRUE(c.SC_Start_RT->isEnabled());
    ASSERT_EQ(1u, Files().size());
    std::ifstream in(Files()[0], std::ios::binary);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(0u, header.find("Traction Direction,"));
    EXPECT_EQ('\r', header.back());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecorderWindowTest, CycleTestShowsCyclesAndTime)
{
    Form1& f = Window();
    RecorderControls& c = f.recorderControls;
    QTimer::singleShot(0, &f, [&] { c.Command34->click(); });
    c.Command33->click();
    EXPECT_EQ("1", c.Text15->text().toStdString());
    EXPECT_FALSE(c.Text14->text().isEmpty());
    EXPECT_FALSE(c.Command34->isEnabled());
    EXPECT_TRUE(f.Timer4->isActive());
    EXPECT_TRUE(Files().empty());
}

// A pass of the window's loop does not wait for the next event: the cycle
// test writes a row every 9999 passes, so rows must come at least once a
// second of the loop's pauses (a fake clock moves only by those pauses here).
TEST_F(RecorderWindowTest, CycleTestRowsComeAtLeastOnceASecond)
{
    ScopedFakeClock paused;
    Form1& f = Window();
    RecorderControls& c = f.recorderControls;
    c.Save_to_file_2->click();
    // Stop after three seconds of pauses (or, should the passes wait for
    // events instead, after ten real seconds).
    const int64_t start = paused.now;
    const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::function<void()> pass = c.logic->LetEventsRun;
    c.logic->LetEventsRun = [&] {
        pass();
        if (paused.now - start >= 3'000'000'000 || std::chrono::steady_clock::now() > realLimit)
            c.logic->Command34_Click();
    };
    c.Command33->click();
    const double seconds = double(paused.now - start) / 1e9;
    ASSERT_EQ(1u, Files().size());
    std::ifstream in(Files()[0], std::ios::binary);
    const long rows = std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    EXPECT_GE(seconds, 3.0);
    EXPECT_GE(double(rows), seconds) << rows << " rows in " << seconds << " s of pauses";
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecorderWindowTest, TypedTestedCyclesAndTimeGoIntoTheRow)
{
    // The cycle test's row carries the texts Text14 and Text15 show, typed
    // ones included; the display refresh between keys must keep what is typed.
    Form1& f = Window();
    RecorderControls& c = f.recorderControls;
    f.Sync();
    for (QLineEdit* box : {c.Text15, c.Text14}) {
        for (char key : {'1', '2'}) {
            QTest::keyClick(box, key);
            f.Sync();
        }
    }
    EXPECT_EQ("12", c.Text15->text().toStdString());
    EXPECT_EQ("12", c.Text14->text().toStdString());
    std::string row;
    recorders::BuildRow(row, recorders::CycleTestLayout, f.core.m, {2024, 3, 5, 10, 0, 0});
    EXPECT_EQ(0u, row.find(",,12,12,")) << row;  // fields 3 and 4 after the empty CR1 boxes
}

}  // namespace
