// The host communicator's views: the main window made and loaded on its first
// use (the detection writes it on a connect), its states registered in the
// program's engine; and the program's editions, whose dialog installs them.
#pragma once

#include "connection/Edition.h"
#include "host/views/HostBuild.h"

namespace host {

class Wardex;

// VELKOR_HOST_CAN's editions: the link's two editions (HostEditions()), whose
// dialog installs the host communicator's build at its load, before the start
// opens the detection window. The dialog's profile lives with the link, which
// cannot name the views; this table joins them, so the program's main is the
// same call as every other program's.
const connection::EditionTable& HostCommunicatorEditions();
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
