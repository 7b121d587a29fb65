/*
 * Loads the earlier host build's detection window hidden, and stops its detection and main
 * windows.
 */
#include "editions/host-earlier/HiddenHostWindows.h"

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/link/Can_Init.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/HostStart.h"
#include "host/views/Wardex.h"

namespace host_earlier {

void LoadHiddenDetectionWindow()
{
    // Runs before the loaded check, so every call installs the earlier build again.
    host::InstallHostViews(EarlierHostBuild());
    host::Can_Init& window = host::TheCanInit();
    if (window.Loaded()) return;
    // Cleared before Form_Load, so the window is hidden from its first load.
    window.model.Window.Visible = false;
    window.Form_Load();
}

void StopHiddenHostWindows()
{
    // Each window is touched only once it has been made.
    if (host::CanInitMade()) {
        host::Can_Init& window = host::TheCanInit();
        window.model.Timer1.Enabled = false;
        window.model.Timer2.Enabled = false;
        window.Sync();
    }
    if (host::WardexMade()) {
        host::TheProgramLink().engineTimer.Stop();
        host::Wardex& main = host::TheWardex();
        main.model.Timer2.Enabled = false;
        main.model.WindowVisible = false;
        main.Sync();
    }
}

}  // namespace host_earlier
