// The scrubber controller's outputs under the output test's 0x449 commands,
// and what its pages report of them in diagnostic mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "sim/SimEngine.h"
#include "sim/SimOutputs.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace sim;
using protocol::DiagCommandFrame;

// The Line() text a fresh SimOutputs gives before its " diag=… ignored=…" tail, every output at
// zero.
constexpr const char* kAllOff = "pump=0 valve=0 vacuum=0 deck=0 brush=0 squeegee=0 brake=0 alarm=0";

// The fixed elements of the page image; those not named are 0.
using Elements = std::map<int, int>;
// Elements with a fixed value once commanded; ExpectElements requires every other element below 60
// to report no value, which is the page's own moving data.
const int kFixed[] = {1, 2, 4, 5, 6, 12, 13, 25, 26, 27, 28};

// Checks each fixed element against want, with 0 for those not named. For example, want {{2,
// 0x02}, {5, 0x01}} requires element 2 = 0x02 and 5 = 0x01, and 1, 4, 6, 12, 13 and 25 to 28 to be
// 0.
void ExpectElements(const SimOutputs& o, const Elements& want)
{
    for (int i : kFixed) {
        const auto it = want.find(i);
        EXPECT_EQ(o.PageElement(i), it == want.end() ? 0 : it->second) << "element " << i;
    }
    for (int i = 0; i < 60; ++i)
        if (std::find(std::begin(kFixed), std::end(kFixed), i) == std::end(kFixed)) {
            EXPECT_FALSE(o.PageElement(i).has_value()) << "element " << i << " keeps moving";
        }
}

TEST(SimOutputs, ValidCommandsSetTheirOutputOthersAreCountedAndChangeNothing)
{
    SimOutputs o;
    EXPECT_EQ(o.Line(), std::string(kAllOff) + " diag=0 ignored=0");

    CanFrameRecord remote = DiagCommandFrame(protocol::DiagOutputPump, 5);
    remote.IsRemote = 1;
    // 0x11 is none of the eight codes 0x10, 0x20 … 0x80; remote carries a valid pump command but
    // has IsRemote set.
    const CanFrameRecord ignored[] = {
        MakeDataFrame(0x449, {3, 0x10}),        // too short
        MakeDataFrame(0x449, {3, 0x10, 5, 0}),  // too long
        MakeDataFrame(0x449, {4, 0x10, 5}),     // not a diagnostic command
        MakeDataFrame(0x449, {3, 0x90, 5}),     // no such output
        MakeDataFrame(0x449, {3, 0x11, 5}),    remote,
    };
    for (const CanFrameRecord& f : ignored) o.Receive(f, 0);
    EXPECT_EQ(o.Line(), std::string(kAllOff) + " diag=0 ignored=6") << "no diagnostic mode from an ignored frame";

    struct Step {
        uint8_t code, value;
    };
    // Codes map by tens: 0x10 pump, 0x20 valve, 0x30 vacuum, 0x40 deck, 0x50 brush, 0x60 squeegee,
    // 0x70 brake, 0x80 alarm. Later commands overwrite earlier ones and the value byte is kept as
    // sent, so the line ends pump=0 and deck=255.
    const Step steps[] = {{0x10, 5}, {0x20, 4}, {0x30, 1}, {0x40, 2}, {0x50, 3},
                          {0x60, 1}, {0x70, 1}, {0x80, 1}, {0x10, 0}, {0x40, 255}};
    for (const Step& s : steps) o.Receive(DiagCommandFrame(s.code, s.value), 0);
    EXPECT_EQ(o.Line(), "pump=0 valve=4 vacuum=1 deck=255 brush=3 squeegee=1 brake=1 alarm=1 diag=1 ignored=6");
    EXPECT_TRUE(o.DiagnosticMode());
}

// One output commanded on, with or without a fault laid on it before: the
// elements the output test reads.
TEST(SimOutputs, PagesReportEachOutputAndItsFaults)
{
    using K = SimFaultKind;
    using O = SimOutput;
    struct Case {
        const char* name;
        O output;
        uint8_t code, value;
        K fault;
        Elements elements;
    };
    // Reading the rows: element 5 or 6 bits mark a commanded output, and element 2 bits mark a
    // running brush or vacuum. An open moves the bit into element 4 (brake: into element 2). A
    // short or overload sets a bit in element 12 or 13, and brush, vacuum, deck and squeegee also
    // put a code in element 1. Deck and squeegee show 20 in element 26 or 25 while running and 1
    // in 27 or 28 while commanded; the deck shows 20 for value 2 as well.
    const Case cases[] = {
        {"brush", O::Brush, 0x50, 3, K::None, {{2, 0x02}, {5, 0x01}}},
        {"brush open", O::Brush, 0x50, 3, K::Open, {{4, 0x02}, {5, 0x01}}},
        {"brush short", O::Brush, 0x50, 3, K::Short, {{1, 78}, {2, 0x02}, {5, 0x01}, {12, 0x02}}},
        {"brush overload", O::Brush, 0x50, 3, K::Overload, {{1, 78}, {2, 0x02}, {5, 0x01}, {12, 0x02}}},
        {"vacuum", O::Vacuum, 0x30, 1, K::None, {{2, 0x04}, {5, 0x02}}},
        {"vacuum open", O::Vacuum, 0x30, 1, K::Open, {{4, 0x04}, {5, 0x02}}},
        {"vacuum short", O::Vacuum, 0x30, 1, K::Short, {{1, 101}, {2, 0x04}, {5, 0x02}, {12, 0x04}}},
        {"deck", O::Deck, 0x40, 1, K::None, {{26, 20}, {27, 1}}},
        {"deck open", O::Deck, 0x40, 1, K::Open, {{27, 1}}},
        {"deck short", O::Deck, 0x40, 2, K::Short, {{1, 102}, {12, 0x08}, {26, 20}, {27, 1}}},
        {"squeegee", O::Squeegee, 0x60, 1, K::None, {{25, 20}, {28, 1}}},
        {"squeegee open", O::Squeegee, 0x60, 1, K::Open, {{28, 1}}},
        {"squeegee overload", O::Squeegee, 0x60, 1, K::Overload, {{1, 105}, {12, 0x10}, {25, 20}, {28, 1}}},
        {"pump", O::Pump, 0x10, 5, K::None, {{5, 0x08}}},
        {"pump open", O::Pump, 0x10, 5, K::Open, {{4, 0x10}, {5, 0x08}}},
        {"pump overload", O::Pump, 0x10, 1, K::Overload, {{5, 0x08}, {13, 0x02}}},
        {"valve", O::Valve, 0x20, 4, K::None, {{6, 0x04}}},
        {"valve open", O::Valve, 0x20, 4, K::Open, {{4, 0x20}, {6, 0x04}}},
        {"valve short", O::Valve, 0x20, 4, K::Short, {{6, 0x04}, {13, 0x08}}},
        {"alarm", O::Alarm, 0x80, 1, K::None, {{6, 0x08}}},
        {"alarm open", O::Alarm, 0x80, 1, K::Open, {{4, 0x40}, {6, 0x08}}},
        {"alarm overload", O::Alarm, 0x80, 1, K::Overload, {{6, 0x08}, {13, 0x04}}},
        {"brake", O::Brake, 0x70, 1, K::None, {{4, 0x80}}},
        {"brake open", O::Brake, 0x70, 1, K::Open, {{2, 0x10}, {4, 0x80}}},
        {"brake overload", O::Brake, 0x70, 1, K::Overload, {{4, 0x80}, {12, 0x20}}},
    };
    // A fresh SimOutputs per case, with the fault set before the On command, so the fault shows at
    // once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimOutputs o;
        o.SetFault(c.output, c.fault);
        o.Receive(DiagCommandFrame(c.code, c.value), 0);
        ExpectElements(o, c.elements);
    }
}

TEST(SimOutputs, PagesKeepMovingUntilTheFirstCommandThenAllOffReadsZero)
{
    SimOutputs o;
    uint8_t data[6] = {9, 9, 9, 9, 9, 9};
    // Page n carries elements 6(n-1) to 6(n-1)+5, so page 1 is elements 0 to 5 and page 5 is 24 to
    // 29. Outside diagnostic mode nothing is overlaid.
    o.OverlayPage(1, data);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6), std::vector<uint8_t>(6, 9)) << "not in diagnostic mode";

    o.Receive(DiagCommandFrame(protocol::DiagOutputValve, 0), 0);  // the output test's tick frame
    ExpectElements(o, {});
    o.OverlayPage(1, data);  // elements 0..5: 0 moves, 1 2 4 5 fixed, 3 moves
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6), (std::vector<uint8_t>{9, 0, 0, 9, 0, 0}));
    uint8_t page5[6] = {7, 7, 7, 7, 7, 7};  // elements 24..29
    // Elements 24 and 29 keep moving; 25 and 28 read 0, and 26 = 20 and 27 = 1 are the values the
    // deck rows report.
    o.Receive(DiagCommandFrame(protocol::DiagOutputBrushPressure, 1), 0);
    o.OverlayPage(5, page5);
    EXPECT_EQ(std::vector<uint8_t>(page5, page5 + 6), (std::vector<uint8_t>{7, 0, 20, 1, 0, 7}));
}

// A fault shows once its output is commanded on after it was set, stays
// after the output goes off, and goes with "none"; element 1 tells the
// latest short that shows.
TEST(SimOutputs, FaultsShowFromTheNextOnCommandUntilCleared)
{
    SimOutputs o;
    o.Receive(DiagCommandFrame(protocol::DiagOutputBrush, 3), 0);
    // The brush is already on, so this fault waits for the next On; element 2 still reports it
    // running.
    o.SetFault(SimOutput::Brush, SimFaultKind::Open);
    EXPECT_EQ(o.PageElement(4), 0) << "the brush was on before the fault";
    EXPECT_EQ(o.PageElement(2), 0x02);
    o.Receive(DiagCommandFrame(protocol::DiagOutputBrush, 0), 0);
    // An Off then an On makes the open show: bit 0x02 moves from element 2 into element 4.
    o.Receive(DiagCommandFrame(protocol::DiagOutputBrush, 3), 0);
    EXPECT_EQ(o.PageElement(4), 0x02);
    EXPECT_EQ(o.PageElement(2), 0) << "an open brush does not run";
    o.Receive(DiagCommandFrame(protocol::DiagOutputBrush, 0), 0);
    EXPECT_EQ(o.PageElement(4), 0x02) << "still shown with the brush off";
    o.SetFault(SimOutput::Brush, SimFaultKind::None);
    EXPECT_EQ(o.PageElement(4), 0);

    o.SetFault(SimOutput::Squeegee, SimFaultKind::Short);
    o.SetFault(SimOutput::Vacuum, SimFaultKind::Short);
    o.Receive(DiagCommandFrame(protocol::DiagOutputVacuum, 1), 0);
    EXPECT_EQ(o.PageElement(1), 101);
    o.Receive(DiagCommandFrame(protocol::DiagOutputSqueegee, 1), 0);
    EXPECT_EQ(o.PageElement(1), 105) << "the latest short";
    // 0x14 is vacuum's 0x04 plus squeegee's 0x10.
    EXPECT_EQ(o.PageElement(12), 0x14);
    o.SetFault(SimOutput::Squeegee, SimFaultKind::None);
    EXPECT_EQ(o.PageElement(1), 101) << "the vacuum's short still shows";
    // Replacing the vacuum's short with an open hides both its element 1 code and its element 12
    // bit until an On.
    o.SetFault(SimOutput::Vacuum, SimFaultKind::Open);
    EXPECT_EQ(o.PageElement(1), 0) << "a fault set anew waits for the next On";
    EXPECT_EQ(o.PageElement(12), 0);
}

TEST(SimOutputs, DiagTimeoutSwitchesEveryOutputOffOnlyWhenSet)
{
    // A timeout of 0 leaves the outputs held. With 500, the last 0x449 frame at 1300 holds them
    // until 1800, so 1799 still reads pump 5.
    for (int timeout : {0, 500}) {
        SCOPED_TRACE(timeout);
        SimOutputs o;
        o.Receive(DiagCommandFrame(protocol::DiagOutputAlarm, 1), 1000);
        o.Receive(DiagCommandFrame(protocol::DiagOutputPump, 5), 1200);
        o.Receive(MakeDataFrame(0x449, {3, 0x99, 1}), 1300);  // any 0x449 frame holds the outputs
        o.Step(1799, timeout);
        EXPECT_EQ(o.Value(SimOutput::Pump), 5);
        o.Step(1800, timeout);
        EXPECT_EQ(o.Value(SimOutput::Pump), timeout ? 0 : 5);
        EXPECT_EQ(o.Value(SimOutput::Alarm), timeout ? 0 : 1);
        // Outputs going off on the timeout does not end diagnostic mode.
        EXPECT_TRUE(o.DiagnosticMode());
    }
}

TEST(SimOutputs, NamesAndFaultTexts)
{
    for (const char* name : {"pump", "valve", "vacuum", "deck", "brush", "squeegee", "brake", "alarm"}) {
        const auto o = ParseOutputName(name);
        ASSERT_TRUE(o.has_value()) << name;
        EXPECT_STREQ(OutputName(*o), name);
    }
    const auto f = ParseOutputFault("deck:overload");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->output, SimOutput::Deck);
    EXPECT_EQ(f->kind, SimFaultKind::Overload);
    // Each text must be exactly "output:kind", in lowercase, with a known name on each side.
    for (const char* bad : {"", "deck", "deck:", ":open", "wheel:open", "deck:broken", "Deck:open", "deck:open:x"})
        EXPECT_FALSE(ParseOutputFault(bad).has_value()) << bad;
}

// The engine: commands taken while silent and never answered, pages in
// diagnostic mode carrying the outputs, the start faults.
TEST(SimOutputs, EngineTakesCommandsWhileSilentAndItsPagesReportTheOutputs)
{
    SimOptions options;
    options.faults = {{SimOutput::Alarm, SimFaultKind::Open}};
    SimEngine engine(options);
    FakeAdapter bus;
    // Silent from 0 to 1000: the alarm command is taken but nothing is sent, not even a reply.
    engine.SilenceFor(0, 1000);
    bus.receiveBatches.push_back({DiagCommandFrame(protocol::DiagOutputAlarm, 1)});
    for (double t = 0; t < 1000; t += 1) engine.Step(t, bus);
    EXPECT_TRUE(bus.transmitted.empty()) << "silent, and no answer to a command";
    EXPECT_EQ(engine.Outputs().Value(SimOutput::Alarm), 1);

    for (double t = 1000; t < 3000; t += 1) engine.Step(t, bus);
    int pages = 0;
    std::set<uint8_t> element3;
    for (const CanFrameRecord& f : bus.transmitted) {
        if (f.Identifier != protocol::IdHeartbeatPage) continue;
        ++pages;
        // Payload[1] is the page number and Payload[2..7] its six elements, so Payload[6] is
        // element 4 and Payload[5] the moving element 3.
        if (f.Payload[1] == 1) {  // D2..D7: elements 0..5, of which 1, 2, 4, 5 are fixed
            EXPECT_EQ(f.Payload[3], 0);
            EXPECT_EQ(f.Payload[4], 0);
            EXPECT_EQ(f.Payload[6], 0x40) << "alarm open";
            EXPECT_EQ(f.Payload[7], 0);
            element3.insert(f.Payload[5]);
        }
        if (f.Payload[1] == 2) {
            EXPECT_EQ(f.Payload[2], 0x08) << "element 6: alarm on";
        }
    }
    // The 2000 steps after the silence give at least 100 pages.
    EXPECT_GE(pages, 100);
    EXPECT_GT(element3.size(), 1u) << "the other elements keep moving";
}

// Deaf while silent: the commands of the silence are lost, those before and
// after it are taken (the alarm on before, off lost, off again after).
TEST(SimOutputs, ADeafMachineLosesTheCommandsOfItsSilenceOnly)
{
    for (bool deaf : {false, true}) {
        SCOPED_TRACE(deaf ? "deaf" : "hearing");
        SimOptions options;
        options.deafWhileSilent = deaf;
        SimEngine engine(options);
        FakeAdapter bus;
        bus.receiveBatches.push_back({DiagCommandFrame(protocol::DiagOutputAlarm, 1)});
        engine.Step(0, bus);
        ASSERT_EQ(engine.Outputs().Value(SimOutput::Alarm), 1);
        // Silent from 1 to 1000, so the Off at 500 falls inside the silence.
        engine.SilenceFor(1, 1000);
        bus.receiveBatches.push_back({DiagCommandFrame(protocol::DiagOutputAlarm, 0)});
        engine.Step(500, bus);
        EXPECT_EQ(engine.Outputs().Value(SimOutput::Alarm), deaf ? 1 : 0);
        engine.Step(1001, bus);  // heard again
        // A fresh Off after the silence sets the alarm to 0 whether the machine was deaf or not.
        bus.receiveBatches.push_back({DiagCommandFrame(protocol::DiagOutputAlarm, 0)});
        engine.Step(1002, bus);
        EXPECT_EQ(engine.Outputs().Value(SimOutput::Alarm), 0);
    }
}

}  // namespace
