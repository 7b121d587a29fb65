// The signals that would end the program with the machine's outputs on, turned
// into the program's own close on the GUI thread: SIGTERM, SIGINT, SIGHUP (a
// shutdown, Ctrl+C, the terminal closed), SIGQUIT (Ctrl+\), SIGUSR1, SIGUSR2 and
// SIGALRM. The handler only writes to a pipe that a QSocketNotifier watches, and
// the notifier runs CloseProgram(). Only the first such signal counts: a closing
// terminal sends SIGHUP more than once, and nothing may cut the close short
// (SIGKILL still ends the program). SIGPIPE is ignored, so a write to a closed
// pipe fails instead of ending the program. A SIGHUP, SIGINT or SIGQUIT that the
// program was started with ignored (nohup, a script's background job) stays
// ignored.
#pragma once

class QObject;

namespace connection {

// Once per process, with the application made; the notifier lives under
// `parent`.
void InstallCloseOnSignals(QObject* parent);

}  // namespace connection
