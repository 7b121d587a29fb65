/*
 * Tests BootloaderLink against a FakeAdapter. IAP_Can_Send turns a request code into one frame,
 * traces it in Text1 and marks the state as asked. IAP_Can_Receive reads one batch, counts empty
 * reads toward a failure and traces each frame. It changes DownloadState only for a frame from the
 * mode's device that answers the state now waiting with its request out. The fixture's helpers set
 * DownloadState into a chosen phase before each receive, and the last two tests check the
 * page-check version rule and the page sum by themselves.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "firmware/BootloaderLink.h"
#include "protocol/Bootloader.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"

using namespace firmware;

namespace {

using protocol::BootPayload;
// Wraps protocol::BootFrame so rows can give just an identifier and up to eight bytes.
CanFrameRecord Frame(uint32_t id, const BootPayload& d)
{
    return protocol::BootFrame(id, d);
}
// Per the traces below, AckPattern(first, rest) puts first in byte 0 and rest in the other seven.
// For example, Pattern(0x10, 0x11) traces as "16  17  17  17  17  17  17  17".
constexpr BootPayload Pattern(uint8_t first, uint8_t rest)
{
    return protocol::AckPattern(first, rest);
}

// The link is constructed from s, image and boxes, so those members are declared before it. Tests
// change s and boxes between receives to place the download where a case needs it.
class LinkTest : public ::testing::Test {
protected:
    // The adapter is set open on channel 0 so sends reach the fake. The timer-stop and event-pump
    // hooks become counters, and the image is filled with FwImageSize bytes from hexfile::Bytes.
    void SetUp() override
    {
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 0;
        connection::Conn().AdapterOpen = 1;
        link.stopTimer = [this] { ++timerStops; };
        link.processEvents = [this] { ++pumps; };
        image.FwImage = hexfile::Bytes(FwImageSize, 9);
    }

    // One receive call that reads these frames.
    void Receive(std::vector<CanFrameRecord> frames)
    {
        // The fake returns this batch on the link's next read, so each call to this helper is
        // exactly one read.
        fake.receiveBatches.push_back(std::move(frames));
        link.IAP_Can_Receive();
    }
    // Sets up a download in mid data phase on page 1, with the byte count acknowledged and one
    // chunk sent and not yet acknowledged. The default version 2.0 is one that checks pages (see
    // PageChecksByVersion), and pages are 1024 bytes.
    void DataPhase(int32_t hexLength, int major = 2, int minor = 0, int16_t pageBytes = 1024)
    {
        image.HexLength = image.FwByteCount = hexLength;
        s.BootVersionMajor = int16_t(major);
        s.BootVersionMinor = int16_t(minor);
        s.PageBytes = pageBytes;
        s.ByteCountAcked = true;
        s.IapState = iap::DataPhase;
        s.PageNumber = 1;
        s.ChunkSent = true;
    }
    // The state waits for its answer: it was entered and its request went out.
    void Awaiting(int16_t state)
    {
        s.IapState = state;
        s.Asked = true;
    }
    int32_t Sum(int32_t from, int32_t to) const
    {
        return std::accumulate(image.FwImage.begin() + from, image.FwImage.begin() + to, 0);
    }

    FakeAdapter fake;
    ProgramHarness harness{fake};
    DownloadState s;
    FirmwareImage image;
    DownloadBoxes boxes;
    BootloaderLink link{s, image, boxes};
    int timerStops = 0, pumps = 0;
};

// ---- sending ----

TEST_F(LinkTest, EveryRequestCode)
{
    // The inputs make each payload traceable. FwStartAddress 134250496 is 0x08008000, which
    // appears after 0x02 in code 13. FwByteSum 123456 is 0x0001E240: big-endian in code 14 and
    // little-endian in code 16. PageSum 0x01020304 is followed by PageNumber 3 in code 26.
    s.NodeBase = 0x40;
    s.ModelCode = 29;
    s.LastChunkBytes = 4;
    s.PageSum = 0x01020304;
    s.PageNumber = 3;
    image.FwStartAddress = 134250496;
    image.FwByteSum = 123456;
    image.FwByteCount = 0x00012345;
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 99};
    struct Row {
        int16_t code;
        uint32_t id;
        uint8_t length;
        BootPayload d;
    };
    // With NodeBase 0x40, the four data codes go to NodeBase + code - 3 (code 18 to 0x04F, 25 to
    // 0x056) and carry the first eight data bytes. The ninth byte, 99, is never sent.
    const std::vector<Row> rows = {
        {8, 0x001, 5, {29, 0x03, 0x27, 0, 0, 0, 0, 0}},
        {9, 0x048, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {10, 0x040, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {11, 0x045, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {12, 0x048, 8, Pattern(0x88, 0x88)},
        {13, 0x048, 8, {0x02, 0x08, 0x00, 0x80, 0x00, 0x9A, 0, 0}},
        {14, 0x048, 8, {0x03, 0x00, 0x01, 0xE2, 0x40, 0x9B, 0, 0}},
        {15, 0x048, 8, {0x04, 0x00, 0x01, 0x23, 0x45, 0x9C, 0, 0}},
        {16, 0x048, 8, {0x06, 0x40, 0xE2, 0x01, 0x00, 0x9D, 0, 0}},
        {17, 0x048, 8, {0x05, 4, 0, 0, 0, 0x90, 0, 0}},
        {18, 0x04F, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {21, 0x052, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {22, 0x053, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {25, 0x056, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {26, 0x048, 8, {0x07, 0x01, 0x02, 0x03, 0x04, 0x9E, 3, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        fake.transmitted.clear();
        link.IAP_Can_Send(r.code, data);
        ASSERT_EQ(fake.transmitted.size(), 1u);
        const CanFrameRecord& f = fake.transmitted[0];
        EXPECT_EQ(f.Identifier, r.id);
        EXPECT_EQ(f.PayloadLength, r.length);
        EXPECT_TRUE(std::equal(r.d.begin(), r.d.end(), f.Payload));
        // The sum is zero only if all four flags are clear, so each frame is a standard,
        // non-remote data frame.
        EXPECT_EQ(f.IsExtended + f.IsRemote + f.TransmitMode + f.ReceiveTimeValid, 0);
    }
    EXPECT_EQ(fake.calls.back().channel, 0);
    fake.transmitted.clear();
    // Codes 7 and 27 build no frame, so nothing is transmitted.
    link.IAP_Can_Send(7, data);
    link.IAP_Can_Send(27, data);
    EXPECT_TRUE(fake.transmitted.empty());
}

TEST_F(LinkTest, SendTracesEvenARefusedTransmit)
{
    s.NodeBase = 0x40;
    fake.transmitResult = -1;
    // The transmit is refused (-1), but the line is still traced. The identifier is shown in
    // decimal: 72 is 0x48, that is NodeBase 0x40 plus 8.
    link.IAP_Can_Send(req::Probe, s.ChunkFrame1.data());
    EXPECT_EQ(boxes.Text1.Text, "Send:0  0    0  72    0  0  0  0  0  0  0  0\r\n");

    // Selective: hand-over first, then base 0 after it.
    boxes.Text1.Text.clear();
    s.NodeBase = 0;
    s.ModelCode = 29;
    // With NodeBase 0, the three requests go to identifiers 1, 5 and 8. The start address payload
    // shows the zero FwStartAddress of this fixture.
    link.IAP_Can_Send(req::EnterSelected, s.ChunkFrame1.data());
    link.IAP_Can_Send(req::ReadVersion, s.ChunkFrame1.data());
    link.IAP_Can_Send(req::StartAddress, s.ChunkFrame1.data());
    EXPECT_EQ(boxes.Text1.Text,
              "Send:0  0    0  1    29  3  39  0  0  0  0  0\r\n"
              "Send:0  0    0  5    0  0  0  0  0  0  0  0\r\n"
              "Send:0  0    0  8    2  0  0  0  0  154  0  0\r\n");
    // Text1 keeps its last 8 lines.
    for (int i = 0; i < 20; ++i) link.IAP_Can_Send(req::Probe, s.ChunkFrame1.data());
    // Twenty more sends leave exactly eight line breaks, so older lines are dropped from the
    // front.
    EXPECT_EQ(std::count(boxes.Text1.Text.begin(), boxes.Text1.Text.end(), '\n'), 8);
}

// ---- receiving ----

TEST_F(LinkTest, EmptyAndFailedReads)
{
    // No batch is queued, so the fake reports nothing to read. The link then skips the receive
    // call, reads the error once, shows count and result as 0 and 0, counts one empty tick and
    // pumps events once.
    link.IAP_Can_Receive();
    EXPECT_EQ(fake.Count("receive"), 0);
    EXPECT_EQ(fake.Count("readerr"), 1);
    EXPECT_EQ(boxes.Text3.Text, "0");
    EXPECT_EQ(boxes.Text4.Text, "0");
    EXPECT_EQ(s.NoDataTicks, 1);
    EXPECT_EQ(pumps, 1);

    // A negative count is also an empty read. A count of 3 with result -5 shows both numbers in
    // Text3 and Text4 and counts a third empty tick.
    fake.receiveNums = {-1};
    link.IAP_Can_Receive();
    fake.receiveNums = {3};
    fake.receiveResults = {-5};
    link.IAP_Can_Receive();
    EXPECT_EQ(boxes.Text3.Text, "3");
    EXPECT_EQ(boxes.Text4.Text, "-5");
    EXPECT_EQ(s.NoDataTicks, 3);

    Receive({Frame(0x123, {})});
    EXPECT_EQ(s.NoDataTicks, 0);  // any frame counts as read
}

TEST_F(LinkTest, The501stEmptyReadEndsTheDownloadInEitherLanguage)
{
    for (int16_t chinese : {0, 1}) {
        SCOPED_TRACE(chinese);
        // The state is rebuilt for each language. AdapterOpen is set again because the previous
        // round's failure closed the adapter.
        s = DownloadState{};
        boxes = DownloadBoxes{};
        s.ChineseTexts = chinese;
        s.DownloadMode = ModeSelectiveController;
        s.Downloading = true;
        s.IapState = iap::DataPhase;
        s.ChunkPosition = 320;
        boxes.ProgressBar1 = 40;
        boxes.Start_Load.Enabled = boxes.Panel_Force_Load.Enabled = false;
        boxes.Soft_Load.Caption = "Ongoing";
        connection::Conn().AdapterOpen = 1;
        timerStops = 0;
        // 500 empty reads are tolerated: the state stays in the data phase and the timer is not
        // stopped.
        for (int i = 0; i < 500; ++i) link.IAP_Can_Receive();
        EXPECT_EQ(s.IapState, iap::DataPhase);
        EXPECT_EQ(timerStops, 0);
        const int closes = fake.Count("close");
        // The 501st empty read stops the timer and closes the adapter. It also resets the position
        // and progress, re-enables both load buttons, restores the mode's caption and writes the
        // language's failure line.
        link.IAP_Can_Receive();
        EXPECT_EQ(s.IapState, iap::Failed);
        EXPECT_EQ(timerStops, 1);
        EXPECT_FALSE(s.Downloading);
        EXPECT_EQ(s.ChunkPosition, 0);
        EXPECT_EQ(boxes.ProgressBar1, 0);
        EXPECT_EQ(connection::Conn().AdapterOpen, 0);
        EXPECT_EQ(fake.Count("close"), closes + 1);
        EXPECT_TRUE(boxes.Start_Load.Enabled && boxes.Panel_Force_Load.Enabled);
        EXPECT_EQ(boxes.Soft_Load.Caption, chinese ? "选择下载控制器固件" : "Selective Controller FW Download");
        EXPECT_EQ(boxes.Status.Text, chinese ? " 下载失败！没有收到任何控制器的数据，请检查通讯和电源\r\n"
                                             : " Download Faile! Don't receivev any data from controller, please check "
                                               "communication and power\r\n");
    }
}

TEST_F(LinkTest, BatchesOfSixtyAreReadAndMoreAreDropped)
{
    DataPhase(100000);
    // 61 frames is more than a read takes. The whole batch is dropped: the adapter is cleared and
    // its error read, nothing is traced and nothing is acknowledged, yet the read still ends the
    // empty-tick count.
    Receive(std::vector<CanFrameRecord>(61, Frame(0x069, Pattern(0x10, 0x10))));
    EXPECT_EQ(s.ChunkPosition, 0);
    EXPECT_EQ(fake.Count("clear"), 1);
    EXPECT_EQ(fake.Count("readerr"), 1);
    EXPECT_TRUE(boxes.Text1.Text.empty());
    EXPECT_EQ(s.NoDataTicks, 0);

    // Sixty are examined in order: the first acknowledges the chunk sent,
    // the others find none outstanding; each is traced.
    std::vector<CanFrameRecord> sixty(59, Frame(0x069, Pattern(0x10, 0x10)));
    sixty.push_back(Frame(0x069, Pattern(0x10, 0x11)));
    Receive(sixty);
    // Only the first acknowledgement counts, advancing the position by one 32-byte chunk from 0 to
    // 32.
    EXPECT_EQ(s.ChunkPosition, 32);
    EXPECT_NE(boxes.Text1.Text.find("16  17  17  17  17  17  17  17"), std::string::npos);

    // An adapter that claims more frames than it was given room for.
    s.ChunkSent = true;
    // The fake returns 200 for a single queued frame. The batch is dropped and cleared as with 61,
    // and the position stays at 32.
    fake.receiveResults = {200};
    Receive({Frame(0x069, Pattern(0x10, 0x10))});
    EXPECT_EQ(s.ChunkPosition, 32);
    EXPECT_EQ(fake.Count("clear"), 2);
}

TEST_F(LinkTest, SelectiveHandOver)
{
    s.DownloadMode = ModeSelectiveController;
    s.ModelCode = 29;
    // The echo before the model was seen counts for nothing.
    Receive({Frame(0x081, {29, 3, 0x27})});
    EXPECT_FALSE(s.HandOverAcked);
    // The 0x080 frame carries ModelCode 29 first, which sets ModelMatched. The 0x081 echo that
    // follows it in the same batch then acknowledges the hand-over.
    Receive({Frame(0x080, {29, 1, 2}), Frame(0x081, {29, 3, 0x27})});
    EXPECT_TRUE(s.ModelMatched);
    EXPECT_TRUE(s.HandOverAcked);

    // The bootloader's first status alone completes the hand-over at once.
    s = DownloadState{};
    s.DownloadMode = ModeSelectiveController;
    s.NodeBase = 0x40;
    // The status arriving while NodeBase is 0x40 sets the hand-over done, sets NodeBase to 0 and
    // marks the device found without any echo.
    Receive({Frame(0x080, {0x80})});
    EXPECT_TRUE(s.HandOverDone);
    EXPECT_FALSE(s.HandOverAcked);
    EXPECT_EQ(s.NodeBase, 0);
    EXPECT_TRUE(s.DeviceFound);
}

TEST_F(LinkTest, ForcedControllerFoundAndEnteredByOneStatus)
{
    s.DownloadMode = ModeForcedController;
    s.VersionAccepted = true;
    // Found while probing; entered only as the answer to the enter request.
    Awaiting(iap::Probe);
    // During probing the status marks the device found and clears VersionAccepted, but it does not
    // enter the download.
    Receive({Frame(0x060, {0x80})});
    EXPECT_TRUE(s.DeviceFound);
    EXPECT_FALSE(s.VersionAccepted);
    EXPECT_FALSE(s.DownloadEntered);
    s.IapState = iap::EnterDownload;
    s.Asked = false;
    // In EnterDownload, before the request is out, the same status is not an answer.
    Receive({Frame(0x060, {0x80})});
    EXPECT_FALSE(s.DownloadEntered);
    s.NodeBase = 0;
    Awaiting(iap::EnterDownload);
    // As the answer to the enter request it enters the download and sets NodeBase to 0x40.
    Receive({Frame(0x060, {0x80})});
    EXPECT_TRUE(s.DownloadEntered);
    EXPECT_EQ(s.NodeBase, 0x40);
    // A forced bootloader's status in a selective download moves nothing.
    s.DownloadMode = ModeSelectiveController;
    s.NodeBase = 0;
    Awaiting(iap::DataPhase);
    Receive({Frame(0x060, {0x80})});
    EXPECT_EQ(s.NodeBase, 0);
    s.DownloadMode = ModeForcedController;
    s.VersionAccepted = true;
    // In the data phase the status leaves VersionAccepted set; it is cleared only during probing.
    Receive({Frame(0x060, {0x80})});
    EXPECT_TRUE(s.VersionAccepted);
    // A failed check counts only as the answer to a final check asked for:
    // not in the data phase, nor in the final check before its request.
    Receive({Frame(0x060, {0x83})});
    EXPECT_FALSE(s.FinalCheckFailed);
    s.IapState = iap::FinalCheck;
    s.Asked = false;
    Receive({Frame(0x060, {0x83})});
    EXPECT_FALSE(s.FinalCheckFailed);
    Awaiting(iap::FinalCheck);
    Receive({Frame(0x080, {0x83})});
    EXPECT_FALSE(s.FinalCheckFailed);  // a controller's failure comes on 0x060 only
    // Both frames come in one read. The 0x83 answers the final check that was asked, and the 0x84
    // after it sets PageCheckDue.
    Receive({Frame(0x060, {0x83}), Frame(0x060, {0x84, 0, 0, 1, 2})});
    EXPECT_TRUE(s.FinalCheckFailed);
    EXPECT_TRUE(s.PageCheckDue);
}

TEST_F(LinkTest, ReplyFlagsOnlyWhileTheirStateWaitsForThem)
{
    struct Row {
        BootPayload d;
        // A pointer to a member lets each row name the acknowledgement flag its reply should set.
        bool DownloadState::*flag;
        int16_t state;
    };
    const std::vector<Row> rows = {
        {Pattern(0x99, 0x99), &DownloadState::PrepareAcked, iap::Prepare},
        {Pattern(0x02, 0x10), &DownloadState::StartAddressAcked, iap::StartAddress},
        {Pattern(0x03, 0x10), &DownloadState::ByteSumAcked, iap::ByteSum},
        {Pattern(0x04, 0x10), &DownloadState::ByteCountAcked, iap::ByteCount},
        {Pattern(0x05, 0x20), &DownloadState::DataEndAcked, iap::DataEnd},
        {Pattern(0x06, 0x30), &DownloadState::FinalCheckPassed, iap::FinalCheck},
    };
    for (int16_t mode : {ModeForcedController, ModeSelectiveController, ModeForcedPanel}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.state);
            s = DownloadState{};
            s.DownloadMode = mode;
            // These are the identifiers this test uses for the mode's own acknowledgements and for
            // another device's.
            const uint32_t own = mode == ModeForcedPanel ? 0x0E9 : 0x069;
            const uint32_t other = mode == ModeForcedPanel ? 0x089 : 0x0E9;
            // Another state waits (its request out), or the state's own request
            // has not gone out yet: nobody asked, nothing changes.
            Awaiting(r.state == iap::Prepare ? iap::ReadVersion : iap::Prepare);
            Receive({Frame(own, r.d)});
            EXPECT_FALSE(s.*r.flag) << mode;
            s.IapState = r.state;
            s.Asked = false;
            Receive({Frame(own, r.d)});
            EXPECT_FALSE(s.*r.flag) << mode;
            // Its request went out: the other device's identifier still counts for nothing.
            link.IAP_Can_Send(req::Probe, s.ChunkFrame1.data());
            EXPECT_TRUE(s.Asked);
            Receive({Frame(other, r.d)});
            EXPECT_FALSE(s.*r.flag) << mode;
            Receive({Frame(own, r.d)});
            EXPECT_TRUE(s.*r.flag) << mode;
        }
    }
}

TEST_F(LinkTest, EnteringAStateForgetsWhatWasAsked)
{
    s.Asked = true;
    // EnterState moves to the new state and clears Asked, so a reply to a request sent in an
    // earlier state cannot count.
    EnterState(s, iap::FinalCheck);
    EXPECT_EQ(s.IapState, iap::FinalCheck);
    EXPECT_FALSE(s.Asked);
    // A code that builds no frame sends nothing and asks nothing.
    link.IAP_Can_Send(7, s.ChunkFrame1.data());
    EXPECT_FALSE(s.Asked);
}

TEST_F(LinkTest, TheDevicesOwnFramesByMode)
{
    struct Row {
        int16_t mode;
        uint32_t id;
        uint8_t d0;
        bool own;
    };
    const Row rows[] = {
        {ModeForcedController, 0x060, 0x80, true},
        {ModeForcedController, 0x067, 1, true},
        {ModeForcedController, 0x069, 0x10, true},
        {ModeForcedController, 0x089, 0x10, false},
        {ModeForcedController, 0x0E0, 0x80, false},
        {ModeForcedController, 0x340, 0, false},
        {ModeForcedPanel, 0x0E0, 0x84, true},
        {ModeForcedPanel, 0x0E7, 3, true},
        {ModeForcedPanel, 0x0E9, 0x10, true},
        {ModeForcedPanel, 0x069, 0x10, false},
        {ModeSelectiveController, 0x087, 2, true},
        {ModeSelectiveController, 0x089, 0x10, true},
        {ModeSelectiveController, 0x080, 0x80, true},
        {ModeSelectiveController, 0x080, 0x84, true},
        // Every controller application's status page also comes on 0x080.
        {ModeSelectiveController, 0x080, 29, false},
        {ModeSelectiveController, 0x080, 31, false},
        {ModeSelectiveController, 0x081, 29, true},
        {ModeSelectiveController, 0x081, 31, false},
        {ModeSelectiveController, 0x069, 0x10, false},
    };
    for (const Row& r : rows) {
        s.DownloadMode = r.mode;
        s.ModelCode = 29;
        // Each frame carries {d0, 0x03, 0x27}. In selective mode 0x081 counts only with d0 equal
        // to ModelCode 29, and 0x080 counts for the bootloader status bytes 0x80 and 0x84 but not
        // for 29 or 31.
        EXPECT_EQ(r.own, FromDevice(s, Frame(r.id, {r.d0, 0x03, 0x27}))) << r.mode << " " << r.id << " " << int(r.d0);
    }
    // The device's frame ends a silence; another node's does not.
    s.DownloadMode = ModeForcedController;
    s.SilentSteps = 700;
    // Neither frame is among the forced controller's own frames in the table, so the silence of
    // 700 steps is kept.
    Receive({Frame(0x340, {}), Frame(0x080, {0x80})});
    EXPECT_EQ(s.SilentSteps, 700);
    // An acknowledgement on 0x069 is the device's own frame, so the count returns to 0 even though
    // 0x340 came first.
    Receive({Frame(0x340, {}), Frame(0x069, Pattern(0x99, 0x99))});
    EXPECT_EQ(s.SilentSteps, 0);
}

TEST_F(LinkTest, ChunkAcknowledgements)
{
    DataPhase(2500);
    s.ByteCountAcked = false;
    // Before the byte count is acknowledged, the chunk acknowledgement is only traced; 105 is
    // 0x069 in decimal.
    Receive({Frame(0x069, Pattern(0x10, 0x10))});
    EXPECT_EQ(s.ChunkPosition, 0);
    EXPECT_EQ(boxes.Text1.Text, "\r\nReceive:0  0    0  105    16  16  16  16  16  16  16  16\r\n");

    s.ByteCountAcked = true;
    s.ChunkSent = s.ChunkRepeat = true;
    s.ChunkWaitTicks = 5;
    // One acknowledgement counts per chunk sent: a second one, in the same
    // read or later, finds no chunk outstanding.
    Receive({Frame(0x089, Pattern(0x10, 0x10)), Frame(0x089, Pattern(0x10, 0x10))});
    // One chunk of 32 bytes: the sent and repeat flags clear and the wait ticks restart at 0.
    EXPECT_EQ(s.ChunkPosition, 32);
    EXPECT_FALSE(s.ChunkSent);
    EXPECT_FALSE(s.ChunkRepeat);
    EXPECT_EQ(s.ChunkWaitTicks, 0);
    Receive({Frame(0x089, Pattern(0x10, 0x10))});
    EXPECT_EQ(s.ChunkPosition, 32);
    // Nor does one count outside the data phase.
    s.ChunkSent = true;
    s.IapState = iap::PageCheck;
    Receive({Frame(0x069, Pattern(0x10, 0x10))});
    EXPECT_EQ(s.ChunkPosition, 32);
    s.IapState = iap::DataPhase;

    // A page boundary of a page-checking bootloader.
    s.ChunkPosition = 992;
    s.PageCheckDone = true;
    Receive({Frame(0x069, Pattern(0x10, 0x10))});
    EXPECT_EQ(s.ChunkPosition, 1024);
    EXPECT_EQ(s.IapState, iap::PageCheck);
    EXPECT_FALSE(s.PageCheckDone);

    // The last chunk, in both languages.
    for (int16_t chinese : {0, 1}) {
        s.ChineseTexts = chinese;
        // 2468 + 32 reaches the 2500-byte length. The last chunk holds 32 bytes, the state moves
        // to DataEnd and a fresh end acknowledgement is awaited. The status is rebuilt from
        // StatusBase plus the count and the end line.
        s.ChunkPosition = 2468;
        s.StatusBase = "base\r\n";
        s.DataEndAcked = true;
        s.IapState = iap::DataPhase;
        s.ChunkSent = true;
        Receive({Frame(0x069, Pattern(0x10, 0x10))});
        EXPECT_FALSE(s.ChunkSent);
        EXPECT_FALSE(s.Asked);
        EXPECT_EQ(s.LastChunkBytes, 32);
        EXPECT_EQ(s.ChunkPosition, 2500);
        EXPECT_EQ(s.IapState, iap::DataEnd);
        EXPECT_FALSE(s.DataEndAcked);
        EXPECT_EQ(
            boxes.Status.Text,
            chinese ? "base\r\n 正在下载固件程序数据，已下载：2500 Bytes \r\n 发送固件程序数据结束信号给控制器/面板\r\n"
                    : "base\r\n Downloading Firmware Data, Completed:2500 Bytes \r\n Send FW-Data-End command to "
                      "Controller/Pane\r\n");
    }
}

TEST_F(LinkTest, DirectBootloadersNeitherStopAtPagesNorTakeVerdicts)
{
    // None of these versions checks pages. At a page boundary the download stays in the data phase
    // with ChunkRepeat untouched, and verdicts, even asked for, do not move the page or the
    // position.
    for (auto [major, minor] : std::initializer_list<std::pair<int, int>>{{1, 5}, {4, 1}, {0, 9}, {1, 0}}) {
        s = DownloadState{};
        DataPhase(4096, major, minor);
        s.ChunkPosition = 992;
        s.ChunkRepeat = true;
        Receive({Frame(0x069, Pattern(0x10, 0x10))});
        EXPECT_EQ(s.IapState, iap::DataPhase);
        EXPECT_TRUE(s.ChunkRepeat);
        Awaiting(iap::PageCheck);
        Receive({Frame(0x069, Pattern(0x07, 0x40)), Frame(0x069, Pattern(0x07, 0x50))});
        EXPECT_EQ(s.PageNumber, 1);
        EXPECT_EQ(s.ChunkPosition, 1024);
    }
}

TEST_F(LinkTest, PageVerdicts)
{
    // Good: the next page's sum, up to the image's end.
    DataPhase(2500);
    s.ChunkPosition = 1024;
    // A verdict before the page check went out, or in the data phase, is nobody's answer.
    s.IapState = iap::PageCheck;
    // PageCheck without its request out, then the data phase with its request out: both verdicts
    // are ignored, so page 1 and position 1024 stay.
    Receive({Frame(0x069, Pattern(0x07, 0x40))});
    Awaiting(iap::DataPhase);
    Receive({Frame(0x069, Pattern(0x07, 0x50))});
    EXPECT_EQ(s.PageNumber, 1);
    EXPECT_EQ(s.ChunkPosition, 1024);
    Awaiting(iap::PageCheck);
    // A good verdict at 1024 returns to the data phase on page 2 and loads the sum of bytes 1024
    // to 2048 for the next check.
    Receive({Frame(0x069, Pattern(0x07, 0x40))});
    EXPECT_EQ(s.IapState, iap::DataPhase);
    EXPECT_EQ(s.PageNumber, 2);
    EXPECT_TRUE(s.PageCheckDone);
    EXPECT_EQ(s.PageSum, Sum(1024, 2048));
    s.ChunkPosition = 2048;
    Awaiting(iap::PageCheck);
    // The page at 2048 ends at the image end, so its sum covers bytes 2048 to 2500 only.
    Receive({Frame(0x069, Pattern(0x07, 0x40))});
    EXPECT_EQ(s.PageSum, Sum(2048, 2500));
    s.ChunkPosition = 2500;
    Awaiting(iap::PageCheck);
    // At the image end there is no next page. The sum is 0, the page number reaches 4 and the
    // final check follows.
    Receive({Frame(0x069, Pattern(0x07, 0x40))});
    EXPECT_EQ(s.PageSum, 0);
    EXPECT_EQ(s.PageNumber, 4);
    EXPECT_EQ(s.IapState, iap::FinalCheck);

    // Bad: back to the start of the page being checked, the last short page
    // included, its first chunk as set A.
    struct Row {
        int32_t position;
        int16_t page, pageBytes;
        int32_t back;
    };
    // The position goes back to (page - 1) × pageBytes. For example, page 3 of 1024 bytes goes
    // back to 2048, and page 1 goes to 0 whatever the position. The page number and sum are kept,
    // and the chunk flags and wait ticks are cleared.
    for (const Row& r : {Row{2500, 3, 1024, 2048}, Row{2048, 2, 1024, 1024}, Row{2048, 1, 2048, 0},
                         Row{512, 1, 1024, 0}, Row{40, 1, 2048, 0}}) {
        DataPhase(2500, 2, 0, r.pageBytes);
        s.ChunkPosition = r.position;
        s.PageNumber = r.page;
        s.PageSum = 777;
        s.ChunkRepeat = s.ChunkSent = true;
        s.ChunkWaitTicks = 3;
        Awaiting(iap::PageCheck);
        s.PageFailures = 0;
        Receive({Frame(0x069, Pattern(0x07, 0x50))});
        EXPECT_EQ(s.ChunkPosition, r.back) << r.position;
        EXPECT_EQ(s.PageNumber, r.page);
        EXPECT_EQ(s.PageSum, 777);
        EXPECT_EQ(s.IapState, iap::DataPhase);
        EXPECT_FALSE(s.ChunkRepeat || s.ChunkSent);
        EXPECT_EQ(s.ChunkWaitTicks, 0);
    }

    // The same page judged bad five times in a row fails the download; a
    // good verdict in between starts the count again.
    DataPhase(2500);
    s.StatusBase = "base\r\n";
    s.PageFailures = 0;
    // Four bad, one good and four bad verdicts stay in the data phase, because the good one resets
    // the count.
    for (int verdict : {0, 0, 0, 0, 1, 0, 0, 0, 0}) {
        Awaiting(iap::PageCheck);
        s.ChunkPosition = 1024;
        Receive({Frame(0x069, Pattern(0x07, verdict ? 0x40 : 0x50))});
        EXPECT_EQ(s.IapState, iap::DataPhase);
    }
    Awaiting(iap::PageCheck);
    // This is the fifth bad verdict in a row, so the download fails and the failure line is
    // appended to StatusBase.
    Receive({Frame(0x069, Pattern(0x07, 0x50))});
    EXPECT_EQ(s.IapState, iap::Failed);
    EXPECT_EQ(boxes.Status.Text, "base\r\n 数据校验失败，下载结束\r\n");
}

TEST_F(LinkTest, VersionReplies)
{
    struct Row {
        int16_t mode;
        uint32_t id;
        uint8_t type;
        unsigned code;
        int16_t pageBytes;
        const char* failure;  // nullptr: accepted
    };
    // Accepted controller replies give 2048-byte pages for codes 256 and 512 and 1024 for 64, 128,
    // 1024 and 0, while the panel gets 2048 for both of its codes. A wrong type or identifier for
    // the mode fails with that mode's message, and the version bytes are stored either way.
    const std::vector<Row> rows = {
        {ModeForcedController, 0x067, 94, 64, 1024, nullptr},
        {ModeSelectiveController, 0x087, 94, 128, 1024, nullptr},
        {ModeForcedController, 0x067, 94, 256, 2048, nullptr},
        {ModeForcedController, 0x067, 94, 512, 2048, nullptr},
        {ModeForcedController, 0x067, 94, 1024, 1024, nullptr},
        {ModeForcedController, 0x067, 94, 0, 1024, nullptr},
        {ModeForcedPanel, 0x0E7, 95, 1024, 2048, nullptr},
        {ModeForcedPanel, 0x0E7, 95, 0, 2048, nullptr},
        {ModeForcedPanel, 0x0E7, 94, 64, 1024, " Rev information proves it is not control panel\r\n"},
        {ModeForcedController, 0x087, 95, 64, 1024, " Rev information proves it is not controller\r\n"},
        {ModeForcedController, 0x067, 7, 64, 1024, " Rev information proves it is not controller\r\n"},
    };
    for (const Row& r : rows) {
        s = DownloadState{};
        boxes = DownloadBoxes{};
        s.ChineseTexts = 0;
        s.DownloadMode = r.mode;
        Awaiting(iap::ReadVersion);
        // The payload is {major, minor, type, code high byte, code low byte}.
        Receive({Frame(r.id, {3, 7, r.type, uint8_t(r.code >> 8), uint8_t(r.code)})});
        EXPECT_EQ(s.BootVersionMajor, 3);
        EXPECT_EQ(s.BootVersionMinor, 7);
        EXPECT_EQ(s.PageBytes, r.pageBytes) << r.code;
        EXPECT_EQ(s.VersionAccepted, r.failure == nullptr);
        EXPECT_EQ(s.IapState, r.failure ? iap::Failed : iap::ReadVersion);
        EXPECT_EQ(boxes.Status.Text, r.failure ? r.failure : "");
    }
    // A reply nobody asked for, of any device type, changes nothing: in the
    // version state before the request, in any other state of a download.
    for (int16_t state : {iap::ReadVersion, iap::Prepare, iap::DataPhase, iap::FinalCheck}) {
        s = DownloadState{};
        boxes = DownloadBoxes{};
        s.ChineseTexts = 0;
        s.IapState = state;
        // Only ReadVersion without Asked, or another state with Asked, is tested. The version,
        // page size and acceptance keep their values, and the minor stays at 1 from a fresh
        // DownloadState.
        s.Asked = state != iap::ReadVersion;
        s.BootVersionMajor = 2;
        s.PageBytes = 1024;
        Receive({Frame(0x067, {1, 5, 95, 1, 0}), Frame(0x067, {1, 5, 94, 1, 0})});
        EXPECT_EQ(s.IapState, state);
        EXPECT_EQ(s.BootVersionMajor, 2);
        EXPECT_EQ(s.BootVersionMinor, 1);
        EXPECT_EQ(s.PageBytes, 1024);
        EXPECT_FALSE(s.VersionAccepted);
        EXPECT_EQ(boxes.Status.Text, "");
        // Even ignored, the reply is traced; 103 is 0x067 in decimal.
        EXPECT_NE(boxes.Text1.Text.find("Receive:0  0    0  103    1  5  95"), std::string::npos);
    }
    // A controller's version reply in the panel mode is only traced.
    s = DownloadState{};
    boxes = DownloadBoxes{};
    s.DownloadMode = ModeForcedPanel;
    Awaiting(iap::ReadVersion);
    // In panel mode 0x087 is not read as a version, so the major stays at the fresh state's 1 and
    // the frame is only traced.
    Receive({Frame(0x087, {3, 7, 95, 0, 64})});
    EXPECT_EQ(s.BootVersionMajor, 1);
    EXPECT_EQ(boxes.Text1.Text, "\r\nReceive:0  0    0  135    3  7  95  0  64  0  0  0\r\n");
}

TEST_F(LinkTest, StatusTraces)
{
    s.DownloadMode = ModeForcedPanel;
    // Panel status on 0x0E0 (224) marks the device found and is traced in Text2, with a lowercase
    // prefix unlike the controller's.
    Receive({Frame(0x0E0, {0x81})});
    EXPECT_TRUE(s.DeviceFound);
    EXPECT_EQ(boxes.Text2.Text, "\r\nreceive:0  0    0  224    129  0  0  0  0  0  0  0\r\n");
    // A controller's frame in the panel mode counts for nothing.
    Receive({Frame(0x060, {0x84})});
    EXPECT_FALSE(s.PageCheckDue);

    s = DownloadState{};
    boxes = DownloadBoxes{};
    Receive({Frame(0x080, {29, 1})});
    EXPECT_EQ(boxes.Text2.Text, "\r\nReceive:0  0    0  128    29  1  0  0  0  0  0  0\r\n");
    // A panel acknowledgement in a controller mode: traced, not evaluated.
    Receive({Frame(0x0E9, Pattern(0x99, 0x99))});
    EXPECT_FALSE(s.PrepareAcked);
    // Acknowledgements trace in Text1 and statuses in Text2; 233 is 0x0E9.
    EXPECT_EQ(boxes.Text1.Text, "\r\nReceive:0  0    0  233    153  153  153  153  153  153  153  153\r\n");
    // Text2 keeps its last 4 line breaks.
    for (int i = 0; i < 10; ++i) Receive({Frame(0x080, {29, uint8_t(i)})});
    EXPECT_EQ(boxes.Text2.Text,
              "\r\nReceive:0  0    0  128    29  8  0  0  0  0  0  0\r\n"
              "\r\nReceive:0  0    0  128    29  9  0  0  0  0  0  0\r\n");
}

TEST(BootloaderRules, PageChecksByVersion)
{
    // Versions from 1.6 up check pages, except 4.1; everything below 1.6 does not.
    const std::vector<std::tuple<int, int, bool>> rows = {
        {0, 9, false}, {1, 0, false}, {1, 5, false}, {1, 6, true}, {1, 12, true}, {2, 0, true},
        {3, 4, true},  {4, 0, true},  {4, 1, false}, {4, 2, true}, {5, 0, true},  {200, 1, true},
    };
    for (auto [major, minor, checks] : rows)
        EXPECT_EQ(protocol::HasPageChecks(major, minor), checks) << major << "." << minor;
}

TEST(BootloaderRules, PageSumStopsAtTheImageEnd)
{
    const auto bytes = hexfile::Bytes(4096, 2);
    const auto sum = [&](int from, int to) { return std::accumulate(bytes.begin() + from, bytes.begin() + to, 0); };
    EXPECT_EQ(protocol::PageSum(bytes.data(), 40, 0, 2048), sum(0, 40));  // a single short page
    EXPECT_EQ(protocol::PageSum(bytes.data(), 2500, 1024, 1024), sum(1024, 2048));
    EXPECT_EQ(protocol::PageSum(bytes.data(), 2500, 2048, 1024), sum(2048, 2500));
    EXPECT_EQ(protocol::PageSum(bytes.data(), 2500, 2500, 1024), 0);
}

}  // namespace
