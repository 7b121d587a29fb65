/*
 * Provides the two panel profiles as function-local statics built on first use, and checks a
 * profile's names against the panel's control table.
 */
#include "diag/panel/PanelProfile.h"

#include "protocol/Protocol.h"

namespace diag {

// Reports leftOut names first, then captions, then commandBytes. Command bytes need a control that
// sends, so bytes given to Label1 are reported too, and a repeated name appears once per entry.
std::vector<std::string> PanelProfile::UnknownNames() const
{
    std::vector<std::string> unknown;
    for (const std::string& name : leftOut)
        if (!FindPanelControl(name)) unknown.push_back(name);
    for (const auto& [name, caption] : captions)
        if (!FindPanelControl(name)) unknown.push_back(name);
    for (const auto& [name, bytes] : commandBytes)
        if (!FindPanelCommand(name)) unknown.push_back(name);
    return unknown;
}

const PanelProfile& BasePanelProfile()
{
    static const PanelProfile profile;
    return profile;
}

const PanelProfile& Node29PanelProfile()
{
    // Designated initializers must follow the member order of PanelProfile.
    static const PanelProfile profile{
        .node = uint8_t(protocol::NodeScrubber),
        .levelForm = PanelLevelForm::Always,
        .commandBytes = {},
        .leftOut = {"Command2", "Command3", "Purge_On", "Purge_Off", "Label13", "Label14"},
        .captions = {{"Label8", "Water Flow Pos"},
                     {"Label10", "Reverved"},
                     {"Label11", "Aux2 Out Level"},
                     {"Label12", "Valve Out Level"}},
        .heartbeatFromCreation = true,
        .shownWithMonitor = true,
    };
    return profile;
}

}  // namespace diag
