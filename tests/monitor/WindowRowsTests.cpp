// The monitor window's rows and their composition: a name no row has stops
// the composition, a group box takes its contents with it, a moved row comes
// after its new parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "diag/monitor/WindowRows.h"

using namespace diag;

namespace {

// Row names in the order the composition holds them, so tests can compare positions and whole
// orders.
std::vector<std::string> Names(const WindowRows& rows)
{
    std::vector<std::string> out;
    for (const WindowRow& r : rows) out.push_back(r.name);
    return out;
}

bool Has(const WindowRows& rows, const std::string& name)
{
    return FindRow(rows, name) != nullptr;
}

// One pass over the base rows: a name already in seen is a duplicate, and a parent must already
// have appeared exactly once, so each parent comes before its contents.
TEST(WindowRows, EveryNameOnceAndEveryParentBeforeItsContents)
{
    const WindowRows& rows = BaseWindowRows();
    std::vector<std::string> seen;
    for (const WindowRow& r : rows) {
        EXPECT_EQ(0, std::count(seen.begin(), seen.end(), r.name)) << r.name;
        if (!r.parent.empty()) {
            EXPECT_EQ(1, std::count(seen.begin(), seen.end(), r.parent)) << r.name;
        }
        seen.push_back(r.name);
    }
}

TEST(WindowRows, AMisspeltNameStopsTheComposition)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"Without",
         [] {
             // Text1 is a real row (it survives the Debugframe removal below) but Frame_1 is not,
             // so one unknown name among known ones is enough to throw.
             Without(BaseWindowRows(), {"Text1", "Frame_1"});
         }},
        {"Moved", [] { Moved(BaseWindowRows(), "Txet1", "", {}); }},
        {"Captioned", [] { Captioned(BaseWindowRows(), "Label99", "x"); }},
    };
    for (const auto& [what, compose] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(compose(), std::invalid_argument);
    }
}

TEST(WindowRows, AGroupBoxLeftOutTakesItsContents)
{
    // Leaving out a group box also drops every row inside it, such as Command1 and Text3 under
    // Debugframe, while rows outside it stay.
    const WindowRows rows = Without(BaseWindowRows(), {"Debugframe", "Label9"});
    for (const char* gone : {"Debugframe", "Label9", "Command1", "Command4", "Text3", "Text3_label", "Text21"})
        EXPECT_FALSE(Has(rows, gone)) << gone;
    for (const char* kept : {"Text1", "Label6", "Controller_select", "Sepex_select"})
        EXPECT_TRUE(Has(rows, kept)) << kept;
    // The two named rows and everything inside them come to sixteen rows.
    EXPECT_EQ(BaseWindowRows().size() - 16, rows.size());
}

TEST(WindowRows, MovedComesAfterItsNewParentWithItsPlaceAndCaption)
{
    // Frame4 is a new group box with no parent, which is why the result has one row more than the
    // base.
    WindowRows rows = With(BaseWindowRows(), {{"Frame4", ControlKind::GroupBox, {}, "", {4560, 120, 9135, 975}, ""}});
    rows = Moved(std::move(rows), "Label5", "Frame4", {240, 405, 1215, 255});
    rows = Captioned(std::move(rows), "Label5", "Firmware Rev");
    const std::vector<std::string> names = Names(rows);
    const auto frame = std::find(names.begin(), names.end(), "Frame4");
    const auto label = std::find(names.begin(), names.end(), "Label5");
    ASSERT_NE(names.end(), label);
    // Iterators into the same names vector compare by position, so this checks that Label5 now
    // follows its new parent Frame4.
    EXPECT_LT(frame, label);
    const WindowRow& moved = *FindRow(rows, "Label5");
    EXPECT_EQ("Frame4", moved.parent);
    EXPECT_EQ(405, moved.place.top);
    EXPECT_EQ(1215, moved.place.width);
    EXPECT_EQ("Firmware Rev", moved.caption);
    EXPECT_EQ(BaseWindowRows().size() + 1, rows.size());
    // A row moved within the window keeps its place in the order.
    const WindowRows same = Moved(BaseWindowRows(), "Label4", "", {5010, 480, 135, 285});
    // Label4 keeps an empty parent and gets only a new place, so the name order matches the base
    // exactly.
    EXPECT_EQ(Names(BaseWindowRows()), Names(same));
}

}  // namespace
