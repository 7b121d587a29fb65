// Plain models of a window's controls. The logic writes texts, captions and
// visibility here; the window's form copies them into its widgets after each
// handler. Tests read them without any window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Colours.h"

namespace ui {

struct TextBox {
    std::string Text;
    bool Visible = true;
    bool Enabled = true;
};

struct Label {
    std::string Caption;
    bool Visible = true;
};

struct GroupBox {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;  // a disabled group box disables every control inside it
};

struct OptionButton {
    std::string Caption;
    bool Visible = true;
    bool Value = false;  // selected
    bool Enabled = true;
    bool Bold = false;  // bold caption
    bool TabStop = true;
};

// A check box: Value is true while ticked.
struct CheckBox {
    std::string Caption;
    bool Value = false;
    bool Visible = true;
    bool Enabled = true;
};

// A list box: its entries, top first.
struct ListBox {
    std::vector<std::string> List;
    bool Visible = true;
};

// A command button: its caption, and whether it is shown and can be pressed.
struct Button {
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
};

// A control whose place and size the logic sets (twips), with its caption or text.
struct PlacedControl {
    std::string Text;  // caption of a button or label, text of a box
    bool Visible = true;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Enabled = true;
};

// A focus request: the logic names the control that is to receive the focus;
// the form moves it on its next sync and clears the request.
struct FocusRequest {
    std::string control;  // objectName, empty: no request
};

// A lamp: a filled circle with a border, in the colours of ui/Colours.h.
struct Lamp {
    uint32_t FillColor = kWhite;
    uint32_t BorderColor = kWhite;
    bool Visible = true;
    int Left = 0, Top = 0, Width = 0, Height = 0;  // twips

    // Fill and border set together, as the lamps are always lit.
    void Light(uint32_t colour) { FillColor = BorderColor = colour; }
};

// A colour as "0x" and six upper-case hexadecimal digits ("0x00FF00").
std::string ColourText(uint32_t colour);

// A window timer: its period and whether it runs.
struct TimerModel {
    int IntervalMs = 0;
    bool Enabled = false;
};

// Adds a line to a multi-line box, dropping the oldest lines beyond maxLines.
void AppendBounded(TextBox& box, const std::string& text, std::size_t maxLines);
// Replaces the box's text, then drops the oldest lines beyond maxLines as
// AppendBounded does.
void ReplaceBounded(TextBox& box, const std::string& text, std::size_t maxLines);

}  // namespace ui
