// Controls of the monitor window's three recorders as plain models: the
// scrubber test recorder (SC_performance_frame), the SepEx capture (Capture1)
// and the cycle test (Frame5).
#pragma once

#include <string>

#include "ui/Model.h"

namespace diag::recorders {

struct RecorderView {
    // Scrubber test recorder.
    ui::CheckBox sc_save_to_file{"Save to File"};
    ui::TextBox Save_Time_Interval{"0.1"};
    bool Save_Time_Interval_Locked = false;  // read-only while a recording runs
    ui::Button SC_Start_RT{"START"};
    ui::Button SC_Stop_RT{"STOP"};

    // SepEx capture.
    ui::Button Start_Capture{"Start"};
    ui::Button Stop_Capture{"Stop"};
    ui::CheckBox Save_to_file_3{"Save to File"};

    // Cycle test.
    ui::Button Command33{"Start"};
    ui::Button Command34{"Stop"};
    ui::CheckBox Save_to_file_2{"Save to File"};
    ui::TextBox Text14;  // "Tested Time:" in minutes
    ui::TextBox Text15;  // "Tested Cycles:"

    // Which recorder's loop runs now (at most one).
    bool ScrubberTestRuns = false, SepexCaptureRuns = false, CycleTestRuns = false;
};

}  // namespace diag::recorders
