// CR, SepEx and propulsion debug controls on the monitor window.
#pragma once

#include <array>

class QLabel;
class QLineEdit;

namespace diag {

struct MonitorWindowParts;

struct CrSepexControls {
    // CR1_HB_runtime_frame and CR2_HB_runtime_frame.
    QLineEdit *Text9 = nullptr, *Text10 = nullptr, *Text13 = nullptr, *Text12 = nullptr;
    std::array<QLineEdit*, 20> Text8{}, Text18{};
    // Sepex_HB_runtime_frame.
    QLineEdit *Text17 = nullptr, *Text19 = nullptr;
    std::array<QLineEdit*, 34> Text28{};
    std::array<QLineEdit*, 8> error_flag{};
    std::array<QLineEdit*, 7> Input_flag1{};
    // Sepex_performance_frame.
    QLineEdit *Text22 = nullptr, *Text23 = nullptr, *Text24 = nullptr, *Text25 = nullptr, *Text26 = nullptr,
              *Text27 = nullptr, *Text30 = nullptr;
    // Frame1.
    QLineEdit *Peak_timer = nullptr, *Peak_recovery = nullptr, *Inhibit_timer = nullptr, *Inhibit_recovery = nullptr,
              *Input_flag21 = nullptr;
    std::array<QLineEdit*, 4> SC_input_flag21{};
};

// Creates the controls inside the window's group boxes and binds them.
void BuildCrSepexControls(const MonitorWindowParts& window, CrSepexControls& controls);

}  // namespace diag
