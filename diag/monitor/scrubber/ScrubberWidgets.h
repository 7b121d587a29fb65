// The scrubber controller's controls on the monitor window.
#pragma once

#include <array>

class QLabel;
class QLineEdit;

namespace diag {

struct MonitorWindowParts;

struct ScrubberControls {
    std::array<QLineEdit*, 55> SC_Receive_Data_T{};
    QLineEdit* SC_Direction = nullptr;
    std::array<QLineEdit*, 9> SC_Performance{};  // elements 1, 2, 7 and 8
    std::array<QLineEdit*, 8> sc_input_flag{}, sc_input_flag1{}, sc_input_flag2{}, sc_input_flag3{}, sc_input_flag4{},
        sc_input_flag17{};
    std::array<QLineEdit*, 4> sc_input_flag5{}, sc_input_flag18{};
    std::array<QLineEdit*, 8> sc_error_flag{};
    std::array<QLineEdit*, 4> sc_error_flag1{};
    std::array<QLineEdit*, 12> sc_Input_SW{};
    std::array<QLabel*, 149> SC3120Label{};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
};

// Creates the controls inside the window's group boxes and binds them.
void BuildScrubberControls(const MonitorWindowParts& window, ScrubberControls& controls);

}  // namespace diag
