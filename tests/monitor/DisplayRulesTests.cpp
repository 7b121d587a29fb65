// Which group boxes are on screen as controllers are heard, with and without
// a recorder running across the change: a running recorder keeps its group
// box (its Stop within reach) until it stops.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "diag/monitor/recorders/Recorders.h"
#include "tests/support/MonitorHarness.h"

using namespace diag;

namespace {

using Frames = std::vector<CanFrameRecord>;

// The CR page has an identifier of its own; the scrubber and SepEx pages share 0x080 and differ
// only in their first payload byte (29 or 28).
const CanFrameRecord Cr1 = MakeDataFrame(0x340, {0, 1, 0, 1, 1, 2, 3, 4});
const CanFrameRecord Scrubber = MakeDataFrame(0x080, {29, 1, 0, 0, 0, 0, 0, 0});
const CanFrameRecord Sepex = MakeDataFrame(0x080, {28, 0, 0, 1, 0, 0, 0, 0});

// None checks the group boxes right after `before`, with no recorder started.
enum class Run { None, ScrubberTest, SepexCapture, CycleTest };

// The captions of the group boxes on screen.
std::set<std::string> OnScreen(const MonitorModel& m)
{
    std::set<std::string> shown;
    // Only these eight group boxes can be reported; recorders::GroupOnScreen decides for each one,
    // and the set holds captions, so two boxes with the same caption would count once.
    for (const ui::GroupBox* g :
         {&m.SC_performance_frame, &m.SC_HB_runtime_frame, &m.Sepex_performance_frame, &m.Sepex_HB_runtime_frame,
          &m.Capture1, &m.Frame5, &m.CR1_HB_runtime_frame, &m.CR2_HB_runtime_frame})
        if (recorders::GroupOnScreen(m, *g)) shown.insert(g->Caption);
    return shown;
}

// Captions are compared exactly, so SCPerf's trailing space must match the caption in the model.
const std::string SCPerf = "Scrubber Controller Performance ", SCHB = "Scrubber Controller(ZQMT3120) HB Runtime Data",
                  SepexPerf = "SepEx Motor Performance Display", SepexHB = "SepEx HB Runtime Data",
                  Capture = "SepEx Motor Performance Data Capture", Cycle = "Cycle Test", CR1 = "CR1 HB Runtime Data",
                  CR2 = "CR2 HB Runtime Data";

struct Case {
    const char* name;
    Frames before;                    // heard before the recorder starts (one tick each)
    Run run;                          // the recorder started then, if any
    Frames during;                    // heard while it runs
    std::set<std::string> whileRuns;  // on screen after `during` (with run None: after `before`)
    std::set<std::string> afterStop;  // on screen once it stopped
};

TEST(DisplayRules, GroupBoxesOnScreenAsControllersAreHeard)
{
    // For example, in "cycle test across a scrubber page" the scrubber page arrives while the
    // cycle test runs: its group box stays next to the scrubber's until Stop, then goes.
    const Case cases[] = {
        {"CR controllers only: their groups and the cycle test", {Cr1}, Run::None, {}, {CR1, CR2, Cycle}, {}},
        {"CR, then scrubber", {Cr1, Scrubber}, Run::None, {}, {SCPerf, SCHB}, {}},
        {"scrubber, then SepEx", {Scrubber, Sepex}, Run::None, {}, {SepexPerf, SepexHB, Capture}, {}},
        {"cycle test across a scrubber page", {Cr1}, Run::CycleTest, {Scrubber}, {SCPerf, SCHB, Cycle}, {SCPerf, SCHB}},
        {"SepEx capture across a scrubber page",
         {Sepex},
         Run::SepexCapture,
         {Scrubber},
         {SCPerf, SCHB, SepexHB, Capture},
         {SCPerf, SCHB}},
        {"scrubber recorder across a SepEx page",
         {Scrubber},
         Run::ScrubberTest,
         {Sepex},
         {SCPerf, SepexPerf, SepexHB, Capture},
         {SepexPerf, SepexHB, Capture}},
        {"cycle test across CR, scrubber and SepEx pages",
         {},
         Run::CycleTest,
         {Cr1, Scrubber, Sepex},
         {SepexPerf, SepexHB, Capture, Cycle},
         {SepexPerf, SepexHB, Capture}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorHarness h;
        // Each frame gets its own Receive, so each one is one tick.
        for (const CanFrameRecord& f : c.before) h.Receive({f});
        if (c.run == Run::None) {
            EXPECT_EQ(c.whileRuns, OnScreen(h.core.m));
            continue;
        }
        // The recorders work on the model the `before` frames have already shaped.
        recorders::Recorders rec(h.core.m);
        std::set<std::string> whileRuns;
        int passes = 0;
        // The start click is expected to call this hook while the recorder runs. The first pass
        // feeds the `during` frames, the second only lets events run again, and the third records
        // the screen and clicks the matching Stop.
        rec.LetEventsRun = [&] {
            if (++passes == 1)
                for (const CanFrameRecord& f : c.during) h.Receive({f});
            if (passes < 3) return;
            whileRuns = OnScreen(h.core.m);
            if (c.run == Run::ScrubberTest) rec.SC_Stop_RT_Click();
            if (c.run == Run::SepexCapture) rec.Stop_Capture_Click();
            if (c.run == Run::CycleTest) rec.Command34_Click();
        };
        if (c.run == Run::ScrubberTest) rec.SC_Start_RT_Click();
        if (c.run == Run::SepexCapture) rec.Start_Capture_Click();
        if (c.run == Run::CycleTest) rec.Command33_Click();
        // Any other count means the start click returned before its Stop, or kept running after
        // it.
        EXPECT_EQ(3, passes);
        EXPECT_EQ(c.whileRuns, whileRuns);
        // Read after the start click returned, so this is the screen once the recorder stopped.
        EXPECT_EQ(c.afterStop, OnScreen(h.core.m));
    }
}

}  // namespace
