// The monitor's controller option buttons: their click handlings (which group
// boxes each controller shows) and selecting one from code, which runs its click.
#pragma once

namespace diag {

struct MonitorModel;

void Scrubber_select_Click(MonitorModel& m);
void Sepex_select_Click(MonitorModel& m);
void SelectScrubber(MonitorModel& m);
void SelectSepex(MonitorModel& m);

}  // namespace diag
