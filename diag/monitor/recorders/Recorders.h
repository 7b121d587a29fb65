// The monitor window's three recorders without the window: the scrubber test
// recorder, the SepEx capture and the cycle test. Each start runs its whole
// loop; every pass calls LetEventsRun, which is where the window handles its
// timers and clicks (a stop click ends the loop). Only one recorder runs at a
// time, and each run writes its own file. Times come from the process's
// clock (ui::CurrentClock()); the columns from the build's row tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "diag/monitor/recorders/RecordFile.h"
#include "diag/monitor/recorders/RecordLayout.h"
#include "diag/monitor/recorders/RecorderFormat.h"
#include "ui/Model.h"

namespace diag {
struct MonitorModel;
}

namespace diag::recorders {

struct RecorderView;

// Passes of the cycle test's loop from one row to the next.
inline constexpr int CycleRowPasses = 9999;
// A window lets its events run every PassesPerEventStep passes of a recorder's
// loop and then pauses EventStepPauseNs: about 15,000 passes a second (a
// cycle-test row every 0.7 s), events handled within half a millisecond, and
// a few per cent of a core.
inline constexpr int PassesPerEventStep = 8;
inline constexpr int64_t EventStepPauseNs = 400'000;
// The scrubber recorder's period in a window without the period box.
inline constexpr float FixedPeriodSeconds = 0.1f;
// Least time between two capture rows, in seconds.
inline constexpr double CaptureRowSeconds = 0.1;

// Whether a group box of the monitor is on screen: as the controller selection
// set it, or kept there while the recorder inside it runs, so that its stop
// button stays within reach; the selection's setting shows once the run ends.
// Holds: the scrubber test recorder SC_performance_frame, the SepEx capture
// Capture1 and the SepEx runtime group around it, the cycle test Frame5.
bool GroupOnScreen(const MonitorModel& m, const ui::GroupBox& box);

// The line the status box gets when a start is refused because another
// recorder runs.
std::string AnotherRecordingRunsText(bool chinese);

// The recorders' window variables. The marks are monotonic seconds, so a run
// across midnight keeps its timing.
struct RecorderState {
    double S1timer = 0;   // the running recording's header or last row
    float save_time = 0;  // the scrubber recorder's period in seconds
    double Stimer = 0;    // the cycle test's start
    int16_t Test_Cycles = 0;
};

class Recorders {
public:
    enum class Run { None, ScrubberTest, SepexCapture, CycleTest };

    explicit Recorders(MonitorModel& m, const RecorderLayouts& layouts = BaseRecorderLayouts());

    // One pass's event step; unset does nothing.
    std::function<void()> LetEventsRun;
    // Turns the window's Timer4 on (the cycle test's start does).
    std::function<void(bool enabled)> SetTimer4Enabled;
    // A window's own steps at the cycle test's start (after Tested Cycles is
    // set, before its file is opened) and at its end (after the file is
    // closed); each start that ran the first runs the second. Unset: none.
    std::function<void()> CycleTestStarted;
    std::function<void()> CycleTestEnded;

    // Click handlers. A start while any recorder runs is refused: it says so
    // in the window's status box and changes nothing else.
    void SC_Start_RT_Click();
    void SC_Stop_RT_Click();
    void Start_Capture_Click();
    void Stop_Capture_Click();
    void Command33_Click();
    void Command34_Click();

    Run Running() const { return run_; }
    // The file of the running recording, or of the last one (empty if none).
    const std::string& LastFilePath() const { return lastPath_; }

    const RecorderState& State() const { return state_; }

private:
    bool OpenRecord(RecordFile& file, std::string_view title);
    bool WriteRow(RecordFile& file, std::string_view line, std::string_view title);
    void CloseRecord(RecordFile& file, std::string_view title);
    void EventStep();
    bool Refused();

    MonitorModel& m_;
    RecorderView& v_;
    const RecorderLayouts& layouts_;
    RecorderState state_;
    Run run_ = Run::None;
    std::string lastPath_;
    std::string row_;  // reused for every row
};

}  // namespace diag::recorders