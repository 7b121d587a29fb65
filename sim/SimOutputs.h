// The scrubber controller's outputs as the output test drives them: the
// diagnostic commands on 0x449 set them, faults can be laid on them, and in
// diagnostic mode the heartbeat pages report them in the elements the output
// test reads. The controller sends no answer of its own to a command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "can/AdapterRecords.h"

namespace sim {

// In the order of their command codes 0x10 .. 0x80.
enum class SimOutput { Pump, Valve, Vacuum, Deck, Brush, Squeegee, Brake, Alarm };
constexpr int SimOutputCount = 8;
// A short and an overload name the same error bit of an output.
enum class SimFaultKind { None, Open, Short, Overload };

// "pump", "valve", "vacuum", "deck" (the brush pressure), "brush",
// "squeegee", "brake", "alarm"; and "none", "open", "short", "overload".
std::optional<SimOutput> ParseOutputName(const std::string& name);
std::optional<SimFaultKind> ParseFaultKind(const std::string& kind);
const char* OutputName(SimOutput output);

struct SimOutputFault {
    SimOutput output = SimOutput::Pump;
    SimFaultKind kind = SimFaultKind::None;
};
// "OUTPUT:KIND" (the start option) or nothing.
std::optional<SimOutputFault> ParseOutputFault(const std::string& text);

class SimOutputs {
public:
    // A frame on 0x449: a data frame of length 3 with D0 0x03 and a known
    // output code sets that output's value and puts the machine in
    // diagnostic mode; any other is counted as ignored and changes nothing.
    void Receive(const CanFrameRecord& frame, double nowMs);
    // With timeoutMs above 0: every output off once no 0x449 frame came for
    // that long (diagnostic mode stays).
    void Step(double nowMs, int timeoutMs);

    // A fault shows once its output has been commanded on after it was set,
    // until it is set anew or cleared (SimFaultKind::None).
    void SetFault(SimOutput output, SimFaultKind kind);

    bool DiagnosticMode() const { return diagnostic_; }
    uint8_t Value(SimOutput output) const { return state_[Index(output)].value; }
    uint64_t Ignored() const { return ignored_; }

    // Element i (0..59) of the scrubber page image in diagnostic mode, or
    // nothing for an element that keeps moving.
    std::optional<uint8_t> PageElement(int i) const;
    // Lays the fixed elements over the six data bytes of scrubber page p
    // (1..10) in diagnostic mode; nothing otherwise.
    void OverlayPage(int page, uint8_t* data) const;

    // "pump=P valve=V vacuum=V deck=D brush=B squeegee=S brake=K alarm=A diag=0|1 ignored=N"
    std::string Line() const;

private:
    struct State {
        uint8_t value = 0;
        SimFaultKind fault = SimFaultKind::None;
        bool shown = false;    // commanded on since the fault was set
        uint64_t shownAt = 0;  // order in which faults came to show
    };
    static size_t Index(SimOutput o) { return size_t(o); }
    bool On(SimOutput o) const { return Value(o) != 0; }
    bool Shows(SimOutput o, SimFaultKind kind) const;
    bool ShowsError(SimOutput o) const { return Shows(o, SimFaultKind::Short) || Shows(o, SimFaultKind::Overload); }

    std::array<State, SimOutputCount> state_{};
    bool diagnostic_ = false;
    double lastCommandMs_ = 0;
    uint64_t ignored_ = 0;
    uint64_t faultsShown_ = 0;
};

}  // namespace sim
