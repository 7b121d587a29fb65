// Frames the virtual control panel puts on the bus, their log lines, and the
// reading of numbers typed into the panel's boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "can/AdapterRecords.h"
#include "protocol/Protocol.h"

namespace diag {

// Command groups (first command byte after the node).
using protocol::PanelGroupAux;
using protocol::PanelGroupBrush;
using protocol::PanelGroupBrushDeck;
using protocol::PanelGroupOutputs;
using protocol::PanelGroupSpecial;
using protocol::PanelGroupSqueegee;
using protocol::PanelGroupTraction;
using protocol::PanelGroupVacuum;

// One command: group, item, level flag and value (data bytes 1 to 4).
struct PanelCommandBytes {
    uint8_t group = 0, item = 0, levelFlag = 0, value = 0;
    friend bool operator==(const PanelCommandBytes&, const PanelCommandBytes&) = default;
};

// How a control's click makes its command.
enum class PanelClickKind {
    None,        // sends nothing (labels, boxes, the heartbeat button)
    Fixed,       // always the same four bytes
    Aux2Level,   // Aux2 on: the level in Aux2_Level for level-mode customers
    ValveLevel,  // valve on: the level in Valve_Level for level-mode customers
};

// The customer id is the number in the monitor's "Customer ID" box read as
// typed (ui::text::ReadTypedDecimal); a text that is no number gives no id,
// which matches none of the special ids.
std::optional<double> ReadCustomerId(const std::string& text);

// Command to node `node` (protocol::PanelCommandFrame).
CanFrameRecord PanelCommandFrame(uint8_t node, const PanelCommandBytes& cmd);
// Heartbeat with the eight operator settings, and the send lines.
using protocol::PanelHeartbeatFrame;
using protocol::PanelSendLine;
using protocol::PanelSendPrefix;
// The text shown when a transmit failed.
std::string PanelSendErrorText(bool chinese);
// The adapter reports the number of frames it took; 0 and -1 (and anything
// below) mean nothing went out.
constexpr bool TransmitSucceeded(int32_t result)
{
    return result > 0;
}

}  // namespace diag
