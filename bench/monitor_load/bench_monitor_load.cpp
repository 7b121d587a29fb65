// The monitor window's receive path under a saturated 1 Mbit/s bus: the real
// adapter library on a virtual bus (or on the SocketCAN interface that
// TEST_CAN_INTERFACE names), the simulated machine sending about 9000
// frames/s, the window's own timers running for a few seconds. Reports the
// CPU share of one core, the receive ticks per second (200 at a 5 ms rhythm)
// and the frames handled per second; optionally with the scrubber recorder
// writing rows at its shortest period, or (the output-test build) with
// service replies added at 1,000 a second. The cycle test runs on a CR1
// controller's bus at its usual rate and reports its rows per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/Form3.h"
#include "diag/panel/PanelProfile.h"
#include "editions/comm-mode/CommModeBuild.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/runtime-monitor/RuntimeMonitorBuild.h"
#include "editions/test-build/TestBuild.h"
#include "protocol/Protocol.h"
#include "tests/support/BusTap.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/Process.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// Counts what the receive calls deliver.
class CountingAdapter : public connection::LibraryAdapter {
public:
    using connection::LibraryAdapter::LibraryAdapter;
    int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                    int32_t waitMs) override
    {
        const int32_t n = connection::LibraryAdapter::Receive(type, index, channel, frames, capacity, waitMs);
        if (n > 0) received += n;
        return n;
    }
    long long received = 0;
};

double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

enum class Recording { None, ScrubberTest, CycleTest };

// Lines of the CSV files in folder.
long long CsvLines(const std::string& folder)
{
    long long lines = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        lines += std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    }
    return lines;
}

// Sends service replies from the device's second channel in a thread of its
// own, `perSecond` of them evenly spread, while it runs; its own processor
// time is kept apart so that the tool's share leaves it out.
class ServiceReplySender {
public:
    ServiceReplySender(const std::string& tap, int perSecond) : perSecond_(perSecond)
    {
        if (perSecond_ > 0) tap_ = std::make_unique<BusTap>(tap, 1);
    }
    ~ServiceReplySender() { Stop(); }
    bool ok() const { return !tap_ || tap_->ok(); }
    void Start()
    {
        if (!tap_) return;
        thread_ = std::thread([this] {
            const double cpu0 = CpuSeconds(RUSAGE_THREAD);
            const auto start = std::chrono::steady_clock::now();
            const CanFrameRecord reply = MakeDataFrame(protocol::IdServiceReply, {0x1D, 0x03, 0x86, 0x01, 0x02});
            for (long long n = 0; !stop_.load(); ++n) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / perSecond_));
                if (tap_->Send(reply)) sent_.fetch_add(1);
                if (n % 100 == 0) cpu_.store(CpuSeconds(RUSAGE_THREAD) - cpu0);
            }
            cpu_.store(CpuSeconds(RUSAGE_THREAD) - cpu0);
        });
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    double Cpu() const { return cpu_.load(); }
    long long Sent() const { return sent_.load(); }

private:
    int perSecond_;
    std::unique_ptr<BusTap> tap_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<double> cpu_{0};
    std::atomic<long long> sent_{0};
};

void RunLoaded(benchmark::State& state, const std::vector<std::string>& simArgs, Recording recording,
               const MonitorBuild& build = BaseMonitorBuild(), int serviceRepliesPerSecond = 0)
{
    for (auto _ : state) {
        TestBus bus;
        TempDir folder;
        std::vector<std::string> args = bus.SimArgs(simArgs);
        ChildProcess sim(BinFolder() + "/scrubber_sim", args, {});

        setenv("CONTROLCAN_CHANNEL0", bus.Channel().c_str(), 1);
        // The replies' sender shares the device, opened before the tool's connect.
        ServiceReplySender replies(bus.Tap(), serviceRepliesPerSecond);
        if (!replies.ok()) {
            state.SkipWithError("reply sender did not start");
            return;
        }
        CountingAdapter adapter(BinFolder() + "/libControlCAN.so");
        MonitorWindowHarness harness(adapter, build);
        harness.UseProgramFolder(folder.path());
        connection::Conn().AdapterDeviceType = 4;
        if (connection::RunConnect(connection::DialogSettings{}, adapter, connection::Conn()).outcome !=
            connection::ConnectOutcome::Started) {
            state.SkipWithError("adapter did not start");
            return;
        }
        Form1& monitor = harness.Window();
        monitor.show();
        // A build whose panel opens with the monitor runs its heartbeat too.
        if (build.panel && build.panel->shownWithMonitor) monitor.form3().show();
        // Let the identity queries settle before measuring: at least 1.5 s,
        // and until a build that asks from the start has its answers or has
        // given up (11 ticks of 100 ms pauses), within 15 s.
        const bool asksFromStart =
            std::any_of(build.tick.steps.begin(), build.tick.steps.end(),
                        [](const TickStep& step) { return step.run == identity::RequestCoProcessorFromStart; });
        // Local event loops: the application's own exec() ends the tools'
        // process-wide windows when it returns.
        QEventLoop loop;
        QTimer settle;
        const auto settleStart = std::chrono::steady_clock::now();
        QObject::connect(&settle, &QTimer::timeout, qApp, [&] {
            const auto& st = monitor.core.state;
            const bool asked = !asksFromStart || (st.identity.GOT_VERSION != 0 && st.coprocessor.GOT_STM8_VER != 0);
            const auto waited = std::chrono::steady_clock::now() - settleStart;
            if ((asked && waited >= std::chrono::milliseconds(1500)) || waited >= std::chrono::seconds(15)) loop.quit();
        });
        settle.start(50);
        loop.exec();
        settle.stop();

        auto& rc = monitor.recorderControls;
        if (recording == Recording::ScrubberTest) {
            rc.sc_save_to_file->setChecked(true);
            if (rc.Save_Time_Interval) rc.Save_Time_Interval->setText("0.1");
            QTimer::singleShot(0, qApp, [&rc] { rc.SC_Start_RT->click(); });
            QTimer::singleShot(4000, qApp, [&rc] { rc.SC_Stop_RT->click(); });
        } else if (recording == Recording::CycleTest) {
            rc.Save_to_file_2->setChecked(true);
            QTimer::singleShot(0, qApp, [&rc] { rc.Command33->click(); });
            QTimer::singleShot(4000, qApp, [&rc] { rc.Command34->click(); });
        }
        replies.Start();
        const uint64_t ticks0 = monitor.core.state.TickNumber;
        const long long frames0 = adapter.received;
        const long long sent0 = replies.Sent();
        const double cpu0 = CpuSeconds() - replies.Cpu();
        const double uiCpu0 = CpuSeconds(RUSAGE_THREAD);
        const auto t0 = std::chrono::steady_clock::now();
        // The two halves apart: with replies, the second half appends to a
        // longer (then bounded) log than the first.
        double cpuHalf = 0;
        std::chrono::steady_clock::time_point tHalf;
        QTimer::singleShot(2000, qApp, [&] {
            cpuHalf = CpuSeconds() - replies.Cpu();
            tHalf = std::chrono::steady_clock::now();
        });
        QTimer::singleShot(recording != Recording::None ? 4100 : 4000, &loop, [&loop] { loop.quit(); });
        loop.exec();
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu1 = CpuSeconds() - replies.Cpu();
        const long long sent1 = replies.Sent();
        replies.Stop();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * (cpu1 - cpu0) / wall;
        if (serviceRepliesPerSecond > 0) {
            state.counters["service_replies_per_second"] = double(sent1 - sent0) / wall;
            state.counters["cpu_percent_first_half"] =
                100.0 * (cpuHalf - cpu0) / std::chrono::duration<double>(tHalf - t0).count();
            state.counters["cpu_percent_second_half"] =
                100.0 * (cpu1 - cpuHalf) / std::chrono::duration<double>(t1 - tHalf).count();
        }
        state.counters["ui_thread_cpu_percent"] = 100.0 * (CpuSeconds(RUSAGE_THREAD) - uiCpu0) / wall;
        state.counters["ticks_per_second"] = double(monitor.core.state.TickNumber - ticks0) / wall;
        state.counters["frames_per_second"] = double(adapter.received - frames0) / wall;
        if (recording == Recording::CycleTest)
            state.counters["rows_per_second"] = double(CsvLines(folder.path())) / 4.0;

        connection::Conn().AdapterOpen = 0;
        adapter.CloseDevice(4, 0);
    }
}

void BM_SaturatedBusScrubber(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None);
}
void BM_SaturatedBusAllControllers(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000", "--sepex", "--cr1", "--cr2", "--debug"}, Recording::None);
}
void BM_SaturatedBusScrubberRecording(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::ScrubberTest);
}
void BM_CycleTestOnACr1Bus(benchmark::State& s)
{
    RunLoaded(s, {"--no-scrubber", "--cr1"}, Recording::CycleTest);
}

// The output-test build: identity answered, with the scrubber alone and with
// every controller; and unanswered, where each tick pauses 200 ms after its
// request (about 5 ticks/s by design).
void BM_OutputTestSaturatedBus(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None, output_test::OutputTestBuild());
}
void BM_OutputTestAllControllers(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000", "--sepex", "--cr1", "--cr2", "--debug"}, Recording::None,
              output_test::OutputTestBuild());
}
void BM_OutputTestServiceReplies(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None, output_test::OutputTestBuild(), 1000);
}
void BM_OutputTestUnanswered(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000", "--no-answer"}, Recording::None, output_test::OutputTestBuild());
}

// The English builds: their own tick, the panel's heartbeat running; with
// and without their layout-C or layout-D recorder writing every 0.1 s.
void BM_CommModeSaturatedBus(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None, comm_mode::CommModeBuild());
}
void BM_CommModeSaturatedBusRecording(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::ScrubberTest, comm_mode::CommModeBuild());
}
void BM_TestBuildSaturatedBus(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None, test_build::TestBuild());
}
void BM_TestBuildSaturatedBusRecording(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::ScrubberTest, test_build::TestBuild());
}

// The runtime monitor: its 10 ms tick, no panel; with and without layout C.
void BM_RuntimeSaturatedBus(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::None, runtime_monitor::RuntimeMonitorBuild());
}
void BM_RuntimeSaturatedBusRecording(benchmark::State& s)
{
    RunLoaded(s, {"--load", "9000"}, Recording::ScrubberTest, runtime_monitor::RuntimeMonitorBuild());
}

BENCHMARK(BM_SaturatedBusScrubber)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SaturatedBusAllControllers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SaturatedBusScrubberRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CycleTestOnACr1Bus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OutputTestSaturatedBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OutputTestAllControllers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OutputTestServiceReplies)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OutputTestUnanswered)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CommModeSaturatedBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CommModeSaturatedBusRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TestBuildSaturatedBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TestBuildSaturatedBusRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RuntimeSaturatedBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RuntimeSaturatedBusRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
