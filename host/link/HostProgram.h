// The host communicator's start: its two editions (" DEV" waits for OK, any
// other name connects at once) and the dialog profile whose start opens the
// detection window.
#pragma once

#include <functional>

#include "connection/Edition.h"

namespace host {

class Can_Init;
class ConnectedWindowPart;
struct DetectionContext;

// English texts, the frame captioned "Initialization of CAN Setting", the
// host's hexadecimal reading; a start loads and shows the detection window;
// the dialog stays on screen after an automatic start.
connection::DialogProfile HostDialogProfile();
const connection::EditionTable& HostEditions();

// The detection window of this run, made on first use; its database is
// config.mdb in the program's folder. It is joined to the program's link: its
// Timer1 runs the detection tick, its Timer2 the dispatch tick, its buttons
// the connect requests.
Can_Init& TheCanInit();
bool CanInitMade();
DetectionContext& TheDetection();

// How the main window is made and loaded on its first use (the views set it;
// without it the detection writes no main window).
void SetMainWindowLoader(std::function<ConnectedWindowPart*()> load);
void ResetCanInitForTesting();

}  // namespace host
