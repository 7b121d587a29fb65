// The host communicator's start: the main window made and loaded on its first
// use (the detection writes it on a connect), its states registered in the
// program's engine, then the program's dialog.
#pragma once

#include "host/views/HostBuild.h"

namespace host {

class Wardex;

// What the deliverable's main calls: the host communicator's build installed,
// then the program's dialog.
int StartHostCommunicator(int argc, char** argv);
// Installs a build (before the detection window and the main window are
// made; the descriptor must live as long as the program) and lets the
// detection load the main window.
void InstallHostViews(const HostBuild& build = HostCommunicatorBuild());
const HostBuild& InstalledHostViews();

// The main window of this run, made, joined to the link and loaded on first use.
Wardex& TheWardex();
bool WardexMade();
void ResetWardexForTesting();

}  // namespace host
