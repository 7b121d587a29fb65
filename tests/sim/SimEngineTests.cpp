// The machine's behaviour stepped through simulated time on a scripted adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimEngine.h"
#include "tests/support/TestSupport.h"

using namespace connection;

namespace {

using namespace sim;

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
    explicit Machine(SimOptions o = {}) : engine(o) {}

    // Steps every millisecond up to and including `untilMs`.
    void RunTo(double untilMs)
    {
        for (; now <= untilMs; now += 1) engine.Step(now, bus);
    }
    // Delivers frames on the next step.
    void Deliver(std::vector<CanFrameRecord> frames) { bus.receiveBatches.push_back(std::move(frames)); }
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
        bus.transmitted.clear();
        return out;
    }

    SimEngine engine;
    FakeAdapter bus;
    double now = 0;
};

std::vector<uint8_t> Data(const CanFrameRecord& f)
{
    return std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength);
}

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
    const Case cases[] = {
        {"its node", {29, 3, 0x86, 0, 0}, true},
        {"another node", {28, 3, 0x86, 0, 0}, false},
        {"the CR1 node the panel may use", {21, 3, 0x86, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(Only(false));
        CanFrameRecord req = MakeDataFrame(0x001, {});
        req.PayloadLength = uint8_t(c.request.size());
        for (size_t i = 0; i < c.request.size(); ++i) req.Payload[i] = c.request[i];
        m.Deliver({req});
        m.RunTo(50);
        const auto replies = m.Sent(0x081);
        if (c.answered) {
            ASSERT_EQ(replies.size(), 1u);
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
    m.Deliver({MakeDataFrame(0x001, {43, 0xF8, 1, 1, 3}), MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}),
               MakeDataFrame(0x041, {43, 0xF2, 7, 0, 0})});
    m.RunTo(20);
    const auto echoes = m.Sent(0x041);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(Data(echoes[0]), (std::vector<uint8_t>{43, 0xF8, 1, 1, 3}));
    EXPECT_EQ(m.bus.transmitted.size(), 1u);
}

TEST(SimEngine, WithoutAnswersRequestsGoUnansweredButCommandsAreStillEchoed)
{
    SimOptions o = Only(false);
    o.answerRequests = false;
    Machine m(o);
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
        EXPECT_EQ(m.Sent(0x080).size(), size_t(1000 / rate)) << "rate " << rate;
    }
}

TEST(SimEngine, LoadOptionKeepsTheFrameRateOverAllControllers)
{
    for (int fps : {900, 9000}) {
        SimOptions o = Only(true, true, true, true, true);
        o.loadFramesPerSecond = fps;
        Machine m(o);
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
    for (const auto& f : m.bus.transmitted) {
        if (f.Identifier == 0x080) sepex.push_back(f.Payload[3]);
        if (f.Identifier == 0x340 && f.Payload[0] == 1) cr1.push_back(f.Payload[3]);
        if (f.Identifier == 0x340 && f.Payload[0] == 2) cr2.push_back(f.Payload[3]);
    }
    EXPECT_EQ(sepex, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    EXPECT_EQ(cr1, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
    EXPECT_EQ(cr2, cr1);
}

TEST(SimEngine, SwitchesAndCustomerTakeEffectAtTheNextRound)
{
    Machine m;
    m.RunTo(95);  // pages 1..10 with customer 0
    m.engine.Options().customerId = 99;
    m.engine.Options().cr2 = true;
    m.TakeSent();
    m.RunTo(195);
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
    m.RunTo(295);
    EXPECT_TRUE(m.Sent(0x080).empty());
    EXPECT_EQ(m.Sent(0x340).size(), 10u);
}

TEST(SimEngine, InjectedBadPageGoesOutOnceWithoutDisturbingThePageOrder)
{
    Machine m;
    m.RunTo(25);  // pages 1, 2, 3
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
    m.engine.SilenceFor(m.now, 150);
    m.RunTo(310);
    m.engine.SendEvery(m.now, 0, {});
    m.RunTo(600);
    ASSERT_EQ(m.Sent(0x08E).size(), 4u);  // at 10, 110, 210 and 310
    EXPECT_EQ(Data(m.Sent(0x08E)[0]), (std::vector<uint8_t>{0x1D, 0x11}));
    EXPECT_EQ(m.bus.transmitted.size(), 4u);
}

TEST(SimEngine, SilentPeriodFromTheOptions)
{
    SimOptions o;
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
    EXPECT_TRUE(m.engine.Silent(150));
    EXPECT_FALSE(m.engine.Silent(300));
}

TEST(SimEngine, FailedTransmitsAreCountedNotRetried)
{
    Machine m;
    m.bus.transmitResult = -1;
    m.RunTo(99);
    EXPECT_EQ(m.engine.TransmitFailures(), 10u);
    EXPECT_EQ(m.engine.FramesSent(), 0u);
    EXPECT_EQ(m.bus.transmitted.size(), 10u);
}

}  // namespace
