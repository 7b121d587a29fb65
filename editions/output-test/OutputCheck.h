// The output test's state in the output-test build: diagnostic mode, the
// running step, the start, result and once flags, the tick counters, the
// message shown in Text2, the two level boxes, and what keeps every output
// ending off (each group's customer variant, the valve's last value, Off
// frames not known to have reached the machine, whether it is heard).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection/ControllerHeard.h"
#include "ui/Model.h"

namespace output_test {

// Diagnostic_test_step values.
enum TestStep : int16_t {
    NoStep = 0,
    OneKeyStep = 1,
    BrushStep = 2,
    VacuumStep = 3,
    HornStep = 4,
    PumpStep = 5,
    BrakeStep = 6
};

// How an Off frame not known to have reached the machine is kept.
enum class Kept : uint8_t {
    // The adapter refused it: it goes again until taken.
    Refused,
    // Taken while the machine was heard: done once the scrubber controller's
    // page that carries its output's state, received after it, shows that
    // output off; nothing is said of it meanwhile. Not heard across it at the
    // controller's own pace, or that page showing the output on, it becomes
    // one of the next kind.
    Answer,
    // It may not have reached the machine (taken while the machine was not
    // heard, a silence straddled it, or the page after it showed the output
    // still on): it goes again while the machine is heard, until the page
    // after its moment that carries its output shows that output off.
    Pages,
};

// An Off frame not known to have reached the machine.
struct PendingOffFrame {
    uint8_t code = 0, value = 0;
    Kept kept = Kept::Refused;
    // When the adapter took it (the moment right after the transmit, and when
    // the transmit returned): the pages after it count. Kept for the pages,
    // the first frame's that went.
    connection::FrameMoment moment;
    int64_t sentNs = 0;
    // Handed to the adapter since the window's close began.
    bool sentInClose = false;
    // A page after it showed its output still on.
    bool shownOn = false;
    // A frame of its code and value went before it (what the close says
    // rests on it).
    bool wentAgain = false;
    // The scrubber controller was heard across it at its own pace (judged
    // at its first frame after it).
    bool heardAcross = false;
    connection::SentMoment Sent() const { return connection::Sent(moment, sentNs); }
    bool operator==(const PendingOffFrame&) const = default;
};

struct PendingOff {
    std::vector<PendingOffFrame> frames;
    // Retry ticks since the machine was heard again, while frames wait for
    // its pages.
    int ticksHeard = 0;
    // The line Text2 last got about them.
    enum class Said { Nothing, NotYet, WhenAnswers, StillOn } said = Said::Nothing;
    // Frames given up after the bound with the pages still showing outputs
    // on: the program's end is unfinished (on this struct's behalf) until
    // pages received after `watchedSince` show every output off.
    bool watching = false;
    connection::SentMoment watchedSince;
    bool empty() const { return frames.empty(); }
    // Nothing kept and nothing watched.
    bool settled() const { return frames.empty() && !watching; }
};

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
         SQUEEGEE_OPEN_ADDED = false, SQUEEGEE_SHORT_ADDED = false, VALVE_OPEN_ADDED = false, VALVE_ERROR_ADDED = false,
         ALARM_OPEN_ADDED = false, ALARM_ERROR_ADDED = false, BRAKE_OPEN_ADDED = false, BRAKE_ERROR_ADDED = false;
    bool DIAGNOSTIC_OFF_ADDED = false;
    std::string test_error_message;

    // Timer5, the sequencer: running while the mode is 1 or Off frames are
    // pending (out of the mode its tick only sends those again). The window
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
    // Off frames not known to have reached the machine (see PendingOff.h).
    PendingOff pendingOff;
    // The machine is not heard: the scrubber controller has not been heard
    // yet, or went unheard past the link-loss limit (or the monitor found the
    // link lost) at lostAt and has not been heard since within the limit.
    bool linkDown = true;
    connection::FrameMoment lostAt;
    // The scrubber controller's latest page of each number (1 to 10): where
    // it stood in the adapter's order, the earliest it can have been
    // received, and its six elements (D2 to D7).
    struct PageSeen {
        connection::FrameMoment at;
        int64_t receivedNs = INT64_MIN;
        std::array<uint8_t, 6> elements{};
    };
    std::array<std::optional<PageSeen>, 10> pages;
    // The machine was found lost since the previous sequencer tick.
    bool linkLostSinceTick = false;
    bool inTick = false;
    bool closed = false;
    // The close's box about Off frames left is open: the sequencer's tick
    // goes on sending them behind it.
    bool closeBoxOpen = false;

    // The window's load: mode 0, the five result flags and the fourteen once
    // flags 0.
    void ClearForLoad();
};

}  // namespace output_test
