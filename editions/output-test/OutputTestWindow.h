// The output-test build's window: how it differs from the base window's
// design (controls left out, places, captions, its size) and the controls
// only it has (the CAN information, identity, Input Check, Output Check,
// Dashboard Check and Output Information frames, the lamps, the node list).
#pragma once

#include "diag/monitor/MonitorWindowDesign.h"

namespace diag {
struct MonitorWindowParts;
}

namespace output_test {

// Places in twips, inside the window's client area unless a frame is named.
inline constexpr diag::TwipsPlace kWindowPlace{200, 100, 16500, 10700};

diag::MonitorWindowDesign OutputTestWindowDesign();

// The build's own frames and controls, bound to OutputTestState and to the
// shared models; the small controller frames stacked above Input Check.
void AddWindowControls(diag::MonitorWindowParts& window);

}  // namespace output_test
