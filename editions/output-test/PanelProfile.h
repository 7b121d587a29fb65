// The panel window of the output-test build: created hidden by the first
// write to its command log and never shown.
#pragma once

#include "diag/panel/PanelProfile.h"

namespace output_test {

// Node 0x1D for every button; only the buttons and setting boxes this build's
// panel has; the Auto buttons in the traction group; Valve On without a level
// form; the heartbeat from the window's creation; never shown with the monitor.
const diag::PanelProfile& OutputTestPanelProfile();

}  // namespace output_test
