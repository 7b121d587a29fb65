// SIGTERM, SIGINT and SIGHUP (a shutdown, Ctrl+C, the terminal closed) turned
// into the program's own close on the GUI thread: the handler only writes to
// a pipe that a QSocketNotifier watches, and the notifier runs
// CloseProgram(). A second signal while that close runs ends the process at
// once.
#pragma once

class QObject;

namespace connection {

// Once per process, with the application made; the notifier lives under
// `parent`.
void InstallCloseOnSignals(QObject* parent);

}  // namespace connection
