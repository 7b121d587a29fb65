/*
 * Builds the output-test build's panel profile: the scrubber's node, no level form, command bytes
 * for the two Auto buttons, the listed controls left out, four captions replaced, a heartbeat from
 * creation, and the panel not shown with the monitor.
 */
#include "editions/output-test/PanelProfile.h"

#include "protocol/Protocol.h"

namespace output_test {

const diag::PanelProfile& OutputTestPanelProfile()
{
    using diag::PanelCommandBytes;
    // As a function-local static it is built on the first call only, and every caller gets this
    // one object; Auto_On and Auto_Off differ only in their last byte, 0x01 against 0x00.
    static const diag::PanelProfile profile{
        .node = uint8_t(protocol::NodeScrubber),
        .levelForm = diag::PanelLevelForm::Never,
        .commandBytes = {{"Auto_On", PanelCommandBytes{protocol::PanelGroupTraction, 0x05, 0x00, 0x01}},
                         {"Auto_Off", PanelCommandBytes{protocol::PanelGroupTraction, 0x05, 0x00, 0x00}}},
        // The main window carries its own buttons for most of these.
        .leftOut = {"Hearbeat_to_MC", "Aux2_Level", "Valve_Level", "Label11",       "Label12",       "Label13",
                    "Label14",        "Command2",   "Command3",    "Purge_On",      "Purge_Off",     "Alarm_On",
                    "Alarm_Off",      "Aux1_On",    "Aux1_Off",    "Aux2_On",       "Aux2_Off",      "Brake_On",
                    "Brake_Off",      "Brush_On",   "Brush_Off",   "BruD_Up",       "BruD_Down",     "Squee_Up",
                    "Squee_Down",     "Vacuum_On",  "Vacuum_Off",  "Direction_Fwd", "Direction_Mid", "Direction_Rvs"},
        .captions = {{"Auto_On", "Auto On"},
                     {"Auto_Off", "Auto Off"},
                     {"Label8", "Water Flow Pos"},
                     {"Label10", "Reverved"}},
        .heartbeatFromCreation = true,
        .shownWithMonitor = false,
    };
    return profile;
}

}  // namespace output_test
