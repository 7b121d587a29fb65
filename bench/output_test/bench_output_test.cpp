// The output-test build's receive path: its per-frame step alone, and one
// 60-frame tick of scrubber pages through every step of the build (page
// decode, machine model, flag boxes, lamps and Output Information), with and
// without service replies among the frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/ReplayAdapter.h"
#include "diag/monitor/MonitorCore.h"
#include "diag/panel/PanelCore.h"
#include "editions/output-test/CheckIndicators.h"
#include "editions/output-test/OutputTestBuild.h"
#include "protocol/Protocol.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

uint8_t B(int i)
{
    return uint8_t(i * 37 + 11);
}

// Pages of a running customer-28 machine whose bytes move from page to page.
std::vector<CanFrameRecord> ScrubberPages(int count)
{
    std::vector<CanFrameRecord> b;
    for (int i = 0; i < count; ++i) {
        const uint8_t p = uint8_t(i % 10 + 1);
        const uint8_t d2 = p == 9 ? 28 : B(i);  // element 48: the customer id
        b.push_back(MakeDataFrame(protocol::IdHeartbeatPage,
                                  {29, p, d2, B(i + 1), uint8_t(B(i + 2) & 0x0F), B(i + 3), 100, 7}));
    }
    return b;
}

struct Setup {
    explicit Setup(std::vector<CanFrameRecord> batch)
        : adapter(std::move(batch)), core(adapter, conn, output_test::OutputTestBuild())
    {
        ui::SetPauseHandler([](int) {});
        core.Load();
        core.hooks.PanelCommandLog = [this]() -> ui::TextBox& { return log; };
        core.state.identity.GOT_VERSION = 1;
        conn.SendFailed = 1;
    }
    ReplayAdapter adapter;
    connection::ConnectionState conn;
    MonitorCore core;
    ui::TextBox log;
};

void BM_UpdateCheckIndicators(benchmark::State& state)
{
    Setup s(ScrubberPages(60));
    s.core.Tick();  // the displays as a running machine leaves them
    const CanFrameRecord frame = MakeDataFrame(0x1E0, {1, 2, 3});
    for (auto _ : state) {
        output_test::UpdateCheckIndicators(s.core.Context(), frame);
        benchmark::DoNotOptimize(s.core.m.scrubber.sc_input_flag[0].Text.data());
    }
}
BENCHMARK(BM_UpdateCheckIndicators);

void RunTicks(benchmark::State& state, std::vector<CanFrameRecord> batch)
{
    Setup s(std::move(batch));
    s.core.Tick();
    for (auto _ : state) {
        s.core.Tick();
        benchmark::DoNotOptimize(s.core.m.scrubber.SC_Performance[1].Text.data());
    }
    state.counters["time_per_frame"] =
        benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickOfScrubberPages(benchmark::State& state)
{
    RunTicks(state, ScrubberPages(60));
}
BENCHMARK(BM_TickOfScrubberPages);

// Five of the 60 frames service replies (1,000 a second at 200 ticks a
// second), the log long since at its bound.
void BM_TickWithServiceReplies(benchmark::State& state)
{
    std::vector<CanFrameRecord> batch = ScrubberPages(55);
    for (int i = 0; i < 5; ++i)
        batch.insert(batch.begin() + 11 * i, MakeDataFrame(protocol::IdServiceReply, {29, 3, 134, B(i), 2, 0, 0, 0}));
    RunTicks(state, std::move(batch));
}
BENCHMARK(BM_TickWithServiceReplies);

}  // namespace

BENCHMARK_MAIN();
