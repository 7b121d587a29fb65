// Places (twips) and design captions of the scrubber controller's controls.
// Shared by the plain model (design captions) and the window (geometry).
#pragma once

#include <span>

namespace diag::scrubber {

// Where a control stands: the performance group box, the runtime group box or
// directly on the window.
enum class Area { Performance, Runtime, Window };

struct Place {
    Area area;
    int left, top, width, height;
};

// One element of the label array SC3120Label.
struct LabelSpec {
    int index;
    const char* caption;
    Place place;
    bool visible;
};

// Every element of SC3120Label, each once.
std::span<const LabelSpec> Labels();
Place Label1Place();  // "Customer ID", beside item 43
Place Label2Place();  // "Battery Type", beside item 46

// Runtime item box n (0..54).
Place ItemPlace(int item);
bool ItemVisible(int item);
Place DirectionPlace();
// SC_Performance(i), i in {1, 2, 7, 8}.
Place PerformancePlace(int index);

// Bit-box rows and switch boxes of the runtime group box.
enum class BitRow {
    InputFlag,
    InputFlag1,
    InputFlag2,
    InputFlag3,
    InputFlag4,
    InputFlag5,
    InputFlag17,
    InputFlag18,
    ErrorFlag,
    ErrorFlag1,
    InputSw
};
Place BitBoxPlace(BitRow row, int element);

// Top of row r of the runtime group box.
constexpr int RowTop(int r)
{
    return 360 + 480 * r;
}

}  // namespace diag::scrubber