// The earlier host build that the firmware download tool carries: the host
// communicator's link and windows with its own load options, detection
// profile, command rows and reply tables (the shared ones with rows taken
// out), and a setup write without the customer-id check and the write-mode
// pair.
#pragma once

#include "host/views/HostBuild.h"

namespace host_earlier {

const host::HostBuild& EarlierHostBuild();

}  // namespace host_earlier
