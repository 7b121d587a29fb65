// The host communicator's start: the main window made and loaded on its first
// use (the detection writes it on a connect), its states registered in the
// program's engine, then the program's dialog.
#pragma once

namespace host {

class Wardex;

// What the deliverable's main calls.
int StartHostCommunicator(int argc, char** argv);
// Lets the detection load the main window (StartHostCommunicator does it).
void InstallHostViews();

// The main window of this run, made, joined to the link and loaded on first use.
Wardex& TheWardex();
bool WardexMade();
void ResetWardexForTesting();

}  // namespace host
