// The runtime monitor: how often the page refreshes against scrubber_sim on
// a virtual bus with window timers and the real clock (the protocol's minimum
// is one value per 10 ms engine tick), and what one refresh of a long list
// costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include "host/link/RuntimeErrorStates.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/views/ErrorView.h"
#include "tests/host_protocol/RealTimeHost.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace {

// The main window's model, noting when each pass completes.
class TimedWindow : public host::AuxWindow {
public:
    using AuxWindow::AuxWindow;
    // One timestamp per completed pass, in arrival order; each iteration clears it first.
    std::vector<std::chrono::steady_clock::time_point> passes;
    void RuntimePassComplete() override
    {
        // The base handling runs first, so each stamp is taken after the window has finished its
        // own work for that pass.
        AuxWindow::RuntimePassComplete();
        passes.push_back(std::chrono::steady_clock::now());
    }
};

void BM_RuntimePass(benchmark::State& state)
{
    constexpr int kItems = 26;  // the simulated drive's runtime values
    // 21 passes give 20 intervals per iteration.
    constexpr int kPasses = 21;
    TempDir bus;
    ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path()}, {});
    RealTimeHost host;
    host::ConfigValues config;
    host::FixedLinkConfig linkConfig;
    // The core uses the host's link, the window uses the core, and the session points at the
    // window; the states are registered before Open, so they are in place when the machine is
    // first heard.
    host::WardexCore core(host.link, linkConfig);
    TimedWindow window(core, config);
    host::RuntimeErrorSession session;
    session.window = &window;
    host::RegisterRuntimeErrorStates(host.engine, session);
    // The iteration is skipped if the simulated machine is not heard within 30 s.
    if (!host.Open(bus.path(), 64) || !host.MachineHeard(std::chrono::seconds(30))) {
        state.SkipWithError("the simulated machine is not on the bus");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        // Each iteration restarts from a clean monitor: no passes, first item, no retries, the
        // runtime-monitor state, and one read command to start the cycle.
        window.passes.clear();
        host.values.RuntimeIndex = 0;
        host.values.retry = 0;
        host.values.CommState = host::ST_RUNTIME_MON_MODE;
        host::SendCommand(host.link, host::CmdReadRuntime);
        // Waits up to 60 s for 21 completed passes.
        if (!host.RunUntil([&] { return window.passes.size() >= size_t(kPasses); }, std::chrono::seconds(60))) {
            state.SkipWithError("the passes did not complete");
            return;
        }
        // The gaps between consecutive passes are kept for the statistics below; the first pass
        // only marks where the timing starts.
        for (size_t k = 1; k < window.passes.size(); ++k)
            ms.push_back(std::chrono::duration<double, std::milli>(window.passes[k] - window.passes[k - 1]).count());
        // The span from the first pass to the last, divided by 20, gives the mean time of one pass
        // in seconds.
        state.SetIterationTime(std::chrono::duration<double>(window.passes.back() - window.passes.front()).count() /
                               double(kPasses - 1));
    }
    // Puts the link back in the connected state once the measuring is done.
    host.values.CommState = host::ST_CONNECTED;
    std::sort(ms.begin(), ms.end());
    // 26 values at one per 10 ms tick give a minimum of 260 ms per pass.
    const double minimum = kItems * 10.0;
    state.counters["minimum_ms"] = minimum;
    // With 20 gaps, size()/2 is index 10, the upper of the two middle values.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["mean_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    state.counters["worst_ms"] = ms.back();
    // For example, a median of 286 ms gives (286 / 260 − 1) × 100 = 10 %.
    state.counters["median_over_minimum_pct"] = (ms[ms.size() / 2] / minimum - 1) * 100;
}
BENCHMARK(BM_RuntimePass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One refresh of a 255-value list once its first page is laid out.
void BM_RuntimeRefresh255(benchmark::State& state)
{
    host::LinkValues values;
    host::DebugFrameModel debug;
    // The default adapter opens no bus, so this benchmark times only scaling and layout, not any
    // transfer.
    host::HostLink link{connection::Adapter(), connection::Conn(), values, debug, {}};
    host::FixedLinkConfig linkConfig;
    host::WardexCore core(link, linkConfig);
    host::ConfigValues config;
    // Fills every item from 0 through kLastRuntimeItem inclusive; every seventh item (n % 7 == 0)
    // gets hex flag 2, so both formatting paths run.
    for (int n = 0; n <= host::kLastRuntimeItem; ++n) {
        config.RuntimeNumbers[size_t(n)] = n;
        config.RuntimeDefs[size_t(n)].ParamName = host::FixedWidthText("Runtime value", host::kNameWidth);
        config.RuntimeDivisors[size_t(n)] = 10;
        config.RuntimeHexFlags[size_t(n)] = n % 7 == 0 ? 2 : 0;
    }
    config.RuntimeCount = host::kListRows;
    values.RuntimeItemCount = 255;
    // The value texts grow by 37 per item: item 2 reads "1074".
    for (int k = 0; k < 255; ++k) values.RuntimeValues[size_t(k)] = {k, std::to_string(1000 + 37 * k)};
    host::RuntimePass pass;
    // One scale and show outside the loop lays out the first page, so the loop times only the
    // refresh.
    host::ScaleRuntimeValues(pass, values, config);
    host::ShowRuntimePage(core, pass, config);
    for (auto _ : state) {
        host::ScaleRuntimeValues(pass, values, config);
        host::ShowRuntimePage(core, pass, config);
        // Touching the last row's text keeps the compiler from discarding the refresh.
        benchmark::DoNotOptimize(core.model.runtimeRows.value.back().Text.data());
    }
}
BENCHMARK(BM_RuntimeRefresh255)->Unit(benchmark::kMicrosecond);

}  // namespace
