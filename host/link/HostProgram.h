// The host communicator's start: its two editions (" DEV" waits for OK, any
// other name connects at once) and the dialog profile whose start opens the
// detection window.
#pragma once

#include "connection/Edition.h"

namespace host {

class Can_Init;

// English texts, the frame captioned "Initialization of CAN Setting", the
// host's hexadecimal reading; a start loads and shows the detection window;
// the dialog stays on screen after an automatic start.
connection::DialogProfile HostDialogProfile();
const connection::EditionTable& HostEditions();

// The detection window of this run, made on first use; its database is
// config.mdb in the program's folder.
Can_Init& TheCanInit();
bool CanInitMade();
void ResetCanInitForTesting();

}  // namespace host
