// The host communicator's process-wide state, owned by one test at a time:
// besides what every program shares (ProgramHarness: the connection state and
// adapter binding, the program's folder, the seams), the link, detection and
// configuration values, the program's link with its engine, the detection
// window and the main window with its panels. The harness starts everything
// from the program-start values and puts everything back when it goes, so no
// test inherits another's windows or values and none has to remember a reset.
// The program's link takes the adapter bound when it is made: bind first.
// Make it after the adapters it binds, so the windows go while they still exist.
#pragma once

#include "tests/support/ProgramHarness.h"

class HostHarness : public ProgramHarness {
public:
    HostHarness();
    ~HostHarness();

    // The link, detection and configuration values back at program start (a
    // table's next row); windows, bindings and the connection state stay.
    void ResetHostValues();
    // The windows gone and an open adapter closed, as the program's end leaves
    // them (a test on the adapter library, before the harness goes).
    void EndRun();

private:
    void CloseWindows();
};
