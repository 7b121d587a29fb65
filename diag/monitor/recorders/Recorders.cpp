/*
 * Runs the window's three recorders as blocking loops inside their start click handlers. Each loop
 * writes a row to its record file when its period or pass count is due, and calls EventStep so
 * that other clicks can be handled. The stop handlers only clear the stop button's Enabled flag,
 * which is the loop condition. RunGuard sets run_ and the RecorderView run flag for a loop's life.
 * Refused uses them to turn away a second start, and GroupOnScreen uses them to count a hidden
 * group as shown.
 */
#include "diag/monitor/recorders/Recorders.h"

#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"
#include "diag/monitor/MonitorModel.h"
#include "ui/Clock.h"
#include "ui/Seams.h"

namespace diag::recorders {

namespace {

// Marks the recorder as running, for the recorders and for the window, for
// the life of one loop.
class RunGuard {
public:
    // The destructor clears both flags, so every return or break out of a loop leaves no recorder
    // marked running.
    RunGuard(Recorders::Run& slot, Recorders::Run run, bool& runs) : slot_(slot), runs_(runs)
    {
        slot_ = run;
        runs_ = true;
    }
    ~RunGuard()
    {
        slot_ = Recorders::Run::None;
        runs_ = false;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    Recorders::Run& slot_;
    bool& runs_;
};

// Lines the status box keeps.
constexpr std::size_t StatusLines = 20;

}  // namespace

// A hidden group still counts as on screen while the recorder it holds runs.
// Sepex_HB_runtime_frame and Capture1 both follow SepexCaptureRuns.
bool GroupOnScreen(const MonitorModel& m, const ui::GroupBox& box)
{
    struct Hold {
        const ui::GroupBox MonitorModel::*box;
        bool RecorderView::*runs;
    };
    static constexpr Hold holds[] = {
        {&MonitorModel::SC_performance_frame, &RecorderView::ScrubberTestRuns},
        {&MonitorModel::Sepex_HB_runtime_frame, &RecorderView::SepexCaptureRuns},
        {&MonitorModel::Capture1, &RecorderView::SepexCaptureRuns},
        {&MonitorModel::Frame5, &RecorderView::CycleTestRuns},
    };
    if (box.Visible) return true;
    for (const Hold& h : holds)
        if (&(m.*h.box) == &box && m.recorders.*h.runs) return true;
    return false;
}

std::string AnotherRecordingRunsText(bool chinese)
{
    return chinese ? "另一个记录正在进行，请先停止它" : "Another recording is running: stop it first";
}

Recorders::Recorders(MonitorModel& m, const RecorderLayouts& layouts) : m_(m), v_(m.recorders), layouts_(layouts)
{
    // row_ is the one buffer every recorder builds its rows in.
    row_.reserve(1024);
}

void Recorders::EventStep()
{
    // A stop click reaches a running loop only through this call, since the loop never returns to
    // the event loop by itself.
    if (LetEventsRun) LetEventsRun();
}

// A start while a recorder runs changes nothing but says why, so the click is
// not taken for lost.
bool Recorders::Refused()
{
    if (run_ == Run::None) return false;
    // The message goes to status box Text1, which AppendBounded keeps to StatusLines lines; the
    // Chinese text is used when ChineseTexts is 1.
    ui::AppendBounded(m_.Text1, AnotherRecordingRunsText(connection::Conn().ChineseTexts == 1) + "\r\n", StatusLines);
    return true;
}

bool Recorders::OpenRecord(RecordFile& file, std::string_view title)
{
    const LocalDateTime start = ui::CurrentClock().Now();
    const bool ok = file.Create(connection::ProgramFolder(), RecordBaseName(start, title));
    // The path is kept even when Create fails.
    lastPath_ = file.Path();
    if (!ok) ui::ShowMessage(file.Error(), std::string(title));
    return ok;
}

bool Recorders::WriteRow(RecordFile& file, std::string_view line, std::string_view title)
{
    if (file.WriteLine(line)) return true;
    ui::ShowMessage(file.Error(), std::string(title));
    return false;
}

void Recorders::CloseRecord(RecordFile& file, std::string_view title)
{
    if (!file.Close()) ui::ShowMessage(file.Error(), std::string(title));
}

// ---- Scrubber test recorder ----

void Recorders::SC_Start_RT_Click()
{
    if (Refused()) return;
    // Enabling STOP arms the loop condition. Each early exit below goes through SC_Stop_RT_Click,
    // which disarms it and unlocks the period box.
    v_.SC_Stop_RT.Enabled = true;

    RecordFile file;
    bool recording = false;
    const RecordLayout* layout = nullptr;
    if (v_.sc_save_to_file.Value && layouts_.scrubberTest) {
        if (!OpenRecord(file, ScrubberTestTitle)) {
            SC_Stop_RT_Click();
            return;
        }
        // The layout is fixed for the whole file, so every row matches the header.
        layout = &layouts_.scrubberTest(m_.scrubber.SC_Receive_Data_T[43].Text);
        if (layout->headerLine && !WriteRow(file, RecordHeader(*layout), ScrubberTestTitle)) {
            CloseRecord(file, ScrubberTestTitle);
            SC_Stop_RT_Click();
            return;
        }
        // The timer starts at open, so the first row comes one period after START, not at once.
        state_.S1timer = ui::CurrentClock().MonotonicSeconds();
        if (layouts_.periodBox) {
            v_.Save_Time_Interval_Locked = true;
            v_.Save_Time_Interval.Enabled = false;
            // The box stays locked for the run, so the period cannot change mid-file.
            const Period period = PeriodFromText(v_.Save_Time_Interval.Text);
            if (period.replaceText) v_.Save_Time_Interval.Text = "0.1";
            state_.save_time = period.seconds;
        } else {
            state_.save_time = FixedPeriodSeconds;
        }
        recording = true;
    }

    // The guard is made only after the file steps, so a failed open never marks the recorder
    // running.
    RunGuard guard(run_, Run::ScrubberTest, v_.ScrubberTestRuns);
    while (v_.SC_Stop_RT.Enabled) {
        // Ticking "Save to File" during a run started without it records
        // nothing: there is no file until the next START.
        if (recording && v_.sc_save_to_file.Value &&
            static_cast<float>(ui::CurrentClock().MonotonicSeconds() - state_.S1timer) > state_.save_time) {
            BuildRow(row_, *layout, m_, ui::CurrentClock().Now());
            if (!WriteRow(file, row_, ScrubberTestTitle)) {
                // break skips EventStep, so the file is closed at once.
                SC_Stop_RT_Click();
                break;
            }
            state_.S1timer = ui::CurrentClock().MonotonicSeconds();
        }
        EventStep();
    }
    CloseRecord(file, ScrubberTestTitle);
}

void Recorders::SC_Stop_RT_Click()
{
    v_.SC_Stop_RT.Enabled = false;
    // Without a period box there is nothing to unlock.
    if (!layouts_.periodBox) return;
    v_.Save_Time_Interval_Locked = false;
    v_.Save_Time_Interval.Enabled = true;
}

// ---- SepEx capture ----

void Recorders::Start_Capture_Click()
{
    if (Refused()) return;
    v_.Stop_Capture.Enabled = true;

    RecordFile file;
    bool recording = false;
    if (v_.Save_to_file_3.Value && layouts_.sepexCapture) {
        if (!OpenRecord(file, SepexCaptureTitle)) {
            Stop_Capture_Click();
            return;
        }
        recording = true;
    }
    // start stays apart from S1timer because S1timer is reset after every row.
    const double start = ui::CurrentClock().MonotonicSeconds();
    state_.S1timer = start;

    RunGuard guard(run_, Run::SepexCapture, v_.SepexCaptureRuns);
    while (v_.Stop_Capture.Enabled) {
        // "Tested Time" counts from the capture's start, not from its last row.
        v_.Text14.Text = RoundedText((ui::CurrentClock().MonotonicSeconds() - start) / 60.0, 2);
        if (recording && v_.Save_to_file_3.Value &&
            ui::CurrentClock().MonotonicSeconds() - state_.S1timer > CaptureRowSeconds) {
            // The dereference runs only while recording, which required sepexCapture to be set.
            BuildRow(row_, *layouts_.sepexCapture, m_, ui::CurrentClock().Now());
            if (!WriteRow(file, row_, SepexCaptureTitle)) {
                Stop_Capture_Click();
                break;
            }
            state_.S1timer = ui::CurrentClock().MonotonicSeconds();
        }
        EventStep();
    }
    CloseRecord(file, SepexCaptureTitle);
}

void Recorders::Stop_Capture_Click()
{
    // The running loop sees this on its next pass, after the EventStep in which this click was
    // handled.
    v_.Stop_Capture.Enabled = false;
}

// ---- Cycle test ----

void Recorders::Command33_Click()
{
    if (Refused()) return;
    if (SetTimer4Enabled) SetTimer4Enabled(true);
    v_.Command34.Enabled = true;
    // The cycle count restarts at 1 and is shown in "Tested Cycles:".
    state_.Test_Cycles = 1;
    v_.Text15.Text = ui::text::DecimalText(state_.Test_Cycles);
    if (CycleTestStarted) CycleTestStarted();
    // Ended calls CycleTestEnded on every exit from here on, including a failed open, so each
    // CycleTestStarted call is paired with it. It holds a reference, so it calls whatever
    // CycleTestEnded holds at exit.
    struct Ended {
        const std::function<void()>& step;
        ~Ended()
        {
            if (step) step();
        }
    } ended{CycleTestEnded};

    RecordFile file;
    bool recording = false;
    if (v_.Save_to_file_2.Value && layouts_.cycleTest) {
        if (!OpenRecord(file, CycleTestTitle)) {
            Command34_Click();
            return;
        }
        recording = true;
    }
    state_.Stimer = ui::CurrentClock().MonotonicSeconds();

    // Wide enough for any run length; rows come when the count reaches 10000
    // (the first on pass 9999, then every 9999 passes). A count that went past
    // 10000 while "Save to File" was unticked gives a row as soon as it is
    // ticked again.
    int64_t passes = 1;
    RunGuard guard(run_, Run::CycleTest, v_.CycleTestRuns);
    while (v_.Command34.Enabled) {
        // passes counts 2, 3 and onward; on the pass it reaches CycleRowPasses + 1 a row is
        // written and it goes back to 1, so rows are CycleRowPasses passes apart.
        ++passes;
        v_.Text14.Text = RoundedText((ui::CurrentClock().MonotonicSeconds() - state_.Stimer) / 60.0, 2);
        if (recording && v_.Save_to_file_2.Value && passes >= CycleRowPasses + 1) {
            BuildRow(row_, *layouts_.cycleTest, m_, ui::CurrentClock().Now());
            if (!WriteRow(file, row_, CycleTestTitle)) {
                Command34_Click();
                break;
            }
            passes = 1;
        }
        EventStep();
    }
    CloseRecord(file, CycleTestTitle);
}

void Recorders::Command34_Click()
{
    // This only clears the loop condition; the cycle test loop ends on its next check.
    v_.Command34.Enabled = false;
}

}  // namespace diag::recorders
