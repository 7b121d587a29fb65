// A heartbeat page from a scrubber node (0x080): its page stored, its image
// decoded into the displays.
#pragma once

#include <optional>
#include <span>

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/MonitorContext.h"

namespace diag::scrubber {

// What a build's scrubber page does beside the shared steps; the defaults are
// the base build's.
struct ScrubberPageRules {
    // Customer ids whose item 29 is a water flow level ("Water Flow Level",
    // "Hydrel ON"); the others get "Brush Adjust Flag". Unset: no water-flow
    // captions at all, SC3120Label(5) keeps its design caption.
    std::optional<std::span<const double>> waterFlowCustomers = diag::WaterFlowCustomerIds();
    // A scrubber page opens the way to the panel (Control_Panel_Allowed) and
    // lays the panel out for the customer id.
    bool panelSteps = true;
    // Every direction code other than 1 and 2 shows "MID"; off: only 0 does,
    // and other codes leave SC_Direction as it is.
    bool midForOtherDirections = false;
    // Runs on every stored page right after the caption set.
    void (*afterCaptions)(MonitorContext&) = nullptr;
};

// The panel steps, then the page stored; a stored page is decoded into the
// items, captions, drain items, performance values and flag boxes.
void HandleScrubberPage(MonitorContext& ctx, const CanFrameRecord& frame, const ScrubberPageRules& rules);

}  // namespace diag::scrubber
