// The detection window's database read: the sample config.mdb, file checks,
// libmdb and the conversions together. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include "host/link/ConfigReader.h"

static void BM_ReadSampleDatabase(benchmark::State& state)
{
    const std::string path = std::string(FIXTURE_DIR) + "/config.mdb";
    for (auto _ : state) {
        host::ConfigReadResult r = host::ReadConfigDatabase(path);
        if (!r.ok) state.SkipWithError(r.problem.c_str());
        benchmark::DoNotOptimize(r.values.ParamCount);
    }
}
BENCHMARK(BM_ReadSampleDatabase)->Unit(benchmark::kMillisecond);

// The database with text, Integer, Byte and Double number columns.
static void BM_ReadEdgeDatabase(benchmark::State& state)
{
    const std::string path = std::string(FIXTURE_DIR) + "/config-edge.mdb";
    for (auto _ : state) {
        host::ConfigReadResult r = host::ReadConfigDatabase(path);
        if (!r.ok) state.SkipWithError(r.problem.c_str());
        benchmark::DoNotOptimize(r.values.ParamCount);
    }
}
BENCHMARK(BM_ReadEdgeDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
