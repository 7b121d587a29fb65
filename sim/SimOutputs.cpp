/*
 * Models the scrubber controller's output test. Receive takes each command frame and keeps
 * per-output values, a diagnostic flag and a count of frames that were no valid command. SetFault
 * lays faults, which only show once their output is commanded on. PageElement and OverlayPage fold
 * that state into the bytes of scrubber pages 1 to 10, Step turns every output off after a command
 * timeout, and Line renders the outputs line. The name and fault parsers share the same table.
 */
#include "sim/SimOutputs.h"

#include "protocol/Protocol.h"

namespace sim {
namespace {

struct OutputRow {
    SimOutput output;
    const char* name;
    uint8_t code;
};
// In the order of the outputs line.
constexpr OutputRow kOutputs[SimOutputCount] = {
    {SimOutput::Pump, "pump", protocol::DiagOutputPump},
    {SimOutput::Valve, "valve", protocol::DiagOutputValve},
    {SimOutput::Vacuum, "vacuum", protocol::DiagOutputVacuum},
    {SimOutput::Deck, "deck", protocol::DiagOutputBrushPressure},
    {SimOutput::Brush, "brush", protocol::DiagOutputBrush},
    {SimOutput::Squeegee, "squeegee", protocol::DiagOutputSqueegee},
    {SimOutput::Brake, "brake", protocol::DiagOutputBrake},
    {SimOutput::Alarm, "alarm", protocol::DiagOutputAlarm},
};

// Indexes the table by the enum's value, so the result is right only while each entry sits at its
// own output's position.
const OutputRow& Row(SimOutput o)
{
    return kOutputs[size_t(o)];
}

// The error value a short of these outputs reports in element 1.
struct ShortCode {
    SimOutput output;
    uint8_t errorValue;
};
// Only these four outputs have an error value for element 1; a shown short on any other output
// leaves element 1 at 0.
constexpr ShortCode kShortCodes[] = {
    {SimOutput::Brush, 78}, {SimOutput::Vacuum, 101}, {SimOutput::Deck, 102}, {SimOutput::Squeegee, 105}};

// The actuators' direction and current while they run.
constexpr uint8_t ActuatorDirection = 1;
constexpr uint8_t ActuatorCurrent = 20;

// Page image elements the output test reads.
enum Element {
    ErrorValue = 1,
    InputFlags0 = 2,
    InputFlags2 = 4,
    InputFlags3 = 5,
    InputFlags4 = 6,
    ErrorFlags = 12,
    ErrorFlags1 = 13,
    SqueegeeCurrent = 25,
    DeckCurrent = 26,
    DeckDirection = 27,
    SqueegeeDirection = 28,
};

// Byte with only bit k set when set is true: Bit(7, true) gives 0x80.
uint8_t Bit(int k, bool set)
{
    return set ? uint8_t(1u << k) : uint8_t(0);
}

}  // namespace

std::optional<SimOutput> ParseOutputName(const std::string& name)
{
    for (const OutputRow& r : kOutputs)
        if (name == r.name) return r.output;
    return std::nullopt;
}

std::optional<SimFaultKind> ParseFaultKind(const std::string& kind)
{
    if (kind == "none") return SimFaultKind::None;
    if (kind == "open") return SimFaultKind::Open;
    if (kind == "short") return SimFaultKind::Short;
    if (kind == "overload") return SimFaultKind::Overload;
    return std::nullopt;
}

const char* OutputName(SimOutput output)
{
    return Row(output).name;
}

std::optional<SimOutputFault> ParseOutputFault(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto output = ParseOutputName(text.substr(0, colon));
    const auto kind = ParseFaultKind(text.substr(colon + 1));
    if (!output || !kind) return std::nullopt;
    return SimOutputFault{*output, *kind};
}

void SimOutputs::Receive(const CanFrameRecord& f, double nowMs)
{
    // Every frame passed in restarts the timeout clock, valid or not.
    lastCommandMs_ = nowMs;
    const OutputRow* row = nullptr;
    // A valid command is a data frame of exactly three bytes, prefix first, then an output code;
    // any other shape counts as ignored.
    if (!f.IsRemote && f.PayloadLength == 3 && f.Payload[0] == protocol::DiagCommandPrefix)
        for (const OutputRow& r : kOutputs)
            if (r.code == f.Payload[1]) row = &r;
    if (!row) {
        ++ignored_;
        return;
    }
    // The first valid command turns diagnostic mode on, and nothing in this file turns it off
    // again.
    diagnostic_ = true;
    State& s = state_[Index(row->output)];
    s.value = f.Payload[2];
    // A fault shows from the first nonzero command after it was set. shownAt records the order in
    // which faults appeared, so element 1 can report the latest one.
    if (s.value != 0 && s.fault != SimFaultKind::None && !s.shown) {
        s.shown = true;
        s.shownAt = ++faultsShown_;
    }
}

void SimOutputs::Step(double nowMs, int timeoutMs)
{
    // A timeout of 0 or less disables this. Only values are cleared, so faults that already show
    // keep showing.
    if (timeoutMs <= 0 || !diagnostic_ || nowMs - lastCommandMs_ < timeoutMs) return;
    for (State& s : state_) s.value = 0;
}

void SimOutputs::SetFault(SimOutput output, SimFaultKind kind)
{
    State& s = state_[Index(output)];
    s.fault = kind;
    // A new or cleared fault starts hidden; it appears only at the next on command for that
    // output.
    s.shown = false;
}

bool SimOutputs::Shows(SimOutput o, SimFaultKind kind) const
{
    const State& s = state_[Index(o)];
    return s.shown && s.fault == kind;
}

std::optional<uint8_t> SimOutputs::PageElement(int i) const
{
    using O = SimOutput;
    const bool brushOpen = Shows(O::Brush, SimFaultKind::Open), vacuumOpen = Shows(O::Vacuum, SimFaultKind::Open);
    // A running squeegee or deck reports current 20, or 0 while an open fault on it shows.
    auto actuatorCurrent = [&](O o) { return On(o) && !Shows(o, SimFaultKind::Open) ? ActuatorCurrent : uint8_t(0); };
    switch (i) {
    case ErrorValue: {
        // The latest short that shows.
        uint8_t value = 0;
        uint64_t latest = 0;
        // Picks the short shown most recently: if a brush short shows first and a vacuum short
        // second, element 1 is 101.
        for (const ShortCode& c : kShortCodes)
            if (ShowsError(c.output) && state_[Index(c.output)].shownAt > latest) {
                latest = state_[Index(c.output)].shownAt;
                value = c.errorValue;
            }
        return value;
    }
    case InputFlags0:  // running, and "BRAKE Released"
        return uint8_t(Bit(1, On(O::Brush) && !brushOpen) | Bit(2, On(O::Vacuum) && !vacuumOpen) |
                       Bit(4, Shows(O::Brake, SimFaultKind::Open)));
    case InputFlags2:  // open outputs, and the brake on
        return uint8_t(Bit(1, brushOpen) | Bit(2, vacuumOpen) | Bit(4, Shows(O::Pump, SimFaultKind::Open)) |
                       Bit(5, Shows(O::Valve, SimFaultKind::Open)) | Bit(6, Shows(O::Alarm, SimFaultKind::Open)) |
                       Bit(7, On(O::Brake)));
    case InputFlags3: return uint8_t(Bit(0, On(O::Brush)) | Bit(1, On(O::Vacuum)) | Bit(3, On(O::Pump)));
    case InputFlags4: return uint8_t(Bit(2, On(O::Valve)) | Bit(3, On(O::Alarm)));
    case ErrorFlags:
        return uint8_t(Bit(1, ShowsError(O::Brush)) | Bit(2, ShowsError(O::Vacuum)) | Bit(3, ShowsError(O::Deck)) |
                       Bit(4, ShowsError(O::Squeegee)) | Bit(5, ShowsError(O::Brake)));
    case ErrorFlags1:
        return uint8_t(Bit(1, ShowsError(O::Pump)) | Bit(2, ShowsError(O::Alarm)) | Bit(3, ShowsError(O::Valve)));
    case SqueegeeCurrent: return actuatorCurrent(O::Squeegee);
    case DeckCurrent: return actuatorCurrent(O::Deck);
    case DeckDirection: return On(O::Deck) ? ActuatorDirection : uint8_t(0);
    case SqueegeeDirection: return On(O::Squeegee) ? ActuatorDirection : uint8_t(0);
    default: return std::nullopt;
    }
}

void SimOutputs::OverlayPage(int page, uint8_t* data) const
{
    // Only in diagnostic mode, and only for pages 1 to 10. Page p covers elements 6(p-1) to
    // 6(p-1)+5, so element 25 lands in page 5, byte 1. Bytes for elements without a value keep
    // their moving value.
    if (!diagnostic_ || page < 1 || page > 10) return;
    for (int k = 0; k < 6; ++k)
        if (const auto v = PageElement(6 * (page - 1) + k)) data[k] = *v;
}

std::string SimOutputs::Line() const
{
    std::string line;
    for (const OutputRow& r : kOutputs)
        line += std::string(r.name) + "=" + std::to_string(unsigned(state_[Index(r.output)].value)) + " ";
    line += std::string("diag=") + (diagnostic_ ? "1" : "0") + " ignored=" + std::to_string(ignored_);
    return line;
}

}  // namespace sim
