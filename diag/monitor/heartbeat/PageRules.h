// What a build's heartbeat page handling (0x080) does beside the shared
// steps: which node's page goes to which page step, the group boxes each
// selected option shows, the SepEx controller's first detection and the
// scrubber page's rules. The defaults are the base build's.
#pragma once

#include <span>

#include "diag/monitor/ControllerSelect.h"
#include "diag/monitor/MonitorContext.h"
#include "diag/monitor/scrubber/ScrubberPage.h"

namespace diag::heartbeat {

struct PageRules;

// What a node's page is handed to.
using PageStep = void (*)(MonitorContext&, const CanFrameRecord&, const PageRules&);
struct NodePage {
    int node;
    PageStep step;
};
// The page steps: the scrubber page (with the rules' scrubber part) and the
// SepEx page.
void ScrubberPage(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules);
void SepexPage(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules);

// The group boxes set on every page while an option is selected.
struct OptionFrames {
    ui::OptionButton MonitorModel::*option;
    std::span<const GroupStep> groups;
};

// Node 28 the SepEx page; 29, 41 and 43 the scrubber page.
std::span<const NodePage> BaseNodePages();
// Node 28 the SepEx page; 29 alone the scrubber page.
std::span<const NodePage> Node29NodePages();
// The scrubber option: its click's groups; the SepEx option: the SepEx groups
// and Capture1, the scrubber groups and Frame5 hidden.
std::span<const OptionFrames> BaseFrameChoice();
// The scrubber option as the base; the SepEx option: the scrubber groups
// stay on screen, both SepEx groups go, and Capture1 is set visible inside
// its hidden group. Either way the scrubber groups are the ones shown.
std::span<const OptionFrames> ScrubberFramesEitherWay();

struct PageRules {
    // Tested by node; a node without a row stores no page.
    std::span<const NodePage> nodes = BaseNodePages();
    // Tested in order; the first selected option's groups are set, none
    // selected sets nothing.
    std::span<const OptionFrames> frameChoice = BaseFrameChoice();
    // The SepEx controller's first detection lists its node ("28") in
    // Controller_Code_Array.
    bool listsSepex = false;
    // The SepEx controller's first detection selects its option; unset: the
    // selection and its click handling, whether or not it was selected.
    void (*selectSepex)(MonitorContext&) = nullptr;
    scrubber::ScrubberPageRules scrubber;
};

// Whether the rules hand a node's pages to the scrubber page.
bool IsScrubberNode(const PageRules& rules, int node);

}  // namespace diag::heartbeat
