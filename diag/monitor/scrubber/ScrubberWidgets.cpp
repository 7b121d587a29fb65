#include "diag/monitor/scrubber/ScrubberWidgets.h"

#include "diag/monitor/Form1.h"

void BuildScrubberControls(Form1&) {}
