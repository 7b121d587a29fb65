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

// A signal turned into the program's close on the GUI thread; a second one
// while that close runs ends the process at once with 128 + the signal.
struct SignalCase {
    const char* name;
    int signal;
    bool secondDuringClose;
    int exitCode;
};

class SignalClose : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalClose, RunsTheOwnersCloseOnTheGuiThread)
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
            if (!c.secondDuringClose) return;
            raise(c.signal);
            Say(out, 'x');  // never: the second signal ended the process
        });
        QTimer::singleShot(0, [&] { raise(c.signal); });
        app.exec();
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(c.exitCode, WEXITSTATUS(r.status));
    EXPECT_EQ("c", r.said);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalClose,
    ::testing::Values(SignalCase{"Term", SIGTERM, false, 0}, SignalCase{"Int", SIGINT, false, 0},
                      SignalCase{"Hup", SIGHUP, false, 0}, SignalCase{"SecondTermDuringClose", SIGTERM, true, 128 + SIGTERM},
                      SignalCase{"SecondIntDuringClose", SIGINT, true, 128 + SIGINT}),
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

// Whose close runs: the latest owner still alive; with none, the safe stop
// (the latest owner's, else the adapter closed), and the program ends with 0.
class ProgramClose : public ::testing::Test {
protected:
    void SetUp() override { ui::SetEndHandler([this](int code) { ends.push_back(code); }); }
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

TEST_F(ProgramClose, WithoutAnOwnerTheAdapterIsClosed)
{
    Conn().AdapterOpen = 1;
    CloseProgram();
    EXPECT_EQ(0, Conn().AdapterOpen);
    ASSERT_FALSE(adapter.calls.empty());
    EXPECT_EQ("close", adapter.calls.back().name);
    EXPECT_EQ((std::vector<int>{0}), ends);
}

TEST_F(ProgramClose, TheSafeStopIsTheLatestOwnersThatHasOne)
{
    Conn().AdapterOpen = 1;
    {
        OwnsProgramEnd monitor([] {}, [this] { ran += "outputs off "; });
        OwnsProgramEnd later([this] { ran += "later close "; });
        RunSafeStop();
        EXPECT_EQ("outputs off ", ran);
        EXPECT_EQ(1, Conn().AdapterOpen) << "a registered safe stop replaces the default";
    }
    RunSafeStop();
    EXPECT_EQ("outputs off ", ran);
    EXPECT_EQ(0, Conn().AdapterOpen) << "with its owner gone, the adapter is closed";
}

}  // namespace
