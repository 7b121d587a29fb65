#include "editions/output-test/Editions.h"

#include "diag/DiagProgram.h"
#include "editions/output-test/OutputTestBuild.h"

namespace output_test {

connection::DialogProfile OutputTestDialogProfile()
{
    // No "Panel" button, and nothing of the monitor before a good start, also
    // while " DEV" waits for OK.
    const diag::MonitorStart start{.panelButton = false,
                                   .loadBeforeOk = false,
                                   .build = &OutputTestBuild(),
                                   .dialogCaptions = connection::ChineseDialogCaptions()};
    return diag::MonitorDialogProfile(false, start);
}

const connection::EditionTable& OutputTestEditions()
{
    static const connection::EditionTable table = connection::DevWaitsEditions(OutputTestDialogProfile(), false);
    return table;
}

}  // namespace output_test
