// Handling of every heartbeat page frame (0x080) by the build's rules
// (MonitorBuild::heartbeat): the node noted, the group boxes of the selected
// controller set, and the page handed to its node's page step.
#pragma once

#include "diag/monitor/MonitorContext.h"
#include "diag/monitor/heartbeat/PageRules.h"

namespace diag::heartbeat {

// Node and page bytes on the debug boxes, Controller_Code, the first
// detection of the scrubber (node 29) and SepEx (node 28) controllers and
// their selection.
void NoteNode(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules);
// The group boxes of the first selected option in the rules' frame choice.
void ShowChosenFrames(MonitorModel& m, const PageRules& rules);

// The shared 0x080 row: the node noted, the frames chosen and the page handed
// to its node's page step, all by the context's build's rules.
void HandleHeartbeatPage(MonitorContext& ctx, const CanFrameRecord& frame);

}  // namespace diag::heartbeat
