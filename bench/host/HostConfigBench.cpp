// The detection window's database read: the sample config.mdb, file checks,
// libmdb and the conversions together. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include "host/link/ConfigReader.h"

static void BM_ReadDatabase(benchmark::State& state, const char* fixture)
{
    const std::string path = std::string(FIXTURE_DIR) + "/" + fixture;
    for (auto _ : state) {
        host::ConfigReadResult r = host::ReadConfigDatabase(path);
        if (!r.ok) state.SkipWithError(r.problem.c_str());
        benchmark::DoNotOptimize(r.values.ParamCount);
    }
}
BENCHMARK_CAPTURE(BM_ReadDatabase, sample, "config.mdb")->Unit(benchmark::kMillisecond);
// Text, Integer, Byte and Double number columns.
BENCHMARK_CAPTURE(BM_ReadDatabase, edge, "config-edge.mdb")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
