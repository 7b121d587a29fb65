// A build's monitor window: its own controls as rows (the base window's rows
// unless the build composes others), the area controls it does not have, the
// captions and places it gives controls, the captions its labels get under
// English texts, its place, its caption, its timers and the controls with
// logic it adds. The base design is the base rows with nothing left out or
// overridden, and no timers.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/WindowRows.h"

namespace diag {

// A base control, by its objectName, with a caption, a place and/or a
// visibility at design of the build's.
struct ControlOverride {
    std::string name;
    std::optional<std::string> caption;
    std::optional<TwipsPlace> place;
    std::optional<bool> visible = std::nullopt;
};

struct MonitorContext;
struct MonitorWindowParts;

// A timer of a build's window beside those every window has (Timer1, the
// receive tick; Timer2 and Timer3; Timer4, the cycle test's): its
// objectName, its period and what its tick runs.
struct BuildTimer {
    const char* name;
    int periodMs;
    void (*step)(MonitorContext&);
    // Started by the window's load; off: only the build's own logic starts it
    // (through MonitorHooks::SwitchTimer).
    bool fromLoad = true;
    // The widgets are brought up to date after every tick; off: at the
    // display's rate.
    bool syncEachTick = false;
};

// A label of the window and the caption it gets under English texts.
struct EnglishCaption {
    ui::Label MonitorModel::*label;
    const char* caption;
};

struct MonitorWindowDesign {
    // The window's own controls, made in order (see WindowRows.h).
    WindowRows rows = BaseWindowRows();
    // objectNames of the area folders' controls (those the scrubber, CR and
    // SepEx, and recorder builders make) the window does not have: no widget
    // of such a name is created and nothing is bound to it. The window's own
    // controls are left out of its rows instead (Without).
    std::vector<std::string> leftOut;
    // Applied once every control exists, in order.
    std::vector<ControlOverride> overrides;
    // Written by the connection dialog when the texts are English.
    std::vector<EnglishCaption> englishCaptions = BaseEnglishCaptions();
    // The window's place and size; unset: the base window's.
    std::optional<TwipsPlace> place;
    // The model the window's caption follows on every sync (so the tick can
    // re-title the window); unset: the caption is the window's own.
    const std::string* (*caption)(MonitorContext&) = nullptr;
    // The build's own timers; the window's close stops them all.
    std::vector<BuildTimer> timers;
    // Adds the build's own controls to its window beside the shared ones (panel
    // buttons on the main window, lamps); unset for a window with none.
    void (*addControls)(MonitorWindowParts& window) = nullptr;

    bool Has(std::string_view name) const { return std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end(); }
    // The build's timer of that name; null: the window has none.
    const BuildTimer* Timer(std::string_view name) const
    {
        for (const BuildTimer& t : timers)
            if (name == t.name) return &t;
        return nullptr;
    }

    // The identity labels' own captions are Chinese.
    static std::vector<EnglishCaption> BaseEnglishCaptions()
    {
        return {
            {&MonitorModel::Label9, "Controller Ver"},
            {&MonitorModel::Label6, "Code Checksum"},
            {&MonitorModel::Label7, "EEPROM Checksum"},
            {&MonitorModel::Label8, "STM8 Ver"},
        };
    }
};

}  // namespace diag
