// The diagnostic tool's side of the start: the dialog profile whose start
// opens the monitor window, and the base build's editions.
#pragma once

#include <string>

#include "connection/Edition.h"
#include "diag/BaseMonitorBuild.h"

namespace diag {

// What a diagnostic build's dialog does to its monitor window.
struct MonitorStart {
    // The monitor's "Panel" button is shown and enabled while the dialog
    // loads (which loads the monitor, hidden, before the adapter is opened).
    bool panelButton = false;
    // An edition that waits for OK loads the monitor, hidden, at the dialog's
    // load; off: the monitor is loaded only by a successful OK.
    bool loadBeforeOk = true;
    // The monitor the build assembles: tick steps, dispatch table, recorder
    // layouts, panel and window additions.
    const MonitorBuild* build = &BaseMonitorBuild();
    // The dialog's design texts (the base build's are English).
    connection::DialogCaptions dialogCaptions = {};
};

// The dialog profile of a diagnostic build: the shared texts in the build's
// language; an edition that waits for OK loads the monitor, hidden, at the
// dialog's load (unless the start says otherwise); on success the monitor gets its status text and is shown,
// then the panel where the build's panel opens with it; a failed channel
// start hides the monitor.
connection::DialogProfile MonitorDialogProfile(bool chineseTexts, const MonitorStart& start,
                                               const std::string& title = {}, bool waitsForOk = false);

// One edition of a diagnostic build.
connection::Edition MonitorEdition(const std::string& suffix, bool chineseTexts, bool connectWhileLoading,
                                   const MonitorStart& start, const std::string& title = {});

// The three editions of a build without a "Panel" button: " ENG" English,
// connecting at once; " DEV" English, waiting for OK; any other name (" COM"
// and " eng" too) Chinese, connecting at once. Every row has the title.
connection::EditionTable EditionsWithoutPanelButton(const MonitorStart& start, const std::string& title = {});

// The base build's editions: " ENG", " COM", " DEV" and the Chinese edition
// of any other name.
const connection::EditionTable& BaseEditions();

}  // namespace diag
