// Cost of one scrubber heartbeat page: decoding into the plain model, and
// decoding plus copying into the monitor window's widgets (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdlib>

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// Adapter that never answers; the pages are handed to the handling directly.
class QuietAdapter : public connection::CanAdapter {
public:
    // Every open and set-up call succeeds, transmits report all frames sent and receives report
    // none, so the core sees a working link on a silent bus.
    int32_t OpenDevice(int32_t, int32_t, int32_t) override { return 1; }
    int32_t CloseDevice(int32_t, int32_t) override { return 1; }
    int32_t InitCAN(int32_t, int32_t, int32_t, const CanInitRecord&) override { return 1; }
    int32_t StartCAN(int32_t, int32_t, int32_t) override { return 1; }
    int32_t Transmit(int32_t, int32_t, int32_t, const CanFrameRecord*, int32_t count) override { return count; }
    int32_t Receive(int32_t, int32_t, int32_t, CanFrameRecord*, int32_t, int32_t) override { return 0; }
    int32_t ClearBuffer(int32_t, int32_t, int32_t) override { return 1; }
    int32_t ReadErrInfo(int32_t, int32_t, int32_t, CanErrorRecord*) override { return 1; }
    int32_t GetReceiveNum(int32_t, int32_t, int32_t) override { return 0; }
};

// Ten pages of a running machine; `step` varies the values so that texts change.
std::array<CanFrameRecord, 10> Pages(uint8_t step)
{
    // Byte 0 is always 29 and byte 1 is the page number 1 to 10. Example for page 3 with step 1: b
    // is 70, byte 2 is 70 % 17 = 2, byte 6 is 101 and byte 7 is 70 ^ 0x5A = 28.
    std::array<CanFrameRecord, 10> pages;
    for (uint8_t p = 1; p <= 10; ++p) {
        const uint8_t b = uint8_t(p * 23 + step);
        pages[p - 1] = MakeDataFrame(0x080, {29, p, uint8_t(b % 17), b, uint8_t(b + 1), uint8_t(b + 2),
                                             uint8_t(100 + step % 50), uint8_t(b ^ 0x5A)});
    }
    return pages;
}

void BM_HeartbeatPageDecode(benchmark::State& state)
{
    QuietAdapter adapter;
    connection::ConnectionState conn;
    MonitorCore core(adapter, conn, BaseMonitorBuild());
    const auto a = Pages(0), b = Pages(1);
    std::size_t i = 0;
    for (auto _ : state) {
        // Iterations 0 to 9 use set a, 10 to 19 set b, and so on; i = 13 gives page 4 of set b, so
        // each page's values change on every pass of ten.
        const auto& set = (i / 10) % 2 ? b : a;
        heartbeat::HandleHeartbeatPage(core.Context(), set[i % 10]);
        ++i;
        benchmark::DoNotOptimize(core.m.scrubber.SC_Performance[1].Text.data());
    }
    // One item is counted for each page handled.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HeartbeatPageDecode);

void BM_HeartbeatPageToWindow(benchmark::State& state)
{
    QuietAdapter adapter;
    connection::ConnectionState conn;
    Form1 f(adapter, conn, BaseMonitorBuild());
    // With both timers stopped, only the dispatched pages change the window.
    f.Timer1->stop();
    f.BuildTimer("Timer5")->stop();
    const auto a = Pages(0), b = Pages(1);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& set = (i / 10) % 2 ? b : a;
        // Dispatch decodes the page in the core and Sync copies the model into the widgets, so the
        // timed cost includes both steps.
        f.core.Dispatch(set[i % 10]);
        f.Sync();
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HeartbeatPageToWindow);

}  // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps any QT_QPA_PLATFORM already set, so another platform can still be
    // chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object has to exist before Form1 builds any widget, so it is made before the
    // benchmarks run.
    QApplication app(argc, argv);
    ui::InstallApplicationDefaults();
    ui::SetPauseHandler([](int) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
