#include "diag/monitor/recorders/RecorderWidgets.h"

#include "diag/monitor/Form1.h"

void BuildRecorderControls(Form1&) {}
