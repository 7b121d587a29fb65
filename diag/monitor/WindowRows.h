// The monitor window's own controls as rows: one row per control with its
// objectName, kind, model, parent, place in twips and caption. The base
// window is BaseWindowRows(); a build composes its window from those rows as
// the host composes its commands (Without, Moved, With, Captioned), and the
// window makes and binds one widget per row, in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diag/monitor/MonitorModel.h"

namespace diag {

// A place in twips; a width or height of 0 keeps the control's own.
struct TwipsPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

enum class ControlKind : uint8_t {
    Label,         // caption from its model when it has one, else the row's
    Dot,           // a label whose caption is centred in its place (the "." of a version)
    TextBox,       // one line
    ReadOnlyBox,   // one line, read-only, red text (a value only the tick writes)
    MultiLineBox,  // with a vertical scroll bar
    Button,
    PanelButton,  // the "Panel" toggle: shown and enabled as its model says
    GroupBox,     // kept on screen while a recorder in it runs
    OptionButton,
    ListBox,  // entries only ever added: it follows the model's new ones
};

// The model a row's widget is bound to: none, a member of the window's model,
// or a model the row brings (its first state; MonitorModel::Box and List
// hold it by the row's name for the windows that have the row).
using RowModel = std::variant<std::monostate, ui::TextBox MonitorModel::*, ui::Label MonitorModel::*,
                              ui::GroupBox MonitorModel::*, ui::OptionButton MonitorModel::*, ui::TextBox, ui::ListBox>;

struct WindowRow {
    std::string name;
    ControlKind kind;
    RowModel model;
    std::string parent;  // objectName of the group box it sits in; empty: the window
    TwipsPlace place;
    std::string caption;  // for a control bound to a captioned model: empty keeps the model's
};
using WindowRows = std::vector<WindowRow>;

// The base window: the identity row with the co-processor version in two
// boxes, the "Panel" button, the group boxes, the debug box's contents and the
// controller options.
const WindowRows& BaseWindowRows();
// STM8_Ver: the co-processor version in one box, read-only, red text, 735 x
// 285 twips at 15000,120 beside Label8.
WindowRow CoProcessorVersionRow();
// Controller_Code_Array: the list of node codes, 735 x 300 twips at the
// build's place; no entries until the tick adds one.
WindowRow NodeListRow(int left, int top);

// Each composition throws std::invalid_argument for a name no row has, so a
// misspelt name stops the build's start instead of changing nothing.
// The rows without those of these names (a group box's contents go with it).
WindowRows Without(WindowRows rows, std::initializer_list<std::string_view> names);
// The row of that name inside another parent at another place.
WindowRows Moved(WindowRows rows, std::string_view name, std::string parent, TwipsPlace place);
// The rows with a caption of the build's on the row of that name.
WindowRows Captioned(WindowRows rows, std::string_view name, std::string caption);
// The rows followed by the build's own.
WindowRows With(WindowRows rows, std::initializer_list<WindowRow> added);

// The row of that name; null when there is none.
const WindowRow* FindRow(const WindowRows& rows, std::string_view name);

}  // namespace diag
