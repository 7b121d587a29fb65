#include "connection/SignalClose.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "connection/ProgramEnd.h"

namespace connection {

namespace {
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

void OnSignal(int sig)
{
    // The close is asked for once; a later signal would only cut it short.
    if (g_received) return;
    g_received = sig;
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

// Whether the program was started with `sig` ignored.
bool InheritedIgnored(int sig)
{
    struct sigaction current = {};
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}
}  // namespace

void InstallCloseOnSignals(QObject* parent)
{
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte;
        while (read(g_pipe[0], &byte, 1) > 0) {}
        notifier->setEnabled(false);
        CloseProgram();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        const bool keepIgnored = sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
        if (keepIgnored && InheritedIgnored(sig)) continue;
        sigaction(sig, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace connection
