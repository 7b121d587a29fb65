// The scrubber controller's controls on the monitor window.
#pragma once

#include <array>

class Form1;
class QLineEdit;

struct ScrubberControls {
    std::array<QLineEdit*, 55> SC_Receive_Data_T{};
};

// Creates the controls inside the window's group boxes and binds them.
void BuildScrubberControls(Form1& form);
