// The Input Check lamps and the Output Information boxes: after every
// received frame, whatever its identifier, they are worked out again from
// what the scrubber displays show (flag bits, switch positions, items,
// performance values), the scrubber's error value and Customer_ID. The output
// test learns its results from these boxes alone.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace output_test {

// The build's per-frame step: switch lamps, temperature lamps (model 28
// only), the accelerator bar, then the thirty boxes in their order.
void UpdateCheckIndicators(diag::MonitorContext& ctx, const CanFrameRecord& frame);

// Clears the three "Open" latches (traction, scrub deck, squeegee), so the
// next machine's open actuator shows again. The link-loss reset and
// "DIAGNOSTIC ON" call it.
void ClearOpenLatches(diag::MonitorContext& ctx);

}  // namespace output_test
