// Frame2's controls in the output-test build's window ("Output Check
// (Diagnostic Test)") and the switch of Timer5, the output test's sequencer.
#pragma once

class QWidget;

namespace diag {
struct MonitorWindowParts;
}

namespace output_test {

// Adds into frame2 (positions in twips inside it): "DIAGNOSTIC ON" and
// "DIAGNOSTIC OFF", the message box Text2, the six test buttons, the three
// notices, the two level boxes with their "+" and "-", and the four shown
// panel buttons; the thirteen output-check buttons and the five hidden panel
// buttons exist with their handlers but are never shown and take no focus.
// Timer5 (the build's timer row) runs the sequencer every 200 ms; the output
// test switches it through the window's hook.
void AddOutputCheckControls(diag::MonitorWindowParts& parts, QWidget* frame2);

}  // namespace output_test
