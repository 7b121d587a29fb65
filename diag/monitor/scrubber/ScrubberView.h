// Scrubber controller displays of the monitor window and the state behind them.
#pragma once

#include <array>
#include <cstdint>

#include "ui/Model.h"

namespace diag {

struct ScrubberView {
    ScrubberView();

    // Runtime items 0..54; item 43 is the customer id.
    std::array<ui::TextBox, 55> SC_Receive_Data_T;
    ui::TextBox SC_Direction{"123"};

    // Derived performance values; only elements 1, 2, 7 and 8 exist on the window.
    std::array<ui::TextBox, 9> SC_Performance;

    // Bit rows of the input flag bytes, element k showing bit k.
    std::array<ui::TextBox, 8> sc_input_flag, sc_input_flag1, sc_input_flag2, sc_input_flag3, sc_input_flag4,
        sc_input_flag17;
    std::array<ui::TextBox, 4> sc_input_flag5, sc_input_flag18;

    // Error flag bits and the twelve three-position switch inputs.
    std::array<ui::TextBox, 8> sc_error_flag;
    // Bits 0 to 4 of element 13; the base window shows the first four.
    std::array<ui::TextBox, 5> sc_error_flag1;
    std::array<ui::TextBox, 12> sc_Input_SW;

    // Labels of both scrubber group boxes (captions set from the layout table).
    std::array<ui::Label, 149> SC3120Label;
    ui::Label Label1{"Customer ID"}, Label2{"Battery Type"};
};

struct ScrubberState {
    // The scrubber controller's own page image: page p fills elements 6(p-1)..6(p-1)+5.
    std::array<int16_t, 61> PageImage{};

    // Byte-pair readings of elements (30,31) .. (38,39); -1 until one was taken.
    std::array<int32_t, 5> PairValue{-1, -1, -1, -1, -1};

    // Temperatures last computed from this controller's own pages (0 until then).
    double MosfetTemperature = 0;
    double McuTemperature = 0;
};

}  // namespace diag
