// Handling of every heartbeat page frame (0x080).
#pragma once

#include <optional>
#include <span>

#include "diag/monitor/MonitorContext.h"

namespace diag::scrubber {

// What a build's heartbeat page handling does beside the shared steps.
struct PageRules {
    // Nodes whose pages are scrubber pages, stored and decoded.
    std::span<const int> scrubberNodes;
    // Customer ids whose item 29 is a water flow level ("Water Flow Level",
    // "Hydrel ON"); the others get "Brush Adjust Flag". Unset: no water-flow
    // captions at all, SC3120Label(5) keeps its design caption.
    std::optional<std::span<const double>> waterFlowCustomers;
    // A scrubber page opens the way to the panel (Control_Panel_Allowed) and
    // lays the panel out for the customer id.
    bool panelSteps = false;
    // The SepEx controller's first detection lists its node ("28") in
    // Controller_Code_Array.
    bool listsSepex = false;
    // Every direction code other than 1 and 2 shows "MID"; off: only 0 does,
    // and other codes leave SC_Direction as it is.
    bool midForOtherDirections = false;
    // The group boxes set on every page while the scrubber or the SepEx option
    // is selected; unset: the scrubber option's click, the SepEx groups.
    void (*scrubberFrames)(MonitorModel&) = nullptr;
    void (*sepexFrames)(MonitorModel&) = nullptr;
    // The SepEx controller's first detection selects its option; unset: the
    // selection and its click handling, whether or not it was selected.
    void (*selectSepex)(MonitorContext&) = nullptr;
    // Runs on every stored scrubber page right after the caption set.
    void (*afterCaptions)(MonitorContext&) = nullptr;
};

// The base build's rules: nodes 29, 41 and 43, water-flow ids 18, 27 and 28,
// the panel steps, no list.
const PageRules& BasePageRules();

// Node and page bytes on the debug boxes, detection of the scrubber and SepEx
// controllers, the group boxes of the selected controller, the SepEx page,
// and for the scrubber controller its page image and displays.
void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules);
// The same with the base build's rules (the base build's dispatch row).
void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace diag::scrubber
