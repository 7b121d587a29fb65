// The recorders' controls on the monitor window and their click handlers.
#pragma once

class Form1;

struct RecorderControls {
};

void BuildRecorderControls(Form1& form);
