#include "diag/monitor/crsepex/CrSepexWidgets.h"

#include "diag/monitor/Form1.h"

void BuildCrSepexControls(Form1&) {}
