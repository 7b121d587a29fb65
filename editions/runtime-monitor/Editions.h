// The program "ZQMT3120_Runtime ENG": the runtime-monitor build in three
// editions, titled "Ombril CAN Scrubber Controller Runtime Tool V1.4", with the
// dialog's Chinese design texts.
#pragma once

#include "connection/Edition.h"

namespace runtime_monitor {

const connection::EditionTable& RuntimeMonitorEditions();

}  // namespace runtime_monitor
