// CR and SepEx controller displays, the propulsion debug boxes and the command
// sniffer's switch states.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/Model.h"
#include "ui/NumberText.h"

namespace diag {

struct CrSepexView {
    // CR1 group box: vehicle state, error code and the twenty runtime values.
    ui::TextBox Text9, Text10;
    std::array<ui::TextBox, 20> Text8;
    // CR2 group box.
    ui::TextBox Text13, Text12;
    std::array<ui::TextBox, 20> Text18;

    // SepEx runtime boxes; elements 15 to 33 are never written.
    std::array<ui::TextBox, 34> Text28;
    std::array<ui::TextBox, 8> error_flag;   // element k: bit k of the error-flag byte
    std::array<ui::TextBox, 7> Input_flag1;  // element k: bit k of the input-flag byte
    // SepEx performance display.
    ui::TextBox Text22, Text23, Text24, Text25, Text26, Text27, Text30;

    // Propulsion protection debugging (a group box that stays hidden).
    ui::TextBox Peak_timer, Peak_recovery, Inhibit_timer, Inhibit_recovery, Input_flag21;
    std::array<ui::TextBox, 4> SC_input_flag21;  // element k: bit k of Input_flag21

    // Switch states seen in commands to the scrubber controller; empty until
    // the first matching command (written out as an empty field).
    std::optional<int> BEEPER_SW, VALVE_SW, SQUEEGEE_SW, Hydrel_SW, PRESSURE_SW;
    int16_t ONE_KEY_SW = 0;
};

// Text of a switch state as the recorder writes it: empty, or its decimal value.
inline std::string SwitchText(const std::optional<int>& v)
{
    return v ? ui::text::DecimalText(*v) : std::string();
}

// One controller's two temperatures as last computed from its own frames
// (0 before any was computed).
struct ControllerTemperatures {
    double Mcu = 0;
    double Heatsink = 0;
};

// A CR controller's page image: 61 slots, each empty until a page writes it.
using CrPageImage = std::array<std::optional<uint8_t>, 61>;

// The SepEx controller's page image and the values assembled from it.
struct SepexPageState {
    std::array<int16_t, 61> PageImage{};
    int16_t error_flag_v = 0;
    int16_t input_flag1_v = 0;
    std::array<std::optional<int16_t>, 5> temp{};  // temp1 to temp5, empty until first assembled
    int16_t temp6 = 0;
};

struct CrSepexState {
    CrPageImage Cr1Image{}, Cr2Image{};
    ControllerTemperatures Cr1Temps, Cr2Temps, SepexTemps;
    SepexPageState sepex;
};

}  // namespace diag
