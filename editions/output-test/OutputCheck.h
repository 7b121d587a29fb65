// The output test's state in the output-test build: diagnostic mode, the
// running step, the start, result and once flags, the tick counters, the
// message shown in Text2, the two level boxes, and what keeps every output
// ending off (each group's customer variant, the valve's last value, Off
// frames the adapter has not taken yet).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Model.h"

namespace output_test {

// Diagnostic_test_step values.
enum TestStep : int16_t { NoStep = 0, OneKeyStep = 1, BrushStep = 2, VacuumStep = 3, HornStep = 4, PumpStep = 5, BrakeStep = 6 };

// The output groups a test switches on, in the order of the Off work.
enum class Group { Brush, Vacuum, Alarm, Valve, Brake };
inline constexpr std::size_t kGroupCount = 5;
static_assert(kGroupCount == std::size_t(Group::Brake) + 1, "Brake is the last group");

struct OutputCheck {
    // Frame2's message box and level boxes.
    ui::TextBox Text2;
    ui::TextBox Pressure_level{"1"};
    ui::TextBox Pumb_level{"5"};

    int16_t BRAIN_DIAGNOSTIC_MODE = 0;
    int16_t Diagnostic_test_step = NoStep;
    bool ONE_KEY_TEST = false;
    bool ONE_KEY_TEST_START = false;
    // A group switched on by a test and waiting for its Off work.
    bool BRUSH_TEST_START = false, VACUUM_TEST_START = false, ALARM_TEST_START = false, VALVE_TEST_START = false,
         BRAKE_TEST_START = false;
    // A group's test has had its Off work: its result boxes are watched.
    bool BRUSH_ON_TEST = false, VACUUM_ON_TEST = false, ALARM_ON_TEST = false, VALVE_ON_TEST = false,
         BRAKE_ON_TEST = false;
    int16_t one_key_test_timer = 0, brush_test_timer = 0, vacuum_test_timer = 0, alarm_test_timer = 0,
            valve_test_timer = 0, brake_test_timer = 0;
    // One per result message: written since the last "DIAGNOSTIC ON" or "OFF".
    bool BRUSH_OPEN_ADDED = false, BRUSH_SHORT_ADDED = false, BRUSH_DECK_OPEN_ADDED = false,
         BRUSH_DECK_SHORT_ADDED = false, VACUUM_OPEN_ADDED = false, VACUUM_SHORT_ADDED = false,
         SQUEEGEE_OPEN_ADDED = false, SQUEEGEE_SHORT_ADDED = false, VALVE_OPEN_ADDED = false,
         VALVE_ERROR_ADDED = false, ALARM_OPEN_ADDED = false, ALARM_ERROR_ADDED = false, BRAKE_OPEN_ADDED = false,
         BRAKE_ERROR_ADDED = false;
    bool DIAGNOSTIC_OFF_ADDED = false;
    std::string test_error_message;

    // Timer5, the sequencer: running exactly while the mode is 1. The window
    // switches its timer through switchTimer5 (unset without a window).
    bool Timer5 = false;
    std::function<void(bool on)> switchTimer5;

    // Whether a group's outputs went on with the customer-28 commands: taken
    // at the group's first On tick, kept for its On presses and Off work.
    std::optional<bool> customer28[kGroupCount];
    // The one-key test's variant, taken at its first tick.
    std::optional<bool> oneKeyCustomer28;
    // The value last taken by the adapter for the valve code.
    uint8_t lastValveValue = 0;
    // Off frames (code, value) the adapter refused: sent again first on every
    // sequencer tick and once more at close, until taken.
    std::vector<std::pair<uint8_t, uint8_t>> pendingOff;
    // The monitor's link-loss reset has run since the previous sequencer tick.
    bool linkLostSinceTick = false;
    bool inTick = false;
    bool closed = false;

    // The window's load: mode 0, the five result flags and the fourteen once
    // flags 0.
    void ClearForLoad();
};

}  // namespace output_test
