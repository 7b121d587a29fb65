// The monitor's controller option buttons: their click handlings (which group
// boxes each controller shows) and selecting one from code, which runs its click.
#pragma once

#include <span>

#include "diag/monitor/MonitorModel.h"

namespace diag {

// One group box set shown or hidden; a list of them is set in its order.
struct GroupStep {
    ui::GroupBox MonitorModel::*group;
    bool shown;
};
void ShowGroups(MonitorModel& m, std::span<const GroupStep> steps);
// The groups the scrubber option's click sets: the scrubber groups shown,
// the CR and SepEx groups, Frame5 and Capture1 hidden.
std::span<const GroupStep> ScrubberOptionGroups();

void Scrubber_select_Click(MonitorModel& m);
void Sepex_select_Click(MonitorModel& m);
void SelectScrubber(MonitorModel& m);
void SelectSepex(MonitorModel& m);

}  // namespace diag
