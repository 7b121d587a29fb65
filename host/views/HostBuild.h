// A host build: the link parts (host/link/HostLinkBuild.h) and the window
// parts: what its setup write does around the lines and the main window's
// design. The host communicator
// is HostCommunicatorBuild(); a program carrying another build installs it
// with InstallHostViews before the detection window or the main window is
// made.
#pragma once

#include "host/link/HostLinkBuild.h"
#include "host/views/SetupTransfer.h"
#include "host/views/WardexDesign.h"

namespace host {

struct HostBuild {
    HostLinkBuild link;
    SetupTransferOptions transfer;  // SetupTransfer, SetupCheckTarget
    WardexDesign design;            // Wardex, WardexCore, ListLayout
};

// Today's host communicator.
const HostBuild& HostCommunicatorBuild();

}  // namespace host
