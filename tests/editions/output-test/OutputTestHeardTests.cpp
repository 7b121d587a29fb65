// What the output test claims about the machine rests on the scrubber
// controller's own frames received after the command went: another node's
// frames, frames queued before, and pages read before an Off frame confirm
// nothing; a silence across an Off frame makes it go again once the machine
// is heard, until pages after it show the outputs off; the close and Ctrl+Z
// say what is not confirmed.
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "tests/editions/output-test/OutputCheckFixture.h"

#include "connection/ProgramEnd.h"
#include "diag/monitor/TickSteps.h"
#include "editions/output-test/PendingOff.h"
#include "editions/output-test/Recorders.h"

using namespace output_test;

namespace {

bool OnFrame(const CanFrameRecord& f)
{
    return f.Identifier == protocol::IdDiagCommand && f.Payload[2] != 0;
}

bool IsOffFrame(const CanFrameRecord& f, uint8_t code)
{
    return f.Identifier == protocol::IdDiagCommand && f.Payload[1] == code && f.Payload[2] == 0;
}

bool Says(const OutputCheck& k, const char* line)
{
    return k.Text2.Text.find(line) != std::string::npos;
}

// Frames of other nodes, and of node 29 on identifiers that are not the
// scrubber controller's pages or replies.
struct OtherFrame {
    const char* name;
    CanFrameRecord frame;
};
const OtherFrame kOtherFrames[] = {
    {"a CR1 page", MakeDataFrame(protocol::IdCrPage, {1, 0, 0, 1, 0, 0, 0, 0})},
    {"0x371", MakeDataFrame(protocol::IdCr371, {protocol::NodeScrubber, 0, 0, 0, 0, 0, 0, 0})},
    {"a SepEx page", MakeDataFrame(protocol::IdHeartbeatPage, {protocol::NodeSepex, 1, 0, 0, 0, 0, 0, 0})},
    {"another tool's panel command to node 29",
     MakeDataFrame(protocol::IdPanelCommand, {protocol::NodeScrubber, 0xF8, 1, 1, 3})},
    {"another node's reply", MakeDataFrame(protocol::IdServiceReply, {protocol::NodeSepex, 3, 134, 1, 2})},
};

// Another node talks, the scrubber controller does not: an Off frame the
// adapter took stays kept (Timer5 runs on, nothing said of it), and a lost
// machine stays lost: a test started then sends no On frame. Its own page
// settles both.
TEST_F(OutputCheckFixture, AnotherNodesFramesNeitherConfirmAnOffFrameNorBringTheMachineBack)
{
    for (const OtherFrame& other : kOtherFrames) {
        SCOPED_TRACE(other.name);
        {
            OwnRun run(PumpStep, 0, 3);
            auto& [h, x, k] = run;
            h.talking = false;
            h.adapter.receiveBatches.clear();
            DiagnosticOff(x);
            for (int i = 0; i < 30; ++i) {
                h.Receive({other.frame});
                EXPECT_TRUE(run.Tick().empty());
            }
            EXPECT_FALSE(k.pendingOff.empty()) << "confirmed by another node";
            EXPECT_TRUE(k.Timer5);
            run.Hear();
            EXPECT_TRUE(k.pendingOff.empty());
            run.Tick();
            EXPECT_FALSE(k.Timer5);
            // Answered at once: nothing to say.
            EXPECT_EQ("Enter Diagnostic Mode\r\n\r\n\r\nExit Diagnostic Mode", k.Text2.Text);
        }
        {
            OwnRun run(PumpStep, 0, 3);
            auto& [h, x, k] = run;
            h.talking = false;
            h.adapter.receiveBatches.clear();
            h.EmptyTicks(21);
            ASSERT_TRUE(k.linkDown);
            for (int i = 0; i < 5; ++i) h.Receive({other.frame});
            EXPECT_TRUE(k.linkDown) << "brought back by another node";
            DiagnosticOn(x);
            StartTest(x, PumpStep);
            h.Receive({other.frame});
            for (int f : run.Tick()) EXPECT_EQ(0, f % 256) << "an On frame: " << std::hex << f;
            EXPECT_FALSE(TestRunning(k));
            EXPECT_TRUE(Says(k, kStoppedLinkLost)) << k.Text2.Text;
            run.Hear();
            EXPECT_FALSE(k.linkDown);
        }
    }
}

// Frames that came before the command went, or before the machine was found
// lost, however late they are taken: an Off frame stays kept, a lost machine
// stays lost; the next page after them settles both.
TEST_F(OutputCheckFixture, FramesQueuedBeforeAnOffFrameOrALossCountForNeither)
{
    {
        SCOPED_TRACE("before the Off frame");
        OwnRun run(BrakeStep, 0, 3);
        auto& [h, x, k] = run;
        h.talking = false;
        h.adapter.receiveBatches.clear();
        Arrive(h, ScrubberPage(1));  // waiting in the adapter as the Off frame goes
        DiagnosticOff(x);
        h.core.Tick();
        EXPECT_FALSE(k.pendingOff.empty());
        run.Hear();
        EXPECT_TRUE(k.pendingOff.empty());
    }
    {
        SCOPED_TRACE("before the loss");
        OwnRun run(BrakeStep, 0, 3);
        auto& [h, x, k] = run;
        h.talking = false;
        h.adapter.receiveBatches.clear();
        TicksFor(h, 100);
        h.clock.AdvanceMilliseconds(10);
        // Its page comes just as the look finds it unheard for too long.
        Arrive(h, ScrubberPage(1));
        h.adapter.receiveNums = {0};
        run.Tick();
        ASSERT_TRUE(k.linkDown);
        EXPECT_FALSE(TestRunning(k));
        h.core.Tick();  // takes that page
        EXPECT_TRUE(k.linkDown) << "brought back by a page from before the loss";
        run.Hear();
        EXPECT_FALSE(k.linkDown);
    }
}

// A stop with the link lost keeps its Off frames until pages received after
// them show the outputs off: the image as it was read before (its boxes
// showing everything off) cannot confirm them, nor can a part of it read
// anew; the whole image read anew can.
TEST_F(OutputCheckFixture, PagesReadBeforeAnOffFrameCannotConfirmIt)
{
    // The horn's Off [03 80 00]: its state travels in page 2.
    for (const bool page2 : {false, true}) {
        SCOPED_TRACE(page2 ? "every page read anew" : "only page 1 read anew");
        OwnRun run(HornStep, 0, 3);
        auto& [h, x, k] = run;
        h.talking = false;
        h.adapter.receiveBatches.clear();
        h.Receive(ScrubberPages());  // every output off, as read while the test began
        TicksFor(h, 110);
        ASSERT_TRUE(k.linkDown);
        EXPECT_EQ((DiagFrames{0x2000, 0x8000}), run.Tick());  // stopped
        ASSERT_TRUE(k.linkDown);
        int again = 0;
        for (int i = 0; i < kTicksHeardBound + 2; ++i) {
            TicksFor(h, 20);
            if (page2)
                for (const CanFrameRecord& page : ScrubberPages()) Arrive(h, StampedAt(page, h.clock.now));
            else
                Arrive(h, StampedAt(ScrubberPage(1), h.clock.now));
            h.core.Tick();
            for (int f : run.Tick()) again += f == 0x8000;
        }
        EXPECT_TRUE(k.pendingOff.empty());
        if (page2) {
            EXPECT_EQ(0, again);  // settled by the pages after it before it would go again
            EXPECT_FALSE(Says(k, kOffUnconfirmed));
            EXPECT_FALSE(connection::EndUnfinished());
        } else {
            EXPECT_EQ(kTicksHeardBound, again);
            EXPECT_TRUE(Says(k, kOffUnconfirmed)) << k.Text2.Text;
            EXPECT_TRUE(connection::EndUnfinished());
        }
    }
}

// ---- The machine on a fake bus ----------------------------------------------------

// The window's event loop on a clock that moves 5 ms at a time through the
// program's own pauses (which look at the link): the monitor's tick at its
// period, Timer5 every 200 ms while it runs. On the bus: the scrubber
// controller, whose pages (stamped by the adapter) show its outputs and come
// every 5 ms while it talks, and which takes the diagnostic frames unless it
// is deaf; and another node, whose frames come every 5 ms while it talks.
class MachineOnBus : public OutputCheckFixture {
public:
    using OutputCheckFixture::check;
    using OutputCheckFixture::ctx;
    using OutputCheckFixture::Mark;
    using OutputCheckFixture::own;
    using OutputCheckFixture::SentSince;
    void TestBody() override {}

    MachineOnBus()
    {
        talking = false;
        adapter.receiveBatches.clear();
        clock.now = MonitorHarness::clock.now;
        ui::SetClock(&clock);
        ui::SetPauseHandler({});
        clock.everyTick = [this] { Talk(); };
        adapter.refuses = [this](const CanFrameRecord& f) {
            if (dropsOffAtOff && IsOffFrame(f, *dropsOffAtOff)) {
                DropsOffFor(outageMs);
                dropsOffAtOff.reset();
            }
            if (pageLostAtOff && IsOffFrame(f, *pageLostAtOff)) {
                losesNextPage = true;
                pageLostAtOff.reset();
            }
            const bool ignored = ignoresOff && IsOffFrame(f, *ignoresOff);
            if (f.Identifier == protocol::IdDiagCommand && !deaf && !ignored) outputs[f.Payload[1]] = f.Payload[2];
            if (OnFrame(f)) onFrames.push_back(clock.now);
            return false;
        };
    }
    ~MachineOnBus() override { ui::SetClock(&this->MonitorHarness::clock); }

    // What its pages show of the outputs.
    PageImage Image() const
    {
        PageImage image{};
        const auto on = [this](uint8_t code) { return outputs.count(code) && outputs.at(code) != 0; };
        if (on(protocol::DiagOutputBrush)) image[2] |= 1u << 1, image[5] |= 1u << 0;
        if (on(protocol::DiagOutputVacuum)) image[2] |= 1u << 2, image[5] |= 1u << 1;
        if (on(protocol::DiagOutputValve)) image[6] |= 1u << 2;
        if (on(protocol::DiagOutputBrake)) image[4] |= 1u << 7;
        if (on(protocol::DiagOutputPump)) image[5] |= 1u << 3;
        if (on(protocol::DiagOutputAlarm)) image[6] |= 1u << 3;
        if (on(protocol::DiagOutputBrushPressure)) image[27] = 1;
        if (on(protocol::DiagOutputSqueegee)) image[28] = 1;
        return image;
    }
    void Talk()
    {
        if (backAtNs && clock.now >= *backAtNs) {
            backAtNs.reset();
            ComesBack();
        }
        if (scrubberTalks && clock.now - lastPageNs >= int64_t(pageMs) * 1'000'000) {
            if (!std::exchange(losesNextPage, false))
                Arrive(*this, StampedAt(ScrubberPage(page % 10 + 1, Image()), clock.now));
            ++page;
            lastPageNs = clock.now;
        }
        if (otherTalks) Arrive(*this, StampedAt(OtherNodesFrame(), clock.now));
    }
    // The scrubber controller drops off the bus: silent and deaf.
    void DropsOff()
    {
        scrubberTalks = false;
        deaf = true;
    }
    void ComesBack()
    {
        scrubberTalks = true;
        deaf = false;
    }
    // Silent and deaf for ms from now, whatever the program is doing then.
    void DropsOffFor(int ms)
    {
        DropsOff();
        backAtNs = clock.now + int64_t(ms) * 1'000'000;
    }
    void RunFor(int ms)
    {
        for (const int64_t end = clock.now + int64_t(ms) * 1'000'000; clock.now < end;) {
            if (check().Timer5 && clock.now >= nextTimer5Ns) {
                nextTimer5Ns = clock.now + 200'000'000;
                SequencerTick(ctx());
            }
            core.Tick();
            clock.SleepUntil(clock.now + 5'000'000);
        }
    }
    // A test started and run until the machine has its outputs on.
    void StartRunning(TestStep step)
    {
        On();
        Start(step);
        RunFor(600);
        ASSERT_TRUE(TestRunning(check())) << check().Text2.Text;
        ASSERT_TRUE(AnyOn()) << "nothing on";
    }
    // The window's close: the boxes it showed and what it wrote on the error
    // output.
    struct Closed {
        std::vector<std::string> boxes;
        std::string said;
    };
    Closed Close()
    {
        Closed closed;
        ui::SetMessageHandler([&closed](const std::string& text, const std::string&) { closed.boxes.push_back(text); });
        testing::internal::CaptureStderr();
        CloseStep(ctx());
        closed.said = testing::internal::GetCapturedStderr();
        ui::SetMessageHandler({});
        return closed;
    }
    bool AnyOn() const
    {
        for (const auto& [code, value] : outputs)
            if (value != 0) return true;
        return false;
    }

    TalkingClock clock;
    bool scrubberTalks = true, otherTalks = false, deaf = false;
    int pageMs = 5;  // one page every pageMs while it talks, each number in turn
    int page = 0;
    int64_t lastPageNs = 0;
    std::map<int, int> outputs;     // what the scrubber controller took, by code
    std::vector<int64_t> onFrames;  // when each On frame went
    int64_t nextTimer5Ns = 0;
    std::optional<int64_t> backAtNs;
    // Silent and deaf for outageMs from the first Off frame of this output
    // on (the frame lost).
    std::optional<uint8_t> dropsOffAtOff;
    int outageMs = 0;
    // The program does not take the machine's page next after this output's
    // first Off frame (its own clear of the adapter's queue can drop one),
    // the machine talking and hearing throughout.
    std::optional<uint8_t> pageLostAtOff;
    bool losesNextPage = false;
    // This output stays on whatever Off frame it is sent.
    std::optional<uint8_t> ignoresOff;
};

// No On frame of any test goes later than the link-loss limit and a tick
// after the scrubber controller's last page, although another node talks
// throughout: the test stops with its line, its Off frames kept.
TEST_F(OutputCheckFixture, NoOnFrameGoesOnceTheScrubberControllerIsUnheardWhileAnotherNodeTalks)
{
    const diag::MonitorTick& tick = OutputTestBuild().tick;
    const int64_t boundNs = diag::LinkLossLimitNs(tick) + int64_t(tick.periodMs) * 1'000'000;
    for (const auto& c : kEveryTest)
        for (const int silentAtMs : {0, 95, 410}) {
            SCOPED_TRACE(std::string(c.name) + ", silent " + std::to_string(silentAtMs) + " ms in");
            MachineOnBus b;
            b.own().Customer_ID = c.customer;
            b.otherTalks = true;
            b.StartRunning(c.step);
            b.RunFor(silentAtMs);
            b.DropsOff();
            b.RunFor(3000);
            EXPECT_FALSE(TestRunning(b.check()));
            EXPECT_TRUE(Says(b.check(), kStoppedLinkLost)) << b.check().Text2.Text;
            ASSERT_FALSE(b.onFrames.empty());
            EXPECT_LE(b.onFrames.back() - b.lastPageNs, boundNs)
                << (b.onFrames.back() - b.lastPageNs) / 1'000'000 << " ms after its last page";
            EXPECT_TRUE(b.check().linkDown);
            EXPECT_FALSE(b.check().pendingOff.empty());
            EXPECT_TRUE(Says(b.check(), kOffWhenAnswers)) << b.check().Text2.Text;
        }
}

// The program kept from running for 0.3 s: at its first look it cannot tell
// a silent machine from frames still on their way, so it does not find the
// machine lost yet, but no On frame goes before the scrubber controller is
// heard within the limit: its pages coming then, the test goes on; none
// coming, the test stops within the limit, without an On frame.
TEST_F(OutputCheckFixture, AfterTheProgramWasKeptFromRunningNoOnFrameGoesBeforeTheMachineIsHeard)
{
    for (const bool talks : {true, false}) {
        SCOPED_TRACE(talks ? "its pages come" : "it is silent");
        MachineOnBus b;
        b.StartRunning(PumpStep);
        b.scrubberTalks = false;
        b.clock.AdvanceMilliseconds(300);  // nothing looked at, nothing taken
        const int64_t resumedNs = b.clock.now;
        b.scrubberTalks = talks;
        const std::size_t onBefore = b.onFrames.size();
        SequencerTick(b.ctx());
        EXPECT_EQ(talks, TestRunning(b.check())) << b.check().Text2.Text;
        EXPECT_EQ(!talks, Says(b.check(), kStoppedLinkLost));
        if (talks) {
            ASSERT_GT(b.onFrames.size(), onBefore);
            EXPECT_GT(b.onFrames.back(), resumedNs) << "before its first page";
        } else {
            EXPECT_EQ(onBefore, b.onFrames.size()) << "an On frame into the silence";
            EXPECT_LE(b.clock.now - resumedNs, diag::LinkLossLimitNs(OutputTestBuild().tick) + 300'000'000)
                << "stopped late";
        }
    }
}

// The ways out meet the scrubber controller dropping off the bus 30 ms
// before them, for a while or for good: what the adapter took went into a
// deaf machine. Each ends with every output off and said so, or says what
// may still be on (and the program's end unfinished); never "switched off"
// with an output on. A silence that ends: the Off frames go again once the
// machine is heard, until pages after them show the outputs off.
TEST_F(OutputCheckFixture, AWayOutAcrossASilenceClaimsOnlyWhatTheScrubberControllerConfirms)
{
    enum class Way { DiagnosticOff, Close, Suspend };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"DIAGNOSTIC OFF", Way::DiagnosticOff}, {"the close", Way::Close}, {"Ctrl+Z", Way::Suspend}};
    const EveryTestCase tests[] = {{"pump", PumpStep, 0}, {"brush", BrushStep, 0}, {"one key", OneKeyStep, 0}};
    const int kForGood = -1;
    for (const auto& w : ways)
        for (const auto& t : tests)
            for (const int silentMs : {300, 1000, 3000, kForGood}) {
                SCOPED_TRACE(std::string(w.name) + ", " + t.name + ", silent " + std::to_string(silentMs) + " ms");
                MachineOnBus b;
                OutputCheck& k = b.check();
                b.otherTalks = true;
                b.StartRunning(t.step);
                b.DropsOff();
                const int64_t droppedNs = b.clock.now;
                b.RunFor(30);
                // The scrubber controller back once its silence is over.
                const auto backAfter = [&] {
                    if (silentMs == kForGood) return;
                    const int64_t backNs = droppedNs + int64_t(silentMs) * 1'000'000;
                    if (b.clock.now < backNs) b.RunFor(int((backNs - b.clock.now) / 1'000'000));
                    b.ComesBack();
                };
                std::vector<std::string> boxes;
                ui::SetMessageHandler([&](const std::string& text, const std::string&) {
                    boxes.push_back(text);
                    // Behind the box the window's loop runs on.
                    backAfter();
                    b.RunFor(3000);
                });
                testing::internal::CaptureStderr();
                switch (w.way) {
                case Way::DiagnosticOff: DiagnosticOff(b.ctx()); break;
                case Way::Close: CloseStep(b.ctx()); break;
                case Way::Suspend: BeforeSuspend(b.ctx()); break;
                }
                std::string said = testing::internal::GetCapturedStderr();
                if (w.way != Way::Close) {
                    backAfter();
                    b.RunFor(6000);
                    // Then the close, as a signal would.
                    testing::internal::CaptureStderr();
                    CloseStep(b.ctx());
                    said += testing::internal::GetCapturedStderr();
                }
                ui::SetMessageHandler({});
                const bool allOff = !b.AnyOn();
                const bool unfinished = connection::EndUnfinished();
                EXPECT_TRUE(allOff || unfinished) << "ended finished with an output on";
                if (!allOff) {
                    EXPECT_TRUE(said.find(kCloseUnheard) != std::string::npos ||
                                said.find(kOffUnconfirmed) != std::string::npos)
                        << said;
                }
                if (w.way != Way::Close && silentMs != kForGood) {
                    // Back within the bound: sent again and confirmed.
                    EXPECT_TRUE(allOff) << k.Text2.Text;
                    EXPECT_FALSE(unfinished) << said;
                    EXPECT_TRUE(k.pendingOff.empty());
                    EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffDone) + "\r\n")) << k.Text2.Text;
                }
                if (silentMs == kForGood) {
                    EXPECT_FALSE(allOff);
                    EXPECT_TRUE(unfinished);
                }
                if (w.way == Way::Suspend) {
                    EXPECT_NE(std::string::npos, said.find(kCloseUnheard)) << said;
                }
                connection::ForgetEndUnfinishedForTesting();
            }
}

// An outage shorter than the link-loss limit swallows the pump's Off frame
// of "DIAGNOSTIC OFF" (the scrubber controller silent and deaf from it on),
// at the controller's pace of 5, 10 or 100 ms a page, the outage beginning
// just after one of its pages. Where it spans a page, its pages before and
// after the frame are further apart than its own pace: it goes again once
// the controller is heard. Where it lies between two pages, nothing in the
// pace shows it: its page after the frame that carries the pump (page 1)
// still shows the pump on, and the frame goes again until that page shows
// it off. Never "switched off" with an output on.
TEST_F(OutputCheckFixture, AnOffFrameASilentMachineMissedGoesAgainUntilItsPageShowsTheOutputOff)
{
    for (const int pageMs : {5, 10, 100})
        for (const int outageMs : {10, 20, 50, 90})
            for (const bool otherTalks : {false, true}) {
                SCOPED_TRACE(std::to_string(pageMs) + " ms pages, " + std::to_string(outageMs) + " ms" +
                             (otherTalks ? ", another node talking" : ""));
                MachineOnBus b;
                b.pageMs = pageMs;
                b.otherTalks = otherTalks;
                b.StartRunning(PumpStep);
                // Just after a page: the outage ends before the next where it
                // is shorter than the pace.
                b.RunFor(5);
                while (b.clock.now != b.lastPageNs) b.clock.SleepUntil(b.clock.now + 1'000'000);
                b.dropsOffAtOff = protocol::DiagOutputPump;
                b.outageMs = outageMs;
                const std::size_t mark = b.Mark();
                DiagnosticOff(b.ctx());
                ASSERT_FALSE(b.dropsOffAtOff) << "the pump's Off frame never went";
                bool claimedWhileOn = false;
                for (int ms = 0; ms < 5000; ms += 5) {
                    b.RunFor(5);
                    claimedWhileOn = claimedWhileOn || (Says(b.check(), kOffDone) && b.AnyOn());
                }
                int pumpOffs = 0;
                for (int f : b.SentSince(mark)) pumpOffs += f == 0x1000;
                EXPECT_FALSE(claimedWhileOn);
                EXPECT_FALSE(b.AnyOn()) << b.check().Text2.Text;
                EXPECT_GE(pumpOffs, 2) << "never went again";
                EXPECT_TRUE(Says(b.check(), kOffDone)) << b.check().Text2.Text;
                EXPECT_FALSE(connection::EndUnfinished());
                connection::ForgetEndUnfinishedForTesting();
            }
}

// A healthy machine at 5, 10 and 100 ms a page: "DIAGNOSTIC OFF" sends each
// Off frame once, says nothing about them, and they are done once the pages
// after them that carry their outputs come (a round of pages at most).
TEST_F(OutputCheckFixture, AHealthyMachinesPagesConfirmEachOffFrameSentOnce)
{
    for (const int pageMs : {5, 10, 100})
        for (const TestStep step : {PumpStep, OneKeyStep}) {
            SCOPED_TRACE(std::to_string(pageMs) + " ms pages, step " + std::to_string(step));
            MachineOnBus b;
            b.pageMs = pageMs;
            b.StartRunning(step);
            const std::size_t mark = b.Mark();
            DiagnosticOff(b.ctx());
            const DiagFrames stop = b.SentSince(mark);
            b.RunFor(12 * pageMs + 400);
            EXPECT_TRUE(b.check().pendingOff.empty());
            EXPECT_FALSE(b.check().Timer5);
            EXPECT_EQ(stop, b.SentSince(mark)) << "an Off frame went again";
            EXPECT_FALSE(b.AnyOn());
            EXPECT_EQ(std::string::npos, b.check().Text2.Text.find(kOffWhenAnswers)) << b.check().Text2.Text;
            EXPECT_EQ(std::string::npos, b.check().Text2.Text.find(kOffDone)) << b.check().Text2.Text;
        }
}

// A one-key test's stop at 10 ms a page, the machine's page next to the
// brush's Off frame (the first of the stop's Off work) not taken by the
// program: the gap in what it heard straddles the frame, which may have gone
// into a silence and is to go again at the next tick. The pages after it,
// taken by the looks during the Off work's 1.6 s of presses and held for the
// monitor's tick, show the brush off: they are read before anything goes
// again, so that it goes once.
TEST_F(OutputCheckFixture, AnOffFrameWhosePageAfterItIsHeldIsNotSentAgain)
{
    MachineOnBus b;
    b.pageMs = 10;
    b.StartRunning(OneKeyStep);
    b.pageLostAtOff = protocol::DiagOutputBrush;
    const std::size_t mark = b.Mark();
    DiagnosticOff(b.ctx());
    ASSERT_FALSE(b.pageLostAtOff) << "the Off frame never went";
    const DiagFrames stop = b.SentSince(mark);
    b.RunFor(12 * b.pageMs + 400);
    EXPECT_TRUE(b.check().pendingOff.empty());
    EXPECT_EQ(stop, b.SentSince(mark)) << "an Off frame went again";
    EXPECT_FALSE(b.AnyOn());
    EXPECT_FALSE(connection::EndUnfinished());
}

// The close at 100 ms a page, the machine keeping its pump on whatever it is
// sent: what the close says rests on how often the pump's Off went. Its page
// after it showing the pump on came while the close was still sending: it
// went again, and the close says so; the page came after (the close sends
// for 2 s): it went once, and the close says only what the pages show. The
// close's phase against the pages is varied until both have come.
TEST_F(OutputCheckFixture, TheCloseSaysOffCommandsWentAgainOnlyWhereTheyDid)
{
    std::set<bool> wentAgain;
    for (int phaseMs = 0; phaseMs < 1000; phaseMs += 100) {
        SCOPED_TRACE(std::to_string(phaseMs) + " ms into the pages' round");
        MachineOnBus b;
        b.pageMs = 100;
        b.ignoresOff = protocol::DiagOutputPump;
        b.StartRunning(PumpStep);
        b.RunFor(phaseMs);
        const std::size_t mark = b.Mark();
        const auto [boxes, said] = b.Close();
        int pumpOffs = 0;
        for (int f : b.SentSince(mark)) pumpOffs += f == 0x1000;
        ASSERT_GE(pumpOffs, 1);
        wentAgain.insert(pumpOffs > 1);
        const char* expected = pumpOffs > 1 ? kOffUnconfirmed : kCloseShownOn;
        EXPECT_EQ(std::vector<std::string>{expected}, boxes) << pumpOffs << " pump Off frames";
        EXPECT_NE(std::string::npos, said.find(expected)) << said;
        EXPECT_TRUE(connection::EndUnfinished());
        connection::ForgetEndUnfinishedForTesting();
    }
    EXPECT_EQ(2u, wentAgain.size()) << "no phase gave both";
}

// The close with the scrubber controller talking throughout, or another node
// only: confirmed, nothing said and the end finished; unconfirmed, the box
// and the end unfinished, its Off frames gone into the silence.
TEST_F(OutputCheckFixture, TheCloseSaysTheOutputsMayBeOnWhileOnlyAnotherNodeTalks)
{
    for (const bool scrubberTalks : {true, false}) {
        SCOPED_TRACE(scrubberTalks ? "the scrubber controller talks" : "another node only");
        MachineOnBus b;
        b.otherTalks = true;
        b.StartRunning(OneKeyStep);
        if (!scrubberTalks) {
            b.DropsOff();
            b.RunFor(150);  // lost by the time the close begins
        }
        const auto [boxes, said] = b.Close();
        EXPECT_EQ(scrubberTalks, !b.AnyOn());
        EXPECT_EQ(scrubberTalks ? std::vector<std::string>{} : std::vector<std::string>{kCloseUnheard}, boxes);
        EXPECT_EQ(!scrubberTalks, connection::EndUnfinished()) << said;
        if (!scrubberTalks) {
            for (int64_t at : b.onFrames) EXPECT_LE(at, b.lastPageNs + diag::LinkLossLimitNs(OutputTestBuild().tick));
        }
        connection::ForgetEndUnfinishedForTesting();
    }
}

}  // namespace
