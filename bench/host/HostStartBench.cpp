// Start of the host communicator to its detection window shown, in one
// process on the offscreen platform: the dialog's load with its automatic
// start through the adapter library on a virtual bus, the database read of
// the sample, the window shown and its first 10 ms detection tick (the tick's
// interval is subtracted). Target: under 0.5 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "host/link/Can_Init.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "tests/support/HostHarness.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace connection;

namespace {

void BM_StartToDetectionWindowShown(benchmark::State& state)
{
    TempDir folder;
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/config.mdb", folder.path() + "/config.mdb");
    for (auto _ : state) {
        HostHarness harness;
        harness.UseProgramFolder(folder.path());
        ui::SetMessageHandler([](const std::string& text, const std::string& title) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        });
        const auto start = std::chrono::steady_clock::now();
        Form2 dialog(Adapter(), Conn(), EditionFor(host::HostEditions(), "VELKOR_HOST_CAN"));
        dialog.Form_Load();
        if (dialog.ShownAfterLoad()) dialog.show();
        if (!host::CanInitMade() || !host::TheCanInit().isVisible()) {
            state.SkipWithError("the detection window did not open");
            return;
        }
        bool ticked = false;
        host::TheCanInit().detectionTick = [&ticked] { ticked = true; };
        while (!ticked) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds - 0.010);
        Conn().AdapterOpen = 0;
        Adapter().CloseDevice(Conn().AdapterDeviceType, 0);
    }
}
BENCHMARK(BM_StartToDetectionWindowShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The whole program as a process: from its start until its endpoint appears
// on the virtual bus (the dialog's automatic start has started the channel;
// the database read and the window's show follow, which the figure above
// covers).
void BM_ProcessStartToChannelStarted(benchmark::State& state)
{
    TempDir folder;
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/config.mdb", folder.path() + "/config.mdb");
    std::filesystem::create_symlink(BinFolder() + "/VELKOR_HOST_CAN", folder.path() + "/VELKOR_HOST_CAN");
    for (auto _ : state) {
        TempDir bus;
        const auto start = std::chrono::steady_clock::now();
        ChildProcess tool(folder.path() + "/VELKOR_HOST_CAN", {},
                          {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=virtual:" + bus.path(),
                           "CONTROLCAN_LIBRARY=" + BinFolder() + "/libControlCAN.so"});
        const std::string prefix = "ep-" + std::to_string(tool.pid()) + "-";
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            for (const auto& e : std::filesystem::directory_iterator(bus.path()))
                if (e.path().filename().string().starts_with(prefix)) seen = true;
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!seen) {
            state.SkipWithError("the program did not start its channel");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ProcessStartToChannelStarted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TempDir bus;
    setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
    setenv("CONTROLCAN_LIBRARY", (BinFolder() + "/libControlCAN.so").c_str(), 1);
    QApplication app(argc, argv);
    ui::InstallApplicationDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
