// The setup page in the main window, offscreen: the first build of 255 rows
// (which creates their controls), a rebuild, and a page turn, each with the
// window's copy of the model into its widgets.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "host/link/ConfigValues.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/Wardex.h"
#include "ui/Forms.h"

namespace {

constexpr int kRows = 255;

// Fills the global link values as if 255 setup values had arrived, with ids 1 to 255 and texts "0"
// to "254", and names each of those ids in the global configuration.
void Received(host::LinkValues& v)
{
    v.TotalSetupVariables = kRows;
    for (int i = 0; i < kRows; ++i) v.SetupValues[size_t(i)] = {i + 1, 1000, 0, std::to_string(i)};
    for (int id = 1; id <= kRows; ++id) host::Configuration().ParamDefs.Find(id)->ParamName = "Parameter name";
}

host::FixedLinkConfig Config()
{
    host::FixedLinkConfig c;
    c.access = "2";
    return c;
}

void BM_FirstPageBuild(benchmark::State& state)
{
    const host::FixedLinkConfig config = Config();
    for (auto _ : state) {
        // Resetting the values, building the window and filling the data are untimed, so only the
        // copy, the page build and the Sync are measured.
        state.PauseTiming();
        host::Link() = host::LinkValues{};
        auto w = std::make_unique<host::Wardex>(host::TheProgramLink().link, config);
        Received(host::Link());
        state.ResumeTiming();
        w->core.CopySetupTable();
        w->core.ShowSetupPage();
        w->Sync();
        // Destroying the window is also kept out of the timing.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPageBuild)->Unit(benchmark::kMillisecond);

// A window with its page of 255 rows built once.
struct BuiltWindow {
    host::FixedLinkConfig config = Config();
    // It is declared after config, so config already exists when the window is built.
    host::Wardex w{host::TheProgramLink().link, config};
    BuiltWindow()
    {
        Received(host::Link());
        w.core.CopySetupTable();
        w.core.ShowSetupPage();
        w.Sync();
    }
};

void BM_PageRebuild(benchmark::State& state)
{
    BuiltWindow built;
    host::Wardex& w = built.w;
    for (auto _ : state) {
        w.core.CopySetupTable();
        w.core.ShowSetupPage();
        w.Sync();
    }
}
BENCHMARK(BM_PageRebuild)->Unit(benchmark::kMillisecond);

void BM_PageTurn(benchmark::State& state)
{
    BuiltWindow built;
    host::Wardex& w = built.w;
    for (auto _ : state) {
        // When CurrentPage has reached PageCount, the page is laid out again before the turn, so
        // no iteration turns from the last page.
        if (host::Link().CurrentPage >= host::Link().PageCount) {
            w.core.ShowSetupPage();
            w.Sync();
        }
        w.core.CMD_Next_Click();
        w.Sync();
    }
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Overwrite 0 keeps any platform the caller already set; otherwise the widgets render
    // offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication takes argc by reference and removes its own options, so benchmark::Initialize
    // sees only the rest, and the application exists before any widget is built.
    QApplication app(argc, argv);
    ui::InstallApplicationDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
