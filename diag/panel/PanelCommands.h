// Frames the virtual control panel puts on the bus, their log lines, and the
// reading of numbers typed into the panel's boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "can/AdapterRecords.h"

// Command groups (first command byte after the node).
constexpr uint8_t PanelGroupTraction = 0xF1;
constexpr uint8_t PanelGroupBrush = 0xF2;
constexpr uint8_t PanelGroupBrushDeck = 0xF5;
constexpr uint8_t PanelGroupSqueegee = 0xF6;
constexpr uint8_t PanelGroupOutputs = 0xF7;
constexpr uint8_t PanelGroupAux = 0xF8;
constexpr uint8_t PanelGroupVacuum = 0xF9;
constexpr uint8_t PanelGroupSpecial = 0xFF;

// One command: group, item, level flag and value (data bytes 1 to 4).
struct PanelCommandBytes {
    uint8_t group = 0, item = 0, levelFlag = 0, value = 0;
    friend bool operator==(const PanelCommandBytes&, const PanelCommandBytes&) = default;
};

// How a button's click makes its command.
enum class PanelClickKind {
    Fixed,       // always the same four bytes
    Aux2Level,   // Aux2 on: the level in Aux2_Level for level-mode customers
    ValveLevel,  // valve on: the level in Valve_Level for level-mode customers
};

struct PanelCommandEntry {
    const char* name;  // the button's control name
    PanelClickKind kind;
    PanelCommandBytes bytes;  // for the level buttons: the plain "on" command
};

// The 46 command buttons in grid order, top row first, left to right.
std::span<const PanelCommandEntry> PanelCommandTable();
// The entry of a button, or nullptr.
const PanelCommandEntry* FindPanelCommand(const std::string& name);

// The customer id is the number in the monitor's "Customer ID" box; a text
// that is no number gives no id, which matches none of the special ids.
std::optional<double> ReadCustomerId(const std::string& text);

// Command to node `node` on identifier 0x001: five data bytes.
CanFrameRecord PanelCommandFrame(uint8_t node, const PanelCommandBytes& cmd);
// Heartbeat on identifier 0x000: the eight operator settings.
CanFrameRecord PanelHeartbeatFrame(const uint8_t (&settings)[8]);

// Upper-case hexadecimal without leading zeros: 0 -> "0", 29 -> "1D".
std::string HexByte(uint8_t value);
// Log line of a panel transmit: prefix, the identifier's two high bytes and all
// eight data bytes in hexadecimal, ending in CR LF.
std::string PanelSendLine(const CanFrameRecord& frame, bool chinese);
// Prefix of the send lines and the text shown when a transmit failed.
std::string PanelSendPrefix(bool chinese);
std::string PanelSendErrorText(bool chinese);
// The adapter reports the number of frames it took; 0 and -1 (and anything
// below) mean nothing went out.
constexpr bool TransmitSucceeded(int32_t result) { return result > 0; }

// A number typed by the user: optional blanks, an optional sign, decimal
// digits with an optional fraction after ".", optional blanks. Anything else
// (empty, letters, a second point, an exponent) is no number.
std::optional<double> ParseDecimal(const std::string& text);
// Whole number nearest to v; exactly halfway goes to the even neighbour.
double RoundHalfEven(double v);
// A typed byte value: the text read as a decimal number, rounded half to even,
// accepted when the result is 0 to 255.
std::optional<uint8_t> ReadByteValue(const std::string& text);
