// The machine's behaviour stepped through simulated time on a scripted adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sim/SimEngine.h"
#include "tests/support/TestSupport.h"

using namespace connection;

namespace {

using namespace sim;

// Options with only the given controllers switched on. Every other field keeps its SimOptions
// default, so Only(false) pages no controller at all.
SimOptions Only(bool scrubber, bool sepex = false, bool cr1 = false, bool cr2 = false, bool debug = false)
{
    SimOptions o;
    o.scrubber = scrubber;
    o.sepex = sepex;
    o.cr1 = cr1;
    o.cr2 = cr2;
    o.debug = debug;
    return o;
}

// Engine on a FakeAdapter with a simulated millisecond clock.
struct Machine {
    // Default options leave the controller switches as SimOptions has them. Several tests rely on
    // that being the scrubber controller alone, with one page every 10 ms.
    explicit Machine(SimOptions o = {}) : engine(o) {}

    // Steps every millisecond up to and including `untilMs`.
    void RunTo(double untilMs)
    {
        // Leaves now at untilMs + 1, so a later RunTo or hand-written step loop resumes at the
        // first millisecond not yet stepped. For example, RunTo(25) steps 0..25 and leaves now at
        // 26. A target below now steps nothing.
        for (; now <= untilMs; now += 1) engine.Step(now, bus);
    }
    // Delivers frames on the next step.
    void Deliver(std::vector<CanFrameRecord> frames) { bus.receiveBatches.push_back(std::move(frames)); }
    // Frames with this identifier transmitted since the last TakeSent, in send order, left in
    // place so later calls still see them. Transmits the adapter refused are included, since the
    // fake records every attempt.
    std::vector<CanFrameRecord> Sent(uint32_t id) const
    {
        std::vector<CanFrameRecord> out;
        for (const auto& f : bus.transmitted)
            if (f.Identifier == id) out.push_back(f);
        return out;
    }
    std::vector<CanFrameRecord> TakeSent()
    {
        auto out = std::move(bus.transmitted);
        // A moved-from vector is valid but unspecified, so the clear makes sure the following
        // steps record into an empty vector.
        bus.transmitted.clear();
        return out;
    }

    SimEngine engine;
    FakeAdapter bus;
    double now = 0;
};

// Only the first PayloadLength bytes, so comparisons ignore whatever lies beyond the frame's
// length.
std::vector<uint8_t> Data(const CanFrameRecord& f)
{
    return std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength);
}

// An identify makes the engine answer as well as page, so both receive and transmit calls are
// among those checked against device type 4, index 0, channel 0.
TEST(SimEngine, UsesChannel0OfDeviceType4ForEveryCall)
{
    Machine m;
    m.Deliver({MakeDataFrame(0x005, {})});
    m.RunTo(30);
    ASSERT_FALSE(m.bus.calls.empty());
    for (const auto& c : m.bus.calls) {
        EXPECT_EQ(c.type, 4) << c.name;
        EXPECT_EQ(c.index, 0) << c.name;
        EXPECT_EQ(c.channel, 0) << c.name;
    }
}

TEST(SimEngine, AnswersIdentifyWithIdentityReplyThenExtra)
{
    SimOptions o = Only(false);
    o.node = 41;
    o.customerId = 26;
    Machine m(o);
    m.Deliver({MakeDataFrame(0x005, {})});
    // A single step at 0 takes the identify batch and answers it within that same step.
    // Only(false) keeps pages out, so exactly the two answers are on the bus, identity first.
    m.RunTo(0);
    ASSERT_EQ(m.bus.transmitted.size(), 2u);
    const SimIdentity id;
    EXPECT_EQ(m.bus.transmitted[0].Identifier, 0x087u);
    EXPECT_EQ(Data(m.bus.transmitted[0]), Data(IdentityReplyFrame(41, id)));
    EXPECT_EQ(m.bus.transmitted[0].Payload[0], 41);
    EXPECT_EQ(m.bus.transmitted[1].Identifier, 0x097u);
    EXPECT_EQ(m.bus.transmitted[1].Payload[2], 26);
}

TEST(SimEngine, AnswersTheCoprocessorRequestForItsNodeOnly)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> request;
        bool answered;
    };
    // Only the default node 29 is answered; 21 gets no reply even though a panel may address CR1
    // there.
    const Case cases[] = {
        {"its node", {29, 3, 0x86, 0, 0}, true},
        {"another node", {28, 3, 0x86, 0, 0}, false},
        {"the CR1 node the panel may use", {21, 3, 0x86, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(Only(false));
        // The frame is built empty and then filled, so the request's length and bytes come from
        // the case's vector.
        CanFrameRecord req = MakeDataFrame(0x001, {});
        req.PayloadLength = uint8_t(c.request.size());
        for (size_t i = 0; i < c.request.size(); ++i) req.Payload[i] = c.request[i];
        m.Deliver({req});
        m.RunTo(50);
        const auto replies = m.Sent(0x081);
        if (c.answered) {
            ASSERT_EQ(replies.size(), 1u);
            // The reply keeps node, 3 and 0x86 from the request and carries 01 02 in D3..D4.
            EXPECT_EQ(Data(replies[0]), (std::vector<uint8_t>{29, 3, 0x86, 0x01, 0x02}));
            EXPECT_EQ(m.Sent(0x041).size(), 0u) << "a co-processor request is not echoed";
        } else {
            EXPECT_TRUE(m.bus.transmitted.empty());
        }
    }
}

TEST(SimEngine, EchoesCommandsForItsNodeOn041)
{
    SimOptions o = Only(false);
    o.node = 43;
    Machine m(o);
    // Only the first frame is for node 43. The second targets 29, which is no longer this
    // machine's node, and the third arrives on 0x041 itself and is not echoed again.
    m.Deliver({MakeDataFrame(0x001, {43, 0xF8, 1, 1, 3}), MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}),
               MakeDataFrame(0x041, {43, 0xF2, 7, 0, 0})});
    m.RunTo(20);
    const auto echoes = m.Sent(0x041);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(Data(echoes[0]), (std::vector<uint8_t>{43, 0xF8, 1, 1, 3}));
    // Nothing else goes out: with Only(false) there are no pages, and the echo is the whole
    // response.
    EXPECT_EQ(m.bus.transmitted.size(), 1u);
}

TEST(SimEngine, WithoutAnswersRequestsGoUnansweredButCommandsAreStillEchoed)
{
    SimOptions o = Only(false);
    o.answerRequests = false;
    Machine m(o);
    // Identify and the co-processor request for node 29 go unanswered; only the command is echoed
    // on 0x041.
    m.Deliver({MakeDataFrame(0x005, {}), MakeDataFrame(0x001, {29, 3, 0x86, 0, 0}),
               MakeDataFrame(0x001, {29, 0xF9, 1, 0, 1})});
    m.RunTo(20);
    ASSERT_EQ(m.bus.transmitted.size(), 1u);
    EXPECT_EQ(m.bus.transmitted[0].Identifier, 0x041u);
}

TEST(SimEngine, ReportsEveryReceivedFrameWithItsTime)
{
    Machine m(Only(false));
    std::vector<std::pair<double, uint32_t>> seen;
    m.engine.onReceived = [&](double t, const CanFrameRecord& f) { seen.emplace_back(t, f.Identifier); };
    m.RunTo(4);
    // Each batch is taken on the step after it is queued, and every frame in it gets that step's
    // time. The batch queued after RunTo(4) is received at 5, and the one after RunTo(9) at 10.
    m.Deliver({MakeDataFrame(0x000, {0, 0, 0}), MakeDataFrame(0x123, {1})});
    m.RunTo(9);
    m.Deliver({MakeDataFrame(0x005, {})});
    m.RunTo(12);
    const std::vector<std::pair<double, uint32_t>> expected = {{5, 0x000}, {5, 0x123}, {10, 0x005}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m.engine.FramesReceived(), 3u);
}

TEST(SimEngine, SendsTheTenScrubberPagesInTurnAtThePageRate)
{
    Machine m;  // scrubber only, one page every 10 ms
    m.RunTo(199);
    const auto pages = m.Sent(0x080);
    ASSERT_EQ(pages.size(), 20u);  // t = 0, 10, ..., 190
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].Payload[0], 29);
        // The page number in D1 runs 1..10 and wraps, so page i is i % 10 + 1.
        EXPECT_EQ(pages[i].Payload[1], int(i % 10) + 1);
    }
    m.RunTo(200);
    EXPECT_EQ(m.Sent(0x080).size(), 21u);
}

TEST(SimEngine, PageRateOptionSetsTheInterval)
{
    for (int rate : {1, 25, 100}) {
        SimOptions o;
        o.pageIntervalMs = rate;
        Machine m(o);
        m.RunTo(999);
        // Steps 0..999 hold pages at 0, rate, 2 * rate and so on. For example, rate 25 gives
        // 0..975, which is 40 pages, or 1000 / 25.
        EXPECT_EQ(m.Sent(0x080).size(), size_t(1000 / rate)) << "rate " << rate;
    }
}

TEST(SimEngine, LoadOptionKeepsTheFrameRateOverAllControllers)
{
    for (int fps : {900, 9000}) {
        SimOptions o = Only(true, true, true, true, true);
        o.loadFramesPerSecond = fps;
        Machine m(o);
        // Steps 0..1000 at fps frames per second should put about fps frames on the bus; the
        // checks allow 5 either way.
        m.RunTo(1000);
        const size_t sent = m.bus.transmitted.size();
        EXPECT_GE(sent, size_t(fps) - 5) << fps;
        EXPECT_LE(sent, size_t(fps) + 5) << fps;
        // Whole rounds: every controller gets its share.
        EXPECT_EQ(m.Sent(0x340).size(), 2 * m.Sent(0x060).size()) << fps;
    }
}

TEST(SimEngine, FallingBehindDoesNotBurstTheMissedRounds)
{
    Machine m;
    m.engine.Step(0, m.bus);
    // A step at 5000 after one at 0 sends a single late page, not every page that fell due in
    // between. The next is due 10 ms after that late step: none at 5009, one at 5010.
    m.engine.Step(5000, m.bus);
    EXPECT_EQ(m.Sent(0x080).size(), 2u);
    m.engine.Step(5009, m.bus);
    EXPECT_EQ(m.Sent(0x080).size(), 2u);
    m.engine.Step(5010, m.bus);
    EXPECT_EQ(m.Sent(0x080).size(), 3u);
}

// Which frames one round carries for each choice of controllers.
TEST(SimEngine, EachControllerPlaysAloneOrTogether)
{
    struct Case {
        const char* name;
        SimOptions options;
        std::vector<std::pair<uint32_t, uint8_t>> round;  // identifier and D0 of each frame, in order
    };
    // Order in a round is fixed: scrubber (D0 29), SepEx (D0 28), then CR1 and CR2 on 0x340 with
    // index 1 or 2 in D0, then debug on 0x060 with D0 0. A single step at 0 holds exactly one
    // round.
    const Case cases[] = {
        {"scrubber", Only(true), {{0x080, 29}}},
        {"sepex", Only(false, true), {{0x080, 28}}},
        {"cr1", Only(false, false, true), {{0x340, 1}}},
        {"cr2", Only(false, false, false, true), {{0x340, 2}}},
        {"debug", Only(false, false, false, false, true), {{0x060, 0}}},
        {"all", Only(true, true, true, true, true), {{0x080, 29}, {0x080, 28}, {0x340, 1}, {0x340, 2}, {0x060, 0}}},
        {"none", Only(false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(c.options);
        m.RunTo(0);
        const auto sent = m.TakeSent();
        ASSERT_EQ(sent.size(), c.round.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].Identifier, c.round[i].first);
            EXPECT_EQ(sent[i].Payload[0], c.round[i].second);
        }
    }
}

TEST(SimEngine, SepexAndCrPagesCycleThroughTheirPageNumbers)
{
    Machine m(Only(false, true, true, true));
    m.RunTo(119);  // 12 rounds
    std::vector<int> sepex, cr1, cr2;
    // With the scrubber off, every 0x080 frame is SepEx's. Its page number and the CR page numbers
    // sit in D3, while CR frames tell CR1 from CR2 by D0.
    for (const auto& f : m.bus.transmitted) {
        if (f.Identifier == 0x080) sepex.push_back(f.Payload[3]);
        if (f.Identifier == 0x340 && f.Payload[0] == 1) cr1.push_back(f.Payload[3]);
        if (f.Identifier == 0x340 && f.Payload[0] == 2) cr2.push_back(f.Payload[3]);
    }
    // SepEx cycles 1..10 and the CR controllers cycle 1..5, so 12 rounds wrap each one and stop at
    // 2.
    EXPECT_EQ(sepex, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    EXPECT_EQ(cr1, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
    EXPECT_EQ(cr2, cr1);
}

TEST(SimEngine, SwitchesAndCustomerTakeEffectAtTheNextRound)
{
    Machine m;
    m.RunTo(95);  // pages 1..10 with customer 0
    // Options() hands out the engine's live options, so these writes change what the next round
    // sends without a restart.
    m.engine.Options().customerId = 99;
    m.engine.Options().cr2 = true;
    m.TakeSent();
    m.RunTo(195);
    // Rounds 100..190 are ten. Page 9 falls once among them and carries customer 99 in D2, and CR2
    // adds one 0x340 frame to each round.
    int crFrames = 0, page9 = 0;
    for (const auto& f : m.TakeSent()) {
        if (f.Identifier == 0x340) ++crFrames;
        if (f.Identifier == 0x080 && f.Payload[1] == 9) {
            ++page9;
            EXPECT_EQ(f.Payload[2], 99);
        }
    }
    EXPECT_EQ(page9, 1);
    EXPECT_EQ(crFrames, 10);
    m.engine.Options().scrubber = false;
    // Rounds 200..290, counted from the TakeSent above: no scrubber page at all, while the ten CR2
    // frames keep going.
    m.RunTo(295);
    EXPECT_TRUE(m.Sent(0x080).empty());
    EXPECT_EQ(m.Sent(0x340).size(), 10u);
}

TEST(SimEngine, InjectedBadPageGoesOutOnceWithoutDisturbingThePageOrder)
{
    Machine m;
    m.RunTo(25);  // pages 1, 2, 3
    // The bad page goes out once, ahead of page 4, and takes no place in the cycle, which resumes
    // at 4 rather than skipping a number.
    m.engine.InjectBadPage(11);
    m.RunTo(55);  // bad page, then pages 4, 5, 6
    const auto pages = m.Sent(0x080);
    std::vector<int> numbers;
    for (const auto& f : pages) numbers.push_back(f.Payload[1]);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 11, 4, 5, 6}));
}

TEST(SimEngine, BadPageAndBadCrIndexOptionsGoOutOnceAtStart)
{
    SimOptions o;
    // badPage 0 asks for a page numbered 0. With the default options no CR controller plays, so
    // the only 0x340 frame is the bad-index one with D0 3.
    o.badPage = 0;
    o.crBadIndex = true;
    Machine m(o);
    m.RunTo(100);
    int badPages = 0, badCr = 0;
    for (const auto& f : m.bus.transmitted) {
        if (f.Identifier == 0x080 && f.Payload[1] == 0) ++badPages;
        if (f.Identifier == 0x340) {
            EXPECT_EQ(f.Payload[0], 3);
            ++badCr;
        }
    }
    EXPECT_EQ(badPages, 1);
    EXPECT_EQ(badCr, 1);
    EXPECT_EQ(m.bus.transmitted.front().Payload[1], 0) << "the injected page comes first";
}

TEST(SimEngine, InjectedBadCrIndexGoesOutOnceAmongTheCrPages)
{
    Machine m(Only(false, false, true));
    m.RunTo(15);
    m.engine.InjectCrBadIndex();
    m.RunTo(45);  // rounds at 0 and 10, then 20 (with the bad index), 30 and 40
    std::vector<int> indexes;
    for (const auto& f : m.Sent(0x340)) indexes.push_back(f.Payload[0]);
    // Rounds at 0 and 10 send CR1's index 1. The round at 20 adds index 3 after it, and later
    // rounds are plain again.
    EXPECT_EQ(indexes, (std::vector<int>{1, 1, 1, 3, 1, 1}));
}

TEST(SimEngine, SilenceStopsBroadcastsAndAnswersUntilItEnds)
{
    Machine m;
    std::vector<double> times;
    m.RunTo(49);
    m.engine.SilenceFor(m.now, 100);  // 50 .. 149
    for (; m.now <= 300; m.now += 1) {
        const size_t before = m.bus.transmitted.size();
        // An identify arriving mid-silence is dropped, not held: no 0x087 appears even after the
        // silence ends at 150.
        if (m.now == 100) m.Deliver({MakeDataFrame(0x005, {})});
        m.engine.Step(m.now, m.bus);
        if (m.bus.transmitted.size() != before) times.push_back(m.now);
    }
    for (double t : times) EXPECT_TRUE(t < 50 || t >= 150) << "sent at " << t;
    EXPECT_TRUE(m.Sent(0x087).empty()) << "identify during silence is not answered";
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), 150);  // the page due at 150 goes out
}

// Another node's frame every so often: from the next step on, through a
// silence, until stopped.
TEST(SimEngine, SendsAFrameEveryIntervalUntilStopped)
{
    Machine m(Only(false));
    m.RunTo(9);
    m.engine.SendEvery(m.now, 100, MakeDataFrame(0x08E, {0x1D, 0x11}));
    // The repeat starts at the current step, 10, and recurs every 100 ms. The silence from 10 to
    // 159 does not hold it back, so the sends at 10 and 110 still go out.
    m.engine.SilenceFor(m.now, 150);
    m.RunTo(310);
    // An interval of 0 stops the repeats. Stopped at 311, after the send at 310, nothing more
    // follows through 600.
    m.engine.SendEvery(m.now, 0, {});
    m.RunTo(600);
    ASSERT_EQ(m.Sent(0x08E).size(), 4u);  // at 10, 110, 210 and 310
    EXPECT_EQ(Data(m.Sent(0x08E)[0]), (std::vector<uint8_t>{0x1D, 0x11}));
    // Only(false) pages nothing, so the four repeats are the whole traffic.
    EXPECT_EQ(m.bus.transmitted.size(), 4u);
}

TEST(SimEngine, SilentPeriodFromTheOptions)
{
    SimOptions o;
    // Silent from 0.1 s to 0.3 s, that is, steps 100..299. Pages resume on their grid at 300, 310
    // and on to 400, eleven in all.
    o.silentAfterS = 0.1;
    o.silentForS = 0.2;
    Machine m(o);
    std::vector<double> times;
    for (; m.now <= 400; m.now += 1) {
        const size_t before = m.bus.transmitted.size();
        m.engine.Step(m.now, m.bus);
        if (m.bus.transmitted.size() != before) times.push_back(m.now);
    }
    size_t quiet = 0;
    for (double t : times) {
        EXPECT_TRUE(t < 100 || t >= 300) << "sent at " << t;
        quiet += t >= 300;
    }
    EXPECT_EQ(quiet, 11u);  // 300 .. 400
    // Silent(t) answers for a given time: true inside the window, false at its end, 300.
    EXPECT_TRUE(m.engine.Silent(150));
    EXPECT_FALSE(m.engine.Silent(300));
}

TEST(SimEngine, FailedTransmitsAreCountedNotRetried)
{
    Machine m;
    // Every transmit is refused. The ten pages at 0..90 are each tried once, so the fake records
    // ten attempts and the engine counts ten failures and no frame sent.
    m.bus.transmitResult = -1;
    m.RunTo(99);
    EXPECT_EQ(m.engine.TransmitFailures(), 10u);
    EXPECT_EQ(m.engine.FramesSent(), 0u);
    EXPECT_EQ(m.bus.transmitted.size(), 10u);
}

// The output test's commands (0x449 [03 CODE VALUE]) and requests the
// machine answers, for the miss trap's tests.
CanFrameRecord OutputCommand(uint8_t code, uint8_t value)
{
    // The output test's command: D0 3, then the output's code and value. The tests below use 0x10
    // pump, 0x20 valve, 0x30 vacuum, 0x40 deck, 0x50 brush and 0x60 squeegee, as their assertions
    // show.
    return MakeDataFrame(0x449, {3, code, value});
}
// Pump to 0: the frame the miss traps in these tests watch for.
const CanFrameRecord PumpOff = MakeDataFrame(0x449, {3, 0x10, 0});
const CanFrameRecord Identify = MakeDataFrame(0x005, {});
const CanFrameRecord ReadSetup0 = MakeDataFrame(0x006, {0});  // answered on 0x085 and 0x086

// Only a standard data frame with the trap's identifier, length and bytes
// springs it; every other frame is taken as ever and the machine stays on
// the bus.
TEST(SimEngine, MissTrapFiresOnlyOnAStandardDataFrameWithItsIdentifierAndBytes)
{
    // Same identifier and bytes as PumpOff; only the extended and remote flags are changed.
    auto flagged = [](uint8_t extended, uint8_t remote) {
        CanFrameRecord f = PumpOff;
        f.IsExtended = extended;
        f.IsRemote = remote;
        return f;
    };
    struct Case {
        const char* name;
        CanFrameRecord frame;
        bool fires;
        int pumpAfter;  // the pump was switched on (5) before
    };
    // pumpAfter 5 means the frame left the pump alone, either because it was missed or because it
    // was not taken as a pump command; 1 shows the other data was taken and applied.
    const Case cases[] = {
        {"the frame itself", PumpOff, true, 5},
        {"another identifier", MakeDataFrame(0x448, {3, 0x10, 0}), false, 5},
        {"other data", OutputCommand(0x10, 1), false, 1},
        {"a byte more", MakeDataFrame(0x449, {3, 0x10, 0, 0}), false, 5},
        {"a byte fewer", MakeDataFrame(0x449, {3, 0x10}), false, 5},
        {"extended, same identifier and bytes", flagged(1, 0), false, 5},
        {"remote, same identifier and length", flagged(0, 1), false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(Only(false));
        std::vector<std::string> lines;
        m.engine.onMissed = [&](const std::string& line) { lines.push_back(line); };
        m.Deliver({OutputCommand(0x10, 5)});
        m.RunTo(0);
        // Armed after step 0, so the pump command delivered before it is taken and the pump sits
        // at 5.
        m.engine.ArmMiss(PumpOff, 20, false);
        m.Deliver({c.frame, Identify});  // the identify right behind it
        m.RunTo(1);
        EXPECT_EQ(m.engine.Outputs().Value(SimOutput::Pump), c.pumpAfter);
        // A fired trap also drops the identify queued right behind the frame in the same batch;
        // otherwise that identify is answered once.
        EXPECT_EQ(m.Sent(0x087).size(), c.fires ? 0u : 1u) << "deaf from the missed frame on";
        EXPECT_EQ(lines, c.fires ? std::vector<std::string>{"missed 449 03 10 00, silent and deaf for 20 ms"}
                                 : std::vector<std::string>{});
        // A trap that did not fire stays armed for a later match.
        EXPECT_EQ(m.engine.MissArmed(), !c.fires);
    }
}

// From the missed frame on the machine sends nothing and takes nothing for
// MS ms: no pages, no answers, no output command, nothing for the
// bootloader; frames before it (in the same batch too) are taken, and after
// MS ms everything is back.
TEST(SimEngine, MissedFrameStartsAnOutageInWhichNothingIsSentOrTaken)
{
    Machine m;  // a scrubber page every 10 ms; the drive answers host requests
    std::vector<std::string> lines;
    m.engine.onMissed = [&](const std::string& line) { lines.push_back(line); };
    std::vector<std::pair<double, uint32_t>> seenByBootloader;
    // Returning false leaves each frame to the engine's own handling; the record shows which
    // frames reached this hook and when.
    m.engine.intercept = [&](const CanFrameRecord& f, double t, connection::CanAdapter&) {
        seenByBootloader.emplace_back(t, f.Identifier);
        return false;
    };
    // Fires on PumpOff at 12 with a 20 ms outage, covering 12..31.
    m.engine.ArmMiss(PumpOff, 20, false);
    const std::map<double, std::vector<CanFrameRecord>> arriving = {
        {5, {OutputCommand(0x10, 5), Identify}},                                    // taken
        {12, {OutputCommand(0x20, 1), PumpOff, OutputCommand(0x30, 1), Identify}},  // valve taken, the rest not
        {20, {OutputCommand(0x40, 1)}},                                             // deck: lost
        {25, {ReadSetup0, Identify}},                                               // lost
        {31, {OutputCommand(0x50, 1)}},                                             // brush, the outage's last ms: lost
        {32, {OutputCommand(0x60, 1), ReadSetup0, Identify}},                       // taken
    };
    std::vector<std::pair<double, uint32_t>> sent;
    for (; m.now <= 60; m.now += 1) {
        if (arriving.count(m.now)) m.Deliver(arriving.at(m.now));
        m.engine.Step(m.now, m.bus);
        for (const auto& f : m.TakeSent()) sent.emplace_back(m.now, f.Identifier);
    }

    std::vector<double> pageTimes;
    for (const auto& [t, id] : sent) {
        EXPECT_TRUE(t < 12 || t >= 32) << "sent " << std::hex << id << std::dec << " at " << t;
        if (id == 0x080) pageTimes.push_back(t);
    }
    // Pages keep their 10 ms grid. The outage drops the rounds at 20 and 30, and the first page
    // after it waits for 40 rather than going out at 32.
    EXPECT_EQ(pageTimes, (std::vector<double>{0, 10, 40, 50, 60})) << "the rounds at 20 and 30 fell in the outage";
    const auto answers = [&](uint32_t id) {
        std::vector<double> times;
        for (const auto& [t, i] : sent)
            if (i == id) times.push_back(t);
        return times;
    };
    // Identify is answered at 5 and 32 only. ReadSetup0 gets its 0x085 answer only at 32, because
    // its copy at 25 was lost.
    EXPECT_EQ(answers(0x087), (std::vector<double>{5, 32}));
    EXPECT_EQ(answers(0x085), (std::vector<double>{32}));
    // The hook saw only the identifies and the setup read the engine took; neither the output
    // commands nor anything in the outage reached it.
    const std::vector<std::pair<double, uint32_t>> bootloaderSaw = {{5, 0x005}, {32, 0x006}, {32, 0x005}};
    EXPECT_EQ(seenByBootloader, bootloaderSaw);

    const SimOutputs& out = m.engine.Outputs();
    EXPECT_EQ(out.Value(SimOutput::Pump), 5) << "the Off frame was missed";
    EXPECT_EQ(out.Value(SimOutput::Valve), 1) << "taken just before it";
    EXPECT_EQ(out.Value(SimOutput::Vacuum), 0) << "came just after it";
    EXPECT_EQ(out.Value(SimOutput::Deck), 0);
    EXPECT_EQ(out.Value(SimOutput::Brush), 0);
    EXPECT_EQ(out.Value(SimOutput::Squeegee), 1) << "after the outage";
    EXPECT_EQ(lines, (std::vector<std::string>{"missed 449 03 10 00, silent and deaf for 20 ms"}));
    // Thirteen is every frame in the six batches, lost ones included: 2 + 4 + 1 + 2 + 1 + 3.
    EXPECT_EQ(m.engine.FramesReceived(), 13u) << "what reached the machine is still counted";
}

// The trap fires once; a new one replaces an armed one, and a disarmed one
// lets its frame through. A host request as the trap's frame: not answered
// when missed.
TEST(SimEngine, MissTrapFiresOnceAndCanBeReplacedOrDisarmed)
{
    Machine m(Only(true));
    std::vector<std::string> lines;
    m.engine.onMissed = [&](const std::string& line) { lines.push_back(line); };
    // Steps to t - 1, discards what went out, delivers the request and steps once at t, then
    // reports whether the expected answer left in that step. t must lie beyond the steps already
    // taken.
    auto answeredAt = [&](double t, const CanFrameRecord& request, uint32_t answer) {
        m.RunTo(t - 1);
        m.TakeSent();
        m.Deliver({request});
        m.RunTo(t);
        const auto sent = m.TakeSent();
        return std::any_of(sent.begin(), sent.end(), [&](const CanFrameRecord& f) { return f.Identifier == answer; });
    };

    // The trap on ReadSetup0 fires at 10. Its 20 ms outage ends at 30, so the same request at 40
    // is answered.
    m.engine.ArmMiss(ReadSetup0, 20, false);
    EXPECT_FALSE(answeredAt(10, ReadSetup0, 0x085)) << "missed";
    EXPECT_FALSE(m.engine.MissArmed());
    EXPECT_TRUE(answeredAt(40, ReadSetup0, 0x085)) << "the trap fired once";
    EXPECT_EQ(lines.size(), 1u);

    m.engine.ArmMiss(Identify, 20, false);
    // Arming again replaces the Identify trap with a 10 ms one on ReadSetup0. The identify at 50
    // passes, the read at 51 is missed, and by 70 the outage from 51 to 60 is over.
    m.engine.ArmMiss(ReadSetup0, 10, false);
    EXPECT_TRUE(answeredAt(50, Identify, 0x087)) << "the first trap was replaced";
    EXPECT_FALSE(answeredAt(51, ReadSetup0, 0x085)) << "the second one fires";
    EXPECT_TRUE(answeredAt(70, ReadSetup0, 0x085));

    // Disarming also clears a page-then-miss trap before it fires, so no third line is reported.
    m.engine.ArmMiss(ReadSetup0, 10, true);
    m.engine.DisarmMiss();
    EXPECT_FALSE(m.engine.MissArmed());
    EXPECT_TRUE(answeredAt(80, ReadSetup0, 0x085)) << "disarmed";
    // Lines print the identifier as three hex digits and each byte as two; the outage length comes
    // from the trap that fired.
    EXPECT_EQ(lines, (std::vector<std::string>{"missed 006 00, silent and deaf for 20 ms",
                                               "missed 006 00, silent and deaf for 10 ms"}));
}

// page-then-miss: as the frame comes, exactly one scrubber page, the next of
// the cycle with the outputs laid over it, and then the outage; no page when
// the machine does not play the scrubber controller or is silent already.
TEST(SimEngine, PageThenMissSendsOneScrubberPageBeforeTheOutage)
{
    struct Case {
        const char* name;
        SimOptions options;
        bool silentBefore;
        bool paged;
    };
    const Case cases[] = {
        {"plays the scrubber controller", Only(true), false, true},
        {"plays the SepEx controller only", Only(false, true), false, false},
        {"silent already", Only(true), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(c.options);
        std::vector<std::string> lines;
        m.engine.onMissed = [&](const std::string& line) { lines.push_back(line); };
        m.Deliver({OutputCommand(0x10, 5)});  // the pump on: diagnostic mode
        m.RunTo(94);                          // rounds at 0 .. 90: scrubber pages 1 .. 10
        // A 3 ms silence from 95 is still running when the frame arrives in that same step, so no
        // page goes out, yet the trap still fires.
        if (c.silentBefore) m.engine.SilenceFor(m.now, 3);
        // Armed with paging; the 30 ms outage from 95 runs through 124.
        m.engine.ArmMiss(PumpOff, 30, true);
        m.TakeSent();
        m.Deliver({PumpOff});
        m.RunTo(95);
        const auto atOnce = m.TakeSent();
        if (c.paged) {
            ASSERT_EQ(atOnce.size(), 1u);
            EXPECT_EQ(atOnce[0].Identifier, 0x080u);
            // Rounds 0..90 sent pages 1..10, so the next page of the cycle is 1 again. D7 carries
            // element 5, whose 0x08 shows the pump commanded on.
            EXPECT_EQ(atOnce[0].Payload[0], 29);
            EXPECT_EQ(atOnce[0].Payload[1], 1) << "the next page of the cycle";
            EXPECT_EQ(atOnce[0].Payload[7], 0x08) << "element 5 in diagnostic mode: the pump on";
        } else {
            EXPECT_TRUE(atOnce.empty());
        }
        EXPECT_EQ(lines, (std::vector<std::string>{std::string(c.paged ? "paged and " : "") +
                                                   "missed 449 03 10 00, silent and deaf for 30 ms"}));
        // PumpOff is missed in every case, so the pump stays at 5.
        EXPECT_EQ(m.engine.Outputs().Value(SimOutput::Pump), 5);
        m.RunTo(124);
        EXPECT_TRUE(m.TakeSent().empty()) << "silent until 125";
        m.RunTo(130);
        const auto after = m.TakeSent();
        ASSERT_FALSE(after.empty()) << "the round at 130";
        if (c.options.scrubber) {
            // The page sent before the outage advances the cycle, so the round at 130 sends page
            // 2; without that page, page 1 is still next. The SepEx-only case skips this check.
            EXPECT_EQ(after[0].Payload[1], c.paged ? 2 : 1) << "the cycle goes on after the page sent";
        }
    }
}

}  // namespace
