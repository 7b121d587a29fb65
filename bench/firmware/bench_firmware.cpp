// Firmware download: HEX reading rate, one receive call with a full batch of
// replies, and the download timer's pace and processor use.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "firmware/BootloaderLink.h"
#include "firmware/HQ_Timer.h"
#include "firmware/HexReader.h"
#include "protocol/Bootloader.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Clock.h"

namespace {

void ReadHex(benchmark::State& state)
{
    // The HEX text is built once outside the loop, so each iteration times only the parse of the
    // same text into the reused image.
    const auto bytes = hexfile::Bytes(size_t(state.range(0)));
    const std::string text = hexfile::Image(0x08008000, bytes);
    firmware::FirmwareImage image;
    for (auto _ : state) {
        if (!firmware::ReadHexFileText(text, image)) state.SkipWithError(image.IapMessage.c_str());
        benchmark::DoNotOptimize(image.FwByteSum);
    }
    // The rate counts HEX text bytes, not image bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_KB"] = double(text.size()) / 1000;
}
// One run at MaxImageSpan and one at 64 KiB.
BENCHMARK(ReadHex)->Arg(firmware::MaxImageSpan)->Arg(65536)->Unit(benchmark::kMillisecond);

// 60 replies of a controller's bootloader during the data: chunk
// acknowledgements, page reports and verdicts, version replies; every one
// traced into the boxes.
void ReceiveBatch(benchmark::State& state)
{
    std::vector<CanFrameRecord> batch;
    // 15 x 4 replies = 60 frames, the figure reported in frames/call.
    for (int i = 0; i < 15; ++i) {
        batch.push_back(protocol::BootFrame(0x069, protocol::AckChunk));
        batch.push_back(protocol::BootFrame(0x060, {0x84, 0, 1, 2, uint8_t(i)}));
        batch.push_back(protocol::BootFrame(0x069, protocol::AckPageGood));
        batch.push_back(protocol::BootFrame(0x067, {2, 0, 94, 0, 64}));
    }
    FakeAdapter adapter;
    adapter.receiveBatches.push_back(batch);
    // The fake adapter hands back the same 60 frames on every receive call, so each iteration
    // handles a full batch.
    adapter.repeatBatch = true;
    ProgramHarness program(adapter);
    connection::Conn().AdapterDeviceType = 4;
    firmware::DownloadState s;
    firmware::FirmwareImage image;
    image.FwImage = hexfile::Bytes(firmware::FwImageSize);
    image.HexLength = image.FwByteCount = firmware::MaxImageSpan;
    firmware::DownloadBoxes boxes;
    firmware::BootloaderLink link(s, image, boxes);
    // Boot version 2, 1024-byte pages and an acknowledged byte count are set before the loop. The
    // replies are handled against this state.
    s.BootVersionMajor = 2;
    s.PageBytes = 1024;
    s.ByteCountAcked = true;
    for (auto _ : state) {
        // Before each call, ChunkPosition is rewound to 0 if it has moved within 4096 bytes of
        // MaxImageSpan.
        if (s.ChunkPosition > firmware::MaxImageSpan - 4096) s.ChunkPosition = 0;
        link.IAP_Can_Receive();
    }
    state.counters["frames/call"] = 60;
}
BENCHMARK(ReceiveBatch)->Unit(benchmark::kMicrosecond);

// User plus system time of the process, in seconds.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Interval 5 and a short handler over 2,000 events, on the real clock.
void TimerPace(benchmark::State& state)
{
    // Each iteration builds a fresh timer. The pump returns true without processing any events.
    for (auto _ : state) {
        firmware::HQ_Timer timer;
        timer.SetInterval(5);
        timer.SetEventPump([] { return true; });
        std::vector<int64_t> at;
        at.reserve(2001);
        QObject::connect(&timer, &firmware::HQ_Timer::Timer, [&] {
            at.push_back(timer.TimeDiffScaled());
            // 2001 time stamps give 2000 gaps. The handler switches the timer off itself.
            if (at.size() == 2001) timer.SetEnabled(false);
        });
        const double cpu0 = CpuSeconds();
        const int64_t wall0 = ui::CurrentClock().MonotonicNanoseconds();
        // The measurement treats SetEnabled(true) as running the events until the handler has
        // switched the timer off, so wall and CPU time bracket all 2000 intervals.
        timer.SetEnabled(true);
        const double wall = double(ui::CurrentClock().MonotonicNanoseconds() - wall0) / 1e9;
        const double cpu = CpuSeconds() - cpu0;
        std::vector<double> gaps;
        // Dividing by 10,000 gives milliseconds, so the scaled stamps are in 100 ns units. A
        // difference of 50,000 is 5.0 ms.
        for (size_t i = 1; i < at.size(); ++i) gaps.push_back(double(at[i] - at[i - 1]) / 10000.0);
        std::sort(gaps.begin(), gaps.end());
        double sum = 0;
        for (double g : gaps) sum += g;
        state.counters["min_ms"] = gaps.front();
        state.counters["mean_ms"] = sum / double(gaps.size());
        state.counters["median_ms"] = gaps[gaps.size() / 2];
        // With 2000 gaps, the median is element 1000 and p99 is element 1980 of the sorted list.
        state.counters["p99_ms"] = gaps[gaps.size() * 99 / 100];
        state.counters["max_ms"] = gaps.back();
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(TimerPace)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
