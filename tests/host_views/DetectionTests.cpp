// Controller detection and connection: listing, connect buttons, connect
// replies, identity texts and the loss of the link.
#include <gtest/gtest.h>

#include "host/link/Detection.h"
#include "host/link/protocol/EngineStates.h"
#include "tests/host_views/ViewsFixture.h"
#include "tests/support/HostBuilds.h"

using namespace host;

namespace {

// The connected-window part the detection context hands out. It serves the identity area the tests
// read and counts Apply calls; the factory in ctx counts loads.
struct FakeConnectedWindow : ConnectedWindowPart {
    IdentityArea area;
    int loads = 0, applies = 0;
    IdentityArea& Identity() override { return area; }
    void Apply() override { ++applies; }
};

class DetectionTest : public ViewsTest {
public:
    // The detection of a build (the host communicator's by default).
    explicit DetectionTest(const HostBuild& build = HostCommunicatorBuild())
        : ViewsTest(build), profile_(build.link.detection)
    {
    }

protected:
    // The detection profile is copied from the build's link, so the same tests check each build's
    // behaviour.
    DetectionProfile profile_;
    CanInitModel window;
    FakeConnectedWindow main;
    bool mainLoaded = false;
    // The factory counts a load only on its first call and then keeps returning the same part.
    // main.loads == 0 therefore shows that no reply ever opened the main window.
    DetectionContext ctx{window, link,
                         [this]() -> ConnectedWindowPart* {
                             if (!mainLoaded) ++main.loads;
                             mainLoaded = true;
                             return &main;
                         },
                         profile_};

    void SetUp() override
    {
        ViewsTest::SetUp();
        // Timer1 drives detection ticks. The connect buttons and Text2 start hidden, so the tests
        // see exactly what detection turns on.
        window.Timer1.Enabled = true;
        window.CR1_Connect.Visible = window.CR2_Connect.Visible = window.DC_Connect.Visible = false;
        window.Text2.Visible = false;
    }
    // Queues one batch of received frames on the adapter, then runs one detection tick that reads
    // it.
    void Tick(std::vector<CanFrameRecord> frames)
    {
        adapter.receiveBatches.push_back(std::move(frames));
        DetectionTick(ctx);
    }
    // Ticks with nothing queued. These count towards link loss: 100 are tolerated and the 101st
    // reports the disconnect.
    void SilentTicks(int n)
    {
        for (int k = 0; k < n; ++k) DetectionTick(ctx);
    }
    // Cr puts the node in byte 0 of id 0x340; Drive is a listing frame on 0x080.
    static CanFrameRecord Cr(uint8_t node) { return MakeDataFrame(0x340, {node, 0, 0, 0, 0, 0, 0, 0}); }
    static CanFrameRecord Drive() { return MakeDataFrame(0x080, {1, 1, 2, 3, 4, 5, 6, 7}); }
    // A drive reply on 0x087. Byte 0 is the controller code, bytes 1-2 give firmware 2.27, d3/d4
    // give code checksum 0x0A05, bytes 5-6 give EE checksum 0x000F, and byte 7 gives 64 setup
    // variables.
    static CanFrameRecord DriveReply(uint8_t code, uint8_t d3 = 0x0A, uint8_t d4 = 0x05)
    {
        return MakeDataFrame(0x087, {code, 2, 27, d3, d4, 0x00, 0x0F, 64});
    }
    // A CR reply on 0x347. Bytes 3-4 give code checksum 0x1203 and byte 7 gives 40 setup
    // variables.
    static CanFrameRecord CrReply(uint8_t node) { return MakeDataFrame(0x347, {node, 1, 4, 0x12, 0x03, 0, 1, 40}); }
    // The co-processor version is hi*256+lo: (1, 2) gives 258. Bytes 29, 3, 134 match the query
    // payload 1D 03 86 that build 0's drive connect sends.
    static CanFrameRecord CoProcessor(uint8_t hi, uint8_t lo) { return MakeDataFrame(0x081, {29, 3, 134, hi, lo}); }
};

// What the detection does differently by build: the earlier build's drive
// connect asks for the identity alone, and it reads nothing about the
// controller but the connect reply (the customer-id frame and co-processor
// versions only tell that the bus is alive).
struct DetectionBuild : HostBuildCase {
    // The identifiers the drive connect transmits, in order, followed by the pauses recorded
    // between sends.
    std::vector<uint32_t> driveConnectIds;
    std::vector<int> driveConnectPauses;
    // The identity texts after drive code 29's reply (DriveReply(29)).
    const char* codeChecksum;
    const char* eeChecksum;
    const char* firmware;
    const char* stm8;
    // After CR2's reply (CrReply(2)).
    const char* crCodeChecksum;
    // A co-processor version in a drive's listing frame before a connection.
    int16_t stm8Present;
    const char* stm8Version;
    // Customer ids are taken and named.
    bool takesCustomerId;
};

// Build 0 sends a second co-processor query and fills in its identity values. Build 1 writes only
// the labels, reads no co-processor version and names no customers.
const DetectionBuild kDetectionBuilds[] = {
    {kHostBuilds[0],
     {0x005, 0x001},
     {50, 50},
     "Code Checksum:0x0A05",
     "EE Checksum:0x000F",
     "STM32 Ver:2.27",
     "STM8 Ver:0.0",
     "Code Checksum:0x1203",
     1,
     "7",
     true},
    {kHostBuilds[1],
     {0x005},
     {},
     "Code Checksum\r\n:",
     "EE Checksum\r\n:",
     "STM32 Ver:",
     "STM8 Ver:",
     "Code Checksum\r\n:",
     0,
     "0",
     false},
};

class DetectionBuilds : public WithHostBuild<DetectionTest, DetectionBuild> {};
// The parameterised tests run once per build and are named after it by HostBuildName.
INSTANTIATE_TEST_SUITE_P(Builds, DetectionBuilds, ::testing::ValuesIn(kDetectionBuilds), HostBuildName());

TEST_P(DetectionBuilds, ListingTextsButtonTopsAndLogHeight)
{
    struct Case {
        std::vector<CanFrameRecord> frames;
        bool chinese;
        const char* log;
        int cr1Top, cr2Top, driveTop, rows;
    };
    // Repeat sightings are not listed again: Drive twice gives one line, and node 3 gives none.
    // Nodes 0 and 1 both count as CR1, and each adds a line. A visible button sits at its listing
    // row: row 1 at 260, row 2 at 980.
    const Case cases[] = {
        {{Cr(2), Drive(), Drive()}, false, "CR2 Detected\r\nMotor Controller Detected\r\n", -1, 260, 980, 2},
        {{Cr(2), Drive()}, true, "检测到CR2\r\n检测到驱动控制器\r\n", -1, 260, 980, 2},
        {{Cr(1), Cr(0)}, true, "CR1 Detected\r\n检测到CR1\r\n", 980, -1, -1, 2},
        {{Cr(1), Cr(0), Cr(1)}, false, "CR1 Detected\r\nCR1 Detected\r\n", 980, -1, -1, 2},
        {{Cr(3), Drive()}, false, "Motor Controller Detected\r\n", -1, -1, 260, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from reset host values, a fresh detection model and hidden buttons, so
        // listings from earlier cases don't carry over.
        harness.ResetHostValues();
        window = CanInitModel{};
        window.CR1_Connect.Visible = window.CR2_Connect.Visible = window.DC_Connect.Visible = false;
        config.language = c.chinese ? "CHIN" : "";
        Tick(c.frames);
        EXPECT_EQ(window.Text1.Text, c.log);
        // The log grows by 400 per listed row from a base of 200: two rows give 1000.
        EXPECT_EQ(window.Text1.Height, 200 + 400 * c.rows);
        EXPECT_EQ(window.CR1_Connect.Visible, c.cr1Top >= 0);
        EXPECT_EQ(window.CR2_Connect.Visible, c.cr2Top >= 0);
        EXPECT_EQ(window.DC_Connect.Visible, c.driveTop >= 0);
        if (c.cr1Top >= 0) {
            EXPECT_EQ(window.CR1_Connect.Top, c.cr1Top);
        }
        if (c.cr2Top >= 0) {
            EXPECT_EQ(window.CR2_Connect.Top, c.cr2Top);
        }
        if (c.driveTop >= 0) {
            EXPECT_EQ(window.DC_Connect.Top, c.driveTop);
        }
    }
}

TEST_P(DetectionBuilds, ConnectButtonsSendTheirRequests)
{
    // CR1 is seen first with node 1 and then with node 0; the CR1 connect below uses the first.
    Tick({Cr(1), Cr(0)});
    DC_Connect_Click(ctx);
    std::vector<uint32_t> ids;
    for (const CanFrameRecord& f : adapter.transmitted) ids.push_back(f.Identifier);
    ASSERT_EQ(ids, GetParam().driveConnectIds);
    // The first drive-connect frame carries no payload.
    EXPECT_EQ(adapter.transmitted[0].PayloadLength, 0);
    if (ids.size() > 1) {
        EXPECT_EQ(std::vector<uint8_t>(adapter.transmitted[1].Payload, adapter.transmitted[1].Payload + 5),
                  (std::vector<uint8_t>{0x1D, 0x03, 0x86, 0x00, 0x00}));
    }
    EXPECT_EQ(pauses, GetParam().driveConnectPauses);
    EXPECT_TRUE(window.Text2.Visible);
    EXPECT_EQ(values.DriveSelected, 1);
    // CR1 seen with node byte 1 first: it is addressed with 1.
    CR1_Connect_Click(ctx);
    EXPECT_EQ(adapter.transmitted.back().Identifier, 0x305u);
    EXPECT_EQ(adapter.transmitted.back().PayloadLength, 1);
    EXPECT_EQ(adapter.transmitted.back().Payload[0], 1);
    // Selecting CR1 clears the drive selection, so only one controller is asked at a time.
    EXPECT_EQ(values.Cr1Selected, 1);
    EXPECT_EQ(values.DriveSelected, 0);
    CR2_Connect_Click(ctx);
    EXPECT_EQ(adapter.transmitted.back().Payload[0], 2);
    EXPECT_EQ(values.Cr2Selected, 1);
}

TEST_P(DetectionBuilds, DriveConnectFillsTheConnectionAndSwapsTheTicks)
{
    Tick({Drive()});
    DC_Connect_Click(ctx);
    Tick({DriveReply(29)});
    EXPECT_EQ(window.Text2.Text, "Drive Controller Connected (Controller Code:29 )");
    // Code 29's reply hides the detection window and swaps Timer1 for Timer2, moving the ticks
    // from detection to the connected link. The drive's identifier base is 0.
    EXPECT_FALSE(window.Window.Visible);
    EXPECT_FALSE(window.Timer1.Enabled);
    EXPECT_TRUE(window.Timer2.Enabled);
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_EQ(values.CanIdBase, 0u);
    EXPECT_EQ(values.TotalSetupVariables, 64);
    EXPECT_EQ(values.ReplyCode, "80");
    EXPECT_EQ(main.area.Status.Caption, "Drive Controller Connected (Controller Code:29 )");
    EXPECT_EQ(main.area.type_n_version.Text, "Drive Controller");
    EXPECT_EQ(main.area.code_checksum.Text, GetParam().codeChecksum);  // two digits per byte
    EXPECT_EQ(main.area.EE_checksum.Text, GetParam().eeChecksum);
    EXPECT_EQ(main.area.FirmwareText.Text, GetParam().firmware);
    EXPECT_EQ(main.area.STM8_Ver.Text, GetParam().stm8);
    EXPECT_TRUE(main.area.Mode_frame.Visible);
    EXPECT_TRUE(main.area.Update_mode.Enabled);
    EXPECT_TRUE(main.area.WindowVisible);
}

TEST_F(DetectionTest, IdentityTextsByCodeAndCoProcessorOrder)
{
    struct Case {
        uint8_t code;
        std::vector<std::vector<CanFrameRecord>> ticks;
        const char* firmware;
        const char* stm8;
    };
    const Case cases[] = {
        {29, {{DriveReply(29)}}, "STM32 Ver:2.27", "STM8 Ver:0.0"},
        {41, {{DriveReply(41), CoProcessor(1, 2)}}, "STM32 Ver:2.27", "STM8 Ver:1.258"},
        {41, {{DriveReply(41)}, {CoProcessor(0, 9)}}, "STM32 Ver:2.27", "STM8 Ver:1.9"},
        {29, {{CoProcessor(1, 2)}, {DriveReply(29)}}, "STM32 Ver:2.27", "STM8 Ver:1.258"},
        {30, {{DriveReply(30), CoProcessor(1, 2)}}, "FW:2.27", ""},
    };
    for (const Case& c : cases) {
        harness.ResetHostValues();
        main.area = IdentityArea{};
        DC_Connect_Click(ctx);
        for (const auto& t : c.ticks) Tick(t);
        EXPECT_EQ(main.area.FirmwareText.Text, c.firmware) << int(c.code);
        EXPECT_EQ(main.area.STM8_Ver.Text, c.stm8) << int(c.code);
    }
}

TEST_P(DetectionBuilds, CoProcessorVersionBeforeAConnectionOpensNoWindow)
{
    values.no_data_cnt = 5;
    // A 0x080 listing frame with bytes 3, 3, 134 carries version 0*256+7. Build 0 stores "7" and
    // build 1 leaves "0". Any frame clears no_data_cnt, and none opens the main window.
    Tick({MakeDataFrame(0x080, {3, 3, 134, 0, 7, 0, 0, 0})});
    EXPECT_EQ(Detection().Stm8Present, GetParam().stm8Present);
    EXPECT_EQ(Detection().Stm8Version, GetParam().stm8Version);
    EXPECT_EQ(values.no_data_cnt, 0);
    EXPECT_EQ(main.loads, 0);
    // The co-processor's reply to the drive connect's query, unasked.
    values.no_data_cnt = 5;
    Tick({CoProcessor(1, 2)});
    EXPECT_EQ(Detection().Stm8Version, GetParam().stm8Present ? "258" : "0");
    EXPECT_EQ(values.no_data_cnt, 0);
    EXPECT_EQ(main.loads, 0);
}

TEST_P(DetectionBuilds, CustomerNames)
{
    DC_Connect_Click(ctx);
    Tick({DriveReply(29)});
    // The third byte of a 0x097 frame is the customer id. Ids 16-18 have names, 19 gets an empty
    // text, and build 1 keeps neither.
    for (auto [id, name] :
         std::vector<std::pair<int, const char*>>{{16, "Qorla"}, {17, "Tolvaric"}, {18, "Florix"}, {19, ""}}) {
        values.no_data_cnt = 5;
        Tick({MakeDataFrame(0x097, {0, 0, uint8_t(id), 0})});
        EXPECT_EQ(main.area.CustomerID.Text, GetParam().takesCustomerId ? name : "") << id;
        EXPECT_EQ(values.FirmwareCustomerId, GetParam().takesCustomerId ? id : 0);
        EXPECT_EQ(values.no_data_cnt, 0);
    }
}

TEST_P(DetectionBuilds, OnlyTheControllerAskedLastIsTaken)
{
    struct Case {
        void (*click)(DetectionContext&);
        CanFrameRecord reply;
        bool taken;
        const char* typeText;
    };
    // A reply is taken only when it matches the last connect click. With no click nothing is
    // taken, and other nodes or a drive reply after a CR click are ignored. CR1 takes nodes 0 and
    // 1, CR2 takes node 2, and Timer2 starts only when the reply is taken.
    const Case cases[] = {
        {nullptr, DriveReply(29), false, ""},
        {nullptr, CrReply(1), false, ""},
        {&CR1_Connect_Click, CrReply(2), false, ""},
        {&CR1_Connect_Click, DriveReply(29), false, ""},
        {&CR1_Connect_Click, CrReply(5), false, ""},
        {&CR2_Connect_Click, CrReply(5), false, ""},
        {&CR1_Connect_Click, CrReply(0), true, "CR1 Controller"},
        {&CR1_Connect_Click, CrReply(1), true, "CR1 Controller"},
        {&CR2_Connect_Click, CrReply(2), true, "CR2 Controller"},
        {&DC_Connect_Click, DriveReply(29), true, "Drive Controller"},
    };
    for (const Case& c : cases) {
        harness.ResetHostValues();
        values = LinkValues{};
        main.area = IdentityArea{};
        window.Timer1.Enabled = true;
        window.Timer2.Enabled = false;
        if (c.click) c.click(ctx);
        Tick({c.reply});
        EXPECT_EQ(values.CommState == ST_CONNECTED, c.taken) << c.reply.Identifier << " " << int(c.reply.Payload[0]);
        EXPECT_EQ(window.Timer2.Enabled, c.taken);
        EXPECT_EQ(main.area.type_n_version.Text, c.typeText);
    }
    // A CR connect: its base, node and texts.
    harness.ResetHostValues();
    values = LinkValues{};
    CR2_Connect_Click(ctx);
    Tick({CrReply(2)});
    // A CR link uses base 0x300 and takes node 2 as both its node and controller-code text.
    EXPECT_EQ(values.CanIdBase, 0x300u);
    EXPECT_EQ(values.NodeText, "2");
    EXPECT_EQ(values.ControllerCodeText, "2");
    EXPECT_EQ(window.Text2.Text, "CR2 Connected");
    EXPECT_EQ(main.area.code_checksum.Text, GetParam().crCodeChecksum);
    EXPECT_EQ(values.TotalSetupVariables, 40);
}

TEST_P(DetectionBuilds, LinkLossBeforeAnyConnectionKeepsTheDetectionWindow)
{
    Tick({Drive()});
    // The count reaches 100 silently. The 101st tick shows the disconnect but leaves the detection
    // window, its buttons and an unloaded main window.
    SilentTicks(100);
    EXPECT_FALSE(window.Text2.Visible);
    EXPECT_EQ(window.Text2.Text, "");
    SilentTicks(1);
    EXPECT_EQ(window.Text2.Text, "CAN Disconnected");
    EXPECT_TRUE(window.Text2.Visible);
    EXPECT_TRUE(window.Window.Visible);
    EXPECT_TRUE(window.DC_Connect.Visible);
    EXPECT_EQ(main.loads, 0);
    // A frame in between starts the count again.
    Tick({Drive()});
    SilentTicks(100);
    EXPECT_EQ(values.no_data_cnt, 100);
    // Connecting still works afterwards.
    DC_Connect_Click(ctx);
    Tick({DriveReply(29)});
    EXPECT_EQ(values.CommState, ST_CONNECTED);
}

TEST_P(DetectionBuilds, LinkLossAfterAConnectionWritesTheMainWindow)
{
    config.language = "CHIN";
    DC_Connect_Click(ctx);
    Tick({DriveReply(29)});
    // After a connection, the 101st silent tick hides the detection window and writes the
    // disconnect text into the main window's status and type texts.
    window.Window.Visible = true;  // shown again for the test
    SilentTicks(100);
    EXPECT_TRUE(window.Window.Visible);
    SilentTicks(1);
    EXPECT_EQ(window.Text2.Text, "CAN 连接不上");
    EXPECT_FALSE(window.Window.Visible);
    EXPECT_EQ(main.area.Status.Caption, "CAN 连接不上");
    EXPECT_EQ(main.area.type_n_version.Text, "CAN 连接不上");
}

TEST_P(DetectionBuilds, MoreThanSixtyFramesAreDroppedAndTheListingStaysRight)
{
    // The adapter is read with a capacity of 60. The 61st frame of the batch is dropped, and Cr(2)
    // is listed normally on the next tick.
    std::vector<CanFrameRecord> many(60, Drive());
    many.push_back(Cr(2));  // the 61st: dropped with the rest of the buffer
    Tick(many);
    EXPECT_EQ(window.Text1.Text, "Motor Controller Detected\r\n");
    EXPECT_EQ(adapter.lastReceiveCapacity, 60);
    Tick({Cr(2)});
    EXPECT_EQ(window.Text1.Text, "Motor Controller Detected\r\nCR2 Detected\r\n");
}

TEST_F(DetectionTest, RestartDetectionSwapsTheTicksBack)
{
    dispatchTimer.active = true;
    FakeTimer detectionTimer;
    link.parts.detectionTimer = &detectionTimer;
    // Restarting detection makes the detection timer active again and stops the dispatch timer.
    RestartDetection(link);
    EXPECT_TRUE(detectionTimer.active);
    EXPECT_FALSE(dispatchTimer.active);
}

}  // namespace
