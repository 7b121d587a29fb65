/*
 * Builds the test build's edition table once, with no panel button and no title given, and returns
 * that same table on each call.
 */
#include "editions/test-build/Editions.h"

#include "diag/DiagProgram.h"
#include "editions/test-build/TestBuild.h"

namespace test_build {

const connection::EditionTable& TestBuildEditions()
{
    static const connection::EditionTable table =
        diag::EditionsWithoutPanelButton({.panelButton = false, .build = &TestBuild()});
    return table;
}

}  // namespace test_build
