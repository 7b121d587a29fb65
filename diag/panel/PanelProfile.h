// How a build's panel window differs from the base panel: whom its commands
// address, the bytes some of its buttons send, when the Aux2 and valve buttons
// send a level, the controls it does not have, its captions, and when its
// heartbeat and the window itself show. Plain data; PanelCore and Form3 follow it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/panel/PanelModel.h"

namespace diag {

// When Aux2 On and Valve On send the level in their box (level flag 1): for
// the level-mode customer ids, always, or never (the plain "on" command).
enum class PanelLevelForm { ByCustomerId, Always, Never };

struct PanelProfile {
    // The node byte (D0) of every command; unset: the number in Controller_Code.
    std::optional<uint8_t> node;
    PanelLevelForm levelForm = PanelLevelForm::ByCustomerId;
    // Command bytes by button name, in place of the shared table's.
    std::vector<std::pair<std::string, PanelCommandBytes>> commandBytes;
    // Controls the window does not have; their clicks go with them.
    std::vector<std::string> leftOut;
    // Captions by control name, in place of the design's.
    std::vector<std::pair<std::string, std::string>> captions;
    // The heartbeat timer runs from the window's creation on.
    bool heartbeatFromCreation = false;
    // A successful connection shows the panel right after the monitor.
    bool shownWithMonitor = false;

    bool Has(std::string_view name) const { return std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end(); }
    // The bytes a button sends: the profile's own, else its row's.
    PanelCommandBytes BytesOf(const PanelControlRow& row) const
    {
        for (const auto& [name, bytes] : commandBytes)
            if (name == row.name) return bytes;
        return row.click.bytes;
    }
    // The names this profile gives that no control of the panel has (bytes
    // given to a control that sends no command count too): each would do
    // nothing without a word.
    std::vector<std::string> UnknownNames() const;
};

// The base build's panel: commands to Controller_Code, the level form by
// customer id, every control, its own captions, the heartbeat on a click.
const PanelProfile& BasePanelProfile();
// A panel addressed to node 29 (0x1D) alone (the communication-mode and test
// builds'): always the level form, no RVS alarm or purge buttons and no voltage notes, the
// level rows' own captions, the heartbeat from the start, shown at connection.
const PanelProfile& Node29PanelProfile();

}  // namespace diag
