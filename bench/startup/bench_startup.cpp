// Whole-program figures of the diagnostic tool on a virtual bus: time from
// start to the monitor running, and CPU used while idle, on a silent bus and
// with the simulated machine broadcasting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace connection;

namespace {

std::vector<std::string> ToolEnv(const std::string& bus)
{
    return {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=virtual:" + bus};
}

const std::string kTool = "ZQMT3120_Comunication_mode COM";

// Times from the start of `program` until the first frame that `wanted`
// accepts is on a fresh virtual bus, in seconds, one per iteration.
void StartToFirstFrame(benchmark::State& state, const std::string& program,
                       const std::function<bool(const CanFrameRecord&)>& wanted, double subtractSeconds = 0)
{
    for (auto _ : state) {
        TempDir bus;
        BusTap tap(bus.path());
        if (!tap.ok()) {
            state.SkipWithError("virtual bus not available");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        ChildProcess tool(BinFolder() + "/" + program, {}, ToolEnv(bus.path()));
        std::chrono::steady_clock::time_point first{};
        const bool seen = tap.CollectUntil(
            [&](const std::vector<TimedFrame>& f) {
                for (const auto& t : f)
                    if (wanted(t.frame)) {
                        first = t.at;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(20));
        if (!seen) {
            state.SkipWithError("the frame did not come from the tool");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(first - start).count() - subtractSeconds);
    }
}

// Start until the monitor's keep-alive timer first fires: the window has
// loaded and been shown by then. The keep-alive interval (50 ms) is
// subtracted, so the figure is start to monitor shown.
void BM_StartToMonitorShown(benchmark::State& state)
{
    StartToFirstFrame(
        state, kTool, [](const CanFrameRecord& f) { return f.Identifier == 0 && f.PayloadLength == 3; }, 0.050);
}
BENCHMARK(BM_StartToMonitorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The output-test tool: start until its first identity request, which its
// window's first tick sends once the window has loaded.
void BM_OutputTestStartToFirstRequest(benchmark::State& state)
{
    StartToFirstFrame(state, "Florix Diagnostic Tool V1.7",
                      [](const CanFrameRecord& f) { return f.Identifier == 0x005; });
}
BENCHMARK(BM_OutputTestStartToFirstRequest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// CPU share of one core the tool uses over a few seconds once it runs.
void IdleCpu(benchmark::State& state, bool withSimulator)
{
    for (auto _ : state) {
        TempDir bus;
        std::unique_ptr<ChildProcess> sim;
        if (withSimulator)
            sim = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim",
                                                 std::vector<std::string>{"--bus", bus.path()},
                                                 std::vector<std::string>{});
        ChildProcess tool(BinFolder() + "/" + kTool, {}, ToolEnv(bus.path()));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up and identity queries
        const double cpu0 = tool.CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu1 = tool.CpuSeconds();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent_of_one_core"] = 100.0 * (cpu1 - cpu0) / wall;
        state.SetIterationTime(wall);
    }
}
void BM_IdleCpuSilentBus(benchmark::State& state)
{
    IdleCpu(state, false);
}
void BM_IdleCpuWithSimulatedMachine(benchmark::State& state)
{
    IdleCpu(state, true);
}
BENCHMARK(BM_IdleCpuSilentBus)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpuWithSimulatedMachine)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
