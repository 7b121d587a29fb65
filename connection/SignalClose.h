// The signals that would end the program with the machine's outputs on,
// turned into the program's own close on the GUI thread. The rule: every
// signal whose default action ends the process runs the close, except those
// that report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS keep their default) and SIGPIPE, which is ignored
// (a write to a closed pipe fails instead). Of the real-time signals, those
// from SIGRTMIN on; the C library keeps the ones below for itself. The
// handler only writes to a pipe that a QSocketNotifier watches, and the
// notifier runs CloseProgram(). Only the first such signal counts: a closing
// terminal sends SIGHUP more than once, and nothing may cut the close short
// (SIGKILL still ends the program). A SIGHUP, SIGINT, SIGQUIT or SIGTSTP that
// the program was started with ignored (nohup, a script's background job)
// stays ignored.
//
// SIGTSTP (Ctrl+Z) runs the owners' steps before a suspend (RunBeforeSuspend)
// on the GUI thread, then stops the process as its default action would; on
// SIGCONT the program goes on from there. Once a close signal has come it
// changes nothing. SIGTTIN and SIGTTOU, which a terminal sends a background
// job that reads or writes it, are ignored: a line on the error output goes
// out, and the program never stops on its own output.
#pragma once

#include <vector>

class QObject;

namespace connection {

// Once per process, with the application made; the notifier lives under
// `parent`.
void InstallCloseOnSignals(QObject* parent);

// The signals that run the close, by the rule above, in ascending order.
std::vector<int> CloseSignals();

}  // namespace connection
