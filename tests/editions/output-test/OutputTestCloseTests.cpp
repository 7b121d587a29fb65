// The window's close with Off frames it cannot deliver, on the fake clock:
// pauses and hanging transmits move it, so the time until the box is the
// close's own. What the machine is left with, what is said, how the program
// ends, and that the retry goes on behind the box.
#include "tests/editions/output-test/OutputCheckFixture.h"

#include "connection/ProgramEnd.h"
#include "editions/output-test/PendingOff.h"

using namespace output_test;

namespace {

// What the adapter does with the 0x449 frames from the close on.
enum class Adapter { Takes, Refuses, RefusesThenTakesBehindTheBox };

struct CloseCase {
    const char* name;
    TestStep step;
    int16_t customer;
    Adapter adapter;
    int transmitMs;   // how long each 0x449 transmit blocks the window (a hanging adapter)
    bool linkLost;    // the machine fell silent before the close: no On frame goes
    const char* box;  // the box the close shows, null: none
    bool outputsOff;  // every Off frame reached the adapter in the end
    bool unfinished;  // the program ends with kExitUnfinished
};

// The close's own Off commands pause 1.8 s in all (their sequences' pauses
// and the logged sender's); its retry lasts kCloseRetryMs at most and may
// overrun that by the one transmit it started in time. Each of the close's
// own nine frames may block for transmitMs too.
constexpr int kOwnOffCommandsMs = 1800;
int64_t BoxBoundMs(const CloseCase& c)
{
    return kOwnOffCommandsMs + 9 * c.transmitMs + kCloseRetryMs + c.transmitMs;
}

TEST_F(OutputCheckFixture, OffFramesLeftAtCloseAreBoundedSaidRetriedBehindTheBoxAndEndTheProgramUnfinished)
{
    const CloseCase cases[] = {
        {"all taken", OneKeyStep, 0, Adapter::Takes, 0, false, nullptr, true, false},
        {"all refused", OneKeyStep, 0, Adapter::Refuses, 0, false, kCloseRefused, false, true},
        {"all refused, customer 28", OneKeyStep, 28, Adapter::Refuses, 0, false, kCloseRefused, false, true},
        {"all refused, each transmit hanging 3 s", OneKeyStep, 0, Adapter::Refuses, 3000, false, kCloseRefused, false,
         true},
        {"pump refused", PumpStep, 0, Adapter::Refuses, 0, false, kCloseRefused, false, true},
        {"refused, then taken behind the box", OneKeyStep, 0, Adapter::RefusesThenTakesBehindTheBox, 0, false,
         kCloseRefused, true, false},
        {"pump refused, then taken behind the box", PumpStep, 28, Adapter::RefusesThenTakesBehindTheBox, 0, false,
         kCloseRefused, true, false},
        {"link lost at close", BrakeStep, 0, Adapter::Takes, 0, true, kCloseUnheard, true, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, c.customer, 3);
        auto& [h, x, k] = run;
        // Time passes in the program's own pauses (which look at the link)
        // and in the hanging transmits; the machine's pages come meanwhile
        // while it talks, each number in turn, showing its outputs.
        TalkingClock clock;
        clock.now = h.clock.now;
        ui::SetClock(&clock);
        ui::SetPauseHandler({});
        clock.everyTick = [&] {
            const int page = int(clock.now / (kPageMs * 1'000'000) % 10) + 1;
            if (h.talking) Arrive(h, StampedAt(ScrubberPage(page, MachineImage(h.adapter)), clock.now));
        };
        const auto pass = [&](int ms) { clock.SleepUntil(clock.now + int64_t(ms) * 1'000'000); };
        if (c.linkLost) {
            h.talking = false;
            h.adapter.receiveBatches.clear();
            h.EmptyTicks(21);
            ASSERT_TRUE(k.linkDown);
        }
        bool refusing = c.adapter != Adapter::Takes;
        h.adapter.refuses = [&](const CanFrameRecord& f) {
            if (f.Identifier != protocol::IdDiagCommand) return false;
            pass(c.transmitMs);
            return refusing;
        };
        std::vector<std::string> boxes;
        int64_t boxAtNs = 0;
        bool timer5BehindTheBox = false, unfinishedWhileTheBoxIsUp = false;
        std::size_t sentBeforeTheBox = 0, sentBehindTheBox = 0;
        ui::SetMessageHandler([&](const std::string& text, const std::string& title) {
            EXPECT_EQ(kCloseTitle, title);
            boxes.push_back(text);
            boxAtNs = clock.now;
            timer5BehindTheBox = k.Timer5;
            // What a close signal now (its event loop runs the program's
            // close under the box) would end the program with.
            unfinishedWhileTheBoxIsUp = connection::EndStatus() == connection::kExitUnfinished;
            sentBeforeTheBox = h.adapter.transmitted.size();
            // The window's Timer5 ticks while the box is open, and the
            // monitor's tick at its period between them.
            if (c.adapter == Adapter::RefusesThenTakesBehindTheBox) {
                SequencerTick(x);
                refusing = false;
            }
            for (int i = 0; i < 3; ++i) {
                for (int t = 0; t < 40; ++t) {
                    pass(5);
                    h.core.Tick();
                }
                SequencerTick(x);
            }
            sentBehindTheBox = h.adapter.transmitted.size() - sentBeforeTheBox;
        });
        int boxesClosed = 0;
        ui::SetCloseBoxesHandler([&] { ++boxesClosed; });
        const int64_t startNs = clock.now;
        const std::size_t closeMark = h.adapter.transmitted.size();
        testing::internal::CaptureStderr();
        CloseStep(x);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ui::SetMessageHandler({});

        EXPECT_EQ(c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}, boxes);
        if (c.box) {
            EXPECT_NE(std::string::npos, stderrText.find(c.box)) << stderrText;
            EXPECT_EQ(stderrText.find(c.box), stderrText.rfind(c.box)) << "said twice: " << stderrText;
            EXPECT_TRUE(unfinishedWhileTheBoxIsUp) << "a close signal while the box is up would end with 0";
            EXPECT_LE((boxAtNs - startNs) / 1'000'000, BoxBoundMs(c));
            EXPECT_TRUE(timer5BehindTheBox);
        }
        if (c.adapter == Adapter::Refuses) {
            EXPECT_GT(sentBehindTheBox, 0u) << "nothing tried behind the box";
        }
        if (c.adapter == Adapter::RefusesThenTakesBehindTheBox) {
            EXPECT_TRUE(k.pendingOff.empty());
            EXPECT_TRUE(k.Text2.Text.ends_with(std::string(kOffDone) + "\r\n")) << k.Text2.Text;
            EXPECT_NE(std::string::npos, stderrText.find(kOffDone)) << stderrText;
        }
        // The box goes by itself once what it says no longer holds.
        EXPECT_EQ(c.adapter == Adapter::RefusesThenTakesBehindTheBox ? 1 : 0, boxesClosed);
        if (c.linkLost) {
            for (int f : Diag(h.adapter.transmitted, closeMark)) EXPECT_EQ(0, f % 256) << std::hex << f;
        }
        bool allOff = true;
        for (const auto& [code, value] : OutputsOf(h.adapter)) allOff = allOff && value == 0;
        EXPECT_EQ(c.outputsOff, allOff);
        EXPECT_EQ(c.unfinished, connection::EndUnfinished());
        EXPECT_EQ(c.unfinished ? connection::kExitUnfinished : 0, connection::EndStatus());
        EXPECT_FALSE(k.Timer5);
        // Nothing more once the close is over.
        const std::size_t after = h.adapter.transmitted.size();
        SequencerTick(x);
        EXPECT_EQ(after, h.adapter.transmitted.size());
        ui::SetClock(&h.clock);
    }
}

// A dead adapter (every 0x449 transmit refused) met by a running test's
// tick, and the window's close asked for during that tick (a close signal
// waits for it): the box comes within 4 s of the asking, whatever the test
// and however many groups it switched on. The Off commands go without their
// pauses once one is refused, and the retry lasts until 2 s after the close
// began.
TEST_F(OutputCheckFixture, WithADeadAdapterTheCloseBoxComesWithinFourSecondsForEveryTest)
{
    const auto& cases = kEveryTest;
    constexpr int64_t kBoxWithinMs = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnRun run(c.step, c.customer, 3);
        auto& [h, x, k] = run;
        ui::SetPauseHandler([&](int ms) { h.clock.AdvanceMilliseconds(ms); });
        h.adapter.refuses = [](const CanFrameRecord& f) { return f.Identifier == protocol::IdDiagCommand; };
        std::vector<std::string> boxes;
        int64_t boxAtNs = 0;
        ui::SetMessageHandler([&](const std::string& text, const std::string&) {
            boxes.push_back(text);
            boxAtNs = clock.now;
        });
        const int64_t askedNs = h.clock.now;
        testing::internal::CaptureStderr();
        run.Tick();  // its tick frame refused: the test stops
        EXPECT_FALSE(TestRunning(k));
        CloseStep(x);
        testing::internal::GetCapturedStderr();
        ui::SetMessageHandler({});
        EXPECT_EQ(std::vector<std::string>{kCloseRefused}, boxes);
        EXPECT_LE((boxAtNs - askedNs) / 1'000'000, kBoxWithinMs);
        EXPECT_TRUE(connection::EndUnfinished());
    }
}

// Off frames sent into a lost link wait for the machine's pages; refused when
// they go again, they are not taken, whatever they waited for: the close
// does not count them as taken once the machine is heard.
TEST_F(OutputCheckFixture, AnOffFrameWaitingForThePagesThatIsRefusedIsNotTakenAtClose)
{
    OwnRun run(BrakeStep, 0, 3);
    auto& [h, x, k] = run;
    h.talking = false;
    h.EmptyTicks(21);
    run.Tick();  // the stop: [03 70 00] into the silence, kept
    ASSERT_EQ(1u, k.pendingOff.frames.size());
    // Heard again, its page showing the brake still on: it missed the frame.
    ReceiveLater(h, {ScrubberPage(1, ImageShowing({kBrakeShowsOn}))});
    h.adapter.refuses = [](const CanFrameRecord& f) { return f.Identifier == protocol::IdDiagCommand; };
    run.Tick();        // sent again, refused
    DiagnosticOff(x);  // the close presses nothing more
    std::vector<std::string> boxes;
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });
    testing::internal::CaptureStderr();
    CloseStep(x);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<std::string>{kCloseRefused}, boxes);
    EXPECT_FALSE(k.pendingOff.empty());
    EXPECT_TRUE(connection::EndUnfinished());
}

}  // namespace
