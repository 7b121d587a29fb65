// The host communicator's process-wide state, owned by one test at a time: the
// connection state and adapter binding, the program's folder, the link,
// detection and configuration values, the program's link with its engine, the
// detection window, the main window with its panels, and the seams for boxes,
// asks, beeps, pauses and ending. The harness starts everything from the
// program-start values and puts everything back when it goes, so no test
// inherits another's windows or values and none has to remember a reset.
// Make it after the adapters it binds, so the windows go while they still exist.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "connection/CanAdapter.h"

class HostHarness {
public:
    HostHarness();
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    // The adapter the host's windows use until the harness goes (or another is bound).
    void UseAdapter(connection::CanAdapter& adapter);
    // The program's folder (config.mdb, setup files) until the harness goes.
    void UseProgramFolder(const std::string& folder);
    // The link, detection and configuration values back at program start (a
    // table's next row); windows, bindings and the connection state stay.
    void ResetHostValues();
    // The windows gone and an open adapter closed, as the program's end leaves
    // them (a test on the adapter library, before the harness goes).
    void EndRun();

    // Boxes shown (text, title) and ends asked for, written down instead of
    // shown or acted on; a test may set its own handlers instead.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<int> ends;

private:
    void CloseWindows();
    void ResetAll();
};
