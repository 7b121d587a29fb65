// How a program ends: whose close a signal runs, what a second signal does,
// and the safe stop at exit(). The cases that end a process run in a forked
// child (this test has no application of its own); the child reports what
// ran through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "connection/SignalClose.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

namespace {

struct ChildResult {
    int status = 0;
    std::string said;             // the bytes the child wrote to its pipe
    int stoppedBy = 0;            // the signal that stopped the child, if one did
    std::string saidWhenStopped;  // what it had written by then
};

// Runs body in a forked child with a pipe to write to; the child ends with
// _Exit(99) if body returns. The child is a process group of its own, as a
// shell's job is (the terminal's stop signals stop it). A child that stops
// is written down and sent SIGCONT, once.
ChildResult RunChild(const std::function<void(int out)>& body)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        close(fds[0]);
        body(fds[1]);
        std::_Exit(99);
    }
    close(fds[1]);
    ChildResult r;
    for (int status = 0; waitpid(pid, &status, WUNTRACED) == pid;) {
        if (!WIFSTOPPED(status)) {
            r.status = status;
            break;
        }
        if (r.stoppedBy) kill(pid, SIGKILL);
        r.stoppedBy = WSTOPSIG(status);
        const int flags = fcntl(fds[0], F_GETFL);
        fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
        char buf[64];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.said.append(buf, std::size_t(n));
        fcntl(fds[0], F_SETFL, flags);
        r.saidWhenStopped = r.said;
        kill(pid, SIGCONT);
    }
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.said.append(buf, std::size_t(n));
    close(fds[0]);
    return r;
}

void Say(int out, char c)
{
    [[maybe_unused]] const ssize_t n = write(out, &c, 1);
}

// A signal turned into the program's close on the GUI thread. A second one,
// before or during that close (a closing terminal sends SIGHUP more than
// once), never cuts it short: the close runs once and to its end.
struct SignalCase {
    const char* name;
    int signal;
    int second;              // sent while the close runs; 0: none
    bool secondBeforeClose;  // the second goes at once after the first
};

class SignalClose : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalClose, RunsTheOwnersCloseOnceOnTheGuiThread)
{
    const SignalCase& c = GetParam();
    const ChildResult r = RunChild([&c](int out) {
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        const auto gui = std::this_thread::get_id();
        OwnsProgramEnd owner([&] {
            Say(out, std::this_thread::get_id() == gui ? 'c' : 't');
            if (c.second && !c.secondBeforeClose) raise(c.second);
            Say(out, 'e');  // the close's end is reached
        });
        QTimer::singleShot(0, [&] {
            raise(c.signal);
            if (c.second && c.secondBeforeClose) raise(c.second);
        });
        app.exec();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(0, WEXITSTATUS(r.status));
    EXPECT_EQ("ce", r.said);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalClose,
                         ::testing::Values(SignalCase{"Term", SIGTERM, 0, false}, SignalCase{"Int", SIGINT, 0, false},
                                           SignalCase{"Hup", SIGHUP, 0, false}, SignalCase{"Quit", SIGQUIT, 0, false},
                                           SignalCase{"Usr1", SIGUSR1, 0, false}, SignalCase{"Usr2", SIGUSR2, 0, false},
                                           SignalCase{"Alrm", SIGALRM, 0, false}, SignalCase{"Xcpu", SIGXCPU, 0, false},
                                           SignalCase{"Xfsz", SIGXFSZ, 0, false}, SignalCase{"Pwr", SIGPWR, 0, false},
                                           SignalCase{"Vtalrm", SIGVTALRM, 0, false},
                                           SignalCase{"Prof", SIGPROF, 0, false}, SignalCase{"Io", SIGIO, 0, false},
                                           SignalCase{"Stkflt", SIGSTKFLT, 0, false},
                                           SignalCase{"RtMin", SIGRTMIN, 0, false},
                                           SignalCase{"RtMax", SIGRTMAX, 0, false},
                                           SignalCase{"XcpuThenTermDuringClose", SIGXCPU, SIGTERM, false},
                                           SignalCase{"SecondTermDuringClose", SIGTERM, SIGTERM, false},
                                           SignalCase{"SecondIntDuringClose", SIGINT, SIGINT, false},
                                           SignalCase{"HupTwiceBeforeClose", SIGHUP, SIGHUP, true},
                                           SignalCase{"TermAndHupAtOnce", SIGTERM, SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGPIPE is ignored (a write to a closed pipe fails instead of ending the
// program), SIGTTIN and SIGTTOU too (a background job's read or write of its
// terminal does not stop it), and a SIGHUP, SIGINT or SIGTSTP the program was
// started with ignored (nohup, a script's background job) stays ignored: the
// program goes on.
struct IgnoredCase {
    const char* name;
    int signal;
    bool inheritedIgnored;
};

class SignalIgnored : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(SignalIgnored, TheProgramGoesOn)
{
    const IgnoredCase& c = GetParam();
    const ChildResult r = RunChild([&c](int out) {
        if (c.inheritedIgnored) signal(c.signal, SIG_IGN);
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        OwnsProgramEnd owner([&] { Say(out, 'c'); });
        QTimer::singleShot(0, [&] { raise(c.signal); });
        // Still running 200 ms later: no close ran.
        QTimer::singleShot(200, [&] {
            Say(out, 'r');
            std::_Exit(7);
        });
        app.exec();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(7, WEXITSTATUS(r.status));
    EXPECT_EQ("r", r.said);
    EXPECT_EQ(0, r.stoppedBy) << "the program stopped";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnored,
                         ::testing::Values(IgnoredCase{"Pipe", SIGPIPE, false},
                                           IgnoredCase{"HupUnderNohup", SIGHUP, true},
                                           IgnoredCase{"IntInABackgroundJob", SIGINT, true},
                                           IgnoredCase{"TstpInheritedIgnored", SIGTSTP, true},
                                           IgnoredCase{"TtinOfABackgroundRead", SIGTTIN, false},
                                           IgnoredCase{"TtouOfABackgroundWrite", SIGTTOU, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault of the program's own (and what does not end a process) keeps the
// action it had: a close run from a state that faulted could do harm.
TEST(SignalsLeftAlone, FaultsAndSignalsThatDoNotEndTheProcessKeepTheirAction)
{
    const ChildResult r = RunChild([](int out) {
        const int kLeft[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGABRT, SIGTRAP,
                             SIGSYS,  SIGCHLD, SIGURG, SIGWINCH, SIGCONT, SIGRTMIN - 1};
        struct sigaction before[std::size(kLeft)] = {};
        for (std::size_t i = 0; i < std::size(kLeft); ++i) sigaction(kLeft[i], nullptr, &before[i]);
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        for (std::size_t i = 0; i < std::size(kLeft); ++i) {
            struct sigaction after = {};
            sigaction(kLeft[i], nullptr, &after);
            if (after.sa_handler != before[i].sa_handler) Say(out, char(kLeft[i]));
        }
    });
    EXPECT_EQ("", r.said) << "signals whose action changed, by number";
}

// Ctrl+Z: the owners' steps before a suspend run on the GUI thread, then the
// process stops as SIGTSTP stops it; continued, it goes on without a close.
TEST(SignalSuspend, RunsTheStepsBeforeTheProcessStopsThenGoesOnWhenContinued)
{
    const ChildResult r = RunChild([](int out) {
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        const auto gui = std::this_thread::get_id();
        OwnsProgramEnd first([&] { Say(out, 'c'); }, {},
                             [&] { Say(out, std::this_thread::get_id() == gui ? 's' : 't'); });
        OwnsProgramEnd second([&] { Say(out, 'c'); }, {}, [&] { Say(out, '2'); });
        QTimer::singleShot(0, [&] { raise(SIGTSTP); });
        // Still running later: continued, and no close ran.
        QTimer::singleShot(300, [&] {
            Say(out, 'r');
            std::_Exit(7);
        });
        app.exec();
    });
    EXPECT_EQ(SIGTSTP, r.stoppedBy);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(7, WEXITSTATUS(r.status));
    EXPECT_EQ("s2r", r.said);
}

// What a step before a suspend says is left undone: its line at once, its
// box once the program goes on (a box before the stop would hold it up).
TEST(SignalSuspend, ALineBeforeTheStopItsBoxAfterTheContinue)
{
    const ChildResult r = RunChild([](int out) {
        dup2(out, 2);
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        ui::SetMessageHandler([](const std::string& text, const std::string& title) {
            std::fprintf(stderr, "box %s: %s\n", title.c_str(), text.c_str());
            std::fflush(stderr);
        });
        OwnsProgramEnd owner([] {}, {}, [] { SayEndUnfinished("Partial setup", "Interrupted"); });
        QTimer::singleShot(0, [&] { raise(SIGTSTP); });
        QTimer::singleShot(300, [&] { std::_Exit(EndStatus()); });
        app.exec();
    });
    EXPECT_EQ(SIGTSTP, r.stoppedBy);
    EXPECT_EQ("Partial setup\n", r.saidWhenStopped);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(kExitUnfinished, WEXITSTATUS(r.status));
    EXPECT_EQ("Partial setup\nbox Interrupted: Partial setup\n", r.said);
}

// Ctrl+Z once a close signal has come changes nothing: the close runs to its
// end and the process is not stopped.
TEST(SignalSuspend, DuringACloseChangesNothing)
{
    const ChildResult r = RunChild([](int out) {
        int argc = 1;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCloseOnSignals(&app);
        OwnsProgramEnd owner(
            [&] {
                raise(SIGTSTP);
                Say(out, 'c');
            },
            {}, [&] { Say(out, 's'); });
        QTimer::singleShot(0, [&] { raise(SIGTERM); });
        app.exec();
    });
    EXPECT_EQ(0, r.stoppedBy);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(0, WEXITSTATUS(r.status));
    EXPECT_EQ("c", r.said);
}

// exit() runs the safe stop once, however often the adapter opened, and
// only in a program whose start enabled it (a test's exit runs nothing).
struct ExitCase {
    const char* name;
    bool enabled;
    int opened;
    const char* said;
};

class SafeStopAtExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SafeStopAtExit, RunsOnceWhereTheProgramEnabledIt)
{
    const ExitCase& c = GetParam();
    const ChildResult r = RunChild([&c](int out) {
        if (c.enabled) EnableSafeStopAtExit();
        static int pipe = out;
        static OwnsProgramEnd owner([] {}, [] { Say(pipe, 's'); });
        for (int i = 0; i < c.opened; ++i) AdapterOpened();
        std::exit(3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(3, WEXITSTATUS(r.status));
    EXPECT_EQ(c.said, r.said);
}

INSTANTIATE_TEST_SUITE_P(Exits, SafeStopAtExit,
                         ::testing::Values(ExitCase{"OpenedTwice", true, 2, "s"}, ExitCase{"NeverOpened", true, 0, ""},
                                           ExitCase{"NotEnabled", false, 1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A safe stop at exit that leaves something undone marks the end unfinished:
// the program exits with kExitUnfinished whatever status exit() was given.
TEST(SafeStopAtExitUnfinished, ExitsWithTheUnfinishedStatus)
{
    const ChildResult r = RunChild([](int) {
        EnableSafeStopAtExit();
        static OwnsProgramEnd owner([] {}, [] { MarkEndUnfinished(); });
        AdapterOpened();
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(kExitUnfinished, WEXITSTATUS(r.status));
}

// At exit no box can be shown: what the safe stop says goes to the error
// output, and the exit goes on.
TEST(SafeStopAtExitBox, GoesToTheErrorOutput)
{
    const ChildResult r = RunChild([](int out) {
        dup2(out, 2);
        EnableSafeStopAtExit();
        static OwnsProgramEnd owner([] {}, [] { ui::ShowMessage("Outputs not switched off", "Florix"); });
        AdapterOpened();
        std::exit(3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(3, WEXITSTATUS(r.status));
    EXPECT_EQ("Outputs not switched off\n", r.said);
}

// What an end leaves undone is said once on the error output, and in a box
// while the program runs; at exit only the line (a box there would repeat it
// on the same output). Either way the program ends unfinished.
TEST(SayEndUnfinished, ALineAlwaysABoxWhileTheProgramRuns)
{
    const ChildResult running = RunChild([](int out) {
        dup2(out, 2);
        ui::SetMessageHandler([](const std::string& text, const std::string& title) {
            std::fprintf(stderr, "box %s: %s\n", title.c_str(), text.c_str());
        });
        SayEndUnfinished("Partial setup", "Interrupted");
        std::fflush(stderr);
        std::_Exit(EndStatus());
    });
    ASSERT_TRUE(WIFEXITED(running.status)) << running.status;
    EXPECT_EQ(kExitUnfinished, WEXITSTATUS(running.status));
    EXPECT_EQ("Partial setup\nbox Interrupted: Partial setup\n", running.said);

    const ChildResult atExit = RunChild([](int out) {
        dup2(out, 2);
        EnableSafeStopAtExit();
        static OwnsProgramEnd owner([] {}, [] { SayEndUnfinished("Partial setup", "Interrupted"); });
        AdapterOpened();
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(atExit.status)) << atExit.status;
    EXPECT_EQ(kExitUnfinished, WEXITSTATUS(atExit.status));
    EXPECT_EQ("Partial setup\n", atExit.said);

    // Where the box itself would be written to the error output (the
    // offscreen platform), the line alone.
    const ChildResult offscreen = RunChild([](int out) {
        dup2(out, 2);
        ui::SetDefaultMessageHandler([](const std::string& text, const std::string& title) {
            std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
        });
        ui::SetDefaultMessagesWrittenToErrorOutput(true);
        SayEndUnfinished("Partial setup", "Interrupted");
        std::fflush(stderr);
        std::_Exit(EndStatus());
    });
    ASSERT_TRUE(WIFEXITED(offscreen.status)) << offscreen.status;
    EXPECT_EQ(kExitUnfinished, WEXITSTATUS(offscreen.status));
    EXPECT_EQ("Partial setup\n", offscreen.said);
}

// Whose close runs: the latest owner still alive; with none, the safe stop
// (every living owner's, else the adapter closed), and the program ends with 0.
class ProgramClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetEndHandler([this](int code) { ends.push_back(code); });
    }
    FakeAdapter adapter;
    ProgramHarness harness{adapter};
    std::vector<int> ends;
    std::string ran;
};

TEST_F(ProgramClose, TheLatestLivingOwnerCloses)
{
    OwnsProgramEnd first([this] { ran += "first "; });
    {
        OwnsProgramEnd second([this] { ran += "second "; });
        CloseProgram();
    }
    CloseProgram();
    EXPECT_EQ("second first ", ran);
    EXPECT_EQ((std::vector<int>{0, 0}), ends);
}

TEST_F(ProgramClose, AnUnfinishedCloseEndsWithTheUnfinishedStatus)
{
    OwnsProgramEnd owner([] { MarkEndUnfinished(); });
    CloseProgram();
    EXPECT_EQ((std::vector<int>{kExitUnfinished}), ends);
}

// A close that comes back without ending the program (its window already
// closing behind a box, whose event loop a signal's close runs under) is
// followed by the safe stop before the end.
TEST_F(ProgramClose, ACloseThatComesBackIsFollowedByTheSafeStop)
{
    OwnsProgramEnd owner([this] { ran += "close "; }, [this] { ran += "stop "; });
    CloseProgram();
    EXPECT_EQ("close stop ", ran);
    EXPECT_EQ((std::vector<int>{0}), ends);
}

// An end said unfinished on an owner's behalf is unfinished from the line
// on, until that owner takes it back (its Off frames taken behind its box);
// another's mark, or one said for no owner, stays.
TEST_F(ProgramClose, AnOwnersUnfinishedEndIsTakenBackByThatOwnerOnly)
{
    const int close = 0, other = 0;
    std::vector<bool> unfinishedAtBox;
    ui::SetMessageHandler([&](const std::string&, const std::string&) { unfinishedAtBox.push_back(EndUnfinished()); });
    testing::internal::CaptureStderr();
    SayEndUnfinished("Outputs on", "Outputs on", "ERROR", &close);
    SayEndUnfinished("Outputs on", "Outputs on", "ERROR", &other);
    TakeBackEndUnfinished(&close);
    EXPECT_EQ(kExitUnfinished, EndStatus()) << "the other's mark stays";
    TakeBackEndUnfinished(&other);
    EXPECT_EQ(0, EndStatus());
    SayEndUnfinished("Partial setup", "Interrupted");
    TakeBackEndUnfinished(&close);
    EXPECT_EQ(kExitUnfinished, EndStatus());
    EXPECT_EQ("Outputs on\nOutputs on\nPartial setup\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<bool>{true, true, true}), unfinishedAtBox);
    ForgetEndUnfinishedForTesting();
}

TEST_F(ProgramClose, WithoutAnOwnerTheAdapterIsClosed)
{
    Conn().AdapterOpen = 1;
    CloseProgram();
    EXPECT_EQ(0, Conn().AdapterOpen);
    ASSERT_FALSE(adapter.calls.empty());
    EXPECT_EQ("close", adapter.calls.back().name);
    EXPECT_EQ((std::vector<int>{0}), ends);
}

TEST_F(ProgramClose, EveryLivingOwnersSafeStopRunsInTheOrderTheyCame)
{
    Conn().AdapterOpen = 1;
    {
        OwnsProgramEnd download([] {}, [this] { ran += "download cut short "; });
        OwnsProgramEnd later([this] { ran += "later close "; });
        OwnsProgramEnd hiddenHost([] {}, [this] { ran += "write ended "; });
        RunSafeStop();
        EXPECT_EQ("download cut short write ended ", ran) << "a later owner's stop does not replace an earlier one's";
        EXPECT_EQ(1, Conn().AdapterOpen) << "registered safe stops replace the default";
    }
    ran.clear();
    RunSafeStop();
    EXPECT_EQ("", ran);
    EXPECT_EQ(0, Conn().AdapterOpen) << "with their owners gone, the adapter is closed";
}

}  // namespace
