// Where each recorded field comes from: the boxes and window variables that
// the other areas of the monitor fill.
#pragma once

#include <string>

struct MonitorModel;

namespace recorders {

// Appends the value of scrubber record column 1..55 (the columns before the
// two time columns of layout A; layout B uses 1..48) as the window shows it.
void AppendScrubberValue(std::string& out, const MonitorModel& m, int column);
// The customer id text, item 43.
const std::string& CustomerIdText(const MonitorModel& m);
// Fields 1..15 of a SepEx capture row and of a cycle test row.
const std::string& SepexCaptureField(const MonitorModel& m, int field);
const std::string& CycleTestField(const MonitorModel& m, int field);

} // namespace recorders
