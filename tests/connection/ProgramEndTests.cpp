// How a program ends: whose close a signal runs, what a second signal does,
// and the safe stop at exit(). The cases that end a process run in a forked
// child (this test has no application of its own); the child reports what
// ran through a pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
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
    std::string said;  // the bytes the child wrote to its pipe
};

// Runs body in a forked child with a pipe to write to; the child ends with
// _Exit(99) if body returns.
ChildResult RunChild(const std::function<void(int out)>& body)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        std::_Exit(99);
    }
    close(fds[1]);
    ChildResult r;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.said.append(buf, std::size_t(n));
    close(fds[0]);
    waitpid(pid, &r.status, 0);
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
                                           SignalCase{"Alrm", SIGALRM, 0, false},
                                           SignalCase{"SecondTermDuringClose", SIGTERM, SIGTERM, false},
                                           SignalCase{"SecondIntDuringClose", SIGINT, SIGINT, false},
                                           SignalCase{"HupTwiceBeforeClose", SIGHUP, SIGHUP, true},
                                           SignalCase{"TermAndHupAtOnce", SIGTERM, SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGPIPE is ignored (a write to a closed pipe fails instead of ending the
// program), and a SIGHUP or SIGINT the program was started with ignored
// (nohup, a script's background job) stays ignored: the program goes on.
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
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnored,
                         ::testing::Values(IgnoredCase{"Pipe", SIGPIPE, false},
                                           IgnoredCase{"HupUnderNohup", SIGHUP, true},
                                           IgnoredCase{"IntInABackgroundJob", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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
