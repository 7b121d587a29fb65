// Whole-program figures of the diagnostic tool on a virtual bus: time from
// start to the monitor running, and CPU used while idle, on a silent bus and
// with the simulated machine broadcasting.
#include <benchmark/benchmark.h>

#include <chrono>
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

// Start until the monitor's keep-alive timer first fires: the window has
// loaded and been shown by then. The keep-alive interval (50 ms) is
// subtracted, so the figure is start to monitor shown.
void BM_StartToMonitorShown(benchmark::State& state)
{
    for (auto _ : state) {
        TempDir bus;
        BusTap tap(bus.path());
        if (!tap.ok()) {
            state.SkipWithError("virtual bus not available");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        ChildProcess tool(BinFolder() + "/" + kTool, {}, ToolEnv(bus.path()));
        const bool seen = tap.CollectUntil(
            [](const std::vector<TimedFrame>& f) {
                for (const auto& t : f)
                    if (t.frame.Identifier == 0 && t.frame.PayloadLength == 3) return true;
                return false;
            },
            std::chrono::seconds(20));
        if (!seen) {
            state.SkipWithError("no keep-alive from the tool");
            return;
        }
        const auto first = tap.With(0).front().at;
        const double seconds = std::chrono::duration<double>(first - start).count() - 0.050;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToMonitorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The output-test tool: start until its first identity request, which its
// window's first tick sends once the window has loaded.
void BM_OutputTestStartToFirstRequest(benchmark::State& state)
{
    for (auto _ : state) {
        TempDir bus;
        BusTap tap(bus.path());
        if (!tap.ok()) {
            state.SkipWithError("virtual bus not available");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        ChildProcess tool(BinFolder() + "/Florix Diagnostic Tool V1.7", {}, ToolEnv(bus.path()));
        if (!tap.CollectUntil([&](const auto&) { return !tap.With(0x005).empty(); }, std::chrono::seconds(20))) {
            state.SkipWithError("no identity request from the tool");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(tap.With(0x005).front().at - start).count());
    }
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
