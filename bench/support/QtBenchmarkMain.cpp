// Main of the benchmarks that run Qt timers or window events: the application
// object first (a widget application where the benchmark makes windows, on
// the offscreen platform unless another is asked for), then Google Benchmark
// as usual. A widget application keeps running when its last window closes,
// takes the tools' application defaults and writes message boxes to the error
// output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#ifdef BENCH_WIDGETS
#include <QApplication>

#include "ui/Forms.h"
#include "ui/Seams.h"
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#ifdef BENCH_WIDGETS
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    Application app(argc, argv);
#ifdef BENCH_WIDGETS
    app.setQuitOnLastWindowClosed(false);
    ui::InstallApplicationDefaults();
    ui::SetMessageHandler(
        [](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); });
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
