// The output-test build's windows and the adapter library in this process,
// the simulated machine in its own on a bus of its own, a tap on the bus
// watching the tool's diagnostic frames and the machine's pages. Buttons are
// pressed through their widgets. These run in real time; limits are generous.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "diag/monitor/Form1.h"
#include "diag/panel/Form3.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "editions/output-test/PendingOff.h"
#include "protocol/Protocol.h"
#include "tests/e2e/MonitorOnBus.h"
#include "tests/support/BusTap.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;
using namespace diag;
using namespace std::chrono_literals;

namespace {

// The machine's outputs as its latest scrubber pages show them in
// diagnostic mode: element i is data byte 2 + i % 6 of page i / 6 + 1.
struct PageOutputs {
    int elements[60] = {};
    bool seen[60] = {};
    void Take(const CanFrameRecord& f)
    {
        if (f.Identifier != protocol::IdHeartbeatPage || f.Payload[0] != protocol::NodeScrubber) return;
        const int page = f.Payload[1];
        if (page < 1 || page > 10) return;
        for (int k = 0; k < 6; ++k) {
            elements[6 * (page - 1) + k] = f.Payload[2 + k];
            seen[6 * (page - 1) + k] = true;
        }
    }
    bool Known() const { return seen[2] && seen[4] && seen[5] && seen[6] && seen[27] && seen[28]; }
    // Brush, vacuum running; brake, brush, vacuum, pump, valve, alarm on;
    // the brush deck and squeegee moving.
    bool AnyOn() const
    {
        return (elements[2] & 0x06) || (elements[4] & 0x80) || (elements[5] & 0x0B) || (elements[6] & 0x0C) ||
               elements[27] || elements[28];
    }
    bool BrushOn() const { return elements[5] & 0x01; }
};

// The output-test build's window on the bus, a tap on the device's second
// channel watching it from before the machine starts.
class OutputTestOnBus : public MonitorOnBus {
protected:
    void SetUp() override
    {
        tap = std::make_unique<BusTap>(bus.Tap(), 1);
        ASSERT_TRUE(tap->ok());
        // Raised: a machine starved of the processor would look lost to the monitor.
        ASSERT_NO_FATAL_FAILURE(Connect(output_test::OutputTestBuild(), {"--stdin-control"}, Priority::Raised));
        frame2 = monitor->findChild<QWidget*>("Frame2");
        ASSERT_NE(nullptr, frame2);
        ASSERT_TRUE(Pump([&] { return Conn().Controller_Code == "29" && outputs.Known(); }, 30s));
    }
    int Ended() const { return int(harness.ends.size()); }

    // Runs the window's events and reads the tap until done() holds.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        return WaitFor(done, limit, [this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const std::size_t from = tap->frames.size();
            tap->CollectFor(1ms);
            for (std::size_t i = from; i < tap->frames.size(); ++i) outputs.Take(tap->frames[i].frame);
        });
    }
    void Click(const char* name)
    {
        auto* b = frame2->findChild<QPushButton*>(name);
        ASSERT_NE(nullptr, b) << name;
        b->click();
    }
    // The tool's diagnostic frames on the bus since the tap's frame `from`,
    // as code * 256 + value.
    std::vector<int> DiagFrames(std::size_t from = 0) const
    {
        std::vector<int> out;
        for (std::size_t i = from; i < tap->frames.size(); ++i)
            if (const CanFrameRecord& f = tap->frames[i].frame; f.Identifier == protocol::IdDiagCommand)
                out.push_back(f.Payload[1] * 256 + f.Payload[2]);
        return out;
    }
    int Count(int frame, std::size_t from = 0) const
    {
        int n = 0;
        for (int f : DiagFrames(from)) n += f == frame;
        return n;
    }
    // A machine starved of the processor for over 100 ms, or a tool whose
    // adapter thread was kept from reading the bus as long, looks lost (by
    // the adapter's stamps) and the test stops; it is started again, as an
    // engineer would, up to this many times (each takes seconds; on a calm
    // machine the first does).
    static constexpr int kAttempts = 12;
    // Starts a test and waits for two of its On frames, again after a stop
    // by a lost link. Returns the tap's frame count at the start that took.
    std::size_t StartRunning(const char* starter, int onFrame)
    {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::size_t mark = tap->frames.size();
            const std::size_t said = check().test_error_message.size();
            Click(starter);
            if (Pump([&] { return Count(onFrame, mark) >= 2 || LinkLostSince(said); }, 30s) && !LinkLostSince(said))
                return mark;
        }
        ADD_FAILURE() << starter << " did not keep running";
        return tap->frames.size();
    }
    bool LinkLostSince(std::size_t said)
    {
        return check().test_error_message.find("Test Stopped: Link Lost", said) != std::string::npos;
    }
    output_test::OutputCheck& check() { return output_test::Own(monitor->core.Context()).check; }
    // Text2 as the window shows it, line ends as written.
    std::string Text2() { return frame2->findChild<QPlainTextEdit*>("Text2")->toPlainText().toStdString(); }
    // The machine's pages show every output off, and still do a round of
    // pages later.
    bool PagesShowAllOff()
    {
        if (!Pump([&] { return !outputs.AnyOn(); }, 30s)) return false;
        const std::size_t seen = tap->frames.size();
        Pump([&] { return tap->frames.size() > seen + 60; }, 10s);
        return !outputs.AnyOn();
    }

    // The panel exists, hidden, and its heartbeat has gone out `count`
    // times, each [1D 00 00 00 00 00 00 00], from a 500 ms timer.
    void ExpectHiddenPanelHeartbeat(std::size_t count)
    {
        ASSERT_TRUE(Pump([&] { return tap->With(protocol::IdPanelHeartbeat).size() >= count; }, 30s));
        ASSERT_TRUE(monitor->HasForm3());
        EXPECT_FALSE(monitor->form3().isVisible());
        for (const TimedFrame& t : tap->With(protocol::IdPanelHeartbeat)) {
            EXPECT_EQ(8, t.frame.PayloadLength);
            EXPECT_EQ((std::vector<uint8_t>{0x1D, 0, 0, 0, 0, 0, 0, 0}),
                      std::vector<uint8_t>(t.frame.Payload, t.frame.Payload + 8));
        }
        EXPECT_TRUE(monitor->form3().Timer1->isActive());
        EXPECT_EQ(500, monitor->form3().Timer1->interval());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && w->windowTitle() == "ZQMT3120 Virtual Control Panel");
    }

    std::unique_ptr<BusTap> tap;
    PageOutputs outputs;
    QWidget* frame2 = nullptr;
};

TEST_F(OutputTestOnBus, HornTestSwitchesTheAlarmOn21TimesThenOff)
{
    // No panel and no panel heartbeat before the first logged command.
    EXPECT_FALSE(monitor->HasForm3());
    EXPECT_TRUE(tap->With(protocol::IdPanelHeartbeat).empty());
    Click("Command2");
    bool whole = false;
    for (int attempt = 0; attempt < kAttempts && !whole; ++attempt) {
        const std::size_t said = check().test_error_message.size();
        const std::size_t mark = StartRunning("Command6", 0x8001);
        ASSERT_TRUE(Pump([&] { return Count(0x8000, mark) >= 1; }, 60s));
        if (LinkLostSince(said)) continue;  // a starved machine: again
        whole = true;
        EXPECT_EQ(21, Count(0x8001, mark)) << Text2();
        EXPECT_GE(Count(0x2000, mark), 22) << Text2();
    }
    EXPECT_TRUE(whole);
    EXPECT_NE(std::string::npos, Text2().find("Enter Diagnostic Mode"));
    EXPECT_TRUE(PagesShowAllOff());
    Click("Hearbeat_to_MC");
    EXPECT_FALSE(monitor->BuildTimer("Timer5")->isActive());

    // The first Alarm On created the panel, hidden; its heartbeat has run
    // every 500 ms since, and runs on outside the mode.
    ExpectHiddenPanelHeartbeat(8);
    // The first heartbeat came after the first logged command (the bus keeps
    // one sender's frames in order), and its timer ticks every 500 ms.
    const auto first = [&](auto pred) {
        return std::find_if(tap->frames.begin(), tap->frames.end(), [&](const TimedFrame& t) { return pred(t.frame); });
    };
    const auto alarmOn = first([](const CanFrameRecord& f) {
        return f.Identifier == protocol::IdDiagCommand && f.Payload[1] == protocol::DiagOutputAlarm;
    });
    const auto heartbeat = first([](const CanFrameRecord& f) { return f.Identifier == protocol::IdPanelHeartbeat; });
    EXPECT_LT(alarmOn, heartbeat);
}

TEST_F(OutputTestOnBus, AServiceReplyStartsTheHiddenPanelsHeartbeat)
{
    ASSERT_TRUE(Pump([&] { return tap->frames.size() > 120; }, 30s));  // a round of pages and more
    EXPECT_FALSE(monitor->HasForm3());
    EXPECT_TRUE(tap->With(protocol::IdPanelHeartbeat).empty());
    // The reply is logged in the panel's command log, which creates the panel.
    ASSERT_TRUE(tap->Send(MakeDataFrame(protocol::IdServiceReply, {0x1D, 0x03, 0x86, 0x01, 0x02})));
    ExpectHiddenPanelHeartbeat(3);
}

// A machine with a faulty output, the test that drives it, and what Text2
// shows once the test is over.
struct FaultCase {
    const char* name;
    int customer;
    const char* fault;
    const char* starter;
    int onFrame;  // code * 256 + value
    int offFrame;
    const char* message;
    const char* text2;  // as the window shows it
};

class OutputFaultOnBus : public OutputTestOnBus, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OutputFaultOnBus, TheTestReportsTheFaultOnce)
{
    const FaultCase& c = GetParam();
    sim->Send("customer " + std::to_string(c.customer));
    sim->Send(c.fault);
    bool whole = false;
    for (int attempt = 0; attempt < kAttempts && !whole; ++attempt) {
        ASSERT_TRUE(Pump([&] { return output_test::Own(monitor->core.Context()).Customer_ID == c.customer; }, 30s));
        // Off frames of an attempt a starved machine stopped are settled first:
        // their lines would stand in the new message.
        ASSERT_TRUE(Pump([&] { return check().pendingOff.empty(); }, 30s));
        Click("Command2");  // a new ON starts the messages afresh
        const std::size_t said = check().test_error_message.size();
        const std::size_t mark = StartRunning(c.starter, c.onFrame);
        ASSERT_TRUE(Pump([&] { return Count(c.offFrame, mark) >= 1 || LinkLostSince(said); }, 60s));
        // The results are read on every tick after the Off work: ten more
        // ticks show a message is written only once.
        ASSERT_TRUE(Pump([&] { return Text2().find(c.message) != std::string::npos || LinkLostSince(said); }, 30s))
            << Text2();
        const std::size_t after = tap->frames.size();
        ASSERT_TRUE(Pump([&] { return Count(0x2000, after) >= 10 || LinkLostSince(said); }, 30s));
        if (LinkLostSince(said)) continue;  // a starved machine: again
        whole = true;
        EXPECT_EQ(c.text2, Text2());
    }
    EXPECT_TRUE(whole);
    const std::string text = Text2();
    EXPECT_EQ(text.find(c.message), text.rfind(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputFaultOnBus,
    ::testing::Values(FaultCase{"PumpTestCustomer28AlarmOpen", 28, "fault alarm open", "Command7", 0x8001, 0x8000,
                                "Pumb is Open", "Enter Diagnostic Mode\n\nPumb is Open\n"},
                      FaultCase{"BrushTestBrushShort", 0, "fault brush short", "Command3", 0x5003, 0x5000,
                                "Brush Motor is Short", "Enter Diagnostic Mode\n\nBrush Motor is Short\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(OutputTestOnBus, ClosingDuringABrushStepLeavesEveryOutputOff)
{
    Click("Command2");
    StartRunning("Command3", 0x5003);
    ASSERT_TRUE(Pump([&] { return outputs.BrushOn(); }, 30s));
    monitor->close();
    EXPECT_EQ(1, Ended());
    EXPECT_FALSE(check().Timer5);
    // The tool's close closed the device, the tap's channel with it (and the
    // frames it had not read yet): a new tap reads the machine's pages, which
    // show that the close's Off frames reached the machine.
    tap = std::make_unique<BusTap>(bus.Tap(), 1);
    ASSERT_TRUE(tap->ok());
    outputs = PageOutputs{};
    ASSERT_TRUE(Pump([&] { return outputs.Known(); }, 30s));
    EXPECT_TRUE(PagesShowAllOff());
}

TEST_F(OutputTestOnBus, SilenceDuringATestStopsItWithItsLine)
{
    Click("Command2");
    const std::size_t mark = StartRunning("Command8", 0x7001);
    const std::size_t said = check().test_error_message.size();
    sim->Send("silent 2000");
    ASSERT_TRUE(Pump([&] { return LinkLostSince(said); }, 30s)) << check().test_error_message;
    EXPECT_NE(std::string::npos, check().Text2.Text.find("Test Stopped: Link Lost\r\n", said));
    EXPECT_NE(std::string::npos, Text2().find("Test Stopped: Link Lost"));
    EXPECT_FALSE(output_test::TestRunning(check()));
    EXPECT_LT(Count(0x7001, mark), 21);
    EXPECT_TRUE(PagesShowAllOff());
}

TEST_F(OutputTestOnBus, RefusedTransmitsDuringATestStopItWithItsLine)
{
    if (!bus.Virtual()) GTEST_SKIP() << "refusing transmits is a hook of the virtual bus";
    Click("Command2");
    StartRunning("Command7", 0x1005);
    sim->Send("refuse-transmits 3");
    ASSERT_TRUE(Pump([&] { return Text2().find("Test Stopped: Send Data Error") != std::string::npos; }, 30s))
        << Text2();
    EXPECT_NE(std::string::npos, check().Text2.Text.find("Test Stopped: Send Data Error\r\n"));
    EXPECT_FALSE(output_test::TestRunning(check()));
    EXPECT_TRUE(PagesShowAllOff());
    EXPECT_TRUE(Pump([&] { return check().pendingOff.empty(); }, 30s));
}

// Every test meets a machine that drops off the bus for 4 s, missing what is
// sent to it meanwhile: the test stops with its line, its Off frames go again
// once the machine talks, and the machine's outputs are all off within two
// of the tool's ticks after the tool heard it again.
struct LostLinkCase {
    const char* name;
    const char* starter;
    int onFrame;
    std::vector<int> offCodes;  // the Off frames' codes the machine must get again
};

void PrintTo(const LostLinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LostLinkDuringTest : public OutputTestOnBus, public ::testing::WithParamInterface<LostLinkCase> {};

TEST_P(LostLinkDuringTest, TheOffFramesGoAgainWhenTheMachineIsBack)
{
    const LostLinkCase& c = GetParam();
    Click("Command2");
    StartRunning(c.starter, c.onFrame);
    ASSERT_TRUE(Pump([&] { return SimMachineProcess::AnyOn(sim->Outputs()); }, 30s)) << "nothing on";
    const std::size_t said = check().test_error_message.size();
    sim->Send("deaf on");
    sim->Send("silent 4000");
    ASSERT_TRUE(Pump([&] { return LinkLostSince(said); }, 30s)) << check().test_error_message;
    EXPECT_FALSE(output_test::TestRunning(check()));
    ASSERT_TRUE(Pump([&] { return Text2().find(output_test::kOffWhenAnswers) != std::string::npos; }, 30s)) << Text2();
    // The Off frames of the stop went into the silence: still on.
    EXPECT_TRUE(SimMachineProcess::AnyOn(sim->Outputs()));

    // The tap's frame count at the last look that found the link still down.
    std::size_t mark = tap->frames.size();
    ASSERT_TRUE(Pump(
        [&] {
            if (check().linkDown) mark = tap->frames.size();
            return !check().linkDown;
        },
        60s));
    std::string line;
    ASSERT_TRUE(Pump([&] { return SimMachineProcess::AllOff(line = sim->Outputs()); }, 30s)) << line;
    // Every Off code went out again before the tool's second tick frame after
    // it heard the machine (one tick frame may have gone while it still
    // looked lost).
    ASSERT_TRUE(Pump(
        [&] {
            const std::vector<int> sent = DiagFrames(mark);
            return std::all_of(c.offCodes.begin(), c.offCodes.end(), [&](int code) {
                return std::any_of(sent.begin(), sent.end(), [&](int f) { return f / 256 == code && f % 256 == 0; });
            });
        },
        30s));
    const std::vector<int> sent = DiagFrames(mark);
    int ticks = 0;
    std::vector<int> missing = c.offCodes;
    for (int f : sent) {
        if (missing.empty()) break;
        if (f == 0x2000) ++ticks;
        if (f % 256 == 0) std::erase(missing, f / 256);
    }
    EXPECT_LE(ticks, 2) << "tick frames before the last Off frame";
    EXPECT_TRUE(Pump([&] { return check().pendingOff.empty(); }, 30s));
    EXPECT_TRUE(Pump([&] { return Text2().ends_with(std::string(output_test::kOffDone) + "\n"); }, 30s)) << Text2();
}

INSTANTIATE_TEST_SUITE_P(
    Tests, LostLinkDuringTest,
    ::testing::Values(LostLinkCase{"Brush", "Command3", 0x5003, {0x50, 0x40}},
                      LostLinkCase{"Vacuum", "Command5", 0x3001, {0x30, 0x60}},
                      LostLinkCase{"Horn", "Command6", 0x8001, {0x80}},
                      LostLinkCase{"Pump", "Command7", 0x1005, {0x10}},
                      LostLinkCase{"Brake", "Command8", 0x7001, {0x70}},
                      LostLinkCase{"OneKey", "Command9", 0x7001, {0x50, 0x40, 0x30, 0x60, 0x80, 0x10, 0x70}}),
    [](const ::testing::TestParamInfo<LostLinkCase>& info) { return std::string(info.param.name); });

}  // namespace
