// The diagnostic tool against the simulated machine on a virtual bus, or on
// the SocketCAN interface named by TEST_CAN_INTERFACE (the VM test runs them
// on vcan0, with candump logging the bus). These run in real time; their
// limits are generous and they wait for events, not for fixed delays.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/recorders/Recorders.h"
#include "diag/panel/Form3.h"
#include "diag/panel/PanelCommands.h"
#include "editions/comm-mode/CommModeBuild.h"
#include "editions/runtime-monitor/RuntimeMonitorBuild.h"
#include "editions/test-build/TestBuild.h"
#include "tests/e2e/MonitorOnBus.h"
#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

using namespace std::chrono_literals;

namespace {

// candump -L writing the interface's traffic into a file while it lives.
class CandumpLog {
public:
    CandumpLog(const std::string& interfaceName, const std::string& file)
        : file_(file), dump_("/bin/sh", {"-c", "exec candump -L " + interfaceName + " > '" + file + "'"}, {})
    {
    }
    // Stops candump; the times (seconds) of the logged frames whose text is `text`.
    std::vector<double> TimesOf(const std::string& text)
    {
        dump_.Stop();
        std::vector<double> times;
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.rfind(' ');
            if (line.size() > 2 && space != std::string::npos && line.substr(space + 1) == text)
                times.push_back(std::atof(line.c_str() + 1));
        }
        return times;
    }

private:
    std::string file_;
    ChildProcess dump_;
};

double MedianGapMs(const std::vector<double>& timesS)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < timesS.size(); ++i) gaps.push_back((timesS[i] - timesS[i - 1]) * 1000.0);
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

bool IsCoProcessorRequest(const CanFrameRecord& f)
{
    return f.Identifier == 0x001 && f.PayloadLength == 5 && f.Payload[1] == 0x03 && f.Payload[2] == 0x86;
}

TEST(EndToEnd, ToolQueriesIdentityAndKeepsBusAlive)
{
    TestBus bus;
    BusTap tap(bus.Tap());
    ASSERT_TRUE(tap.ok());
    ChildProcess sim(BinFolder() + "/scrubber_sim", bus.SimArgs({"--no-answer", "--stdin-control"}), {}, true);
    ChildProcess tool(BinFolder() + "/ZQMT3120_Comunication_mode COM", {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=" + bus.Channel()});

    // Unanswered, the identity request repeats.
    ASSERT_TRUE(tap.CollectUntil([&](const std::vector<TimedFrame>&) { return tap.With(0x005).size() >= 3; }, 30s))
        << "identity requests seen: " << tap.With(0x005).size();
    for (const auto& t : tap.With(0x005)) EXPECT_EQ(0, t.frame.PayloadLength);

    // Answered, the co-processor request follows with the node of the pages.
    sim.Send("answer on");
    ASSERT_TRUE(tap.CollectUntil([&](const std::vector<TimedFrame>&) { return !tap.With(0x081).empty(); }, 30s));
    std::vector<TimedFrame> coRequests;
    for (const auto& t : tap.With(0x001))
        if (IsCoProcessorRequest(t.frame)) coRequests.push_back(t);
    ASSERT_FALSE(coRequests.empty());
    for (const auto& t : coRequests) EXPECT_EQ(29, t.frame.Payload[0]);

    // Once both answers are in, nothing but the keep-alive comes from the
    // tool: twenty of them in a row, all zero, none sent faster than every
    // 50 ms. (How late a busy machine sends them is no fault of the tool; the
    // rhythm itself is the monitor tests' business.)
    TempDir logs;
    std::unique_ptr<CandumpLog> candump;
    if (!bus.Virtual()) candump = std::make_unique<CandumpLog>(bus.Interface(), logs.path() + "/candump.log");
    auto keepAliveSinceLastRequest = [&tap] {
        std::vector<TimedFrame> keepAlive;
        for (const TimedFrame& t : tap.frames) {
            if (t.frame.Identifier == 0x005) keepAlive.clear();
            if (t.frame.Identifier == 0x000 && t.frame.PayloadLength == 3) keepAlive.push_back(t);
        }
        return keepAlive;
    };
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return keepAliveSinceLastRequest().size() >= 20; }, 60s))
        << keepAliveSinceLastRequest().size() << " keep-alive frames after the last identity request";
    const std::vector<TimedFrame> keepAlive = keepAliveSinceLastRequest();
    std::vector<double> stamps;  // the adapter library's receive times, in s
    for (const auto& t : keepAlive) stamps.push_back(t.frame.ReceiveTime / 10000.0);
    EXPECT_GT(MedianGapMs(stamps), 35.0);
    for (const auto& t : keepAlive)
        for (uint8_t b : t.frame.Payload) EXPECT_EQ(0, b);
    if (candump) {
        // The same on the kernel's own record of the bus.
        const std::vector<double> logged = candump->TimesOf("000#000000");
        ASSERT_GE(logged.size(), 20u);
        EXPECT_GT(MedianGapMs(logged), 35.0);
    }
    EXPECT_TRUE(tool.Running());
}

// Clicks "Bru_Pressure_High" until the machine's echo of it shows in the
// monitor. Every monitor tick takes at most 60 frames and clears the
// rest, so on a busy machine a tick that comes late can drop the echo
// with the pages; the command is then given again, as an engineer would.
bool PressureHighEchoed(Form1& monitor, Form3& panel)
{
    auto* button = panel.findChild<QPushButton*>("Bru_Pressure_High");
    if (!button) return false;
    for (int attempt = 0; attempt < 6; ++attempt) {
        button->click();
        EXPECT_EQ(0, Conn().SendFailed);
        if (PumpUntil(
                [&] {
                    const auto& s = monitor.core.m.crsepex.PRESSURE_SW;
                    return s && *s == 3;
                },
                5s))
            return true;
    }
    return false;
}

TEST_F(MonitorOnBus, PanelCommandReachesMachineAndItsEchoReachesTheSniffer)
{
    TempDir records;
    const std::string recordFile = records.path() + "/received.txt";
    ASSERT_NO_FATAL_FAILURE(Connect(BaseMonitorBuild(), {"--record", recordFile, "--stdin-control"}));
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    ASSERT_TRUE(PressureHighEchoed(*monitor, *panel));

    // The machine received the command frame itself.
    bool seen = false;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!seen && std::chrono::steady_clock::now() < limit) {
        std::ifstream in(recordFile);
        for (std::string line; std::getline(in, line);)
            if (line.find(" 001 5 1D F2 05 00 00") != std::string::npos) seen = true;
        if (!seen) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen);

    // The scrubber recorder with the machine's live pages, stopped once it
    // has written a header and two rows (every 0.1 s, later on a busy machine).
    harness.UseProgramFolder(records.path());
    std::vector<std::string> messages;
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { messages.push_back(text); });
    RecorderControls& recorder = monitor->recorderControls;
    recorder.sc_save_to_file->click();
    auto csvRows = [&records] {
        std::vector<std::string> rows;
        for (const auto& e : std::filesystem::directory_iterator(records.path())) {
            if (e.path().extension() != ".csv") continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) rows.push_back(line);
        }
        return rows;
    };
    const auto stopBy = std::chrono::steady_clock::now() + 60s;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (csvRows().size() >= 3 || std::chrono::steady_clock::now() > stopBy) recorder.SC_Stop_RT->click();
    });
    watch.start(50);
    recorder.SC_Start_RT->click();  // returns when the run has ended
    watch.stop();
    harness.UseProgramFolder("");
    ui::SetMessageHandler([](const std::string&, const std::string&) {});
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<std::string> rows = csvRows();
    ASSERT_GE(rows.size(), 3u) << "a header and rows every 0.1 s";
    EXPECT_EQ(0u, rows[0].find("Traction Direction,"));

    // The bus refuses the next transmit (a test hook of the virtual bus
    // only): the command fails, says so, and SendFailed stays set.
    if (bus.Virtual()) {
        // No window event runs in between, so the keep-alive cannot take
        // the refusal.
        const std::filesystem::path refuse = std::filesystem::path(bus.Dir()) / "refuse-transmit";
        sim->Send("refuse-transmits 1");
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!std::filesystem::exists(refuse) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(std::filesystem::exists(refuse));
        std::this_thread::sleep_for(20ms);  // the library looks at the bus folder at most every few ms
        panel->findChild<QPushButton*>("Bru_Pressure_Low")->click();
        EXPECT_EQ(1, Conn().SendFailed);
        EXPECT_NE(std::string::npos, panel->core.m.Text1.Text.find(PanelSendErrorText(false)))
            << panel->core.m.Text1.Text;
    }
}

// A flood on the interface (cangen -g 0, as fast as the kernel takes it)
// while the tool runs: the window keeps ticking through it and the machine
// still answers a command afterwards.
TEST_F(MonitorOnBus, FloodFromCangenDoesNotFreezeTheTool)
{
    if (bus.Virtual()) GTEST_SKIP() << "cangen needs a SocketCAN interface (the VM test gives vcan0)";
    ASSERT_NO_FATAL_FAILURE(Connect(BaseMonitorBuild(), {"--stdin-control"}));
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    // The flood goes on until it is stopped. Not frozen: the 5 ms timer
    // keeps running through it, however slowly a busy or emulated machine
    // lets it (its rhythm is checked elsewhere); a tick that never ended
    // would never get there.
    ChildProcess flood("/bin/sh", {"-c", "exec cangen " + bus.Interface() + " -g 0 -i -I 7F0 -L 8 -D i"}, {});
    ASSERT_TRUE(PumpUntil([&] { return flood.Running(); }, 30s));
    const uint64_t ticks0 = monitor->core.state.TickNumber;
    const bool ticked = PumpUntil([&] { return monitor->core.state.TickNumber >= ticks0 + 20; }, 120s);
    const bool flooding = flood.Running();
    flood.Stop();
    EXPECT_TRUE(ticked) << monitor->core.state.TickNumber - ticks0 << " ticks in 120 s of flood";
    EXPECT_TRUE(flooding) << "the flood ended before the ticks were counted";
    EXPECT_TRUE(PressureHighEchoed(*monitor, *panel));
}

// ---- The English communication-mode and test programs ------------------------------------------

bool IsKeepAlive(const CanFrameRecord& f)
{
    return f.Identifier == 0x000 && f.PayloadLength == 3;
}

// The panel's heartbeat with the design settings: node 29, then zeros.
bool IsPanelHeartbeat(const CanFrameRecord& f)
{
    return f.Identifier == 0x000 && f.PayloadLength == 8 && f.Payload[0] == 0x1D;
}

std::size_t CountIf(const std::vector<TimedFrame>& frames, bool (*is)(const CanFrameRecord&))
{
    return std::size_t(std::count_if(frames.begin(), frames.end(), [is](const TimedFrame& t) { return is(t.frame); }));
}

// The programs that ask from the start: the communication-mode build with its
// panel's heartbeat, the runtime monitor without any panel frame.
struct AskingProgram {
    const char* file;
    bool panelHeartbeat;
};
class AskingFromTheStart : public ::testing::TestWithParam<AskingProgram> {};

TEST_P(AskingFromTheStart, ElevenPairsThenTheIdentityAloneUntilAnswered)
{
    const AskingProgram& program = GetParam();
    TestBus bus;
    BusTap tap(bus.Tap());
    ASSERT_TRUE(tap.ok());
    ChildProcess sim(BinFolder() + "/scrubber_sim", bus.SimArgs({"--node", "41", "--no-answer", "--stdin-control"}), {},
                     true);
    ChildProcess tool(BinFolder() + "/" + program.file, {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=" + bus.Channel()});

    // Eleven identity and co-processor request pairs, then the identity request alone.
    auto coRequests = [&] {
        std::vector<TimedFrame> out;
        for (const auto& t : tap.With(0x001))
            if (IsCoProcessorRequest(t.frame)) out.push_back(t);
        return out;
    };
    ASSERT_TRUE(tap.CollectUntil([&](const std::vector<TimedFrame>&) { return tap.With(0x005).size() >= 16; }, 60s))
        << "identity requests seen: " << tap.With(0x005).size();
    const auto co = coRequests();
    ASSERT_EQ(11u, co.size());
    for (const auto& t : co) {
        EXPECT_EQ(5, t.frame.PayloadLength);
        EXPECT_EQ((std::vector<uint8_t>{0x1D, 0x03, 0x86, 0x00, 0x00}),
                  std::vector<uint8_t>(t.frame.Payload, t.frame.Payload + 5));
    }
    // Of the tool's requests, the first 22 alternate identity, co-processor
    // (one pair a tick); the identity requests after them come alone.
    std::vector<uint32_t> requests;
    for (const auto& t : tap.frames)
        if (t.frame.Identifier == 0x005 || IsCoProcessorRequest(t.frame)) requests.push_back(t.frame.Identifier);
    ASSERT_GE(requests.size(), 27u);
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(i < 22 && i % 2 == 1 ? 0x001u : 0x005u, requests[i]) << "request " << i;

    // The heartbeat runs without a click, about every 500 ms; a tool without
    // a panel never sends an eight-byte frame on 0x000.
    if (program.panelHeartbeat) {
        ASSERT_TRUE(
            tap.CollectUntil([&](const std::vector<TimedFrame>& f) { return CountIf(f, IsPanelHeartbeat) >= 4; }, 30s));
        std::vector<double> beats;
        for (const auto& t : tap.frames)
            if (IsPanelHeartbeat(t.frame))
                beats.push_back(std::chrono::duration<double>(t.at.time_since_epoch()).count());
        // Never faster than every 500 ms (the timer's interval is the
        // window tests' business; a busy or emulated machine is only slower).
        EXPECT_GE(MedianGapMs(beats), 350.0);
    } else {
        tap.CollectFor(1500ms);
        for (const auto& t : tap.With(0x000)) EXPECT_NE(8, t.frame.PayloadLength);
    }

    // Answered, the identity requests stop; the keep-alive goes on every 50 ms.
    sim.Send("answer on");
    ASSERT_TRUE(tap.CollectUntil([&](const std::vector<TimedFrame>&) { return !tap.With(0x087).empty(); }, 30s));
    tap.CollectFor(500ms);
    tap.frames.clear();
    // At least 2 s and 20 keep-alives, however long a busy machine takes.
    const auto quietFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(tap.CollectUntil(
        [&](const std::vector<TimedFrame>& f) {
            return CountIf(f, IsKeepAlive) >= 20 && std::chrono::steady_clock::now() - quietFrom >= 2s;
        },
        120s));
    const double spanMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quietFrom).count();
    EXPECT_TRUE(tap.With(0x005).empty());
    EXPECT_TRUE(coRequests().empty());
    // Never faster than every 50 ms: counted against the time it took (the
    // tap's receive times bunch up on a busy machine); a few frames of slack
    // for those sent before the count began and received after.
    EXPECT_LE(double(CountIf(tap.frames, IsKeepAlive)), spanMs / 50.0 + 3) << "over " << spanMs << " ms";
    if (!program.panelHeartbeat) {
        // Without a panel: no heartbeat and no command, answered or not.
        for (const auto& t : tap.With(0x000)) EXPECT_EQ(3, t.frame.PayloadLength);
        EXPECT_TRUE(tap.With(0x001).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EnglishBuildsEndToEnd, AskingFromTheStart,
                         ::testing::Values(AskingProgram{"ZQMT3120_Comunication_mode ENG", true},
                                           AskingProgram{"ZQMT3120_Runtime ENG", false}),
                         [](const auto& info) { return info.param.panelHeartbeat ? "CommMode" : "Runtime"; });

TEST(EnglishBuildsEndToEnd, TestBuildAsksNothingWhileKeepAliveAndHeartbeatRun)
{
    TestBus bus;
    BusTap tap(bus.Tap());
    ASSERT_TRUE(tap.ok());
    ChildProcess sim(BinFolder() + "/scrubber_sim", bus.SimArgs({}), {}, true);
    ChildProcess tool(BinFolder() + "/Florix_ZQMT3120_Test ENG", {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=" + bus.Channel()});
    ASSERT_TRUE(
        tap.CollectUntil([&](const std::vector<TimedFrame>& f) { return CountIf(f, IsPanelHeartbeat) >= 1; }, 60s));
    // Watched for five seconds at least and until the tool has sent 20
    // keep-alives and 5 heartbeats, however long a busy or emulated machine
    // takes for them: the window is counted in the tool's own sendings.
    const auto watched = std::chrono::steady_clock::now() + 5s;
    EXPECT_TRUE(tap.CollectUntil(
        [&](const std::vector<TimedFrame>& f) {
            return std::chrono::steady_clock::now() >= watched && CountIf(f, IsKeepAlive) >= 20 &&
                   CountIf(f, IsPanelHeartbeat) >= 5;
        },
        120s))
        << CountIf(tap.frames, IsKeepAlive) << " keep-alives, " << CountIf(tap.frames, IsPanelHeartbeat)
        << " heartbeats";
    EXPECT_TRUE(tap.With(0x005).empty());
    EXPECT_TRUE(tap.With(0x001).empty());
}

// The rows of one recording started by START, stopped once the folder's
// files hold `wanted` rows however long the machine takes to write them (or,
// to fail the test, after a minute); the files are removed.
std::size_t RowsWritten(const std::string& folder)
{
    std::size_t rows = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) ++rows;
    }
    return rows;
}
std::vector<std::string> Record(Form1& monitor, const std::string& folder, std::size_t wanted)
{
    RecorderControls& recorder = monitor.recorderControls;
    if (!recorder.sc_save_to_file->isChecked()) recorder.sc_save_to_file->click();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &monitor, [&] {
        if (RowsWritten(folder) >= wanted || std::chrono::steady_clock::now() > deadline) recorder.SC_Stop_RT->click();
    });
    poll.start(20);
    recorder.SC_Start_RT->click();  // returns when the run has ended
    poll.stop();
    std::vector<std::string> rows;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        std::filesystem::remove(e.path());
    }
    return rows;
}

std::vector<std::string> SplitFields(const std::string& row)
{
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1)
        f.push_back(row.substr(start, comma - start));
    f.push_back(row.substr(start));
    return f;
}

TEST_F(MonitorOnBus, CommModeAux2LevelReachesTheMachineAndItsEchoTheRecord)
{
    TempDir records;
    const std::string received = records.path() + "/../received-" + std::to_string(getpid()) + ".txt";
    ASSERT_NO_FATAL_FAILURE(Connect(comm_mode::CommModeBuild(), {"--record", received, "--stdin-control"}));
    ASSERT_NO_FATAL_FAILURE(ShowPanelAndWaitForTheIdentity());
    harness.UseProgramFolder(records.path());
    panel->core.m.Aux2_Level.Text = "3";
    panel->Sync();
    auto* aux2 = panel->findChild<QPushButton*>("Aux2_On");
    ASSERT_NE(nullptr, aux2);
    // Given again if a late tick dropped the echo with the pages.
    bool echoed = false;
    for (int attempt = 0; attempt < 6 && !echoed; ++attempt) {
        aux2->click();
        echoed = PumpUntil(
            [&] {
                const auto& s = monitor->core.m.crsepex.VALVE_SW;
                return s && *s == 3;
            },
            5s);
    }
    ASSERT_TRUE(echoed);
    bool seen = false;
    std::ifstream in(received);
    for (std::string line; std::getline(in, line);)
        if (line.find(" 001 5 1D F8 01 01 03") != std::string::npos) seen = true;
    EXPECT_TRUE(seen);
    std::filesystem::remove(received);

    const auto rows = Record(*monitor, records.path(), 2);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(0u, rows[0].find("Traction Direction,"));
    const auto f = SplitFields(rows[1]);
    ASSERT_EQ(48u, f.size()) << rows[1];
    EXPECT_EQ("3", f[29]);  // VALVE SW
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(MonitorOnBus, RuntimeMonitorShowsTheCoProcessorAndSniffedSwitchesFromZero)
{
    TempDir records;
    ASSERT_NO_FATAL_FAILURE(Connect(runtime_monitor::RuntimeMonitorBuild(), {"--stdin-control"}));
    ASSERT_NO_FATAL_FAILURE(ShowPanelAndWaitForTheIdentity());
    harness.UseProgramFolder(records.path());
    BusTap tap(bus.Tap(), 1);
    ASSERT_TRUE(tap.ok());
    const std::string& stm8Ver = monitor->core.m.Box("STM8_Ver")->Text;
    ASSERT_TRUE(PumpUntil([&] { return monitor->core.state.coprocessor.GOT_STM8_VER == 1; }, 30s));
    // On a loaded machine a tick's two pauses can let more than 60 frames in
    // before the reply, and the tick clears the rest by design: then every
    // query goes unanswered and "0.0" shows. A reply to another tool's query
    // (here the tap's) is still shown after that give-up.
    for (int attempt = 0; attempt < 6 && stm8Ver != "1.258"; ++attempt) {
        tap.Send(MakeDataFrame(0x001, {0x1D, 0x03, 0x86, 0x00, 0x00}));
        PumpUntil([&] { return stm8Ver == "1.258"; }, 5s);
    }
    ASSERT_EQ("1.258", stm8Ver);
    auto before = Record(*monitor, records.path(), 2);
    ASSERT_GE(before.size(), 2u);
    auto f = SplitFields(before[1]);
    ASSERT_EQ(48u, f.size());
    for (int column = 27; column <= 32; ++column) EXPECT_EQ("0", f[std::size_t(column - 1)]) << column;

    bool seen = false;
    for (int attempt = 0; attempt < 6 && !seen; ++attempt) {
        tap.Send(MakeDataFrame(0x001, {0x1D, 0xF8, 0x01, 0x01, 0x03}));
        seen = PumpUntil(
            [&] {
                const auto& s = monitor->core.m.crsepex.VALVE_SW;
                return s && *s == 3;
            },
            5s);
    }
    ASSERT_TRUE(seen);
    const auto after = Record(*monitor, records.path(), 2);
    ASSERT_GE(after.size(), 2u);
    f = SplitFields(after[1]);
    EXPECT_EQ("3", f[29]);
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(MonitorOnBus, TestBuildRecordsRowsWithoutHeader)
{
    TempDir records;
    ASSERT_NO_FATAL_FAILURE(Connect(test_build::TestBuild(), {"--stdin-control"}));
    ASSERT_NO_FATAL_FAILURE(ShowPanelAndWaitForTheIdentity());
    harness.UseProgramFolder(records.path());
    const auto rows = Record(*monitor, records.path(), 2);
    ASSERT_GE(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(28u, SplitFields(row).size()) << row;
        EXPECT_EQ(std::string::npos, row.find("Traction")) << row;
    }
    EXPECT_TRUE(harness.boxes.empty());
}

}  // namespace
