// Florix Diagnostic Tool's editions: " DEV" waits for OK, any other name
// connects during the dialog's load; English messages always, the dialog's
// Chinese design captions, the output-test monitor opened by a good start.
#pragma once

#include "connection/Edition.h"

namespace output_test {

connection::DialogProfile OutputTestDialogProfile();
const connection::EditionTable& OutputTestEditions();

}  // namespace output_test
