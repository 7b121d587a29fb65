// The process-wide state every program shares, owned by one test at a time:
// the adapter binding, the connection state, the program's folder and the
// seams for boxes, asks, beeps, pauses and ending. The harness starts them
// from the program-start values and puts them back when it goes, so no test
// inherits another's and none has to remember a reset. A tool's harness
// (MonitorWindowHarness, HostHarness) adds its windows and values to it.
// Make it after the adapter it binds, so the tool's windows go while the
// adapter still exists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "connection/CanAdapter.h"

class ProgramHarness {
public:
    ProgramHarness();
    // The adapter bound from the start.
    explicit ProgramHarness(connection::CanAdapter& adapter);
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    // The adapter the windows use until the harness goes (or another is bound).
    void UseAdapter(connection::CanAdapter& adapter);
    // The program's folder (setup files, records) until the harness goes.
    void UseProgramFolder(const std::string& folder);
    // The connection state back at program start; the binding stays.
    void ResetConnection();

    // Boxes shown (text, title) and ends asked for, written down instead of
    // shown or acted on; a test may set its own handlers instead.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<int> ends;

protected:
    // Boxes, pauses and ends silenced: a window's unload may pause or show a box.
    static void Silence();
    // Boxes and ends written down again, pauses real.
    void Record();

private:
    void ResetProgram();
};
