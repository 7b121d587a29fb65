// The link parts of a host build: how its detection window loads, what an
// unreadable database does, what its detection does, the commands it puts on
// the bus and the replies it takes. The host communicator is one build; a
// program carrying another installs its own before the detection window is
// made.
#pragma once

#include "host/link/CanInitLoad.h"
#include "host/link/Detection.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ReceiveDispatcher.h"

namespace host {

struct HostLinkBuild {
    CanInitLoadOptions load;  // Can_Init::Form_Load
    DetectionProfile detection;
    CommandTable commands = CommandRows();    // SendCommand
    ReplyTables replies = HostReplyTables();  // DispatchTick
};

// Today's host communicator.
const HostLinkBuild& HostCommunicatorLinkBuild();

// The build the detection window and the program's link take when they are
// made; the descriptor must live as long as the program (a static table).
void InstallHostLink(const HostLinkBuild& build);
const HostLinkBuild& InstalledHostLink();
// Points the link at the build's command rows and reply tables.
void UseLinkTables(HostLink& link, const HostLinkBuild& build);

}  // namespace host
