// The firmware download tool's start: the connection dialog of the earlier
// host build, whose start opens the download window.
#pragma once

#include "connection/Edition.h"

namespace host_earlier {

// " DEV" waits for OK; any other name connects at once.
connection::EditionTable Ombril_Yantel_CAN_IAPEditions();

}  // namespace host_earlier
