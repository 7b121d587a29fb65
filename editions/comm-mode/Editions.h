// The program "ZQMT3120_Comunication_mode ENG": the communication-mode build
// in three editions, its monitor captioned "CAN Communication".
#pragma once

#include "connection/Edition.h"

namespace comm_mode {

const connection::EditionTable& CommModeEditions();

}  // namespace comm_mode
