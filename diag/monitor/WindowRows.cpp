/*
 * Defines the base table of the monitor window's controls and pure functions that derive a build's
 * table from it. Each composition takes the rows by value and returns the changed copy, so calls
 * chain and the static base table is never altered. Row order is the order widgets are made, so a
 * group box's row must come before the rows that name it as parent. Find throws for an unknown
 * name; FindRow returns null instead.
 */
#include "diag/monitor/WindowRows.h"

#include <algorithm>
#include <stdexcept>

namespace diag {

namespace {

using K = ControlKind;
using M = MonitorModel;

// Width of the firmware version boxes: "255" whole. The layout's boxes are
// 300 wide; the left edges are kept, and each "." label starts at the right
// edge of the box before it and reaches the next box, its dot centred.
constexpr int VersionBox = 360;

// Group boxes come before the debug box's contents and the controller options, and Capture1 comes
// after Sepex_HB_runtime_frame, so every parent already exists when its children are made.
WindowRows MakeBaseRows()
{
    // Each Dot fills the gap between two version boxes: Label5 starts at 7080 + 360 = 7440 and is
    // 7560 - 7440 = 120 wide. The STM8 boxes and Control_Panel carry their own ui::TextBox models
    // instead of members of the window's model.
    return {
        {"Text1", K::MultiLineBox, &M::Text1, "", {240, 120, 2895, 495}, ""},
        {"Label124", K::Label, &M::Label124, "", {3240, 120, 1455, 255}, ""},
        {"Controller_ID", K::TextBox, &M::Controller_ID, "", {4680, 120, 885, 285}, ""},
        {"Label3", K::Label, &M::Label3, "", {3240, 480, 1455, 255}, ""},
        {"Total_Parameter", K::TextBox, &M::Total_Parameter, "", {4680, 480, 885, 285}, ""},
        {"Label9", K::Label, &M::Label9, "", {5640, 195, 1455, 255}, ""},
        {"Firmware_Major", K::TextBox, &M::Firmware_Major, "", {7080, 120, VersionBox, 285}, ""},
        {"Label5", K::Dot, {}, "", {7080 + VersionBox, 120, 7560 - 7080 - VersionBox, 285}, "."},
        {"Firmware_Minor", K::TextBox, &M::Firmware_Minor, "", {7560, 120, VersionBox, 285}, ""},
        {"Label4", K::Dot, {}, "", {7560 + VersionBox, 120, 8040 - 7560 - VersionBox, 285}, "."},
        {"Firmware_Minor_Minor", K::TextBox, &M::Firmware_Minor_Minor, "", {8040, 120, VersionBox, 285}, ""},
        {"Label6", K::Label, &M::Label6, "", {8640, 195, 1455, 255}, ""},
        {"Code_Checksum", K::TextBox, &M::Code_Checksum, "", {10200, 120, 735, 285}, ""},
        // Wider than the layout's 1455, up to the box beside it, for "EEPROM Checksum".
        {"Label7", K::Label, &M::Label7, "", {11400, 195, 1545, 255}, ""},
        {"EE_Checksum", K::TextBox, &M::EE_Checksum, "", {12960, 120, 735, 285}, ""},
        {"Label8", K::Label, &M::Label8, "", {14160, 195, 855, 255}, ""},
        {"STM8_Major", K::TextBox, ui::TextBox{}, "", {15120, 120, 255, 285}, ""},
        {"Label10", K::Label, {}, "", {15380, 195, 100, 255}, "."},
        {"STM8_Minor", K::TextBox, ui::TextBox{}, "", {15480, 120, 255 + 300, 285}, ""},
        // Hidden and disabled until an edition's start shows it.
        {"Control_Panel", K::PanelButton, ui::TextBox{"", false, false}, "", {16920, 120, 1095, 375}, "Panel"},

        {"SC_performance_frame", K::GroupBox, &M::SC_performance_frame, "", {80, 840, 5535, 9495}, ""},
        {"SC_HB_runtime_frame", K::GroupBox, &M::SC_HB_runtime_frame, "", {5640, 600, 14535, 9855}, ""},
        {"Sepex_performance_frame", K::GroupBox, &M::Sepex_performance_frame, "", {120, 960, 7455, 8895}, ""},
        {"Sepex_HB_runtime_frame", K::GroupBox, &M::Sepex_HB_runtime_frame, "", {7800, 720, 8415, 9855}, ""},
        {"Frame5", K::GroupBox, &M::Frame5, "", {120, 8640, 6855, 1575}, ""},
        {"CR1_HB_runtime_frame", K::GroupBox, &M::CR1_HB_runtime_frame, "", {16320, 720, 2655, 8295}, ""},
        {"CR2_HB_runtime_frame", K::GroupBox, &M::CR2_HB_runtime_frame, "", {13320, 720, 2655, 8295}, ""},
        {"Frame1", K::GroupBox, &M::Frame1, "", {14640, 2760, 5415, 2535}, ""},
        {"Debugframe", K::GroupBox, &M::Debugframe, "", {9480, 1800, 5055, 3135}, ""},
        {"Controller_select", K::GroupBox, &M::Controller_select, "", {6480, 6120, 4095, 1335}, ""},
        {"Capture1", K::GroupBox, &M::Capture1, "Sepex_HB_runtime_frame", {120, 8400, 4095, 1335}, ""},

        // The debug box: never shown.
        {"Command1", K::Button, {}, "Debugframe", {120, 2640, 975, 375}, "Connect"},
        {"Command4", K::Button, {}, "Debugframe", {1200, 2640, 975, 375}, "Disconnect"},
        {"Text3_label", K::Label, {}, "Debugframe", {120, 240, 1575, 255}, "Receive from CR1"},
        {"Text3", K::MultiLineBox, &M::Text3, "Debugframe", {120, 480, 1575, 735}, ""},
        {"Text5_label", K::Label, {}, "Debugframe", {1740, 240, 1575, 255}, "Receive from CR2"},
        {"Text5", K::MultiLineBox, &M::Text5, "Debugframe", {1740, 480, 1575, 735}, ""},
        {"Text16_label", K::Label, {}, "Debugframe", {3360, 240, 1575, 255}, "Receive from Motor"},
        {"Text16", K::MultiLineBox, &M::Text16, "Debugframe", {3360, 480, 1575, 735}, ""},
        {"Text6_label", K::Label, {}, "Debugframe", {120, 1320, 1575, 255}, "Hear Beat to CR1"},
        {"Text6", K::MultiLineBox, &M::Text6, "Debugframe", {120, 1560, 1575, 735}, ""},
        {"Text7_label", K::Label, {}, "Debugframe", {1740, 1320, 1575, 255}, "Hear Beat to CR2"},
        {"Text7", K::MultiLineBox, &M::Text7, "Debugframe", {1740, 1560, 1575, 735}, ""},
        {"Text21_label", K::Label, {}, "Debugframe", {3360, 1320, 1575, 255}, "Hear Beat to Motor"},
        {"Text21", K::MultiLineBox, &M::Text21, "Debugframe", {3360, 1560, 1575, 735}, ""},

        // The controller options: hidden with their group box, the selection state.
        {"Sepex_select", K::OptionButton, &M::Sepex_select, "Controller_select", {120, 240, 1935, 255}, ""},
        {"CR1_select", K::OptionButton, &M::CR1_select, "Controller_select", {120, 600, 1935, 255}, ""},
        {"CR2_select", K::OptionButton, &M::CR2_select, "Controller_select", {120, 960, 1935, 255}, ""},
        {"Scrubber_select", K::OptionButton, &M::Scrubber_select, "Controller_select", {2160, 240, 1935, 255}, ""},
        {"PM70A_select", K::OptionButton, &M::PM70A_select, "Controller_select", {2160, 720, 1935, 255}, ""},
    };
}

// Returns the first row of that name, so with duplicate names later ones are never found. The
// exception message carries the name.
WindowRows::iterator Find(WindowRows& rows, std::string_view name)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const WindowRow& r) { return r.name == name; });
    if (it == rows.end()) throw std::invalid_argument("no window row named " + std::string(name));
    return it;
}

}  // namespace

// A function-local static is built once, on the first call, and every caller shares the same
// table; the compositions work on copies of it.
const WindowRows& BaseWindowRows()
{
    static const WindowRows rows = MakeBaseRows();
    return rows;
}

// Every name is looked up before anything is erased, so an unknown name throws and no row is
// removed.
WindowRows Without(WindowRows rows, std::initializer_list<std::string_view> names)
{
    // The list grows while it is walked by index, so children of removed children are reached too.
    // Removing Debugframe also takes its 14 buttons, labels and boxes; removing
    // Sepex_HB_runtime_frame takes Capture1. The membership test keeps a row from being queued
    // twice.
    std::vector<std::string> gone;
    for (std::string_view name : names) gone.push_back(Find(rows, name)->name);
    // A group box's contents go with it, and theirs with them.
    for (std::size_t i = 0; i < gone.size(); ++i)
        for (const WindowRow& r : rows)
            if (r.parent == gone[i] && std::find(gone.begin(), gone.end(), r.name) == gone.end())
                gone.push_back(r.name);
    // Rows are erased in one pass at the end, after the whole set is known, so the loops above
    // never walk a vector that is shrinking.
    std::erase_if(rows, [&](const WindowRow& r) { return std::find(gone.begin(), gone.end(), r.name) != gone.end(); });
    return rows;
}

// Changes the parent and place only; the model, kind and caption stay.
WindowRows Moved(WindowRows rows, std::string_view name, std::string parent, TwipsPlace place)
{
    const auto it = Find(rows, name);
    it->parent = std::move(parent);
    it->place = place;
    // Placed after its new parent, which is made first.
    if (!it->parent.empty()) {
        // The row is moved out before erase, because the iterator is invalid afterwards. A row
        // moved to the window itself (empty parent) keeps its position.
        WindowRow row = std::move(*it);
        rows.erase(it);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Replaces only the caption; for a row bound to a captioned model an empty caption leaves the
// model's own.
WindowRows Captioned(WindowRows rows, std::string_view name, std::string caption)
{
    Find(rows, name)->caption = std::move(caption);
    return rows;
}

// Added rows go after all existing ones, so they may name any base group box as parent. Names are
// not checked, so a duplicate shadows nothing: Find still returns the earlier row.
WindowRows With(WindowRows rows, std::initializer_list<WindowRow> added)
{
    rows.insert(rows.end(), added.begin(), added.end());
    return rows;
}

// Carries its own ui::TextBox model, held by the model by row name in windows that have this row.
WindowRow CoProcessorVersionRow()
{
    return {"STM8_Ver", K::ReadOnlyBox, ui::TextBox{}, "", {15000, 120, 735, 285}, ""};
}

// Only the position comes from the build; the size is fixed and the list starts with no entries.
WindowRow NodeListRow(int left, int top)
{
    return {"Controller_Code_Array", K::ListBox, ui::ListBox{}, "", {left, top, 735, 300}, ""};
}

// The same first-match search as Find, but it reports absence as null instead of throwing.
const WindowRow* FindRow(const WindowRows& rows, std::string_view name)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const WindowRow& r) { return r.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace diag
