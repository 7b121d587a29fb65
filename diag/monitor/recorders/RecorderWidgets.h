// The recorders' controls on the monitor window and their click handlers.
#pragma once

#include <memory>

#include "diag/monitor/recorders/Recorders.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace diag {

struct MonitorWindowParts;

struct RecorderControls {
    // In SC_performance_frame.
    QCheckBox* sc_save_to_file = nullptr;
    QLineEdit* Save_Time_Interval = nullptr;
    QPushButton* SC_Start_RT = nullptr;
    QPushButton* SC_Stop_RT = nullptr;
    // In Capture1.
    QPushButton* Start_Capture = nullptr;
    QPushButton* Stop_Capture = nullptr;
    QCheckBox* Save_to_file_3 = nullptr;
    // In Frame5.
    QPushButton* Command33 = nullptr;
    QPushButton* Command34 = nullptr;
    QCheckBox* Save_to_file_2 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text15 = nullptr;

    // The recorders' logic, working on the window's model.
    std::unique_ptr<recorders::Recorders> logic;
};

// Creates the controls inside the window's group boxes, binds them and
// connects their clicks.
void BuildRecorderControls(const MonitorWindowParts& window, RecorderControls& controls);

}  // namespace diag
