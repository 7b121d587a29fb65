// A record's layout as a table: one row per column, each with its header
// title, the separator written before that title in the header line, and
// where the column's value comes from. A build that records other columns
// adds a table; the recorders only walk the rows.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/Clock.h"

namespace diag {
struct MonitorModel;
}

namespace diag::recorders {

// What a column's value is read from.
struct RowInput {
    const MonitorModel& m;
    const ui::LocalDateTime& now;
};
// Appends the column's value as the window shows it.
using ColumnSource = void (*)(std::string& out, const RowInput& in);

struct RecordColumn {
    std::string_view title;
    std::string_view separator;  // before the title in the header line; none for the first column
    ColumnSource source;
};

// A layout's columns are the rows of its tables in order; layouts that share
// columns share the table that holds them.
struct RecordLayout {
    std::span<const std::span<const RecordColumn>> parts;
    // Whether a record file starts with the header line of the titles.
    bool headerLine = false;
};
// Layouts are compared by identity: each table exists once.
inline bool operator==(const RecordLayout& a, const RecordLayout& b)
{
    return &a == &b;
}

// Picks the scrubber test record's layout for the customer id text (item 43).
using LayoutRule = const RecordLayout& (*)(std::string_view customerIdText);

// A build's recorders: the rule for the scrubber test record and the other
// records' layouts (none where the build has no such recorder).
struct RecorderLayouts {
    LayoutRule scrubberTest = nullptr;
    const RecordLayout* sepexCapture = nullptr;
    const RecordLayout* cycleTest = nullptr;
    // Whether the window has the scrubber recorder's period box; without it
    // the recorder samples every 0.1 s.
    bool periodBox = true;
};

// The base build's tables.
extern const RecordLayout ScrubberTestLayoutA;  // customers that record water flow
extern const RecordLayout ScrubberTestLayoutB;
// The English builds' scrubber records: C with its header, D rows alone.
extern const RecordLayout ScrubberTestLayoutC;
extern const RecordLayout ScrubberTestLayoutD;
extern const RecordLayout SepexCaptureLayout;
extern const RecordLayout CycleTestLayout;
// The base build's recorders.
const RecorderLayouts& BaseRecorderLayouts();
// Recorders without the period box whose scrubber record is always C, or D;
// the base SepEx capture and cycle test.
const RecorderLayouts& LayoutCRecorderLayouts();
const RecorderLayouts& LayoutDRecorderLayouts();

int ColumnCount(const RecordLayout& layout);
// Header text of a column (1-based), without its separator; empty outside the layout.
std::string_view ColumnTitle(const RecordLayout& layout, int column);
// The header line (no line end).
std::string RecordHeader(const RecordLayout& layout);
// One row (no line end) into out, which is cleared first; values joined by ",".
void BuildRow(std::string& out, const RecordLayout& layout, const MonitorModel& m, const ui::LocalDateTime& now);

}  // namespace diag::recorders