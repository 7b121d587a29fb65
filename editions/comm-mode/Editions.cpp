/*
 * Builds, once, the communication-mode build's edition table, with the panel button off and the
 * monitor captioned "CAN Communication".
 */
#include "editions/comm-mode/Editions.h"

#include "diag/DiagProgram.h"
#include "editions/comm-mode/CommModeBuild.h"

namespace comm_mode {

const connection::EditionTable& CommModeEditions()
{
    static const connection::EditionTable table =
        diag::EditionsWithoutPanelButton({.panelButton = false, .build = &CommModeBuild()}, "CAN Communication");
    return table;
}

}  // namespace comm_mode
