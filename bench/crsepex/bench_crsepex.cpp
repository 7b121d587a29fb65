// Receive-tick cost with all four controllers on the bus, and the cost of the
// CR and SepEx page handlings alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/ReplayAdapter.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

uint8_t B(int i)
{
    return uint8_t(i * 37 + 11);
}

// 60 frames: 15 scrubber pages, 15 SepEx pages, 10 pages each of CR1 and CR2,
// 5 propulsion debug frames and 5 command frames.
std::vector<CanFrameRecord> MixedBatch()
{
    std::vector<CanFrameRecord> b;
    for (int i = 0; i < 15; ++i) {
        const uint8_t p = uint8_t(i % 10 + 1);
        b.push_back(MakeDataFrame(0x080, {29, p, B(i), B(i + 1), uint8_t(B(i + 2) & 0x0F), B(i + 3), 100, 7}));
        b.push_back(MakeDataFrame(0x080, {28, 0, 0, p, uint8_t(B(i) & 0x0F), B(i + 1), 100, B(i + 3)}));
    }
    for (int i = 0; i < 10; ++i) {
        const uint8_t p = uint8_t(i % 5 + 1);
        b.push_back(MakeDataFrame(0x340, {0, 1, 0, p, B(i), 100, 100, B(i + 1)}));
        b.push_back(MakeDataFrame(0x340, {2, 1, 0, p, B(i + 2), 120, 90, B(i + 3)}));
    }
    for (int i = 0; i < 5; ++i) {
        b.push_back(MakeDataFrame(0x060, {0, 0, 0, B(i), B(i + 1), B(i + 2), B(i + 3), uint8_t(i)}));
        b.push_back(MakeDataFrame(i % 2 ? 0x041 : 0x001, {29, 0xF8, 1, 1, uint8_t(i + 1)}));
    }
    return b;
}

struct Setup {
    explicit Setup(std::vector<CanFrameRecord> batch)
        : adapter(std::move(batch)), core(adapter, conn, diag::BaseMonitorBuild())
    {
        ui::SetPauseHandler([](int) {});
        core.Load();
        // Identity and co-processor version already known: only decoding runs.
        core.state.identity.GOT_VERSION = 1;
        core.state.coprocessor.GOT_STM8_VER = 1;
        conn.SendFailed = 1;
    }
    ReplayAdapter adapter;
    connection::ConnectionState conn;
    MonitorCore core;
};

void BM_TickMixedBatch(benchmark::State& state)
{
    Setup s(MixedBatch());
    s.core.Tick();
    for (auto _ : state) {
        s.core.Tick();
        benchmark::DoNotOptimize(s.core.m.crsepex.Text8[14].Text.data());
    }
    // Frames per second, inverted on report: time per frame (shown with its SI prefix, e.g. 1.1u = 1.1 us).
    state.counters["time_per_frame"] =
        benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_TickMixedBatch);

void BM_CrPage(benchmark::State& state)
{
    Setup s({});
    const CanFrameRecord f = MakeDataFrame(0x340, {0, 1, 0, 4, 50, 100, 100, 40});
    for (auto _ : state) {
        crsepex::HandleCrPage(s.core.Context(), f);
        benchmark::DoNotOptimize(s.core.m.crsepex.Text8[14].Text.data());
    }
}
BENCHMARK(BM_CrPage);

void BM_SepexPage(benchmark::State& state)
{
    Setup s({});
    const CanFrameRecord f = MakeDataFrame(0x080, {28, 0, 0, 4, 6, 64, 100, 10});
    for (auto _ : state) {
        crsepex::HandleSepexPage(s.core.Context(), f);
        benchmark::DoNotOptimize(s.core.m.crsepex.Text22.Text.data());
    }
}
BENCHMARK(BM_SepexPage);

}  // namespace

BENCHMARK_MAIN();
