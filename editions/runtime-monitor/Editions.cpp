/*
 * Builds the edition table on the first call and returns the same table on every later call. It
 * uses the runtime-monitor build, no panel button, Chinese dialog captions and the tool's title.
 */
#include "editions/runtime-monitor/Editions.h"

#include "diag/DiagProgram.h"
#include "editions/runtime-monitor/RuntimeMonitorBuild.h"

namespace runtime_monitor {

const connection::EditionTable& RuntimeMonitorEditions()
{
    static const connection::EditionTable table = diag::EditionsWithoutPanelButton(
        {.panelButton = false, .build = &RuntimeMonitorBuild(), .dialogCaptions = connection::ChineseDialogCaptions()},
        "Ombril CAN Scrubber Controller Runtime Tool V1.4");
    return table;
}

}  // namespace runtime_monitor
