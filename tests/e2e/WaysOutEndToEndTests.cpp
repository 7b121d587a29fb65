// Every way out of a program that its windows do not see: a signal (a
// shutdown, Ctrl+C, the terminal closed) and a display that goes away. The
// programs run as delivered, each in its own process on a virtual bus of its
// own with the simulated machine; the output test's buttons are pressed by a
// driver preloaded into it (ClickDriver.cpp), and the machine's `outputs`
// line says what is left switched on. Real time: the limits are generous and
// the tests wait for conditions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol/Bootloader.h"
#include "protocol/Protocol.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServer.h"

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
#define SKIP_ON_SOCKETCAN() \
    if (!TestBus().Virtual()) GTEST_SKIP() << "endpoints are seen on a virtual bus only"

// The output test's bus, the machine on it and the folder through which the
// preloaded driver presses the tool's buttons.
class OutputTestBench {
public:
    // The machine at a raised priority: what the tool says at its close rests
    // on the machine's answers, which a starved machine would not give.
    explicit OutputTestBench(const std::vector<std::string>& machineOptions = {"--stdin-control"})
        : machine(bus, machineOptions, Priority::Raised)
    {
    }
    // The tool's environment: on this bus, driven, on the display given.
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
    // Types text into a line box of the tool's and waits until the driver has.
    bool Type(const std::string& box, const std::string& text)
    {
        const std::string file = clicks.path() + "/type-" + box;
        std::ofstream(clicks.path() + "/typing") << text;
        std::filesystem::rename(clicks.path() + "/typing", file);
        return WaitFor([&] { return !std::filesystem::exists(file); }, 30s);
    }
    // Closes a window of the tool's as its close button would, and waits
    // until the driver has asked for it.
    bool Close(const std::string& window)
    {
        const std::string file = clicks.path() + "/close-" + window;
        std::ofstream{file};
        return WaitFor([&] { return !std::filesystem::exists(file); }, 30s);
    }
    // "DIAGNOSTIC ON", then a test's starter, until the machine's `output`
    // runs. A machine starved of the processor looks lost to the tool, which
    // stops the test; it is then started again, as an engineer would.
    bool StartTest(pid_t tool, const std::string& starter = "Command7", const std::string& output = "pump")
    {
        if (!WaitFor([&] { return BusEndpointsOf(bus.Dir(), tool) > 0; }, 60s)) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!Click("Command2") || !Click(starter)) return false;
            if (WaitFor([&] { return Machine::Value(machine.Outputs(), output) > 0; }, 30s)) return true;
        }
        return false;
    }
    bool StartPumpTest(pid_t tool) { return StartTest(tool); }

    TestBus bus;
    TempDir clicks;
    Machine machine;
};

// How the output test is started: as a child of the test's, or the same
// with SIGHUP ignored (as under nohup).
enum class Start { Plain, HangUpIgnored };

// The output test on the bus with the machine, its error output in a file.
class OutputTestRunning : public OutputTestBench {
public:
    explicit OutputTestRunning(const std::vector<std::string>& display, Start start = Start::Plain,
                               Group group = Group::Test,
                               const std::vector<std::string>& machineOptions = {"--stdin-control"},
                               Priority toolPriority = Priority::Usual)
        : OutputTestBench(machineOptions),
          errors(clicks.path() + "/stderr.txt"),
          tool("/bin/sh",
               {"-c",
                std::string(start == Start::HangUpIgnored ? "trap '' HUP; " : "") + "exec \"$0\" 2> '" + errors + "'",
                BinFolder() + "/Florix Diagnostic Tool V1.7"},
               Environment(display), false, toolPriority, group)
    {
    }
    bool StartPumpTest() { return OutputTestBench::StartPumpTest(tool.pid()); }
    bool StartTest(const std::string& starter, const std::string& output)
    {
        return OutputTestBench::StartTest(tool.pid(), starter, output);
    }
    // The lines of the tool's error output that hold `text`.
    int LinesSaying(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : FileLines(errors)) n += line.find(text) != std::string::npos;
        return n;
    }

    std::string errors;
    ChildProcess tool;
};

// What the output test's close says with Off frames the adapter refused.
constexpr const char* kOffRefusedAtClose = "The outputs are not switched off: the adapter refused their Off commands.";

// The machine left safe by the tool `pid`: the adapter closed (its endpoint
// gone from the bus), the machine's outputs all off.
void ExpectMachineSafe(OutputTestBench& bench, pid_t pid)
{
    EXPECT_EQ(0, BusEndpointsOf(bench.bus.Dir(), pid)) << "the adapter was left open";
    std::string line;
    EXPECT_TRUE(WaitFor([&] { return Machine::AllOff(line = bench.machine.Outputs()); }, 30s)) << line;
}

// Ended cleanly: exit status not a signal, and the machine left safe.
void ExpectLeftSafe(OutputTestRunning& run, int status)
{
    EXPECT_FALSE(WIFSIGNALED(status)) << Status(status);
    ExpectMachineSafe(run, run.tool.pid());
    if (::testing::Test::HasFailure()) {
        std::string said;
        for (const std::string& line : FileLines(run.errors)) said += "\n  " + line;
        ADD_FAILURE() << "the tool's error output:" << said;
    }
}

// Signals a pump test gets from outside: each signal after its pause.
struct Shot {
    int signal;
    std::chrono::milliseconds after = 0ms;
};
struct Way {
    const char* name;
    std::vector<Shot> shots;
    // The tool is meant to go on running; a SIGTERM then ends it.
    bool goesOn = false;
    Start start = Start::Plain;
};
void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

class SignalDuringOutputTest : public ::testing::TestWithParam<Way> {};

// Any catchable signal that ends the process by default runs the close once:
// a further signal, however soon, never cuts its Off commands short. The
// ignored ones change nothing; SIGKILL is not tried.
TEST_P(SignalDuringOutputTest, SwitchesTheOutputsOffClosesTheAdapterAndExitsZero)
{
    SKIP_ON_SOCKETCAN();
    const Way& way = GetParam();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"}, way.start);
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    for (const Shot& shot : way.shots) {
        std::this_thread::sleep_for(shot.after);
        kill(run.tool.pid(), shot.signal);
    }
    if (way.goesOn) {
        // Longer than a close takes (about 2 s) on a calm machine; the pump
        // test itself runs on meanwhile and ends by itself.
        EXPECT_FALSE(Ended(run.tool, 4s)) << Status(run.tool.Stop());
        kill(run.tool.pid(), SIGTERM);
    }
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after " << way.name;
    const int status = run.tool.Stop();
    ExpectLeftSafe(run, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringOutputTest,
                         ::testing::Values(Way{"SIGTERM", {{SIGTERM}}}, Way{"SIGINT", {{SIGINT}}},
                                           Way{"SIGHUP", {{SIGHUP}}}, Way{"SIGQUIT", {{SIGQUIT}}},
                                           Way{"SIGUSR1", {{SIGUSR1}}}, Way{"SIGUSR2", {{SIGUSR2}}},
                                           Way{"SIGALRM", {{SIGALRM}}}, Way{"SIGXCPU", {{SIGXCPU}}},
                                           Way{"SIGPWR", {{SIGPWR}}}, Way{"SIGRTMIN", {{SIGRTMIN}}},
                                           Way{"SIGRTMAX", {{SIGRTMAX}}},
                                           Way{"SIGTERM_and_SIGHUP_at_once", {{SIGTERM}, {SIGHUP}}},
                                           Way{"SIGHUP_twice_20_ms_apart", {{SIGHUP}, {SIGHUP, 20ms}}},
                                           Way{"SIGINT_twice_50_ms_apart", {{SIGINT}, {SIGINT, 50ms}}},
                                           Way{"a_second_SIGTERM_1_s_into_the_close", {{SIGTERM}, {SIGTERM, 1000ms}}},
                                           Way{"SIGPIPE_is_ignored", {{SIGPIPE}}, true},
                                           Way{"SIGHUP_inherited_as_ignored", {{SIGHUP}}, true, Start::HangUpIgnored}),
                         [](const auto& info) { return std::string(info.param.name); });

// The state letter of a process in /proc (R, S, T for stopped, ...); 0 once
// it is gone.
char ProcessState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Ctrl+Z (SIGTSTP, to the tool's own process group as a shell's job gets
// it) during a pump test: the test is stopped and its outputs switched off
// as "DIAGNOSTIC OFF" does before the tool stops; continued (SIGCONT, a
// shell's fg), it sends no On frame until a test is pressed again, which
// then runs.
TEST(SuspendDuringOutputTest, SwitchesTheOutputsOffBeforeStoppingAndNothingResumesOnContinue)
{
    SKIP_ON_SOCKETCAN();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"}, Start::Plain, Group::Own);
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    killpg(run.tool.pid(), SIGTSTP);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(run.tool.pid()) == 'T'; }, 30s)) << "the tool did not stop";
    std::string line;
    EXPECT_TRUE(WaitFor([&] { return Machine::AllOff(line = run.machine.Outputs()); }, 30s))
        << "stopped with outputs on: " << line;

    tap.CollectFor(100ms);
    const std::size_t mark = tap.frames.size();
    killpg(run.tool.pid(), SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(run.tool.pid()) != 'T'; }, 30s));
    // Over five of the sequencer's 200 ms ticks.
    tap.CollectFor(1500ms);
    for (std::size_t i = mark; i < tap.frames.size(); ++i) {
        const CanFrameRecord& f = tap.frames[i].frame;
        if (f.Identifier == protocol::IdDiagCommand) {
            EXPECT_EQ(0, f.Payload[2]) << "an On frame after the continue: [03 " << std::hex << int(f.Payload[1]) << " "
                                       << int(f.Payload[2]) << "]";
        }
    }
    EXPECT_TRUE(Machine::AllOff(line = run.machine.Outputs())) << line;

    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran again: " << run.machine.Outputs();
    kill(run.tool.pid(), SIGTERM);
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after SIGTERM";
    const int status = run.tool.Stop();
    ExpectLeftSafe(run, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Status(status);
}

// The machine drops off the bus (silent and deaf) as one of a running
// test's presses begins (its first frame on the bus): no On frame goes out
// later than the link-loss limit and one tick after the machine's last
// frame, for every test, measured on the bus's own stamps (0.1 ms). Every
// diagnostic frame with a value other than 0 is an On frame, whichever
// command sends it: the deck's [03 40 01] of the brush's Off sequence, which
// the brush and one-key tests' stop presses, as well as their On presses'
// frames. The output test's limit: 21 ticks of 5 ms, and one tick more; a
// busy machine may wake the tool late, by up to kBusyMachineMs.
struct LinkLossCase {
    const char* name;
    const char* starter;
    const char* output;  // the machine's output the test switches on
    int pressBegins;     // the press's first frame, code * 256 + value
};
void PrintTo(const LinkLossCase& c, std::ostream* out)
{
    *out << c.name;
}
class LinkLostDuringOutputTest : public ::testing::TestWithParam<LinkLossCase> {};

TEST_P(LinkLostDuringOutputTest, NoOnFrameLaterThanTheLinkLossLimitAndOneTickAfterTheMachinesLastFrame)
{
    SKIP_ON_SOCKETCAN();
    const LinkLossCase& c = GetParam();
    constexpr uint32_t kLinkLossAndTickStamps = (105 + 5) * 10, kBusyMachineStamps = 150 * 10;
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"});
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    const auto diag = [](const CanFrameRecord& f) {
        return f.Identifier == protocol::IdDiagCommand ? f.Payload[1] * 256 + f.Payload[2] : -1;
    };
    // The tool's frames: its diagnostic commands, its panel's heartbeat, its
    // identity requests.
    const auto tools = [](const CanFrameRecord& f) {
        return f.Identifier == protocol::IdDiagCommand || f.Identifier == protocol::IdPanelHeartbeat ||
               f.Identifier == protocol::IdCmdIdentify || f.Identifier == protocol::IdPanelCommand;
    };
    const auto on = [](const CanFrameRecord& f) {
        return f.Identifier == protocol::IdDiagCommand && f.Payload[2] != 0;
    };
    // A press that begins after the machine was seen running the test; on a
    // busy machine the test may have pressed its last by then, and is
    // started again.
    std::size_t mark = 0;
    bool pressed = false;
    for (int attempt = 0; attempt < 5 && !pressed; ++attempt) {
        ASSERT_TRUE(run.StartTest(c.starter, c.output)) << "the test never ran: " << run.machine.Outputs();
        tap.CollectFor(0ms);
        mark = tap.frames.size();
        pressed = tap.CollectUntil(
            [&](const auto& frames) {
                for (std::size_t i = mark; i < frames.size(); ++i)
                    if (diag(frames[i].frame) == c.pressBegins) return true;
                return false;
            },
            15s);
    }
    ASSERT_TRUE(pressed) << "no press began while the test ran";
    run.machine.Send("deaf on");
    run.machine.Send("silent 1500");
    // Until the machine talks again: its longest gap since the press began.
    uint32_t from = 0, to = 0;
    ASSERT_TRUE(tap.CollectUntil(
        [&](const auto& frames) {
            uint32_t last = 0;
            for (std::size_t i = mark; i < frames.size(); ++i) {
                if (tools(frames[i].frame)) continue;
                const uint32_t at = frames[i].frame.ReceiveTime;
                if (last && at - last > to - from) std::tie(from, to) = std::pair(last, at);
                last = at;
            }
            return to - from >= 10000;
        },
        30s))
        << "the machine never fell silent or never talked again";
    // Each On frame in the silence, against the bound.
    for (std::size_t i = mark; i < tap.frames.size(); ++i) {
        const CanFrameRecord& f = tap.frames[i].frame;
        if (!on(f) || f.ReceiveTime <= from || f.ReceiveTime >= to) continue;
        EXPECT_LE(f.ReceiveTime - from, kLinkLossAndTickStamps + kBusyMachineStamps)
            << "the On frame [03 " << std::hex << int(f.Payload[1]) << " " << int(f.Payload[2]) << std::dec << "] went "
            << (f.ReceiveTime - from) / 10 << " ms after the machine's last frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Tests, LinkLostDuringOutputTest,
                         ::testing::Values(LinkLossCase{"Brush", "Command3", "brush", 0x5003},
                                           LinkLossCase{"Vacuum", "Command5", "vacuum", 0x3001},
                                           LinkLossCase{"Horn", "Command6", "alarm", 0x8001},
                                           LinkLossCase{"Pump", "Command7", "pump", 0x1005},
                                           LinkLossCase{"Brake", "Command8", "brake", 0x7001},
                                           LinkLossCase{"OneKey", "Command9", "brake", 0x3001}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scrubber controller drops off the bus (silent and deaf) while a test
// runs, for a while or for good, and a way out follows (0.3 s later, or at
// another offset); another node may talk meanwhile: a second machine's CR1
// pages, 0x371 frames the first sends while silent, or extended frames
// numbered 0x080 whose bytes are the scrubber's pages with every output off
// (another node's, whatever their number). What the tool says about the
// machine rests on the scrubber controller's own frames after its
// commands: each row ends with every output of the machine off, or with
// status 1 and the line that says what may be on, never with status 0 and an
// output on. A silence that outlasts the tool ends with status 1.
enum class WayOut { Close, Sigterm, DiagnosticOffThenSigterm, SuspendContinueThenSigterm };
enum class OtherNode { None, SecondMachine, Frames371, Extended080Pages };
constexpr int kForGood = -1;

// Extended frames numbered 0x080 every 10 ms from a node of the test's own,
// each [1D pg 00 00 00 00 00 00] with pg 1 to 10 in turn, until it goes.
class ExtendedPageSender {
public:
    explicit ExtendedPageSender(const std::string& bus) : tap_(bus)
    {
        if (tap_.ok()) sender_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    bool ok() const { return tap_.ok(); }

private:
    void Run(const std::stop_token& stop)
    {
        for (uint8_t page = 1; !stop.stop_requested(); page = uint8_t(page % 10 + 1)) {
            CanFrameRecord f =
                MakeDataFrame(protocol::IdHeartbeatPage, {protocol::NodeScrubber, page, 0, 0, 0, 0, 0, 0});
            f.IsExtended = 1;
            tap_.Send(f);
            std::this_thread::sleep_for(10ms);
        }
    }
    BusTap tap_;
    std::jthread sender_;  // stopped and joined before the tap goes
};

struct SilenceCase {
    std::string name;
    const char* starter;
    const char* output;  // the machine's output the test switches on
    int silentMs;        // kForGood: until the tool has ended
    WayOut way;
    int wayAfterMs;  // after the silence began
    OtherNode other = OtherNode::None;
};
void PrintTo(const SilenceCase& c, std::ostream* out)
{
    *out << c.name;
}
class SilenceDuringOutputTest : public ::testing::TestWithParam<SilenceCase> {};

// Every line the output test ends with while outputs may be on ends so.
constexpr const char* kSwitchTheMachineOff = "Switch the machine off.";

TEST_P(SilenceDuringOutputTest, EndsWithEveryOutputOffOrSaysWhatMayBeOnAndExitsOne)
{
    SKIP_ON_SOCKETCAN();
    const SilenceCase& c = GetParam();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"}, Start::Plain, Group::Own);
    std::optional<Machine> second;
    if (c.other == OtherNode::SecondMachine)
        second.emplace(run.bus, std::vector<std::string>{"--stdin-control", "--no-scrubber", "--cr1", "--no-answer"});
    ASSERT_TRUE(run.StartTest(c.starter, c.output)) << "the test never ran: " << run.machine.Outputs();
    if (c.other == OtherNode::Frames371) run.machine.Send("send-every 10 371 1D 0 0 0 0 0 0 0");
    std::optional<ExtendedPageSender> extendedPages;
    if (c.other == OtherNode::Extended080Pages) {
        ASSERT_TRUE(extendedPages.emplace(run.bus.Tap()).ok());
    }
    run.machine.Send("deaf on");
    run.machine.Send("silent " + std::to_string(c.silentMs == kForGood ? 600000 : c.silentMs));
    const auto silent = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.wayAfterMs));
    // The SIGTERM of the ways that leave the tool running: once the machine
    // has talked again for 1.5 s, or 2 s after the way with a silence for good.
    const auto sigtermLater = [&] {
        const auto at = c.silentMs == kForGood ? std::chrono::steady_clock::now() + 2s
                                               : silent + std::chrono::milliseconds(c.silentMs) + 1500ms;
        std::this_thread::sleep_until(at);
        kill(run.tool.pid(), SIGTERM);
    };
    switch (c.way) {
    case WayOut::Close: ASSERT_TRUE(run.Close("Form1")); break;
    case WayOut::Sigterm: kill(run.tool.pid(), SIGTERM); break;
    case WayOut::DiagnosticOffThenSigterm:
        ASSERT_TRUE(run.Click("Hearbeat_to_MC"));
        sigtermLater();
        break;
    case WayOut::SuspendContinueThenSigterm:
        killpg(run.tool.pid(), SIGTSTP);
        ASSERT_TRUE(WaitFor([&] { return ProcessState(run.tool.pid()) == 'T'; }, 30s)) << "the tool did not stop";
        std::this_thread::sleep_for(500ms);
        killpg(run.tool.pid(), SIGCONT);
        ASSERT_TRUE(WaitFor([&] { return ProcessState(run.tool.pid()) != 'T'; }, 30s));
        sigtermLater();
        break;
    }
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running";
    const int status = run.tool.Stop();
    EXPECT_EQ(0, BusEndpointsOf(run.bus.Dir(), run.tool.pid())) << "the adapter was left open";
    std::string line;
    ASSERT_TRUE(WaitFor([&] { return (line = run.machine.Outputs()).find("ignored=") != std::string::npos; }, 30s));
    const int said = run.LinesSaying(kSwitchTheMachineOff);
    ASSERT_TRUE(WIFEXITED(status)) << Status(status);
    if (WEXITSTATUS(status) == 0) {
        EXPECT_TRUE(Machine::AllOff(line)) << "status 0 with an output on: " << line;
    } else {
        EXPECT_EQ(1, WEXITSTATUS(status));
        EXPECT_GT(said, 0) << "status 1 without its line: " << ::testing::PrintToString(FileLines(run.errors));
    }
    if (c.silentMs == kForGood) {
        EXPECT_EQ(1, WEXITSTATUS(status)) << "the machine never answered, yet: " << line;
    }
}

// Every way with every silence and every test (a row lasts 3 to 7 s, most of
// it waiting on the machine: the cross adds about two and a half minutes on
// two cores), the way 0.3 s into the silence or at another offset in turn
// (50 ms: before the tool can find the machine lost; 1.2 s: the 1 s silence
// just over); and the rows with another node.
std::vector<SilenceCase> SilenceCases()
{
    const struct {
        const char* name;
        const char* starter;
        const char* output;
    } tests[] = {{"Pump", "Command7", "pump"}, {"Brush", "Command3", "brush"}, {"OneKey", "Command9", "brake"}};
    const struct {
        const char* name;
        WayOut way;
    } ways[] = {{"Close", WayOut::Close},
                {"Sigterm", WayOut::Sigterm},
                {"DiagnosticOffThenSigterm", WayOut::DiagnosticOffThenSigterm},
                {"CtrlZThenFgThenSigterm", WayOut::SuspendContinueThenSigterm}};
    const struct {
        const char* name;
        int ms;
    } silences[] = {{"1s", 1000}, {"2s", 2000}, {"3s", 3000}, {"4s", 4000}, {"ForGood", kForGood}};
    constexpr int kOffsetsMs[] = {300, 50, 1200};
    std::vector<SilenceCase> cases;
    for (std::size_t w = 0; w < std::size(ways); ++w)
        for (std::size_t s = 0; s < std::size(silences); ++s)
            for (std::size_t t = 0; t < std::size(tests); ++t) {
                const int afterMs = kOffsetsMs[(w + s + 2 * t) % std::size(kOffsetsMs)];
                cases.push_back({std::string(tests[t].name) + "_Silent" + silences[s].name + "_" + ways[w].name +
                                     "After" + std::to_string(afterMs) + "ms",
                                 tests[t].starter, tests[t].output, silences[s].ms, ways[w].way, afterMs});
            }
    cases.push_back({"Pump_SilentForGood_SecondMachinesCr1Pages_Close", "Command7", "pump", kForGood, WayOut::Close,
                     300, OtherNode::SecondMachine});
    cases.push_back({"OneKey_Silent12s_SecondMachinesCr1Pages_DiagnosticOffThenSigterm", "Command9", "brake", 12000,
                     WayOut::DiagnosticOffThenSigterm, 300, OtherNode::SecondMachine});
    cases.push_back({"Brush_SilentForGood_0x371Frames_Sigterm", "Command3", "brush", kForGood, WayOut::Sigterm, 300,
                     OtherNode::Frames371});
    cases.push_back({"Pump_Silent12s_0x371Frames_CtrlZThenFgThenSigterm", "Command7", "pump", 12000,
                     WayOut::SuspendContinueThenSigterm, 300, OtherNode::Frames371});
    cases.push_back({"Pump_SilentForGood_Extended080Pages_Close", "Command7", "pump", kForGood, WayOut::Close, 300,
                     OtherNode::Extended080Pages});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, SilenceDuringOutputTest, ::testing::ValuesIn(SilenceCases()),
                         [](const auto& info) { return info.param.name; });

// An Off frame the scrubber controller misses at a way out: the machine's
// trap takes that very frame (its first on the bus) and leaves the machine
// silent and deaf for a while from it on, its pages 10 or 100 ms apart,
// another node talking or not (a second machine's CR1 pages, or 0x371 frames
// the first sends also while silent). The Off frame counts as done only once
// the page that carries its output, received after it, shows it off: it
// goes again, and the row ends with every output of the machine off and
// status 0, or with status 1 and the line that says what may be on; never
// status 0 with an output on. Without the trap each Off frame goes once.
enum class OffAt {
    // "DIAGNOSTIC OFF" during the pump test; a SIGTERM once the pump shows
    // off, or 4 s after the click at the latest.
    DiagnosticOff,
    // The window's close button during the pump test.
    Close,
    // A SIGTERM during the pump test.
    Sigterm,
    // "DIAGNOSTIC OFF" during the one-key test (its stop's Off frames), and
    // a SIGTERM as for DiagnosticOff.
    OneKeyStop,
};

struct OffFrameWay {
    const char* name;
    OffAt at;
    const char* starter;
    const char* output;  // an output the running test has switched on
    uint8_t code;        // the Off frame [03 code 00] the trap takes
    // The frames [03 code 00] a healthy run puts on the bus once the machine
    // shows the test running.
    int healthyCount;
};

// A healthy run's count: "DIAGNOSTIC OFF" stops the test, whose Off work
// sends the Off command of each group it switched on once (the one-key
// test's brush group among them); the SIGTERM after it finds the mode left,
// so the close presses no Off command. The close with a test running does
// not stop the test first: its own Off commands (brake, brush, vacuum, pump,
// alarm) send the pump's Off, once. The page after each shows the output
// off, so none goes again.
constexpr OffFrameWay kOffFrameWays[] = {
    {"PumpOffAtDiagnosticOff", OffAt::DiagnosticOff, "Command7", "pump", protocol::DiagOutputPump, 1},
    {"PumpOffAtClose", OffAt::Close, "Command7", "pump", protocol::DiagOutputPump, 1},
    {"PumpOffAtSigterm", OffAt::Sigterm, "Command7", "pump", protocol::DiagOutputPump, 1},
    {"BrushOffAtOneKeyStop", OffAt::OneKeyStop, "Command9", "brake", protocol::DiagOutputBrush, 1},
};

struct MissedOffCase {
    std::string name;
    int pageMs;
    int outageMs;  // 0: no trap
    OffFrameWay way;
    OtherNode other = OtherNode::None;
    // The tool's frames go on the bus 6 ms after its transmits took them
    // (an adapter's buffer: tests/can/LateTransmitLibrary.cpp).
    bool lateAdapter = false;
};
void PrintTo(const MissedOffCase& c, std::ostream* out)
{
    *out << c.name;
}

// The frames [03 code 00] the tap has seen from its frame `from` on.
int OffFramesSeen(const BusTap& tap, uint8_t code, std::size_t from)
{
    int n = 0;
    for (std::size_t i = from; i < tap.frames.size(); ++i) {
        const CanFrameRecord& r = tap.frames[i].frame;
        n += r.Identifier == protocol::IdDiagCommand && r.PayloadLength == 3 && r.Payload[0] == 3 &&
             r.Payload[1] == code && r.Payload[2] == 0;
    }
    return n;
}

// The diagnostic frames the tap has seen, each with its bus stamp in ms, for
// a failure's message; the sequencer's tick frame (the valve's [03 20 00]
// every 200 ms) left out.
std::string DiagFramesSeen(const BusTap& tap)
{
    std::string out;
    char text[48];
    for (const TimedFrame& f : tap.frames) {
        const CanFrameRecord& r = f.frame;
        if (r.Identifier != protocol::IdDiagCommand || r.PayloadLength != 3) continue;
        if (r.Payload[1] == protocol::DiagOutputValve && r.Payload[2] == 0) continue;
        std::snprintf(text, sizeof text, "\n  %.1f ms [%02X %02X %02X]", r.ReceiveTime / 10.0, unsigned(r.Payload[0]),
                      unsigned(r.Payload[1]), unsigned(r.Payload[2]));
        out += text;
    }
    return out;
}

// The trap's bytes as the machine takes and prints them ("449 03 10 00").
std::string OffFrameText(uint8_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "449 03 %02X 00", unsigned(code));
    return text;
}

// One row: the machine with its pages c.pageMs apart, the other node, the
// tool with its test running, the trap laid (when there is one), the way
// out, the tool's end; then what it left, for the test to judge. The tap
// sees every frame from before the test's start to after the tool's end.
// The tool runs at a raised priority too, as the machine does: the trap's
// outage is the only one a row means, and at 100 ms pages a tool kept from
// the processor for a few ms on a busy machine would read the next page past
// the link-loss limit (0.1 s), another outage.
class OffFrameAtAWayOut {
public:
    explicit OffFrameAtAWayOut(const MissedOffCase& c)
        : c(c),
          run(c.lateAdapter ? std::vector<std::string>{"QT_QPA_PLATFORM=offscreen",
                                                       "CONTROLCAN_LIBRARY=" + std::string(LATE_TRANSMIT_LIBRARY)}
                            : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"},
              Start::Plain, Group::Test, {"--stdin-control", "--page-ms", std::to_string(c.pageMs)}, Priority::Raised),
          tap(run.bus.Tap())
    {
    }

    void Run()
    {
        ASSERT_TRUE(tap.ok());
        if (c.other == OtherNode::SecondMachine)
            second.emplace(run.bus,
                           std::vector<std::string>{"--stdin-control", "--no-scrubber", "--cr1", "--no-answer"});
        // The machine answers the tool's identity request: the tool hears it.
        // A test started before that (at 100 ms pages the first page may be
        // a while coming) is stopped at once, and StartTest starts it again
        // only after its 30 s.
        ASSERT_TRUE(tap.CollectUntil(
            [](const auto& frames) {
                return std::any_of(frames.begin(), frames.end(),
                                   [](const TimedFrame& f) { return f.frame.Identifier == protocol::IdIdentityReply; });
            },
            60s))
            << "the machine never answered the tool's identity request";
        ASSERT_TRUE(run.StartTest(c.way.starter, c.way.output)) << "the test never ran: " << run.machine.Outputs();
        // A start the tool stopped (the machine not heard yet) sent its Off
        // frames before: they are not the way out's.
        tap.CollectFor(0ms);
        running = tap.frames.size();
        if (c.other == OtherNode::Frames371) run.machine.Send("send-every 10 371 1D 0 0 0 0 0 0 0");
        const std::string off = OffFrameText(c.way.code);
        if (c.outageMs > 0) {
            run.machine.Send("miss " + std::to_string(c.outageMs) + " " + off);
            // Taken in turn: the trap is laid once the status line says so.
            const std::string line = run.machine.Answer("status");
            ASSERT_NE(std::string::npos, line.find("trap=miss")) << line;
        }
        ASSERT_NO_FATAL_FAILURE(TakeTheWayOut());
        ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return !run.tool.Running(); }, 60s)) << "still running";
        status = run.tool.Stop();
        tap.CollectFor(100ms);
        // The machine's outputs line (the trap's line, if any, came before).
        ASSERT_TRUE(
            WaitFor([&] { return (outputs = run.machine.Outputs()).find("ignored=") != std::string::npos; }, 30s));
    }

    // "missed 449 03 10 00, silent and deaf for 20 ms"
    std::string MissedLine() const
    {
        return "missed " + OffFrameText(c.way.code) + ", silent and deaf for " + std::to_string(c.outageMs) + " ms";
    }
    // The Off frames [03 code 00] since the machine showed the test running.
    int OffFrames() const { return OffFramesSeen(tap, c.way.code, running); }
    std::string Said() const { return ::testing::PrintToString(FileLines(run.errors)); }

    const MissedOffCase& c;
    OutputTestRunning run;
    BusTap tap;
    std::optional<Machine> second;
    std::size_t running = 0;  // the tap's frames before the test ran
    int status = 0;
    std::string outputs;

private:
    void TakeTheWayOut()
    {
        switch (c.way.at) {
        case OffAt::Close: ASSERT_TRUE(run.Close("Form1")); return;
        case OffAt::Sigterm: kill(run.tool.pid(), SIGTERM); return;
        case OffAt::DiagnosticOff:
        case OffAt::OneKeyStop: break;
        }
        ASSERT_TRUE(run.Click("Hearbeat_to_MC"));
        const auto clicked = std::chrono::steady_clock::now();
        if (c.outageMs > 0) {
            ASSERT_TRUE(WaitFor([&] { return run.machine.Printed(MissedLine()); }, 60s))
                << "the trap never fired: " << run.machine.Answer("status");
        }
        // The Off frame has had time to go again, or every output shows off
        // before (asked every 50 ms; the trap's line is in, so every answer
        // is an outputs line). A healthy run waits for it as long as it takes.
        const auto limit =
            c.outageMs > 0
                ? std::chrono::duration_cast<std::chrono::milliseconds>(clicked + 4s - std::chrono::steady_clock::now())
                : std::chrono::milliseconds(30s);
        const bool off =
            WaitFor([&] { return Machine::AllOff(run.machine.Outputs()); }, limit, [&] { tap.CollectFor(50ms); });
        if (c.outageMs == 0) {
            ASSERT_TRUE(off) << "the outputs never went off: " << run.machine.Outputs();
        }
        kill(run.tool.pid(), SIGTERM);
    }
};

class OffFrameMissedAtAWayOut : public ::testing::TestWithParam<MissedOffCase> {};

TEST_P(OffFrameMissedAtAWayOut, GoesAgainUntilItsPageShowsItOffOrEndsSayingWhatMayBeOn)
{
    SKIP_ON_SOCKETCAN();
    OffFrameAtAWayOut row(GetParam());
    ASSERT_NO_FATAL_FAILURE(row.Run());
    EXPECT_TRUE(row.run.machine.Printed(row.MissedLine())) << "the trap never fired";
    EXPECT_EQ(0, BusEndpointsOf(row.run.bus.Dir(), row.run.tool.pid())) << "the adapter was left open";
    ASSERT_TRUE(WIFEXITED(row.status)) << Status(row.status);
    // Which of the two ends the row took, what the machine was left with, the
    // diagnostic frames on the bus and the tool's error output, for the
    // test's report.
    RecordProperty("exit", WEXITSTATUS(row.status));
    RecordProperty("offFrames", row.OffFrames());
    RecordProperty("outputs", row.outputs);
    RecordProperty("frames", DiagFramesSeen(row.tap));
    RecordProperty("said", row.Said());
    if (WEXITSTATUS(row.status) == 0) {
        EXPECT_TRUE(Machine::AllOff(row.outputs))
            << "status 0 with an output on: " << row.outputs << "; the Off frame went " << row.OffFrames()
            << " times; the tool's error output: " << row.Said();
        // The machine missed the first: only one sent again can have
        // switched its output off.
        EXPECT_GE(row.OffFrames(), 2) << "the diagnostic frames:" << DiagFramesSeen(row.tap);
    } else {
        EXPECT_EQ(1, WEXITSTATUS(row.status)) << row.Said();
        EXPECT_GT(row.run.LinesSaying(kSwitchTheMachineOff), 0) << "status 1 without its line: " << row.Said();
    }
}

// Each way with each outage at each page interval, with and without another
// node (a second machine's CR1 pages or 0x371 frames, in turn by outage): the
// outages from one shorter than the pages' pace at 10 ms to ones longer than
// the link-loss limit (0.1 s); at 100 ms pages even 90 ms may fall between
// two pages. A row lasts 3 to 8 s.
std::vector<MissedOffCase> MissedOffCases()
{
    constexpr int kPageMs[] = {10, 100};
    constexpr int kOutageMs[] = {10, 20, 50, 90, 150};
    std::vector<MissedOffCase> cases;
    for (int pageMs : kPageMs)
        for (std::size_t o = 0; o < std::size(kOutageMs); ++o)
            for (const OffFrameWay& way : kOffFrameWays) {
                const int outageMs = kOutageMs[o];
                const std::string name =
                    "Pages" + std::to_string(pageMs) + "ms_Miss" + std::to_string(outageMs) + "ms_" + way.name;
                cases.push_back({name, pageMs, outageMs, way});
                if (o % 2 == 0)
                    cases.push_back(
                        {name + "_SecondMachinesCr1Pages", pageMs, outageMs, way, OtherNode::SecondMachine});
                else
                    cases.push_back({name + "_0x371Frames", pageMs, outageMs, way, OtherNode::Frames371});
            }
    // Through an adapter that puts the tool's frames on the bus late: a
    // short and a long outage, another node talking.
    for (int pageMs : kPageMs)
        for (const int outageMs : {20, 90})
            for (const OffFrameWay& way : kOffFrameWays)
                cases.push_back({"Pages" + std::to_string(pageMs) + "ms_Miss" + std::to_string(outageMs) + "ms_" +
                                     way.name + "_LateAdapter_0x371Frames",
                                 pageMs, outageMs, way, OtherNode::Frames371, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, OffFrameMissedAtAWayOut, ::testing::ValuesIn(MissedOffCases()),
                         [](const auto& info) { return info.param.name; });

// The same ways without the trap: status 0, every output off, nothing said,
// and each Off frame on the bus as often as a healthy run sends it
// (kOffFrameWays): none goes again.
class OffFrameAtAHealthyWayOut : public ::testing::TestWithParam<MissedOffCase> {};

TEST_P(OffFrameAtAHealthyWayOut, GoesOnceAndTheToolExitsZero)
{
    SKIP_ON_SOCKETCAN();
    OffFrameAtAWayOut row(GetParam());
    ASSERT_NO_FATAL_FAILURE(row.Run());
    EXPECT_TRUE(WIFEXITED(row.status) && WEXITSTATUS(row.status) == 0) << Status(row.status) << ": " << row.Said();
    EXPECT_TRUE(Machine::AllOff(row.outputs)) << row.outputs;
    EXPECT_EQ(0, row.run.LinesSaying(kSwitchTheMachineOff)) << row.Said();
    EXPECT_EQ(GetParam().way.healthyCount, row.OffFrames())
        << "[03 " << std::hex << int(GetParam().way.code)
        << " 00] on the bus; the diagnostic frames:" << DiagFramesSeen(row.tap);
    EXPECT_EQ(0, BusEndpointsOf(row.run.bus.Dir(), row.run.tool.pid())) << "the adapter was left open";
}

// Each way at 10 and 100 ms pages, through our adapter library and through
// one that puts the tool's frames on the bus late.
std::vector<MissedOffCase> HealthyOffCases()
{
    std::vector<MissedOffCase> cases;
    for (const bool late : {false, true})
        for (int pageMs : {10, 100})
            for (const OffFrameWay& way : kOffFrameWays)
                cases.push_back({"Pages" + std::to_string(pageMs) + "ms_" + way.name + (late ? "_LateAdapter" : ""),
                                 pageMs, 0, way, OtherNode::None, late});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, OffFrameAtAHealthyWayOut, ::testing::ValuesIn(HealthyOffCases()),
                         [](const auto& info) { return info.param.name; });

// The close's box on a display, the scrubber controller silent and deaf for
// good with the pump on; then another node talks (a second machine's CR1
// pages): the box stays, nothing says the outputs are off, and a SIGTERM
// while it is up ends the program with status 1.
TEST(SilenceDuringOutputTestOnADisplay, AnotherNodeTalkingTakesNothingBackOfTheClosesBox)
{
    SKIP_ON_SOCKETCAN();
    XServer x;
    ASSERT_TRUE(x.Started()) << "Xvfb did not start";
    OutputTestRunning run(x.Environment());
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    run.machine.Send("deaf on");
    run.machine.Send("silent 600000");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(run.Close("Form1"));
    ASSERT_TRUE(WaitFor([&] { return run.LinesSaying(kSwitchTheMachineOff) > 0; }, 60s)) << "no box";
    Machine other(run.bus, {"--stdin-control", "--no-scrubber", "--cr1", "--no-answer"});
    ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(run.bus.Dir(), other.pid()) > 0; }, 60s));
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(run.tool.Running()) << "the box went although only another node talked";
    EXPECT_EQ(0, run.LinesSaying("Outputs switched off"));
    kill(run.tool.pid(), SIGTERM);
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after SIGTERM";
    const int status = run.tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Status(status);
    std::string line;
    ASSERT_TRUE(WaitFor([&] { return (line = run.machine.Outputs()).find("ignored=") != std::string::npos; }, 30s));
    EXPECT_TRUE(Machine::AnyOn(line)) << line;
}

// The output test as the foreground job of a shell on a terminal, and the
// terminal window closes as terminal emulators close it: SIGHUP to the
// shell's process group, then the terminal's master side closed. The tool
// gets SIGHUP more than once: from the emulator where it shares the shell's
// group, from the kernel when the shell (the session leader) ends, from an
// interactive shell that hangs up its jobs. The machine's outputs end off all
// the same.
struct Terminal {
    const char* name;
    bool interactive;  // bash -i with job control, the tool typed; else sh -c
};
void PrintTo(const Terminal& terminal, std::ostream* out)
{
    *out << terminal.name;
}
class TerminalClosedDuringOutputTest : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalClosedDuringOutputTest, SwitchesTheOutputsOff)
{
    SKIP_ON_SOCKETCAN();
    OutputTestBench bench;
    // The tool, once orphaned by the shell, is this process's to reap.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int master = -1;
    const std::vector<std::string> env = bench.Environment({"QT_QPA_PLATFORM=offscreen"});
    const std::string program = BinFolder() + "/Florix Diagnostic Tool V1.7";
    const pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0) << std::strerror(errno);
    if (shell == 0) {
        // The driver is preloaded into the tool only, not into the shell.
        for (const std::string& e : env)
            if (!e.starts_with("LD_PRELOAD=")) putenv(const_cast<char*>(e.c_str()));
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
        if (GetParam().interactive)
            execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
        else  // not the shell's last command, which it would run in its place
            execl("/bin/sh", "sh", "-c", "LD_PRELOAD=\"$1\" \"$0\"; exit $?", program.c_str(), CLICK_DRIVER,
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    // What the terminal shows is read and dropped, so that nothing waits on it.
    const auto drain = [&] {
        char buf[4096];
        while (master >= 0 && read(master, buf, sizeof buf) > 0) {}
        std::this_thread::sleep_for(5ms);
    };
    if (GetParam().interactive) {
        const std::string command = std::string("LD_PRELOAD='") + CLICK_DRIVER + "' '" + program + "'\n";
        ASSERT_EQ(ssize_t(command.size()), write(master, command.data(), command.size()));
    }
    // The tool is the endpoint on the bus that is not the machine's.
    pid_t tool = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& e : std::filesystem::directory_iterator(bench.bus.Dir())) {
                const std::string name = e.path().filename().string();
                if (!name.starts_with("ep-")) continue;
                const pid_t pid = pid_t(std::atol(name.c_str() + 3));
                if (pid != bench.machine.pid()) tool = pid;
            }
            return tool > 0;
        },
        60s, drain))
        << "the tool never joined the bus";
    EXPECT_NE(tool, shell) << "the tool runs in the shell's place";
    ASSERT_TRUE(bench.StartPumpTest(tool)) << "the pump never ran: " << bench.machine.Outputs();

    killpg(shell, SIGHUP);
    close(master);
    master = -1;
    const bool ended = WaitFor(
        [&] {
            int status = 0;
            if (waitpid(tool, &status, WNOHANG) == tool) return true;
            return kill(tool, 0) != 0 && errno == ESRCH;
        },
        60s);
    int status = 0;
    WaitFor([&] { return waitpid(shell, &status, WNOHANG) == shell; }, 30s);
    if (!ended) kill(tool, SIGKILL);
    ASSERT_TRUE(ended) << "the tool still runs after its terminal went";
    ExpectMachineSafe(bench, tool);
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalClosedDuringOutputTest,
                         ::testing::Values(Terminal{"sh", false}, Terminal{"bash_interactive", true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// A one-key test meets a dead adapter (every 0x449 transmit refused), and a
// SIGTERM comes while its stop sends the Off commands: the close's box (on
// the offscreen platform, its line on the error output) comes within 4 s of
// the signal, however many groups the test switched on, its line is written
// once, and the program ends with status 1. Real time: 4 s is twice what
// the close takes.
TEST(CloseWithADeadAdapter, TheOneKeyTestsBoxComesWithinFourSecondsAndSaysItOnce)
{
    SKIP_ON_SOCKETCAN();
    OutputTestRunning run({"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(run.StartTest("Command9", "brake")) << "the one-key test never ran: " << run.machine.Outputs();
    constexpr long kLaid = 1'000'000;
    run.machine.Send("refuse-transmits " + std::to_string(kLaid));
    // The machine takes its commands in turn: answered, the refusals are laid.
    ASSERT_FALSE(run.machine.Outputs().empty());
    // The first refusal: the test's stop is under way.
    ASSERT_TRUE(WaitFor(
        [&] {
            const long left = run.bus.RefusalsLeft();
            return left >= 0 && left < kLaid;
        },
        30s, [] { std::this_thread::sleep_for(1ms); }));
    const auto asked = std::chrono::steady_clock::now();
    kill(run.tool.pid(), SIGTERM);
    ASSERT_TRUE(
        WaitFor([&] { return run.LinesSaying(kOffRefusedAtClose) > 0; }, 60s, [] { std::this_thread::sleep_for(1ms); }))
        << "no box";
    const auto boxAfter = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after its box";
    const int status = run.tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Status(status);
    EXPECT_LE(boxAfter, 4s) << std::chrono::duration_cast<std::chrono::milliseconds>(boxAfter).count() << " ms";
    EXPECT_EQ(1, run.LinesSaying(kOffRefusedAtClose)) << ::testing::PrintToString(FileLines(run.errors));
}

// The window's close button with the Off frames refused, and a close signal
// while the close's box is up (0.5 s after its line): the program ends with
// status 1 and its line, or goes on until every output is off; never a
// clean end with outputs on.
struct BoxUpSignal {
    const char* name;
    int signal;
};
void PrintTo(const BoxUpSignal& c, std::ostream* out)
{
    *out << c.name;
}
class SignalWhileTheCloseBoxIsUp : public ::testing::TestWithParam<BoxUpSignal> {};

TEST_P(SignalWhileTheCloseBoxIsUp, EndsUnfinishedOrWithEveryOutputOff)
{
    SKIP_ON_SOCKETCAN();
    XServer x;
    ASSERT_TRUE(x.Started()) << "Xvfb did not start";
    OutputTestRunning run(x.Environment());
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    run.machine.Send("refuse-transmits 1000000");
    ASSERT_FALSE(run.machine.Outputs().empty());  // taken in turn: the refusals are laid
    ASSERT_TRUE(run.Close("Form1"));
    ASSERT_TRUE(WaitFor([&] { return run.LinesSaying(kOffRefusedAtClose) > 0; }, 60s)) << "no box";
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.tool.Running()) << "ended without waiting for the Off frames or the box";
    kill(run.tool.pid(), GetParam().signal);
    ASSERT_TRUE(Ended(run.tool, 60s)) << "still running after " << GetParam().name;
    const int status = run.tool.Stop();
    const std::string line = run.machine.Outputs();
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 1) || Machine::AllOff(line))
        << Status(status) << ", the machine: " << line;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTheCloseBoxIsUp,
                         ::testing::Values(BoxUpSignal{"SIGTERM", SIGTERM}, BoxUpSignal{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same close with a display, so its box is a real one that nobody
// answers: the retry goes on behind it (the bus's refusals keep being used
// up), and once the adapter takes the Off frames again the box goes by itself,
// the program ends with status 0 and the machine has every output off.
TEST(CloseWithRefusedOffFramesOnADisplay, RetriesBehindTheBoxUntilTakenThenTheBoxGoesAndTheProgramEnds)
{
    SKIP_ON_SOCKETCAN();
    XServer x;
    ASSERT_TRUE(x.Started()) << "Xvfb did not start";
    OutputTestRunning run(x.Environment());
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    auto left = [&] { return run.bus.RefusalsLeft(); };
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
    XServer x;
    ASSERT_TRUE(x.Started()) << "Xvfb did not start";
    OutputTestRunning run(x.Environment());
    ASSERT_TRUE(run.StartPumpTest()) << "the pump never ran: " << run.machine.Outputs();
    x.Kill();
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

// A close signal or a lost display during a firmware download: the device is
// left with part of an image, which the tool says on its error output with
// how far the device got, and it ends with status 1. A download of 64 KiB takes some
// seconds at best, so it is surely under way when the signal comes. Or the
// link is lost first: the download fails, the tool says so and how far the
// device got, and the signal that comes later ends it with status 1 too.
struct DownloadEnd {
    const char* name;
    int signal;             // 0: the display goes
    bool linkLost = false;  // before the signal
};
void PrintTo(const DownloadEnd& end, std::ostream* out)
{
    *out << end.name;
}
class DownloadCutShort : public ::testing::TestWithParam<DownloadEnd> {};

TEST_P(DownloadCutShort, SaysHowFarTheDeviceGotAndExitsOne)
{
    SKIP_ON_SOCKETCAN();
    OutputTestBench bench({"--stdin-control", "--boot", "controller"});
    BusTap tap(bench.bus.Tap());
    ASSERT_TRUE(tap.ok());
    TempDir files;
    const std::string hex = files.path() + "/fw.hex", errors = files.path() + "/stderr.txt";
    const int imageBytes = 65536;
    std::ofstream(hex, std::ios::binary) << hexfile::Image(0x08008000, hexfile::Bytes(size_t(imageBytes)));
    std::optional<XServer> x;
    if (!GetParam().signal) {
        ASSERT_TRUE(x.emplace().Started()) << "Xvfb did not start";
    }
    ChildProcess tool("/bin/sh", {"-c", "exec \"$0\" 2> '" + errors + "'", BinFolder() + "/Ombril_Yantel_CAN_IAP"},
                      bench.Environment(x ? x->Environment() : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bench.bus.Dir(), tool.pid()) > 0; }, 60s))
        << "never joined the bus";
    ASSERT_TRUE(bench.Type("LoadFilePath", hex));
    // The click returns only when the download has ended: not waited for.
    std::ofstream{bench.clicks.path() + "/click-Start_Load"};
    // Data on its way: the first frames of 40 chunks seen on the bus (each
    // chunk's first transmission once; the tool sends the next only on the
    // device's acknowledgement of the one before).
    const auto chunksSent = [&] {
        return int(tap.With(protocol::BootBaseController + protocol::BootOffsetDataSetA).size());
    };
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return chunksSent() >= 40; }, 60s)) << chunksSent();
    const int before = chunksSent();
    std::string head = "download interrupted at ";
    if (GetParam().linkLost) {
        head = "download failed at ";
        bench.machine.Send("silent 60000");
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<std::string> lines = FileLines(errors);
                return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.starts_with("download failed at ") && l.ends_with(": the link to the device was lost");
                });
            },
            60s))
            << "the download did not fail";
        EXPECT_TRUE(tool.Running());
    }
    if (x)
        x->Kill();
    else
        kill(tool.pid(), GetParam().signal);
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return !tool.Running(); }, 60s)) << "still running";
    const int after = chunksSent();
    const int exit = tool.Stop();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 1) << Status(exit);
    EXPECT_EQ(0, BusEndpointsOf(bench.bus.Dir(), tool.pid())) << "the adapter was left open";
    // "download interrupted at N of 65536 bytes" (or "download failed at N of
    // 65536 bytes: the link to the device was lost", and nothing more): N
    // whole chunks, between the chunks acknowledged before the signal (or the
    // loss) and those sent by the tool's end.
    const std::vector<std::string> said = FileLines(errors);
    const std::string tail = " of " + std::to_string(imageBytes) + " bytes" +
                             (GetParam().linkLost ? ": the link to the device was lost" : "");
    const auto line = std::find_if(said.begin(), said.end(),
                                   [&](const std::string& l) { return l.starts_with(head) && l.ends_with(tail); });
    ASSERT_NE(said.end(), line) << ::testing::PrintToString(said);
    const auto interrupted = std::count_if(said.begin(), said.end(),
                                           [](const std::string& l) { return l.starts_with("download interrupted"); });
    EXPECT_EQ(GetParam().linkLost ? 0 : 1, interrupted) << ::testing::PrintToString(said);
    const int n = std::atoi(line->c_str() + head.size());
    EXPECT_EQ(0, n % 32) << *line;
    EXPECT_LE((before - 1) * 32, n) << *line;
    EXPECT_GE(after * 32, n) << *line;
    EXPECT_LT(n, imageBytes) << *line;
}

INSTANTIATE_TEST_SUITE_P(Ways, DownloadCutShort,
                         ::testing::Values(DownloadEnd{"SIGTERM", SIGTERM}, DownloadEnd{"SIGINT", SIGINT},
                                           DownloadEnd{"display_lost", 0},
                                           DownloadEnd{"link_lost_then_SIGTERM", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
