// This build's cycle test steps in its window (its recorders are the shared
// ones, with layout D for the scrubber test record).
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace diag {
struct MonitorWindowParts;
}

namespace output_test {

// The cycle test's start: the diagnostic mode left with the outputs off, then
// Frame1 and Frame2 disabled. Nothing enables them again.
void CycleTestStarts(diag::MonitorContext& ctx);

// The cycle test's steps in the window: its start above, and Frame5 (designed
// too small for its Stop button) standing above the frames it overlaps at the
// size that shows its contents while the test runs, back to its design size
// when it ends.
void AddCycleTestSteps(diag::MonitorWindowParts& window);

// The size that shows the cycle test's controls (the base window's Frame5).
inline constexpr int kCycleTestFrameWidth = 6855;
inline constexpr int kCycleTestFrameHeight = 1575;

}  // namespace output_test
