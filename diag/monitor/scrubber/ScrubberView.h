// Scrubber controller displays of the monitor window and the state behind them.
#pragma once

#include <array>
#include <cstdint>

#include "ui/Model.h"

struct ScrubberView {
    // Runtime items 0..54; item 43 is the customer id.
    std::array<ui::TextBox, 55> SC_Receive_Data_T;
    ui::TextBox SC_Direction{"123"};
};

struct ScrubberState {
    std::array<int16_t, 61> PageImage{};
};
