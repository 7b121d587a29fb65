// The write mode's end after a download written whole, judged by the drive's
// own frames: delivered only once the drive is heard across it at its own
// pace (its frames before the end and after it no further apart than its
// recent gaps allow), with a frame of the drive's between two end frames
// (else the pair goes again right after its next frame). Another node's
// frames, and the drive's frames queued before the end, never deliver it; a
// silence straddling the end leaves it owed, and it goes again once the drive
// is heard. Until it is delivered the program's end is unfinished; a close or
// Ctrl+Z meanwhile says so. A refused end goes again from the receive ticks at
// a bounded pace, without a pause there.
#include <gtest/gtest.h>

#include "connection/ProgramEnd.h"
#include "tests/host_transfer/TransferFixture.h"

using namespace host;

namespace {

constexpr const char* kDoubt = "Successful Sending of \r\nNew EEPROM Data\r\nWrite mode may still be open";
const std::string kEnded = std::string(kWrittenStatus) + kWriteModeEndedLine;

bool IsEndFrame(const CanFrameRecord& f)
{
    return f.Identifier == 0x001 && f.PayloadLength == 5 && f.Payload[1] == 0x03 && f.Payload[2] == 0x18 &&
           f.Payload[4] == 0;
}

class WriteModeEnd : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        std::array<uint8_t, 256> image = MachineImage();
        for (int a : {0x10, 0x7E, 0xF5}) image[size_t(a)] ^= 0x5A;
        WriteAll(Path("changed.stu"), SetupText(image));
        values.ReplyCode = "80";
        // Every end frame the host offers the adapter, taken or refused, and
        // when.
        bus.host.beforeTransmit = [this](const CanFrameRecord& f) {
            if (IsEndFrame(f)) endOffered.push_back(clock.now);
            if (onEndOffered && IsEndFrame(f)) onEndOffered();
        };
        // What may never be: the drive in write mode while the transfer
        // counts its end delivered, or while the program's end would be a
        // clean one after the write; a status that says write mode ended.
        timeline.AddStepper(1, [this] {
            if (transfer.Writing() || transfer.LinesConfirmed() < 16 || !DriveInWriteMode()) return;
            if (!transfer.WriteModeOpen()) ++claimedWhileOpen;
            if (!connection::EndUnfinished()) ++cleanWhileOpen;
            if (mainWindow.status.find("Write mode ended") != std::string::npos) ++saidWhileOpen;
        });
    }
    double MachineMs() const { return double(clock.now - start) / 1e6; }
    bool DriveInWriteMode() { return machine.HostSide().Drive().writeMode; }
    bool Silent() const { return MachineMs() < silentUntilMs; }
    // The drive silent and deaf for ms from now.
    void Silence(double ms)
    {
        machine.SilenceFor(MachineMs(), ms);
        silentUntilMs = MachineMs() + ms;
    }
    // Runs the write until its last line is confirmed.
    void WriteEveryLine()
    {
        StartProgram("changed.stu");
        ASSERT_TRUE(timeline.RunUntil([this] { return transfer.LinesConfirmed() == 16; }, 20'000));
    }
    void ExpectNothingClaimedWhileOpen() const
    {
        EXPECT_EQ(claimedWhileOpen, 0) << "ms the end counted delivered with the drive in write mode";
        EXPECT_EQ(cleanWhileOpen, 0) << "ms a close would have ended clean with the drive in write mode";
        EXPECT_EQ(saidWhileOpen, 0) << "ms the status said write mode ended with the drive in it";
    }
    void ExpectDelivered()
    {
        EXPECT_FALSE(DriveInWriteMode());
        EXPECT_FALSE(transfer.WriteModeOpen());
        EXPECT_FALSE(connection::EndUnfinished());
        EXPECT_EQ(mainWindow.status, kEnded);
    }

    std::vector<int64_t> endOffered;
    std::function<void()> onEndOffered;
    double silentUntilMs = -1;
    int claimedWhileOpen = 0, cleanWhileOpen = 0, saidWhileOpen = 0;
};

// Frames of other nodes on the bus while the drive is silent.
enum class Others { None, Every10ms };

struct SilenceCase {
    const char* name;
    int pageMs;
    double afterAckMs;  // the silence begins so long after the last line's acknowledgement
    Others others;
};

void PrintTo(const SilenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteModeEndSilence : public WriteModeEnd, public ::testing::WithParamInterface<SilenceCase> {};

// The drive silent and deaf for 3 s, from a moment after it acknowledged the
// last line: the end pair (0.4 s after it here) goes into the silence, or
// the silence comes between the end and the drive's next page. Nothing
// counts it delivered while the drive is not heard after it: not another
// node's pages (0x080 of node 28, CR pages 0x340 and 0x371), not a line half
// without an address (0x08E), which say nothing of the drive. Nothing goes
// into the silence again; the status says that write mode may still be open
// (once frames come: with none at all the link's own "CAN Disconnected"
// stands). Heard again after the silence, the end goes once more and is
// delivered: the status says so, and nothing is left undone.
TEST_P(WriteModeEndSilence, IsDeliveredOnlyOnceTheDriveIsHeardAcrossIt)
{
    const SilenceCase& c = GetParam();
    machine.Options().pageIntervalMs = c.pageMs;
    constexpr double kSilentMs = 3'000;
    double ackAt = -1;
    bool endInSilence = false;
    const auto record = machine.onReceived;
    machine.onReceived = [&](double t, const CanFrameRecord& f) {
        record(t, f);
        if (ackAt < 0 && f.Identifier == 0x00E && LineRequests(15) >= 1) ackAt = t;
        if (IsEndFrame(f) && Silent()) endInSilence = true;
    };
    timeline.AddStepper(1, [&] {
        if (ackAt >= 0 && silentUntilMs < 0 && MachineMs() >= ackAt + c.afterAckMs) Silence(kSilentMs);
    });
    timeline.AddStepper(10, [&] {
        // From the end on: the line halves would otherwise hold the end back.
        if (c.others == Others::None || !Silent() || endOffered.size() < 2) return;
        bus.host.inbox.push_back(MakeDataFrame(0x080, {28, 1, 2, 3, 4, 5, 6, 7}));
        bus.host.inbox.push_back(MakeDataFrame(0x340, {1, 0, 0, 1, 0, 0, 0, 0}));
        bus.host.inbox.push_back(MakeDataFrame(0x371, {1, 0, 0, 0, 0, 0, 0, 0}));
        bus.host.inbox.push_back(MakeDataFrame(0x08E, {29, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    });
    timeline.RunFor(2 * c.pageMs);
    WriteEveryLine();
    ASSERT_TRUE(timeline.RunUntil([&] { return silentUntilMs >= 0; }, 5'000));
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));

    // Well into the silence, more than the link-loss time after the end.
    timeline.RunFor(silentUntilMs - MachineMs() - 500);
    if (endInSilence) {
        EXPECT_TRUE(DriveInWriteMode());
        EXPECT_TRUE(transfer.WriteModeOpen());
        EXPECT_TRUE(connection::EndUnfinished());
        EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0})) << "an end sent into the silence";
        EXPECT_EQ(mainWindow.status, c.others == Others::None ? "CAN Disconnected" : kDoubt);
    }
    // Heard again: once more, delivered.
    timeline.RunFor(500 + 3 * c.pageMs + 1'000);
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
    const std::vector<int> requests = WriteModeRequests();
    EXPECT_TRUE(requests == (std::vector<int>{1, 1, 0, 0}) || requests == (std::vector<int>{1, 1, 0, 0, 0, 0}))
        << ::testing::PrintToString(requests);
    EXPECT_EQ(requests.size(), endInSilence ? 6u : requests.size());
    EXPECT_EQ(boxes.size(), 1u) << "the confirmation only";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteModeEndSilence,
                         ::testing::Values(SilenceCase{"AtTheAck10ms", 10, 0, Others::None},
                                           SilenceCase{"At50ms10msOthers", 10, 50, Others::Every10ms},
                                           SilenceCase{"At150ms100msOthers", 100, 150, Others::Every10ms},
                                           SilenceCase{"At300ms500ms", 500, 300, Others::None},
                                           SilenceCase{"JustAfterTheEnd10msOthers", 10, 405, Others::Every10ms},
                                           SilenceCase{"JustAfterTheEnd500msOthers", 500, 405, Others::Every10ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// The drive's pace around the end pair, which goes out as the drive falls
// silent and deaf for less than the link-loss time (a cut cable, a drive
// that drops off the bus), at each page rate; a drive whose pace changes as
// the end goes; a drive heard only once before it. A silence between two of
// a slow drive's pages leaves no gap to see: only its frames around a copy
// sent after one of them say that the drive was listening. The end is never
// counted delivered, nor the status said so, while the drive is in write
// mode; once the drive is heard again it is delivered, in one or two pairs
// where no silence swallowed one (a page between the first pair's frames, or
// none), two where one did. A drive heard all along is never said to be
// perhaps in write mode.
struct PaceCase {
    const char* name;
    int pageMs;            // kOnce: one page during the write; kNever: none
    double silentMs;       // from the end's first frame on; 0: none
    int pageMsFromTheEnd;  // the drive's pages from the end's first frame on; 0: unchanged
};
constexpr int kOnce = 1'000'000, kNever = 1'000'001;

void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteModeEndPace : public WriteModeEnd, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(WriteModeEndPace, IsDeliveredOnlyOnceTheDriveIsHeardAcrossItAtItsOwnPace)
{
    const PaceCase& c = GetParam();
    machine.Options().pageIntervalMs = c.pageMs;
    onEndOffered = [&] {
        if (silentUntilMs >= 0) return;
        if (c.pageMsFromTheEnd) machine.Options().pageIntervalMs = c.pageMsFromTheEnd;
        if (c.silentMs > 0)
            Silence(c.silentMs);
        else
            silentUntilMs = MachineMs();
    };
    bool doubtSaid = false;
    timeline.AddStepper(1, [&] {
        if (mainWindow.status.find("Write mode may still be open") != std::string::npos) doubtSaid = true;
    });
    // A drive heard once or not at all while the file was written: its
    // pages from the end on come as the machine's would (its next round is
    // long after).
    bool pagedOnce = false;
    if (c.pageMs >= kOnce)
        timeline.AddStepper(1, [&] {
            const bool once = c.pageMs == kOnce && !pagedOnce && transfer.LinesConfirmed() == 8;
            const bool fromTheEnd = silentUntilMs >= 0 && int64_t(MachineMs()) % c.pageMsFromTheEnd == 0;
            if (once || fromTheEnd) bus.host.inbox.push_back(MakeDataFrame(0x080, {29, 1, 0, 0, 0, 0, 0, 0}));
            pagedOnce = pagedOnce || once;
        });
    timeline.RunFor(2 * std::min(c.pageMs, 1'000));
    WriteEveryLine();
    ASSERT_TRUE(timeline.RunUntil([&] { return silentUntilMs >= 0; }, 5'000));
    const int pageMs = c.pageMsFromTheEnd ? c.pageMsFromTheEnd : c.pageMs;
    ASSERT_TRUE(timeline.RunUntil([&] { return !transfer.WriteModeOpen(); }, c.silentMs + 4 * pageMs + 2'000))
        << mainWindow.status;
    timeline.RunFor(4 * pageMs);
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
    const std::vector<int> requests = WriteModeRequests();
    if (c.silentMs > 0) {
        EXPECT_EQ(requests, (std::vector<int>{1, 1, 0, 0, 0, 0})) << "once more after the silence";
    } else {
        EXPECT_TRUE(requests == (std::vector<int>{1, 1, 0, 0}) || requests == (std::vector<int>{1, 1, 0, 0, 0, 0}))
            << ::testing::PrintToString(requests);
        EXPECT_FALSE(doubtSaid) << "a drive heard all along";
    }
    EXPECT_EQ(boxes.size(), 1u) << "the confirmation only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteModeEndPace,
    ::testing::Values(PaceCase{"Silent100ms10ms", 10, 100, 0}, PaceCase{"Silent300ms10ms", 10, 300, 0},
                      PaceCase{"Silent800ms10ms", 10, 800, 0}, PaceCase{"Silent100ms100ms", 100, 100, 0},
                      PaceCase{"Silent300ms100ms", 100, 300, 0}, PaceCase{"Silent800ms100ms", 100, 800, 0},
                      PaceCase{"Silent100ms500ms", 500, 100, 0}, PaceCase{"Silent300ms500ms", 500, 300, 0},
                      PaceCase{"Silent800ms500ms", 500, 800, 0}, PaceCase{"From10To500ms", 10, 0, 500},
                      PaceCase{"From500To10ms", 500, 0, 10}, PaceCase{"From10To500msSilent300ms", 10, 300, 500},
                      PaceCase{"HeardOnceBefore", kOnce, 0, 500}, PaceCase{"NotHeardBefore", kNever, 0, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// The host's adapter puts every frame on the bus 6 ms after its transmit took
// it (a USB adapter's buffer), the drive paging every 100 or 10 ms. As the
// end's first frame is offered, the drive sends one page 1, 5 or 9 ms after
// that transmit and is silent and deaf for 30 ms from that page on: the page
// reaches the host while the end frame may still be in the adapter, and the
// first pair (on the bus 6 and 16 ms after the first transmit) falls inside
// the silence (at 9 ms the first frame reached the drive just before it). A
// frame the adapter received before an end frame can have left it is no
// frame after that end frame: the pair goes again once the drive is heard,
// and the end is never counted delivered while the drive is in write mode.
struct LateAdapterCase {
    const char* name;
    int pageMs;
    int pageAfterMs;  // the drive's page so long after the first end frame's transmit
};

void PrintTo(const LateAdapterCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteModeEndLateAdapter : public WriteModeEnd, public ::testing::WithParamInterface<LateAdapterCase> {};

TEST_P(WriteModeEndLateAdapter, ADrivesFrameBeforeTheEndLeftTheAdapterIsNotAfterIt)
{
    const LateAdapterCase& c = GetParam();
    constexpr int64_t kMsNs = 1'000'000;
    machine.Options().pageIntervalMs = c.pageMs;
    bus.host.nowNs = [this] { return clock.now; };
    bus.host.delayNs = 6 * kMsNs;
    int64_t firstEndAt = -1;
    onEndOffered = [&] {
        if (firstEndAt < 0) firstEndAt = clock.now;
    };
    int pagesSent = 0;
    onMachineStep = [&] {
        if (firstEndAt < 0 || pagesSent > 0 || clock.now < firstEndAt + c.pageAfterMs * kMsNs) return;
        const sim::SimOptions& o = machine.Options();
        pagesSent += machine.SendNow(
            sim::ScrubberPageFrame(o.node, machine.NextScrubberPage(), MachineMs(), o.customerId), bus.machine);
        Silence(30);
    };
    timeline.RunFor(2 * c.pageMs);
    WriteEveryLine();
    ASSERT_TRUE(timeline.RunUntil([&] { return !transfer.WriteModeOpen(); }, 5'000)) << mainWindow.status;
    timeline.RunFor(4 * c.pageMs);
    ASSERT_EQ(pagesSent, 1) << "the drive's page as the end went";
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0})) << "once more after the drive's next frame";
    EXPECT_EQ(boxes.size(), 1u) << "the confirmation only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteModeEndLateAdapter,
    ::testing::Values(LateAdapterCase{"Page1msAfter100ms", 100, 1}, LateAdapterCase{"Page5msAfter100ms", 100, 5},
                      LateAdapterCase{"Page9msAfter100ms", 100, 9}, LateAdapterCase{"Page1msAfter10ms", 10, 1},
                      LateAdapterCase{"Page5msAfter10ms", 10, 5}, LateAdapterCase{"Page9msAfter10ms", 10, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// The drive's own frames that were waiting in the adapter when the end went
// (a page, an addressed reply) came before it, however late they are taken:
// with the drive silent and deaf from the end on, they do not deliver it.
TEST_F(WriteModeEnd, TheDrivesFramesQueuedBeforeTheEndDoNotDeliverIt)
{
    onEndOffered = [this] {
        if (silentUntilMs >= 0) return;
        bus.host.inbox.push_back(MakeDataFrame(0x080, {29, 1, 2, 3, 4, 5, 6, 7}));
        bus.host.inbox.push_back(MakeDataFrame(0x081, {29, 0x03, 0x86, 0, 1, 0, 0, 0}));
        Silence(2'000);
    };
    WriteEveryLine();
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    timeline.RunFor(900);
    EXPECT_TRUE(DriveInWriteMode());
    EXPECT_TRUE(transfer.WriteModeOpen());
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_EQ(mainWindow.status, kWrittenStatus) << "not yet said: the link-loss time has not passed";
    timeline.RunFor(2'000);
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
    EXPECT_EQ(WriteModeRequests(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
}

// The adapter refuses every transmit from the last line's acknowledgement on
// (the drive heard every 10 ms): the end goes again from the receive ticks at
// most every 0.3 s, its two frames at least 10 ms apart by the clock, and the
// receive ticks never pause. Taken again, it is delivered and the status
// says so.
TEST_F(WriteModeEnd, ARefusedEndGoesAgainAtABoundedPaceWithoutAPauseInTheReceiveTicks)
{
    int receivePauses = 0, heardRuns = 0;
    const auto heard = link.parts.afterReceive;
    ASSERT_TRUE(heard);
    link.parts.afterReceive = [&](bool took) {
        const size_t before = pauses.size();
        heard(took);
        ++heardRuns;
        receivePauses += int(pauses.size() - before);
    };
    WriteEveryLine();
    bus.host.refusing = true;
    ASSERT_TRUE(RunUntilState(ST_CONNECTED)) << mainWindow.status;
    EXPECT_EQ(mainWindow.status, kDoubt);
    ASSERT_EQ(endOffered.size(), 2u) << "the step's pair";
    heardRuns = 0;
    timeline.RunFor(3'000);
    EXPECT_GE(heardRuns, 250);
    EXPECT_EQ(receivePauses, 0);
    // After the step's pair: pairs, a pair's frames 10 ms apart or more, a
    // pair at most every 300 ms.
    const std::vector<int64_t> again(endOffered.begin() + 2, endOffered.end());
    EXPECT_GE(again.size(), 2u * 8);
    EXPECT_LE(again.size(), 2u * 11);
    for (size_t k = 0; k + 1 < again.size(); k += 2) EXPECT_GE(again[k + 1] - again[k], 10'000'000) << k;
    for (size_t k = 2; k < again.size(); k += 2) EXPECT_GE(again[k] - again[k - 2], 300'000'000) << k;
    EXPECT_TRUE(DriveInWriteMode());
    EXPECT_TRUE(connection::EndUnfinished());
    EXPECT_EQ(mainWindow.status, kDoubt);

    bus.host.refusing = false;
    timeline.RunFor(1'000);
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
    EXPECT_EQ(receivePauses, 0);
}

// The program's end after the last line, the end pair gone: with the drive
// silent and deaf from the end on, the close sends it once more, waits no
// longer than two of the drive's paces with their margin (the link-loss time
// at least) for the drive, and says that the controller may still be in
// write mode; the end is unfinished. On a healthy bus whose drive pages only
// every 500 ms, the close sends it again after the drive's next page, hears
// the drive across that and says nothing.
struct CloseCase {
    const char* name;
    int pageMs;
    bool deaf;          // the drive silent and deaf from the end on
    double afterMs;     // the close so long after the end pair
    size_t closeSends;  // end frames the close sends
    double waitsMs;     // the close waits no longer
    const char* said;   // on the error output; empty: nothing
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteModeEndClose : public WriteModeEnd, public ::testing::WithParamInterface<CloseCase> {};

constexpr const char* kNotHeard =
    "Setup download written (16 of 16 lines confirmed), but the controller may still be in write mode (the "
    "controller was not heard when its end was sent). Switch the controller off and on.";

TEST_P(WriteModeEndClose, SaysWhatTheDriveWasNotHeardAcross)
{
    const CloseCase& c = GetParam();
    machine.Options().pageIntervalMs = c.pageMs;
    if (c.deaf)
        onEndOffered = [this] {
            if (silentUntilMs < 0) Silence(60'000);
        };
    timeline.RunFor(2 * c.pageMs);
    WriteEveryLine();
    ASSERT_TRUE(timeline.RunUntil([this] { return endOffered.size() == 2; }, 5'000));
    timeline.RunFor(c.afterMs);
    const size_t offeredBefore = endOffered.size();
    const size_t boxesBefore = boxes.size();
    testing::internal::CaptureStderr();
    const int64_t closing = clock.now;
    connection::RunSafeStop();
    const int64_t closed = clock.now;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LE(closed - closing, int64_t(c.waitsMs * 1e6)) << "the close's wait is bounded";
    EXPECT_EQ(endOffered.size(), offeredBefore + c.closeSends) << "the close's pairs where it is owed";
    if (*c.said) {
        EXPECT_EQ(said, std::string(c.said) + "\n");
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back(), std::string("WRITE MODE NOT ENDED|") + c.said);
        EXPECT_TRUE(connection::EndUnfinished());
        EXPECT_TRUE(DriveInWriteMode());
    } else {
        EXPECT_EQ(said, "");
        EXPECT_EQ(boxes.size(), boxesBefore);
        EXPECT_FALSE(connection::EndUnfinished());
        EXPECT_FALSE(DriveInWriteMode());
    }
    EXPECT_EQ(connection::Conn().AdapterOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteModeEndClose,
                         ::testing::Values(CloseCase{"DeafAtOnce10ms", 10, true, 0, 2, 1'100, kNotHeard},
                                           CloseCase{"Deaf500msLater10ms", 10, true, 500, 2, 1'100, kNotHeard},
                                           CloseCase{"Deaf2sLater500ms", 500, true, 2'000, 2, 1'600, kNotHeard},
                                           CloseCase{"HealthyAtOnce500ms", 500, false, 0, 4, 1'600, ""},
                                           CloseCase{"Healthy2sLater10ms", 10, false, 2'000, 0, 1'100, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Z after the last line, the drive silent and deaf from the end on: the
// end goes once more and, not heard across, what is left is said at once on
// the error output, its box after the continue. Once the drive is heard
// again the end is delivered and nothing is left undone.
TEST_F(WriteModeEnd, CtrlZBeforeTheEndIsDeliveredSaysWhatIsLeft)
{
    onEndOffered = [this] {
        if (silentUntilMs < 0) Silence(3'000);
    };
    WriteEveryLine();
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    timeline.RunFor(100);
    const size_t boxesBefore = boxes.size();
    testing::internal::CaptureStderr();
    connection::RunBeforeSuspend();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string text =
        "Setup download written (16 of 16 lines confirmed), but the controller may still be in write mode: its end "
        "goes out again as soon as the adapter takes it and the controller is heard.";
    EXPECT_EQ(said, text + "\n");
    EXPECT_EQ(boxes.size(), boxesBefore) << "no box before the program stops";
    EXPECT_TRUE(connection::EndUnfinished());
    connection::ShowBoxesHeldBySuspend();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back(), "WRITE MODE NOT ENDED|" + text);

    timeline.RunFor(silentUntilMs - MachineMs() + 1'000);
    ExpectDelivered();
    ExpectNothingClaimedWhileOpen();
}

}  // namespace
