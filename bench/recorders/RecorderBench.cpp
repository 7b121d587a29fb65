// Cost of one recorder row: building it from the window's boxes and writing
// it (with its flush) to the record file. A row is written between two runs
// of the 5 ms receive tick, so it must stay far below that.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/recorders/RecordFile.h"
#include "diag/monitor/recorders/Recorders.h"

using namespace diag;

using namespace diag::recorders;

namespace {

// A model whose boxes hold texts of typical lengths.
MonitorModel& FilledModel()
{
    // Built once, at the first call, and kept for the process, so every benchmark reads the same
    // filled boxes and the filling cost stays outside the timed loops.
    static MonitorModel m = [] {
        MonitorModel model;
        // The first six receive boxes get a short hex-like text and the rest decimal numbers that
        // grow by 7 per box (box 10 holds "170"), so the field widths in a row vary.
        for (std::size_t i = 0; i < model.scrubber.SC_Receive_Data_T.size(); ++i)
            model.scrubber.SC_Receive_Data_T[i].Text = i < 6 ? "0 X 1F" : std::to_string(100 + i * 7);
        for (auto& b : model.scrubber.SC_Performance) b.Text = "-12.3";
        for (auto* row : {&model.scrubber.sc_input_flag, &model.scrubber.sc_input_flag1, &model.scrubber.sc_input_flag3,
                          &model.scrubber.sc_input_flag17})
            for (auto& b : *row) b.Text = "1";
        for (auto& b : model.scrubber.sc_Input_SW) b.Text = "NA";
        auto& c = model.crsepex;
        c.Peak_timer.Text = c.Peak_recovery.Text = c.Inhibit_timer.Text = c.Inhibit_recovery.Text = "255";
        for (auto& b : c.SC_input_flag21) b.Text = "0";
        c.BEEPER_SW = 1;
        c.VALVE_SW = 3;
        for (auto& b : c.Text28) b.Text = "58.1";
        for (auto& b : c.Text8) b.Text = "123";
        return model;
    }();
    return m;
}

// Every row is built with this same time, so nothing the benchmarks set changes from row to row.
const LocalDateTime kNow{2024, 3, 5, 12, 34, 56.5625};

void BM_BuildScrubberRow(benchmark::State& state)
{
    // The benchmark argument picks the layout: 1 gives layout A and 0 gives layout B, and both are
    // registered.
    const RecordLayout& layout = state.range(0) ? ScrubberTestLayoutA : ScrubberTestLayoutB;
    const MonitorModel& m = FilledModel();
    // The string outlives the loop and is passed back to BuildRow each time, so the capacity it
    // reached is still there for the next call.
    std::string row;
    for (auto _ : state) {
        BuildRow(row, layout, m, kNow);
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_BuildScrubberRow)->Arg(1)->Arg(0);

// Owns a new directory under the system temp folder and removes it with all its content when
// destroyed; path stays empty when the directory could not be made.
class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "recbench-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place through data(), so path takes the name
        // only when a directory was made.
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempFolder()
    {
        // The error_code overload keeps remove_all from throwing inside the destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Build and write with its flush, as the loop does for every row.
template <typename Build>
void WriteRows(benchmark::State& state, Build build)
{
    TempFolder folder;
    RecordFile file;
    // Either failure marks the run as skipped before the timed loop starts.
    if (folder.path.empty() || !file.Create(folder.path, "bench")) {
        state.SkipWithError("cannot create the record file");
        return;
    }
    std::string row;
    for (auto _ : state) {
        build(row);
        if (!file.WriteLine(row)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    // The size of the last row stands for every iteration, plus two bytes for each line.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(row.size() + 2));
}

void BM_WriteScrubberRowA(benchmark::State& state)
{
    const MonitorModel& m = FilledModel();
    WriteRows(state, [&](std::string& row) { BuildRow(row, ScrubberTestLayoutA, m, kNow); });
}
BENCHMARK(BM_WriteScrubberRowA);

void BM_WriteSepexCaptureRow(benchmark::State& state)
{
    const MonitorModel& m = FilledModel();
    WriteRows(state, [&](std::string& row) { BuildRow(row, SepexCaptureLayout, m, kNow); });
}
BENCHMARK(BM_WriteSepexCaptureRow);

void BM_WriteCycleTestRow(benchmark::State& state)
{
    const MonitorModel& m = FilledModel();
    WriteRows(state, [&](std::string& row) { BuildRow(row, CycleTestLayout, m, kNow); });
}
BENCHMARK(BM_WriteCycleTestRow);

}  // namespace

BENCHMARK_MAIN();
