// The runtime monitor's own controls in the scrubber runtime group: the fifth
// error-flag box with its label "EEPROM ERR" (its co-processor box and node
// list are rows of its window).
#pragma once

namespace diag {
struct MonitorWindowParts;
}

namespace runtime_monitor {

void AddWindowControls(diag::MonitorWindowParts& window);

}  // namespace runtime_monitor
