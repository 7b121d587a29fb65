// A monitor running the output-test build with its output test driven tick by
// tick: the diagnostic frames sent and taken, each tick's frames, and the
// outputs the machine is left with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "connection/ControllerHeard.h"
#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorHarness.h"

// A diagnostic frame as code * 256 + value: 0x2000 is [03 20 00].
using DiagFrames = std::vector<int>;

// The scrubber controller's page image: 60 elements, element i in page
// i / 6 + 1 at D(2 + i % 6).
using PageImage = std::array<uint8_t, 60>;
// Elements and bits of the outputs the pages show on (Output Information's
// running boxes read them).
struct OutputBit {
    int element, bit;
};
inline constexpr OutputBit kBrakeShowsOn{4, 7};  // Brake Running: BRAKE ON
inline constexpr OutputBit kHornShowsOn{6, 3};   // Horn Running (pump for customer 28)
inline constexpr OutputBit kPumpShowsOn{5, 3};   // Pump Running, not customer 28
inline PageImage ImageShowing(std::initializer_list<OutputBit> on)
{
    PageImage image{};
    for (const OutputBit& b : on) image[std::size_t(b.element)] |= uint8_t(1u << b.bit);
    return image;
}
// Every output the output test switches shown on, where its pages carry it:
// the brush, vacuum and pump in element 5, the valve and alarm in element 6,
// the brake in element 4, the deck's and squeegee's directions in 27 and 28.
inline PageImage EveryOutputOn()
{
    PageImage image{};
    image[4] = 0x80;
    image[5] = 0x0B;
    image[6] = 0x0C;
    image[27] = image[28] = 1;
    return image;
}
// One page of the scrubber controller (node 29) from the image.
inline CanFrameRecord ScrubberPage(int page, const PageImage& image = {})
{
    const std::size_t at = std::size_t(page - 1) * 6;
    return MakeDataFrame(protocol::IdHeartbeatPage, {protocol::NodeScrubber, uint8_t(page), image[at], image[at + 1],
                                                     image[at + 2], image[at + 3], image[at + 4], image[at + 5]});
}
// Its ten pages, a whole image.
inline std::vector<CanFrameRecord> ScrubberPages(const PageImage& image = {})
{
    std::vector<CanFrameRecord> pages;
    for (int p = 1; p <= 10; ++p) pages.push_back(ScrubberPage(p, image));
    return pages;
}
// A frame as the adapter stamps it (tenths of a millisecond) when it
// receives it at atNs on the fake clock.
inline CanFrameRecord StampedAt(CanFrameRecord f, int64_t atNs)
{
    f.ReceiveTime = uint32_t(atNs / 100'000);
    f.ReceiveTimeValid = 1;
    return f;
}
// Another node's frame: a CR1 controller's page.
inline CanFrameRecord OtherNodesFrame()
{
    return MakeDataFrame(protocol::IdCrPage, {1, 0, 0, 1, 0, 0, 0, 0});
}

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

// A clock for the program's own pauses, which look at the link at the
// monitor's period while they block its tick: it moves 5 ms at a time
// through them, the machine's frames gathering meanwhile (everyTick).
struct TalkingClock : FakeClock {
    std::function<void()> everyTick;
    void SleepUntil(int64_t deadline) override
    {
        while (now < deadline) {
            AdvanceNanoseconds(std::min<int64_t>(5'000'000, deadline - now));
            if (everyTick) everyTick();
        }
    }
};

class OutputCheckFixture : public ::testing::Test, public MonitorHarness {
protected:
    // The machine has been heard (the output test sends no On frame before).
    OutputCheckFixture() : MonitorHarness(output_test::OutputTestBuild())
    {
        // Its identity known: the monitor asks nothing.
        core.state.identity.GOT_VERSION = 1;
        adapter.keepRest = true;
        Hear();
        TalkDuringPauses(*this, talking);
    }

    // Pauses written down (as the harness does) and, while the machine
    // talks, the pause's time passing with its pages coming every 5 ms
    // meanwhile (stamped as received, showing its outputs), waiting in the
    // adapter for the program's looks at the link or the next tick to take.
    static void TalkDuringPauses(MonitorHarness& h, const bool& talking)
    {
        ui::SetPauseHandler([&h, &talking](int ms) {
            h.pauses.push_back(ms);
            h.events.push_back("pause " + std::to_string(ms));
            if (talking) PagesFor(h, ms);
        });
    }
    // The machine's pages over ms from now, one every kPageMs, each page
    // number in turn (by the time: ten pages make a round), stamped as the
    // adapter receives them, showing the outputs as the frames the adapter
    // took left them.
    static constexpr int kPageMs = 5;
    static void PagesFor(MonitorHarness& h, int ms)
    {
        const int64_t end = h.clock.now + int64_t(ms) * 1'000'000;
        for (;;) {
            const int64_t next = (h.clock.now / (kPageMs * 1'000'000) + 1) * (kPageMs * 1'000'000);
            if (next > end) break;
            h.clock.now = next;
            const int page = int(next / (kPageMs * 1'000'000) % 10) + 1;
            Arrive(h, StampedAt(ScrubberPage(page, MachineImage(h.adapter)), next));
        }
        h.clock.now = end;
    }
    // Pages of the machine's that come a while later (once what was sent has
    // surely left the adapter), stamped as received then; a tick takes them.
    static void ReceiveLater(MonitorHarness& h, std::vector<CanFrameRecord> frames)
    {
        h.clock.AdvanceNanoseconds(2 * connection::kLeavesAdapterNs);
        for (CanFrameRecord& f : frames) f = StampedAt(f, h.clock.now);
        h.Receive(std::move(frames));
    }
    // The machine falls silent: nothing more of it waits in the adapter.
    void Silence()
    {
        talking = false;
        adapter.receiveBatches.clear();
    }

    // The scrubber controller answers: its pages come over 60 ms (a round of
    // ten after what was sent has surely left the adapter), showing the
    // outputs as the frames the adapter took left them, and a monitor tick
    // takes them with whatever waited before them.
    void Hear() { Hear(*this); }
    static void Hear(MonitorHarness& h)
    {
        Drain(h);
        PagesFor(h, int(connection::kLeavesAdapterNs / 1'000'000) + 10 * kPageMs);
        h.core.Tick();
    }
    // The page image of a machine that took the diagnostic frames the
    // adapter took: each output on shows where its pages carry it.
    static PageImage MachineImage(const FakeAdapter& a)
    {
        PageImage image{};
        for (const auto& [code, value] : OutputsOf(a)) {
            if (value == 0) continue;
            switch (code) {
            case protocol::DiagOutputPump: image[5] |= 1u << 3; break;
            case protocol::DiagOutputValve: image[6] |= 1u << 2; break;
            case protocol::DiagOutputVacuum: image[5] |= 1u << 1; break;
            case protocol::DiagOutputBrushPressure: image[27] = 1; break;
            case protocol::DiagOutputBrush: image[5] |= 1u << 0; break;
            case protocol::DiagOutputSqueegee: image[28] = 1; break;
            case protocol::DiagOutputBrake: image[4] |= 1u << 7; break;
            case protocol::DiagOutputAlarm: image[6] |= 1u << 3; break;
            }
        }
        return image;
    }
    // Time passes with the monitor ticking at its period, taking whatever
    // comes (nothing, while the machine is silent).
    static void TicksFor(MonitorHarness& h, int ms)
    {
        const int period = h.core.Build().tick.periodMs;
        for (int t = 0; t < ms; t += period) {
            h.clock.AdvanceMilliseconds(std::min(period, ms - t));
            h.core.Tick();
        }
    }
    // A frame comes into the adapter's queue (one batch: what the next
    // receive or look takes).
    // More than a receive takes waits for the receives after it.
    static void Arrive(MonitorHarness& h, const CanFrameRecord& frame)
    {
        auto& batches = h.adapter.receiveBatches;
        if (batches.empty() || batches.back().size() >= std::size_t(diag::TickPass::Capacity)) batches.emplace_back();
        batches.back().push_back(frame);
    }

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

    // One sequencer tick, then, while the machine talks, a monitor tick that
    // takes one of its pages; the tick's diagnostic frames.
    DiagFrames Tick()
    {
        const std::size_t mark = Mark();
        output_test::SequencerTick(core.Context());
        Drain(*this);
        if (talking) Hear();
        return SentSince(mark);
    }
    // The monitor's ticks between two of the sequencer's take what came
    // meanwhile.
    static void Drain(MonitorHarness& h)
    {
        while (!h.adapter.receiveBatches.empty()) h.core.Tick();
    }
    // Whether Tick() hears the machine after the sequencer's tick.
    bool talking = true;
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
    // Its monitor, and whether the machine talks between sequencer ticks.
    struct RunHarness : MonitorHarness {
        RunHarness() : MonitorHarness(output_test::OutputTestBuild())
        {
            adapter.keepRest = true;
            TalkDuringPauses(*this, talking);
        }
        bool talking = true;
    };
    struct OwnRun {
        RunHarness h;
        diag::MonitorContext& x = h.core.Context();
        output_test::OutputCheck& k = output_test::Own(x).check;
        OwnRun(output_test::TestStep step, int16_t customer, int ticks)
        {
            h.core.state.identity.GOT_VERSION = 1;
            Hear();
            output_test::Own(x).Customer_ID = customer;
            output_test::DiagnosticOn(x);
            output_test::StartTest(x, step);
            for (int i = 0; i < ticks; ++i) Tick();
        }
        void Hear() { OutputCheckFixture::Hear(h); }
        // One sequencer tick and, while the machine talks, one of its pages;
        // the tick's diagnostic frames.
        DiagFrames Tick()
        {
            const std::size_t mark = h.adapter.transmitted.size();
            output_test::SequencerTick(x);
            Drain(h);
            if (h.talking) Hear();
            return Diag(h.adapter.transmitted, mark);
        }
    };

    void On() { output_test::DiagnosticOn(core.Context()); }
    void Start(output_test::TestStep step) { output_test::StartTest(core.Context(), step); }
};
