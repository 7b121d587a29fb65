// A monitor running the output-test build with its output test driven tick by
// tick: the diagnostic frames sent and taken, each tick's frames, and the
// outputs the machine is left with.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorHarness.h"

// A diagnostic frame as code * 256 + value: 0x2000 is [03 20 00].
using DiagFrames = std::vector<int>;

// Every test the window starts, each with the customer-28 variant where its
// outputs differ: for tables that hold each to the same rule.
struct EveryTestCase {
    const char* name;
    output_test::TestStep step;
    int16_t customer;
};
inline constexpr EveryTestCase kEveryTest[] = {
    {"brush", output_test::BrushStep, 0},    {"vacuum", output_test::VacuumStep, 0},
    {"horn", output_test::HornStep, 0},      {"horn 28", output_test::HornStep, 28},
    {"pump", output_test::PumpStep, 0},      {"brake", output_test::BrakeStep, 0},
    {"one key", output_test::OneKeyStep, 0}, {"one key 28", output_test::OneKeyStep, 28},
};

class OutputCheckFixture : public ::testing::Test, public MonitorHarness {
protected:
    OutputCheckFixture() : MonitorHarness(output_test::OutputTestBuild()) {}

    output_test::OutputTestState& own() { return output_test::Own(core.Context()); }
    output_test::OutputCheck& check() { return own().check; }
    diag::MonitorContext& ctx() { return core.Context(); }

    static DiagFrames Diag(const std::vector<CanFrameRecord>& frames, std::size_t from = 0)
    {
        DiagFrames out;
        for (std::size_t i = from; i < frames.size(); ++i) {
            const CanFrameRecord& f = frames[i];
            if (f.Identifier != protocol::IdDiagCommand) continue;
            EXPECT_EQ(3, f.PayloadLength);
            EXPECT_EQ(0x03, f.Payload[0]);
            out.push_back(f.Payload[1] * 256 + f.Payload[2]);
        }
        return out;
    }
    // The diagnostic frames handed to the adapter since the mark.
    DiagFrames SentSince(std::size_t mark) const { return Diag(adapter.transmitted, mark); }
    std::size_t Mark() const { return adapter.transmitted.size(); }

    // One sequencer tick; its diagnostic frames.
    DiagFrames Tick()
    {
        const std::size_t mark = Mark();
        output_test::SequencerTick(core.Context());
        return SentSince(mark);
    }
    // n ticks, their frames run-length coded: (ticks, frames of each).
    std::vector<std::pair<int, DiagFrames>> Ticks(int n)
    {
        std::vector<std::pair<int, DiagFrames>> runs;
        for (int i = 0; i < n; ++i) {
            DiagFrames f = Tick();
            if (!runs.empty() && runs.back().second == f)
                ++runs.back().first;
            else
                runs.emplace_back(1, std::move(f));
        }
        return runs;
    }

    // The value each output code was last left at by the frames that went out.
    static std::map<int, int> OutputsOf(const FakeAdapter& a)
    {
        std::map<int, int> out;
        for (int f : Diag(a.taken)) out[f / 256] = f % 256;
        return out;
    }
    std::map<int, int> Outputs() const { return OutputsOf(adapter); }
    // Every output the machine heard of is off.
    void ExpectAllOff()
    {
        for (const auto& [code, value] : Outputs()) EXPECT_EQ(0, value) << "output 0x" << std::hex << code;
    }

    // A case of a table on a monitor of its own: the test started for the
    // customer in diagnostic mode and run for `ticks` sequencer ticks.
    struct OwnRun {
        MonitorHarness h{output_test::OutputTestBuild()};
        diag::MonitorContext& x = h.core.Context();
        output_test::OutputCheck& k = output_test::Own(x).check;
        OwnRun(output_test::TestStep step, int16_t customer, int ticks)
        {
            output_test::Own(x).Customer_ID = customer;
            output_test::DiagnosticOn(x);
            output_test::StartTest(x, step);
            for (int i = 0; i < ticks; ++i) Tick();
        }
        // One sequencer tick; its diagnostic frames.
        DiagFrames Tick()
        {
            const std::size_t mark = h.adapter.transmitted.size();
            output_test::SequencerTick(x);
            return Diag(h.adapter.transmitted, mark);
        }
    };

    void On() { output_test::DiagnosticOn(core.Context()); }
    void Start(output_test::TestStep step) { output_test::StartTest(core.Context(), step); }
};
