// Decoding of the CR pages, the SepEx pages, the propulsion debug frame and the
// command sniffer, as plain functions: bytes, images and earlier box texts in,
// box texts and switch states out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diag/monitor/crsepex/CrSepexView.h"

namespace diag::crsepex {

// Bit texts "1"/"0" of value, element k for bit k.
template <std::size_t N>
std::array<std::string, N> BitTexts(unsigned value)
{
    std::array<std::string, N> out;
    for (int k = int(N) - 1; k >= 0; --k) out[std::size_t(k)].assign(1, (value >> k) & 1u ? '1' : '0');
    return out;
}

// ---- CR controllers ----

// MCU temperature from item 13; none for a raw 0 or an empty slot.
std::optional<double> CrMcuTemperature(std::optional<uint8_t> x);
// Heatsink temperature from item 14 with the controller's factor (27.1 CR1,
// 27.2 CR2), rounded to one decimal; none for a raw 0, an empty slot or a
// resistance that is not positive.
std::optional<double> CrHeatsinkTemperature(std::optional<uint8_t> x, double factor);

// The twenty item texts of one CR controller from its whole image. temps holds
// this controller's last computed temperatures and is updated.
std::array<std::string, 20> CrItemTexts(const CrPageImage& image, double heatsinkFactor, ControllerTemperatures& temps);

// Stores a page (1 to 5) into the image; false (image untouched) for any other page.
bool StoreCrPage(CrPageImage& image, uint8_t page, const uint8_t data[4]);

// ---- SepEx controller ----

// Stores a page (1 to 10) into the image; false (image untouched) for any other page.
bool StoreSepexPage(SepexPageState& s, uint8_t page, const uint8_t data[4]);

// Runtime boxes Text28(0) to Text28(14) from the image. Boxes whose value is
// not shown this time (a pair of 4096 or more) keep the text they have in text28.
void DecodeSepexRuntime(SepexPageState& s, ControllerTemperatures& temps, std::array<std::string, 34>& text28);

struct SepexPerformance {
    std::string Text22, Text23, Text24, Text25, Text26, Text27, Text30;
};
// The performance display from the runtime boxes' texts.
SepexPerformance DecodeSepexPerformance(const std::array<std::string, 34>& text28);

// MCU temperature from temp5 (above 0 and below 4096); heatsink temperature
// from temp6 (not 0, below 4096, positive resistance), rounded to one decimal.
std::optional<double> SepexMcuTemperature(std::optional<int16_t> temp5);
std::optional<double> SepexHeatsinkTemperature(int16_t temp6);

// ---- Propulsion debug frame ----

struct PropelDebugTexts {
    std::string Peak_timer, Peak_recovery, Inhibit_timer, Inhibit_recovery, Input_flag21;
    std::array<std::string, 4> SC_input_flag21;
};
PropelDebugTexts DecodePropelDebug(const uint8_t payload[8]);

// ---- Command sniffer ----

// The panel commands the sniffer recognises in a command frame to the
// scrubber controller (node 29), by their (D1, D2) pair.
enum class SniffedCommand : uint8_t {
    Alarm,         // F7 05: alarm on/off
    Vacuum,        // F9 01: vacuum on/off
    Brush,         // F2 03: brush on/off
    Status,        // F8 05: status on/off
    Aux2,          // F8 01: Aux2 on/off, or its level (D3 = 1)
    PressureLow,   // F2 07: brush pressure low
    PressureMid,   // F2 06: brush pressure mid
    PressureHigh,  // F2 05: brush pressure high
};
struct SniffedFrame {
    SniffedCommand command;
    uint8_t level;  // D3: 1 when D4 is a level
    uint8_t value;  // D4
};
// The command a frame's payload carries, when it is addressed to node 29 and
// its pair is one of the eight; nothing otherwise. Each build acts on it.
std::optional<SniffedFrame> MatchCommand(const uint8_t payload[8]);

struct SwitchStates {
    std::optional<int> BEEPER_SW, VALVE_SW, SQUEEGEE_SW, Hydrel_SW, PRESSURE_SW;
    int16_t ONE_KEY_SW = 0;
};

// How a sniffed command's value is read.
enum class SwitchRule : uint8_t {
    OnWhenOne,                 // 1 when D4 is 1, else 0
    OnWhenOneWhileReversing,   // 1 when D4 is 1 and the direction item reads 2, else 0
    OnWhenOneUnlessReversing,  // 1 when D4 is 1 and the direction item does not read 2, else 0
    LevelWhenFlagged,          // D4 when D3 is 1 and D4 is 1 to 5, else 0
    OnWhenAny,                 // 1 when D4 is 1 or more, else 0
    Fixed,                     // the rule's own value, whatever the frame holds
};
// The value a command reads by a rule; directionText is the traction
// direction item's text (2 reverse), fixed the value of a Fixed rule.
int ReadSwitch(SwitchRule rule, const SniffedFrame& frame, const std::string& directionText, int fixed = 0);

// The switch states a sniffed command sets.
enum class Switch : uint8_t { Beeper, Valve, Squeegee, Hydrel, Pressure, OneKey };
// One row of a build's sniffer: the command, the state it sets and how.
struct SniffRow {
    SniffedCommand command;
    Switch target;
    SwitchRule rule;
    int fixed = 0;
};
// The base's rows: the alarm on only while reversing, the on/off commands on
// when D4 is 1, the Aux2 level when flagged, the pressures 1, 2 and 3.
std::span<const SniffRow> BaseSnifferRows();
// The rows with the command's rule replaced.
std::vector<SniffRow> WithRule(std::span<const SniffRow> rows, SniffedCommand command, SwitchRule rule);

// Applies one command frame (payload of 0x001 or 0x041) to the switch states
// the recorders keep: MatchCommand, then the first row for its command (a
// command without a row changes nothing). directionText is the traction
// direction item's text. Returns whether a command matched.
bool SniffCommand(const uint8_t payload[8], const std::string& directionText, SwitchStates& states,
                  std::span<const SniffRow> rows = BaseSnifferRows());

}  // namespace diag::crsepex