// The host link as the program runs it: the program's adapter and connection
// state, the process-wide values, the debug frame's model and the engine on
// the main window's Timer1, with the window event pump. The windows attach their parts: the detection window its two
// timers (the dispatch tick runs on its Timer2), the main window its repaint
// timer.
#pragma once

#include "host/link/protocol/ProtocolEngine.h"
#include "host/link/protocol/QtLinkParts.h"

namespace host {

class ProgramLink {
public:
    ProgramLink();

    // The windows' parts (nullptr while a window does not exist).
    void Attach(MainWindowPart* mainWindow, DetectionWindowPart* detectionWindow, const LinkConfig* config);

    DebugFrameModel debug;
    HostLink link;
    ProtocolEngine engine;
    // Runs after every engine tick (the main window copies its model then).
    std::function<void()> afterTick;
    QtLinkTimer engineTimer;  // Wardex.Timer1: 20 ms in the design, 25 ms once the window has loaded
};

// The program's one link (made on first use, on the window thread).
ProgramLink& TheProgramLink();
bool ProgramLinkMade();
// Gone with its engine's states; the next use makes a fresh one (tests; the
// windows that joined it must be gone first).
void ResetProgramLinkForTesting();

}  // namespace host
