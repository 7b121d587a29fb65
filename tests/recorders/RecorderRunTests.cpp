/*
 * Tests for the scrubber-test, SepEx-capture and cycle-test recorders. Each test drives a recorder
 * through its start and stop click handlers. A fake clock and the `LetEventsRun` hook stand in for
 * the event loop: each pass advances the clock by `step`, calls `onPass` and, from pass
 * `stopAfter` on, calls `stop`. The start click returns only after the run ends, so every fixture
 * field must be set before it. The files written to the temporary program folder are then read
 * back as CR LF lines and comma-separated fields, to check headers, field counts and time columns.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"
#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/recorders/Recorders.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

using namespace diag::recorders;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps each CR LF intact. A file that cannot be opened reads back as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines without their CR LF; every line must end in CR LF.
std::vector<std::string> Lines(const std::string& path)
{
    const std::string all = ReadAll(path);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < all.size()) {
        // A trailing fragment without CR LF fails the test and is dropped. For example, "a,b\r\nc"
        // gives the single line "a,b".
        const std::size_t end = all.find("\r\n", pos);
        EXPECT_NE(std::string::npos, end) << "line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Splits on commas and keeps empty fields, so "a,,b" gives three fields. An empty line gives none.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::string s;
    std::istringstream in(line);
    while (std::getline(in, s, ',')) f.push_back(s);
    // getline drops an empty last field, so it is added back here: "a,b," gives "a", "b" and "".
    if (!line.empty() && line.back() == ',') f.emplace_back();
    return f;
}

class RecorderRun : public ::testing::Test {
protected:
    // The local time starts at 10:00:00, which is 36000 seconds since midnight. The time
    // assertions measure against that value.
    void SetUp() override
    {
        clock.local = {2024, 3, 5, 10, 0, 0};
        // Recording files are created in the temporary folder, so Files() sees exactly what each
        // run wrote.
        harness.UseProgramFolder(dir.path());
        // Status messages are collected here instead of being shown, so tests can count them and
        // search their text.
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
        rec.LetEventsRun = [this] {
            ++passes;
            clock.AdvanceSeconds(step);
            if (onPass) onPass(passes);
            // `stop` is called on this pass and on every later pass until the loop ends. A test
            // that leaves `stop` empty never stops the run this way.
            if (passes >= stopAfter && stop) stop();
        };
        // Per the tests, "17" or an empty value at START gives a layout B header, and "18" or "27"
        // gives layout A.
        m.scrubber.SC_Receive_Data_T[43].Text = "17";
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().string());
        // directory_iterator has no fixed order. Sorting makes index 0 the same on every run.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Seconds-since-midnight column of each row.
    static std::vector<double> Times(const std::vector<std::string>& rows, std::size_t column)
    {
        std::vector<double> t;
        // at() fails on a row too short to have the column, and stod fails on a field that is not
        // a number.
        for (const auto& r : rows) t.push_back(std::stod(Fields(r).at(column)));
        return t;
    }

    ProgramHarness harness;
    TempDir dir;
    MonitorModel m;
    // Bound to `m`, which is declared before it. `rec` also takes `m`, so this declaration order
    // must be kept.
    RecorderView& v = m.recorders;
    ScopedFakeClock clock;
    Recorders rec{m};
    std::vector<std::string> messages;

    // Loop driving: every pass advances the clock by `step`, runs `onPass`,
    // and after `stopAfter` passes clicks `stop`.
    int passes = 0;
    // With the defaults, a run lasts 100 passes of 0.05 s, which is 5 s of fake time.
    double step = 0.05;
    int stopAfter = 100;
    std::function<void()> stop;
    std::function<void(int)> onPass;
};

TEST_F(RecorderRun, ScrubberWithoutFileRunsUntilStop)
{
    // Exactly 37 passes shows that the stop click ends the loop on the same pass that calls it.
    stop = [this] { rec.SC_Stop_RT_Click(); };
    stopAfter = 37;
    v.Save_Time_Interval.Text = "abc";
    rec.SC_Start_RT_Click();
    EXPECT_EQ(37, passes);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ("abc", v.Save_Time_Interval.Text);  // untouched without a file
    EXPECT_TRUE(v.Save_Time_Interval.Enabled);
    EXPECT_FALSE(v.SC_Stop_RT.Enabled);
    EXPECT_EQ(Recorders::Run::None, rec.Running());
}

TEST_F(RecorderRun, ScrubberRecordsHeaderAndRowsAtItsPeriod)
{
    v.sc_save_to_file.Value = true;
    v.Save_Time_Interval.Text = "2s";
    step = 0.3;
    // A 2 s period over 12 s allows at most five rows. The check of at least five lines means the
    // header plus four or more rows.
    stopAfter = 40;  // 12 s
    bool lockedDuringRun = false;
    // The value is sampled on every pass and the last sample wins. Pass 40 runs onPass before
    // stop, so the final sample still comes from inside the run.
    onPass = [&](int) { lockedDuringRun = !v.Save_Time_Interval.Enabled && v.Save_Time_Interval_Locked; };
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();

    EXPECT_TRUE(lockedDuringRun);
    EXPECT_TRUE(v.Save_Time_Interval.Enabled);
    EXPECT_FALSE(v.Save_Time_Interval_Locked);
    EXPECT_EQ("2s", v.Save_Time_Interval.Text);
    EXPECT_FLOAT_EQ(2.0f, rec.State().save_time);
    ASSERT_EQ(1u, Files().size());
    EXPECT_EQ(dir.path() + "/2024-03-05 10-00-00Scrubber Controller Performance Test Result.csv", Files()[0]);
    const auto lines = Lines(Files()[0]);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutB), lines[0]);
    const std::vector<std::string> rows(lines.begin() + 1, lines.end());
    const auto t = Times(rows, 48);
    // The comparison is strict: a row is written only once more than the period has passed since
    // the previous one.
    EXPECT_GT(t[0] - 36000.0, 2.0);  // first row more than 2 s after START at 10:00:00
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i] - t[i - 1], 2.0);
    // Layout B rows have 50 fields. Column 48 holds seconds since midnight, and column 49, used in
    // later tests, holds hh:mm:ss.
    for (const auto& r : rows) EXPECT_EQ(50u, Fields(r).size());
}

TEST_F(RecorderRun, ScrubberPeriodBelowATenthBecomesATenth)
{
    v.sc_save_to_file.Value = true;
    // 0.05 is below the 0.1 floor. The floor is applied to the period and written back into the
    // box.
    v.Save_Time_Interval.Text = "0.05";
    step = 0.04;
    stopAfter = 50;
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    EXPECT_EQ("0.1", v.Save_Time_Interval.Text);
    const auto lines = Lines(Files().at(0));
    // With 0.04 s steps, rows can only land 0.12 s apart. Over 2 s that gives well over ten rows.
    const auto t = Times({lines.begin() + 1, lines.end()}, 48);
    ASSERT_GE(t.size(), 10u);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i] - t[i - 1], 0.1);
}

TEST_F(RecorderRun, ScrubberLayoutStaysWithItsHeaderWhenTheCustomerIdChanges)
{
    // The layout is chosen from this value at START. Changing it to "16" at pass 20 must leave the
    // header and the 57-field rows as layout A.
    m.scrubber.SC_Receive_Data_T[43].Text = "18";
    v.sc_save_to_file.Value = true;
    step = 0.25;
    stopAfter = 40;
    onPass = [this](int n) {
        if (n == 20) m.scrubber.SC_Receive_Data_T[43].Text = "16";
    };
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    const auto lines = Lines(Files().at(0));
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutA), lines.at(0));
    ASSERT_GE(lines.size(), 30u);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(57u, Fields(lines[i]).size()) << i;
}

TEST_F(RecorderRun, ScrubberStartBeforeAnyScrubberPageRecordsLayoutB)
{
    // An empty id gives layout B without any status message.
    m.scrubber.SC_Receive_Data_T[43].Text = "";
    v.sc_save_to_file.Value = true;
    stopAfter = 10;
    step = 0.2;
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    const auto lines = Lines(Files().at(0));
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutB), lines.at(0));
    EXPECT_GT(lines.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecorderRun, ScrubberAcrossMidnightKeepsWriting)
{
    // The run starts 2 s before midnight. Values above 80000 are counted as before midnight, and
    // small values as after it.
    clock.SetLocal(23, 59, 58.0);
    v.sc_save_to_file.Value = true;
    v.Save_Time_Interval.Text = "0.5";
    step = 0.25;
    stopAfter = 20;  // until 00:00:03
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    const auto lines = Lines(Files().at(0));
    const std::vector<std::string> rows(lines.begin() + 1, lines.end());
    const auto t = Times(rows, 48);
    int before = 0, after = 0;
    for (double s : t) (s > 80000 ? before : after)++;
    EXPECT_GE(before, 2);
    EXPECT_GE(after, 4);  // rows go on after midnight, about every 0.5 s
    EXPECT_EQ("00:00:02", Fields(rows.back()).at(49));
}

TEST_F(RecorderRun, TickingSaveToFileDuringARunWithoutFileWritesNothing)
{
    // This hook also stays active in the capture run below, because `passes` is reset. There it
    // ticks the capture's box at pass 6 of that run. No file appears in either run, so the file is
    // decided only at START.
    onPass = [this](int n) {
        if (n == 5) v.sc_save_to_file.Value = true;
        if (n == 6) v.Save_to_file_3.Value = true;
    };
    stopAfter = 40;
    step = 0.5;
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    passes = 0;
    stop = [this] { rec.Stop_Capture_Click(); };
    v.Save_to_file_3.Value = false;
    rec.Start_Capture_Click();
    EXPECT_EQ(40, passes);
    EXPECT_TRUE(Files().empty());
}

TEST_F(RecorderRun, UntickingPausesARecordingAndTickingResumesIt)
{
    v.sc_save_to_file.Value = true;
    step = 0.5;
    stopAfter = 60;
    onPass = [this](int n) {
        // With 0.5 s steps, pass 10 is 36005 and pass 40 is 36020. Rows must stop during that
        // pause and resume afterwards in the same file.
        if (n == 10) v.sc_save_to_file.Value = false;
        if (n == 40) v.sc_save_to_file.Value = true;
    };
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    const auto lines = Lines(Files().at(0));
    const auto t = Times({lines.begin() + 1, lines.end()}, 48);
    // START at 36000; paused from 36005 to 36020.
    for (double s : t) EXPECT_FALSE(s > 36005.01 && s < 36019.99) << s;
    EXPECT_GT(t.back(), 36020.0);
}

TEST_F(RecorderRun, StartWhileARecorderRunsIsRefused)
{
    // Each start, pressed inside each running recorder, must neither run its
    // own loop nor open a file, and says why in the status box, in the
    // edition's language.
    using Click = void (Recorders::*)();
    struct Recorder {
        Click start, stop;
        Recorders::Run run;
        ui::CheckBox* save;
    };
    const Recorder all[] = {
        {&Recorders::SC_Start_RT_Click, &Recorders::SC_Stop_RT_Click, Recorders::Run::ScrubberTest, &v.sc_save_to_file},
        {&Recorders::Start_Capture_Click, &Recorders::Stop_Capture_Click, Recorders::Run::SepexCapture,
         &v.Save_to_file_3},
        {&Recorders::Command33_Click, &Recorders::Command34_Click, Recorders::Run::CycleTest, &v.Save_to_file_2},
    };
    int expectedFiles = 0;
    int16_t chinese = 0;
    for (const Recorder& outer : all) {
        for (const Recorder& inner : all) {
            // The language alternates on each of the nine combinations, starting with the Chinese
            // texts.
            chinese = int16_t(1 - chinese);
            connection::Conn().ChineseTexts = chinese;
            // Text1 is reset each time, so the expected text is exactly one refusal line, ending
            // in CR LF, appended to it.
            m.Text1.Text = "CAN Startup Successfully\r\n";
            outer.save->Value = true;
            inner.save->Value = true;
            passes = 0;
            stopAfter = 20;
            Recorders::Run seen = Recorders::Run::None;
            onPass = [&](int n) {
                if (n == 3) {
                    const int before = passes;
                    (rec.*inner.start)();
                    EXPECT_EQ(before, passes) << "a nested loop ran";
                    EXPECT_EQ("CAN Startup Successfully\r\n" + AnotherRecordingRunsText(chinese == 1) + "\r\n",
                              m.Text1.Text);
                }
                // Recorded on every pass. Its final value must still be the outer run, so a
                // refused start does not replace the running recorder.
                seen = rec.Running();
            };
            stop = [&] { (rec.*outer.stop)(); };
            (rec.*outer.start)();
            EXPECT_EQ(outer.run, seen);
            EXPECT_EQ(20, passes);
            ++expectedFiles;
            // Only the outer run opens a file, so the file count grows by exactly one for each
            // combination.
            EXPECT_EQ(std::size_t(expectedFiles), Files().size());
            // All three boxes are cleared so that the next combination ticks only its own two
            // recorders.
            v.sc_save_to_file.Value = v.Save_to_file_3.Value = v.Save_to_file_2.Value = false;
        }
    }
    // The connection setting is global, so it is put back for the other tests.
    connection::Conn().ChineseTexts = 0;
}

TEST_F(RecorderRun, TwoStartsInTheSameSecondKeepBothFiles)
{
    v.sc_save_to_file.Value = true;
    step = 0;  // the clock stands still: both STARTs see 10:00:00
    stopAfter = 3;
    stop = [this] { rec.SC_Stop_RT_Click(); };
    rec.SC_Start_RT_Click();
    const std::string first = rec.LastFilePath();
    passes = 0;
    // Changing the id between the two runs shows that each file's header follows the id at its own
    // START. The second file name gets the " (2)" suffix instead of replacing the first file.
    m.scrubber.SC_Receive_Data_T[43].Text = "27";
    rec.SC_Start_RT_Click();
    const std::string second = rec.LastFilePath();
    EXPECT_NE(first, second);
    EXPECT_EQ(dir.path() + "/2024-03-05 10-00-00Scrubber Controller Performance Test Result (2).csv", second);
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutB), Lines(first).at(0));
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutA), Lines(second).at(0));
}

TEST_F(RecorderRun, UncreatableFileIsReportedAndTheRunEnds)
{
    const std::string plainFile = dir.path() + "/plain";
    std::ofstream(plainFile) << "x";
    // Every path under a regular file fails to be created, so each start's file creation fails.
    harness.UseProgramFolder(plainFile);  // a folder under a regular file
    v.sc_save_to_file.Value = v.Save_to_file_3.Value = v.Save_to_file_2.Value = true;

    rec.SC_Start_RT_Click();
    EXPECT_FALSE(v.SC_Stop_RT.Enabled);
    EXPECT_TRUE(v.Save_Time_Interval.Enabled);
    rec.Start_Capture_Click();
    EXPECT_FALSE(v.Stop_Capture.Enabled);
    rec.Command33_Click();
    EXPECT_FALSE(v.Command34.Enabled);

    EXPECT_EQ(0, passes);  // no loop ran
    ASSERT_EQ(3u, messages.size());
    // Each of the three starts adds one message that contains the intended path and START time.
    for (const auto& msg : messages) EXPECT_NE(std::string::npos, msg.find(plainFile + "/2024-03-05 10-00-00"));
    EXPECT_EQ(Recorders::Run::None, rec.Running());
}

// Holds the size a file of this process may grow to, then restores it.
class FileSizeLimit {
public:
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead. The handler is changed before the limit is
    // lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a signal
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Restores the saved limit and the previous handler, so later tests can write files of any
    // size again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(RecorderRun, FailedRowWriteIsReportedAndTheRunEnds)
{
    using Click = void (Recorders::*)();
    struct Case {
        Click start, stop;
        ui::CheckBox* save;
        int stopAfter;
        // The capture and the cycle test write no header. Their 300-byte limit is reached after a
        // few 17-field rows.
        rlim_t fileLimit;    // the header (if any) and a few rows, the last cut short
        std::size_t fields;  // of every row
    };
    const Case cases[] = {
        {&Recorders::SC_Start_RT_Click, &Recorders::SC_Stop_RT_Click, &v.sc_save_to_file, 1000, 1500, 50},
        {&Recorders::Start_Capture_Click, &Recorders::Stop_Capture_Click, &v.Save_to_file_3, 1000, 300, 17},
        {&Recorders::Command33_Click, &Recorders::Command34_Click, &v.Save_to_file_2, 200000, 300, 17},
    };
    for (const Case& c : cases) {
        // All three stop buttons are cleared first, so the later check shows that the failed run
        // turned off its own button.
        v.SC_Stop_RT.Enabled = v.Stop_Capture.Enabled = v.Command34.Enabled = false;
        c.save->Value = true;
        passes = 0;
        messages.clear();
        step = 0.2;
        stopAfter = c.stopAfter;
        stop = [&] { (rec.*c.stop)(); };
        {
            // The limit is scoped to the start click, so it is lifted before the file is read
            // back.
            FileSizeLimit limit(c.fileLimit);
            ASSERT_TRUE(limit.ok());
            (rec.*c.start)();
        }
        EXPECT_LT(passes, c.stopAfter) << "the run did not end on the failed write";
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(std::string::npos, messages[0].find(rec.LastFilePath())) << messages[0];
        EXPECT_EQ(Recorders::Run::None, rec.Running());
        EXPECT_FALSE(v.SC_Stop_RT.Enabled || v.Stop_Capture.Enabled || v.Command34.Enabled);
        EXPECT_GT(fs::file_size(rec.LastFilePath()), 0u);  // what was written before stays
        // The row that did not fit is gone whole: the file ends in CR LF and
        // every row has all its fields.
        const std::string all = ReadAll(rec.LastFilePath());
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ("\r\n", all.substr(all.size() - 2));
        // The file stays below the limit, so the partly written last row was taken out again.
        EXPECT_LT(all.size(), std::size_t(c.fileLimit));
        for (const std::string& line : Lines(rec.LastFilePath())) EXPECT_EQ(c.fields, Fields(line).size()) << line;
        c.save->Value = false;
    }
}

TEST_F(RecorderRun, StopWithNoRunOnlyDisablesStop)
{
    // The period box is put into its locked, disabled state to show that each stop click
    // re-enables and unlocks it even without a run.
    v.Save_Time_Interval.Enabled = false;
    v.Save_Time_Interval_Locked = true;
    rec.SC_Stop_RT_Click();
    rec.Stop_Capture_Click();
    rec.Command34_Click();
    EXPECT_FALSE(v.SC_Stop_RT.Enabled);
    EXPECT_FALSE(v.Stop_Capture.Enabled);
    EXPECT_FALSE(v.Command34.Enabled);
    EXPECT_TRUE(v.Save_Time_Interval.Enabled);
    EXPECT_FALSE(v.Save_Time_Interval_Locked);
    EXPECT_EQ(0, passes);
    EXPECT_TRUE(Files().empty());
}

TEST_F(RecorderRun, CaptureRowsAndTestedTimeSinceItsStart)
{
    v.Save_to_file_3.Value = true;
    // This text is copied into field 14 of every capture row. Capture files have no header, so
    // every line is a 17-field row with the time in column 15.
    m.crsepex.Text28[1].Text = "0 X 21";
    step = 0.04;
    // 4500 passes of 0.04 s is 180 s, which shows as 3 whole minutes.
    stopAfter = 4500;  // 180 s
    stop = [this] { rec.Stop_Capture_Click(); };
    rec.Start_Capture_Click();
    EXPECT_EQ("3", v.Text14.Text);  // minutes since the start, not since the last row
    ASSERT_EQ(1u, Files().size());
    EXPECT_EQ(dir.path() + "/2024-03-05 10-00-00SepEx Controller Performance Test Result.csv", Files()[0]);
    const auto rows = Lines(Files()[0]);
    ASSERT_GT(rows.size(), 1000u);
    for (const auto& r : rows) {
        const auto f = Fields(r);
        ASSERT_EQ(17u, f.size());
        EXPECT_EQ("0 X 21", f[14]);
    }
    const auto t = Times(rows, 15);
    EXPECT_GT(t[0] - 36000.0, 0.1);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i] - t[i - 1], 0.1);
}

TEST_F(RecorderRun, CaptureWithoutFileCountsMinutes)
{
    step = 1.5;
    stopAfter = 60;  // 90 s
    stop = [this] { rec.Stop_Capture_Click(); };
    rec.Start_Capture_Click();
    // 88.5 s is 1.475 minutes, shown with two decimals.
    EXPECT_EQ("1.48", v.Text14.Text);  // shown before the last pass's clock step: 88.5 s
    EXPECT_TRUE(Files().empty());
}

TEST_F(RecorderRun, CycleTestRowEvery9999Passes)
{
    v.Save_to_file_2.Value = true;
    std::vector<int> rowPasses;
    step = 0.001;
    stopAfter = 3 * 9999 + 10;
    std::uintmax_t lastSize = 0;
    onPass = [&](int n) {
        // file_size throws if the file is missing, so the file must exist from START on. A change
        // in size marks the pass on which a row was written.
        const auto size = fs::file_size(rec.LastFilePath());
        if (size != lastSize) rowPasses.push_back(n);
        lastSize = size;
    };
    stop = [this] { rec.Command34_Click(); };
    rec.Command33_Click();
    // One row every 9999 passes: at 9999, 19998 and 29997.
    EXPECT_EQ((std::vector<int>{9999, 19998, 29997}), rowPasses);
    EXPECT_EQ("1", v.Text15.Text);
    EXPECT_EQ(1, rec.State().Test_Cycles);
    const auto rows = Lines(rec.LastFilePath());
    ASSERT_EQ(3u, rows.size());
    for (const auto& r : rows) EXPECT_EQ(17u, Fields(r).size());
    EXPECT_EQ("0.17", Fields(rows[0]).at(2));  // Text14 after 9.998 s, in minutes
    EXPECT_EQ("1", Fields(rows[0]).at(3));
}

TEST_F(RecorderRun, CycleTestPassCountBeyondSixteenBits)
{
    // Unticked for 40000 passes, then ticked again: the run goes on, and the
    // first row comes at once.
    v.Save_to_file_2.Value = true;
    step = 0.001;
    stopAfter = 40010;
    int firstRowPass = 0;
    onPass = [&](int n) {
        // While the box is unticked, the pass count goes past 32767. Once the box is ticked again,
        // the first row comes on the very next pass rather than after another 9999 passes.
        if (n == 2) v.Save_to_file_2.Value = false;
        if (n == 40000) v.Save_to_file_2.Value = true;
        if (!firstRowPass && fs::file_size(rec.LastFilePath()) > 0) firstRowPass = n;
    };
    stop = [this] { rec.Command34_Click(); };
    rec.Command33_Click();
    EXPECT_EQ(40010, passes);
    EXPECT_EQ(40001, firstRowPass);
    // Only one row fits in the ten passes that follow.
    EXPECT_EQ(1u, Lines(rec.LastFilePath()).size());
}

TEST_F(RecorderRun, CycleTestAcrossMidnightShowsPositiveTime)
{
    // Starts 30 s before midnight. The 89 s elapsed, 1.483 minutes, must not go negative when the
    // clock wraps.
    clock.SetLocal(23, 59, 30.0);
    step = 1.0;
    stopAfter = 90;
    stop = [this] { rec.Command34_Click(); };
    rec.Command33_Click();
    EXPECT_EQ("1.48", v.Text14.Text);  // 89 s after the start
}

// The English builds' recorders: layout C or D, no period box, a row every 0.1 s.
class FixedPeriodRecorder : public RecorderRun {
protected:
    void SetUp() override
    {
        RecorderRun::SetUp();
        // The extra recorders share the fixture's hook, so they are driven by the same passes,
        // clock and stop logic.
        for (Recorders* r : {&recC, &recD}) r->LetEventsRun = rec.LetEventsRun;
        v.sc_save_to_file.Value = true;
        v.Save_Time_Interval.Text = "5";  // no such box in these windows: never read
    }
    // Rows of a run of `count` passes `seconds` apart.
    std::vector<std::string> Run(Recorders& r, double seconds, int count)
    {
        step = seconds;
        stopAfter = count;
        stop = [&r] { r.SC_Stop_RT_Click(); };
        r.SC_Start_RT_Click();
        return Lines(Files().at(0));
    }

    // Built after `m`, from layout sets that fix the header and row shape. These recorders never
    // read the period box.
    Recorders recC{m, LayoutCRecorderLayouts()};
    Recorders recD{m, LayoutDRecorderLayouts()};
};

TEST_F(FixedPeriodRecorder, LayoutCHasItsHeaderAndARowOnceMoreThanATenthHasPassed)
{
    // Two passes: the second looks at the clock 0.100 s after START.
    auto lines = Run(recC, 0.100, 2);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(RecordHeader(ScrubberTestLayoutC), lines[0]);
    EXPECT_EQ("5", v.Save_Time_Interval.Text);
    EXPECT_TRUE(v.Save_Time_Interval.Enabled);
    EXPECT_FALSE(v.Save_Time_Interval_Locked);

    fs::remove(Files().at(0));
    passes = 0;
    // 0.101 s is strictly more than a tenth, so the second pass writes one 48-field row under the
    // header.
    lines = Run(recC, 0.101, 2);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(48u, Fields(lines[1]).size());
}

TEST_F(FixedPeriodRecorder, LayoutDWritesRowsWithoutHeader)
{
    // Layout D rows copy these receive fields into fields 0 and 25. Field 27 is the time, with its
    // first colon at index 2.
    m.scrubber.SC_Receive_Data_T[14].Text = "1";
    m.scrubber.SC_Receive_Data_T[29].Text = "7";
    m.crsepex.VALVE_SW = 3;  // not recorded in this layout
    const auto lines = Run(recD, 0.15, 10);
    ASSERT_GE(lines.size(), 4u);
    for (const auto& row : lines) {
        const auto f = Fields(row);
        ASSERT_EQ(28u, f.size()) << row;
        EXPECT_EQ("1", f[0]);
        EXPECT_EQ("7", f[25]);
        EXPECT_EQ(2u, f[27].find(':'));  // hh:mm:ss
    }
}

TEST_F(FixedPeriodRecorder, AcrossMidnightKeepsWriting)
{
    clock.SetLocal(23, 59, 59.5);
    // In layout C, column 46 holds seconds since midnight and column 47 holds hh:mm:ss.
    const auto lines = Run(recC, 0.2, 10);  // until 00:00:01.5
    const std::vector<std::string> rows(lines.begin() + 1, lines.end());
    int before = 0, after = 0;
    for (double s : Times(rows, 46)) (s > 80000 ? before : after)++;
    EXPECT_GE(before, 1);
    EXPECT_GE(after, 3);
    EXPECT_EQ("00:00:01", Fields(rows.back()).at(47));
}

}  // namespace
