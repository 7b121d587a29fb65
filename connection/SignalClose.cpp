#include "connection/SignalClose.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <iterator>

#include "connection/ProgramEnd.h"

namespace connection {

namespace {
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

// Signals whose default action does not end the process: it ignores them
// (SIGCHLD, SIGURG, SIGWINCH), goes on (SIGCONT) or stops (SIGSTOP and the
// terminal's job-control signals); SIGKILL and SIGSTOP cannot be caught.
constexpr int kNotEnding[] = {SIGCHLD, SIGURG, SIGWINCH, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGKILL};
// Signals that end the process for a fault of its own: a close run from a
// state that faulted could do harm, and the default's core dump shows it.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Inherited as ignored, these stay ignored: the terminal's signals, which
// nohup and a script's background jobs ignore.
constexpr int kKeptIgnored[] = {SIGHUP, SIGINT, SIGQUIT, SIGTSTP};

bool In(const auto& list, int sig)
{
    return std::find(std::begin(list), std::end(list), sig) != std::end(list);
}

void Write(int sig)
{
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

void OnCloseSignal(int sig)
{
    // The close is asked for once; a later signal would only cut it short.
    if (g_received) return;
    g_received = sig;
    Write(sig);
}

void OnSuspendSignal(int sig)
{
    // Once the program is closing, a suspend would only hold up its close.
    if (!g_received) Write(sig);
}

// Whether the program was started with `sig` ignored.
bool InheritedIgnored(int sig)
{
    struct sigaction current = {};
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

struct sigaction Handler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

// Reads what the handlers wrote: whether a close signal came, whether a
// suspend did.
void Drain(bool& close, bool& suspend)
{
    for (char byte; read(g_pipe[0], &byte, 1) > 0;) (byte == SIGTSTP ? suspend : close) = true;
}

// Stops the process as SIGTSTP's default does (the shell sees its job
// stopped; an orphaned process group, which nobody could continue, is not
// stopped). On SIGCONT the handler comes back.
void StopProcess()
{
    struct sigaction byDefault = {}, handler = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &byDefault, &handler);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &handler, nullptr);
}
}  // namespace

std::vector<int> CloseSignals()
{
    std::vector<int> out;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        // Between the classic signals and SIGRTMIN: the C library's own
        // (thread cancellation, set-id calls).
        const bool library = sig > SIGSYS && sig < SIGRTMIN;
        if (library || sig == SIGPIPE || In(kNotEnding, sig) || In(kFaults, sig)) continue;
        out.push_back(sig);
    }
    return out;
}

void InstallCloseOnSignals(QObject* parent)
{
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        bool close = false, suspend = false;
        Drain(close, suspend);
        if (suspend && !close) {
            RunBeforeSuspend();
            // What came meanwhile: a close wins; another Ctrl+Z is this one.
            Drain(close, suspend);
            if (!close) {
                StopProcess();
                // Continued: what the steps before the suspend said.
                ShowBoxesHeldBySuspend();
            }
        }
        if (!close) return;
        notifier->setEnabled(false);
        CloseProgram();
    });
    const struct sigaction closeAction = Handler(OnCloseSignal), suspendAction = Handler(OnSuspendSignal);
    for (int sig : CloseSignals()) {
        if (In(kKeptIgnored, sig) && InheritedIgnored(sig)) continue;
        sigaction(sig, &closeAction, nullptr);
    }
    if (!InheritedIgnored(SIGTSTP)) sigaction(SIGTSTP, &suspendAction, nullptr);
    for (int sig : {SIGPIPE, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
}

}  // namespace connection
