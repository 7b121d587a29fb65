// The output test's sequencer under a saturated 1 Mbit/s bus: the output-test
// build's window in this process on the real adapter library, the simulated
// machine sending about 9000 frames/s, and a tap on the device's second
// channel reading the bus in a thread of its own. A horn, a pump and a brake
// test run one after the other; reported are the tick frame's period on the
// bus (median and largest gap from the first test's start to the last one's
// Off tick) and the CPU share of one core the tool used (the tap's thread not
// counted; the presses' pauses block without using the processor).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "connection/ConnectLogic.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "tests/support/BusTap.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/Process.h"
#include "tests/support/TestBus.h"
#include "ui/Seams.h"

using namespace connection;
using namespace diag;
using namespace std::chrono_literals;

namespace {

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the window's event loop until done() holds (looked at every 20 ms)
// or the limit passes; the wait itself costs next to no processor time.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(20);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void BM_HornPumpBrakeOnSaturatedBus(benchmark::State& state)
{
    for (auto _ : state) {
        TestBus bus;
        ChildProcess sim(BinFolder() + "/scrubber_sim", bus.SimArgs({"--load", "9000"}), {});
        setenv("CONTROLCAN_CHANNEL0", bus.Channel().c_str(), 1);
        // The tap, the device's second channel, reads the bus in its own
        // thread, so that the tool's blocking pauses do not delay the times
        // it takes.
        BusTap tap(bus.Tap(), 1);
        if (!tap.ok()) {
            state.SkipWithError("tap did not start");
            return;
        }
        LibraryAdapter adapter(BinFolder() + "/libControlCAN.so");
        MonitorWindowHarness harness(adapter, output_test::OutputTestBuild());
        Conn().AdapterDeviceType = 4;
        Conn().ChineseTexts = 0;
        if (RunConnect(DialogSettings{}, adapter, Conn()).outcome != ConnectOutcome::Started) {
            state.SkipWithError("adapter did not start");
            return;
        }
        std::atomic<bool> stop{false};
        double tapCpu = 0;
        std::thread reader([&] {
            const double cpu0 = CpuSeconds(RUSAGE_THREAD);
            tap.CollectUntil([&](const std::vector<TimedFrame>&) { return stop.load(); }, 600s);
            tapCpu = CpuSeconds(RUSAGE_THREAD) - cpu0;
        });

        Form1& monitor = harness.Window();
        monitor.show();
        output_test::OutputCheck& check = output_test::Own(monitor.core.Context()).check;
        // Measured once the identity is known: until then every monitor tick
        // asks for it and pauses 200 ms, which delays the sequencer's ticks.
        const bool known =
            Pump([&] { return Conn().Controller_Code == "29" && monitor.core.state.identity.GOT_VERSION == 1; }, 60s);
        state.counters["identity_known"] = known;

        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        monitor.findChild<QPushButton*>("Command2")->click();
        for (const char* test : {"Command6", "Command7", "Command8"}) {
            monitor.findChild<QPushButton*>(test)->click();
            Pump([&] { return check.Diagnostic_test_step != output_test::NoStep; }, 1s);
            Pump([&] { return !output_test::TestRunning(check); }, 60s);
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        monitor.findChild<QPushButton*>("Hearbeat_to_MC")->click();
        stop = true;
        reader.join();

        // The tick frames between the first click and the last Off tick.
        std::vector<double> at;
        for (const TimedFrame& t : tap.With(protocol::IdDiagCommand))
            if (t.frame.Payload[1] == protocol::DiagOutputValve && t.frame.Payload[2] == 0 && t.at >= t0 && t.at <= t1)
                at.push_back(std::chrono::duration<double, std::milli>(t.at - t0).count());
        std::vector<double> gaps;
        for (std::size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        state.SetIterationTime(wall);
        state.counters["tick_frames"] = double(at.size());
        state.counters["tick_period_median_ms"] = gaps.empty() ? 0 : gaps[gaps.size() / 2];
        state.counters["tick_period_max_ms"] = gaps.empty() ? 0 : gaps.back();
        state.counters["cpu_percent_of_one_core"] = 100.0 * (cpu - tapCpu) / wall;

        Conn().AdapterOpen = 0;
        adapter.CloseDevice(4, 0);
    }
}

BENCHMARK(BM_HornPumpBrakeOnSaturatedBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
