// A full read of all setup variables against scrubber_sim on a virtual bus,
// with window timers and the real clock, through the main window's "Setup"
// and the engine's ST_UPDATE_POLL until the page is built: the time the user
// waits, against the protocol's own minimum of one 25 ms engine tick per
// variable, and the host's CPU use meanwhile.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/views/SetupStates.h"
#include "tests/host_protocol/RealTimeHost.h"
#include "tests/support/HostHarness.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// state.range(1): 1 reads with the earlier host build's command rows, reply
// tables and window design.
void BM_FullSetupRead(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool earlier = state.range(1) == 1;
    TempDir bus;
    ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path(), "--setup-variables", std::to_string(n)}, {});
    TempDir work;
    HostHarness harness;
    RealTimeHost host;
    host::FixedLinkConfig config;
    config.access = "2";  // every variable gets a row
    const host::HostBuild& build = earlier ? host_earlier::EarlierHostBuild() : host::HostCommunicatorBuild();
    host::UseLinkTables(host.link, build.link);
    host::WardexCore window(host.link, config, build.design);
    window.workingFolder = work.path();
    host::RegisterSetupStates(host.engine, window);
    if (!host.Open(bus.path(), n) || !host.MachineHeard(std::chrono::seconds(30))) {
        state.SkipWithError("the simulated machine is not on the bus");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        window.Update_mode_Click();
        if (!host.Idle(std::chrono::seconds(120)) || host.values.ReadIndex != n || window.model.tt1 + 1 != n) {
            state.SkipWithError("the read did not complete");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += ProcessCpuSeconds() - cpu0;
    }
    const double minimum = n * 0.025;
    state.counters["minimum_s"] = minimum;
    state.counters["over_minimum_pct"] = (wall / double(state.iterations()) / minimum - 1) * 100;
    state.counters["host_cpu_pct"] = cpu / wall * 100;
}
BENCHMARK(BM_FullSetupRead)
    ->Args({64, 0})
    ->Args({210, 0})
    ->Args({255, 0})
    ->Args({64, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
