// The earlier host windows in the firmware download tool: after a failed
// channel start the detection window is loaded hidden, on the adapter the
// failed start left open; nothing ever shows it. A successful start stops
// them for good before the download window loads.
#pragma once

namespace host_earlier {

// Installs the earlier build and loads the detection window hidden: its
// database read and its detection tick. A later call finds it loaded and
// does nothing; a database that could not be read is tried again.
void LoadHiddenDetectionWindow();

// Stops the detection and dispatch ticks and, when the earlier main window
// exists, its engine and repaint timers, and hides it without its unload.
// From then on nothing of this build touches the adapter.
void StopHiddenHostWindows();

}  // namespace host_earlier
