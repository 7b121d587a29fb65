// The runtime monitor's own controls: the co-processor box, the controller
// list below Total_Parameter, and the fifth error-flag box with its label
// "EEPROM ERR" in the scrubber runtime group.
#pragma once

namespace diag {
struct MonitorWindowParts;
}

namespace runtime_monitor {

void AddWindowControls(diag::MonitorWindowParts& window);

}  // namespace runtime_monitor
