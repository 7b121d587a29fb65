// Main of the benchmarks that run Qt timers or window events: the application
// object first (a widget application where the benchmark makes windows, on
// the offscreen platform unless another is asked for), then Google Benchmark
// as usual.
#include <benchmark/benchmark.h>

#include <cstdlib>

#ifdef BENCH_WIDGETS
#include <QApplication>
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
