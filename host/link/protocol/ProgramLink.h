// The host link as the program runs it: the process-wide values, the debug
// frame's model, the engine on the main window's Timer1 and the dispatch tick
// on the detection window's Timer2, with the window event pump. The windows
// attach their parts; the detection window starts the dispatch tick on a
// connect and stops it on a reconnect.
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
    QtLinkTimer engineTimer;    // Wardex.Timer1: 20 ms in the design, 25 ms once the window has loaded
    QtLinkTimer dispatchTimer;  // Can_Init.Timer2: 10 ms, started by the connection
};

// The program's one link (made on first use, on the window thread).
ProgramLink& TheProgramLink();

}  // namespace host
