// The setup transfers against scrubber_sim on a virtual bus, with window
// timers and the real clock (in bench_host_full_read, whose main runs them): a copy of 16 lines started right after
// connecting (at the 25 ms tick), and a download of 16 lines from the
// confirmation to the success text.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "tests/host_transfer/RealTimeTransfer.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SetupCopy(benchmark::State& state)
{
    TempDir bus, work;
    ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path()}, {});
    RealTimeTransfer t(work.path());
    if (!t.Open(bus.path())) {
        state.SkipWithError("the simulated machine is not on the bus");
        return;
    }
    int n = 0;
    double seconds = 0;
    for (auto _ : state) {
        t.host.engineTimer.SetIntervalMs(25);
        const auto t0 = Clock::now();
        if (!t.Copy("copy" + std::to_string(n++), std::chrono::seconds(30))) {
            state.SkipWithError("the copy did not complete");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    // Against the protocol's minimum of one 25 ms engine tick a line: a clean
    // bus never waits for quiet nor reads a line again (at most 1.05).
    state.counters["vs_minimum"] = seconds / double(std::max<int64_t>(state.iterations(), 1)) / (16 * 0.025);
}
BENCHMARK(BM_SetupCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SetupDownload(benchmark::State& state)
{
    TempDir bus, work;
    ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path()}, {});
    RealTimeTransfer t(work.path());
    if (!t.Open(bus.path()) || !t.Copy("image", std::chrono::seconds(30))) {
        state.SkipWithError("the simulated machine is not on the bus");
        return;
    }
    Clock::time_point confirmed;
    ui::SetAskHandler([&confirmed](const std::string&, const std::string&, const ui::BoxStyle&) {
        confirmed = Clock::now();
        return ui::BoxAnswer::Ok;
    });
    for (auto _ : state) {
        t.host.values.ReplyCode = "80";
        if (!t.Program("image.stu", std::chrono::seconds(30)) || t.host.values.CommState != host::ST_CONNECTED) {
            state.SkipWithError("the download did not complete");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - confirmed).count());
    }
}
BENCHMARK(BM_SetupDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
