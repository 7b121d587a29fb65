// The handlers of the main window's debug frame, and the main window's unload.
#pragma once

#include "host/link/protocol/LinkSeams.h"

namespace host {

// "Re-send": the last command again with the current retry count.
void dbg_Resend_Click(HostLink& link);
// "Clear Log": empties the trace texts.
void Output_OFF_Click(HostLink& link);
// "Connect": the engine goes to the connect state.
void Connect_cb_Click(HostLink& link);
// "Poll": starts reading the setup variables from the page in Update_page_box.
void Poll_cb_Click(HostLink& link);
// The Pause box's click and the debug timer's tick have no effect.
void Pause_Click(HostLink& link);
void Debug_timer_Timer(HostLink& link);

// The main window's unload: stops its timers, clears and closes the adapter
// (failures ignored) and ends the program. A second unload does nothing.
void MainWindowUnload(HostLink& link);

}  // namespace host
