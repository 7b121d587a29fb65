// Every way out of a program that its windows do not see: a signal (a
// shutdown, Ctrl+C, the terminal closed) and a display that goes away. The
// programs run as delivered, each in its own process on a virtual bus of its
// own with the simulated machine; the output test's buttons are pressed by a
// driver preloaded into it (ClickDriver.cpp), and the machine's `outputs`
// line says what is left switched on. Real time: the limits are generous and
// the tests wait for conditions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

using Machine = SimMachineProcess;

// What a child's wait status says, for a failure message.
std::string Status(int status)
{
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// Waits for a child's end without sending anything; false if it runs on.
bool Ended(ChildProcess& child, std::chrono::milliseconds limit)
{
    return WaitFor([&] { return !child.Running(); }, limit);
}

// The adapter's endpoints are seen on a virtual bus only.
#define SKIP_ON_SOCKETCAN()                                                     \
    if (!TestBus().Virtual()) GTEST_SKIP() << "endpoints are seen on a virtual bus only"

// The output test on the bus with the machine, a pump test running.
class OutputTestRunning {
public:
    explicit OutputTestRunning(const std::vector<std::string>& display)
        : machine(bus), tool(BinFolder() + "/Florix Diagnostic Tool V1.7", {}, Environment(display))
    {
    }
    std::vector<std::string> Environment(const std::vector<std::string>& display) const
    {
        // Under the sanitizers the preloaded driver comes before their
        // runtime, which by default refuses to start then.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> env{"CONTROLCAN_CHANNEL0=" + bus.Channel(), std::string("LD_PRELOAD=") + CLICK_DRIVER,
                                     "CLICK_DRIVER_DIR=" + clicks.path(),
                                     "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        env.insert(env.end(), display.begin(), display.end());
        return env;
    }
    // Presses a button of the tool's and waits until the driver has.
    bool Click(const std::string& name)
    {
        const std::string file = clicks.path() + "/click-" + name;
        std::ofstream{file};
        return WaitFor([&] { return !std::filesystem::exists(file); }, 30s);
    }
    // "DIAGNOSTIC ON", "PUMP TEST", until the machine's pump runs. A machine
    // starved of the processor looks lost to the tool, which stops the test;
    // it is then started again, as an engineer would.
    bool StartPumpTest()
    {
        if (!WaitFor([&] { return BusEndpointsOf(bus.Dir(), tool.pid()) > 0; }, 60s)) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!Click("Command2") || !Click("Command7")) return false;
            if (WaitFor([&] { return Machine::Value(machine.Outputs(), "pump") > 0; }, 30s)) return true;
        }
        return false;
    }

    TestBus bus;
    TempDir clicks;
    Machine machine;
    ChildProcess tool;
};

// Ended cleanly: exit status not a signal, the adapter closed (its endpoint
// gone from the bus), the machine's outputs all off.
void ExpectLeftSafe(OutputTestRunning& run, int status)
{
    EXPECT_FALSE(WIFSIGNALED(status)) << Status(status);
    EXPECT_EQ(0, BusEndpointsOf(run.bus.Dir(), run.tool.pid())) << "the adapter was left open";
    std::string line;
    EXPECT_TRUE(WaitFor([&] { return Machine::AllOff(line = run.machine.Outputs()); }, 30s)) << line;
}

class SignalDuringOutputTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringOutputTest, SwitchesTheOutputsOffClosesTheAdapterAndExitsZero)
{
    SKIP_ON_SOCKETCAN();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    kill(run.tool.pid(), GetParam());
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after signal " << GetParam();
    const int status = run.tool.Stop();
    ExpectLeftSafe(run, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringOutputTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The close with an adapter that refuses the Off frames: the tool ends (its
// retry is bounded; its box goes to the error output here), closes the
// adapter, and ends with status 1 while outputs may be on; when the refusals
// run out within the close's retry, the machine ends with every output off and
// the status is 0.
struct RefusedAtClose {
    const char* name;
    int refusals;  // transmits the virtual bus refuses from before the signal
    int status;
};

void PrintTo(const RefusedAtClose& c, std::ostream* os)
{
    *os << c.name;
}

class CloseWithRefusedOffFrames : public ::testing::TestWithParam<RefusedAtClose> {};

TEST_P(CloseWithRefusedOffFrames, EndsUnfinishedWhileOutputsMayBeOn)
{
    SKIP_ON_SOCKETCAN();
    const RefusedAtClose& c = GetParam();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    run.machine.Send("refuse-transmits " + std::to_string(c.refusals));
    // The machine takes its commands in turn: answered, the refusals are laid.
    ASSERT_FALSE(run.machine.Outputs().empty());
    kill(run.tool.pid(), SIGTERM);
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after SIGTERM";
    const int status = run.tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << Status(status);
    EXPECT_EQ(0, BusEndpointsOf(run.bus.Dir(), run.tool.pid())) << "the adapter was left open";
    if (c.status == 0) {
        std::string line;
        EXPECT_TRUE(WaitFor([&] { return Machine::AllOff(line = run.machine.Outputs()); }, 30s)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Close, CloseWithRefusedOffFrames,
                         ::testing::Values(RefusedAtClose{"EveryTransmitRefused", 1'000'000, 1},
                                           RefusedAtClose{"FiveTransmitsRefused", 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same close with a display, so its box is a real one that nobody
// answers: the retry goes on behind it (the bus's refusals keep being used
// up), and once the adapter takes the Off frames again the box goes by itself,
// the program ends with status 0 and the machine has every output off.
TEST(CloseWithRefusedOffFramesOnADisplay, RetriesBehindTheBoxUntilTakenThenTheBoxGoesAndTheProgramEnds)
{
    SKIP_ON_SOCKETCAN();
    TempDir sockets;
    const std::string display = ":" + std::to_string(100 + (getpid() + 7) % 20000);
    const std::string ready = sockets.path() + "/ready";
    ChildProcess xvfb("/bin/sh", {"-c", "exec Xvfb " + display + " -nolisten tcp -displayfd 3 3> '" + ready + "'"}, {});
    ASSERT_TRUE(WaitFor([&] { return !FileLines(ready).empty(); }, 60s)) << "Xvfb did not start";

    OutputTestRunning run({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    const std::string refusals = run.bus.Dir() + "/refuse-transmit";
    auto left = [&] {
        const auto lines = FileLines(refusals);
        return lines.empty() ? -1L : std::atol(lines.front().c_str());
    };
    constexpr long kLaid = 1'000'000;
    run.machine.Send("refuse-transmits " + std::to_string(kLaid));
    ASSERT_FALSE(run.machine.Outputs().empty());  // taken in turn: the refusals are laid
    // Refused, the tick frame stops the test; its Off frames go again on every tick.
    ASSERT_TRUE(WaitFor([&] { return left() >= 0 && left() < kLaid - 8; }, 30s)) << left();
    const long beforeClose = left();
    kill(run.tool.pid(), SIGTERM);
    // Before the box: the close's eight Off frames and at most ten rounds of
    // the seven left (and a tick or two more before the signal was taken).
    // Far more used up means the retry goes on behind the box.
    constexpr long kBeforeTheBox = 8 + 10 * 7 + 2 * 8;
    ASSERT_TRUE(WaitFor([&] { return left() >= 0 && beforeClose - left() > kBeforeTheBox + 5 * 7; }, 60s))
        << "the retry stopped at the box: " << beforeClose - left() << " transmits refused since the signal";
    EXPECT_TRUE(run.tool.Running()) << "ended without waiting for the Off frames or the box";
    run.machine.Send("refuse-transmits 0");
    ASSERT_TRUE(Ended(run.tool, 60s)) << "the box stayed although the Off frames were taken";
    const int status = run.tool.Stop();
    ExpectLeftSafe(run, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
}

// The display server goes away during a pump test: the display plugin ends
// the program with exit(); the outputs go off and the adapter closes on the
// way, and nothing crashes.
TEST(DisplayLostDuringOutputTest, SwitchesTheOutputsOffClosesTheAdapterAndDoesNotCrash)
{
    SKIP_ON_SOCKETCAN();
    TempDir sockets;
    // A display number of this process's own; Xvfb says it is ready on the
    // descriptor given, once it listens.
    const std::string display = ":" + std::to_string(100 + getpid() % 20000);
    const std::string ready = sockets.path() + "/ready";
    ChildProcess xvfb("/bin/sh", {"-c", "exec Xvfb " + display + " -nolisten tcp -displayfd 3 3> '" + ready + "'"}, {});
    ASSERT_TRUE(WaitFor([&] { return !FileLines(ready).empty(); }, 60s)) << "Xvfb did not start";

    OutputTestRunning run({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    kill(xvfb.pid(), SIGKILL);
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running without its display";
    ExpectLeftSafe(run, run.tool.Stop());
}

// The other programs: the host communicator, the download tool and a
// monitor build without outputs. SIGTERM closes the adapter and ends with 0.
struct Program {
    const char* file;
};
class SignalEndsProgram : public ::testing::TestWithParam<Program> {};

TEST_P(SignalEndsProgram, ClosesTheAdapterAndExitsZero)
{
    SKIP_ON_SOCKETCAN();
    TestBus bus;
    Machine machine(bus);
    ChildProcess tool(BinFolder() + "/" + GetParam().file, {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=" + bus.Channel()});
    ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.Dir(), tool.pid()) > 0; }, 60s)) << "never joined the bus";
    kill(tool.pid(), SIGTERM);
    ASSERT_TRUE(Ended(tool, 60s)) << "still running after SIGTERM";
    const int status = tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
    EXPECT_EQ(0, BusEndpointsOf(bus.Dir(), tool.pid())) << "the adapter was left open";
}

INSTANTIATE_TEST_SUITE_P(Programs, SignalEndsProgram,
                         ::testing::Values(Program{"VELKOR_HOST_CAN"}, Program{"Ombril_Yantel_CAN_IAP"},
                                           Program{"ZQMT3120_Runtime ENG"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
