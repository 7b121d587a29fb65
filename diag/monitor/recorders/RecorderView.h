// Controls of the monitor window's three recorders as plain models: the
// scrubber test recorder (SC_performance_frame), the SepEx capture (Capture1)
// and the cycle test (Frame5).
#pragma once

#include <string>

#include "ui/Model.h"

namespace diag::recorders {

struct RecorderView {
    // Scrubber test recorder. Buttons are kept as TextBox models: Text is the caption.
    ui::CheckBox sc_save_to_file{"Save to File"};
    ui::TextBox Save_Time_Interval{"0.1"};
    bool Save_Time_Interval_Locked = false;  // read-only while a recording runs
    ui::TextBox SC_Start_RT{"START"};
    ui::TextBox SC_Stop_RT{"STOP"};

    // SepEx capture.
    ui::TextBox Start_Capture{"Start"};
    ui::TextBox Stop_Capture{"Stop"};
    ui::CheckBox Save_to_file_3{"Save to File"};

    // Cycle test.
    ui::TextBox Command33{"Start"};
    ui::TextBox Command34{"Stop"};
    ui::CheckBox Save_to_file_2{"Save to File"};
    ui::TextBox Text14;  // "Tested Time:" in minutes
    ui::TextBox Text15;  // "Tested Cycles:"

    // Which recorder's loop runs now (at most one).
    bool ScrubberTestRuns = false, SepexCaptureRuns = false, CycleTestRuns = false;
};

}  // namespace diag::recorders
