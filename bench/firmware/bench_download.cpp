// A whole 64 KiB download against scrubber_sim's bootloader on a virtual bus,
// on the real timer and clock: the steps taken (the protocol's minimum is
// S = A + C + P + 5), the time from the timer switched on to the stop step
// against T = I0 + 5 ms x (S - 1), the mean step interval, the HEX reading
// and adapter restart before the timer, and the processor the tool used.
// AfterFailedStart runs the earlier host build's hidden load and its stop
// first, as a failed channel start and the successful one after it do, and
// counts the detection tick's receive calls during the download.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <thread>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "editions/host-earlier/HiddenHostWindows.h"
#include "firmware/HQ_Timer.h"
#include "firmware/IapCore.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/HostTickAdapter.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Clock.h"
#include "ui/Seams.h"

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double NowMs()
{
    return ui::CurrentClock().MonotonicMilliseconds();
}

void Download(benchmark::State& state, std::vector<std::string> simArgs, int pageBytes, bool afterFailedStart = false)
{
    constexpr int Length = 65536;
    const int chunks = (Length + 31) / 32;
    const int pages = pageBytes ? (Length + pageBytes - 1) / pageBytes : 0;
    const int minimumSteps = 14 + chunks + pages + 5;
    const double minimumMs = 10 + 5.0 * (minimumSteps - 1);

    TempDir bus, files;
    const std::string hexPath = files.path() + "/image.hex";
    const auto bytes = hexfile::Bytes(Length, 64);
    std::ofstream(hexPath, std::ios::binary) << hexfile::Image(0x08008000, bytes);
    setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
    HostTickCountingAdapter library(BinFolder() + "/libControlCAN.so");
    ProgramHarness harness(library);
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { state.SkipWithError(text.c_str()); });

    for (auto _ : state) {
        std::vector<std::string> args = {"--bus", bus.path()};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        ChildProcess sim(BinFolder() + "/scrubber_sim", args, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        harness.ResetConnection();
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().InitRecord.AcceptanceMask = 0xFFFFFFFF;
        connection::Conn().InitRecord.FilterMode = 1;
        connection::Conn().InitRecord.BusTiming0 = 0x01;
        connection::Conn().InitRecord.BusTiming1 = 0x1C;
        if (afterFailedStart) {
            // The hidden detection window loaded (config.mdb beside the
            // program) and ticking for a while, then stopped.
            host_earlier::LoadHiddenDetectionWindow();
            const double until = NowMs() + 200;
            while (NowMs() < until) QCoreApplication::processEvents();
            host_earlier::StopHiddenHostWindows();
        }
        const int receivesBeforeStop = library.hostTickReceives;
        library.hostTickReceives = 0;

        firmware::IapCore core;
        firmware::HQ_Timer timer;
        timer.SetEventPump([] {
            QCoreApplication::processEvents();
            return true;
        });
        int steps = 0;
        double clickMs = 0, onMs = 0, stopMs = 0, cpu0 = 0;
        core.setTimerInterval = [&](int ms) { timer.SetInterval(ms); };
        core.setTimerEnabled = [&](bool on) {
            if (on && !timer.Enabled()) {
                onMs = NowMs();
                cpu0 = CpuSeconds();
            }
            if (!on && stopMs == 0) stopMs = NowMs();
            timer.SetEnabled(on);
        };
        const auto pump = [] { QCoreApplication::processEvents(); };
        core.machine.processEvents = pump;
        core.link.processEvents = pump;
        QObject::connect(&timer, &firmware::HQ_Timer::Timer, [&] {
            ++steps;
            core.machine.Step();
        });
        core.Load("Ombril_Yantel_CAN_IAP DEV");
        core.LoadFilePath.Text = hexPath;
        clickMs = NowMs();
        core.Click(firmware::ButtonStartLoad);
        const double cpu = CpuSeconds() - cpu0;

        firmware::FirmwareImage image;
        const double hex0 = NowMs();
        firmware::ReadHexFile(hexPath, image);
        const double hexMs = NowMs() - hex0;

        if (core.state.IapState != firmware::iap::Finished) state.SkipWithError("the download did not pass");
        const double downloadMs = stopMs - onMs;
        state.SetIterationTime(downloadMs / 1000);
        state.counters["steps"] = steps;
        state.counters["minimum_steps"] = minimumSteps;
        state.counters["ms"] = downloadMs;
        state.counters["minimum_ms"] = minimumMs;
        state.counters["over_minimum_pct"] = 100.0 * (downloadMs / minimumMs - 1);
        state.counters["mean_step_ms"] = steps > 1 ? (downloadMs - 10) / (steps - 1) : 0;
        state.counters["hex_read_ms"] = hexMs;
        state.counters["adapter_restart_ms"] = onMs - clickMs - hexMs;
        state.counters["cpu_pct"] = 100.0 * cpu / ((NowMs() - onMs) / 1000);
        state.counters["host_tick_receives"] = library.hostTickReceives;
        if (afterFailedStart) state.counters["detection_receives_before_stop"] = receivesBeforeStop;
        if (connection::Conn().AdapterOpen == 1) {
            connection::Conn().AdapterOpen = 0;
            library.CloseDevice(4, 0);
        }
    }
}

void PageChecking1KiB(benchmark::State& state)
{
    Download(state, {"--boot", "controller"}, 1024);
}
void Direct(benchmark::State& state)
{
    Download(state, {"--boot", "controller", "--boot-version", "1.5"}, 0);
}
void AfterFailedStart(benchmark::State& state)
{
    Download(state, {"--boot", "controller"}, 1024, true);
}
BENCHMARK(PageChecking1KiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AfterFailedStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Direct)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
