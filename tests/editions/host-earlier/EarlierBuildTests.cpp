// The earlier host build the firmware download tool carries: its detection,
// its database failure, its hidden load after a failed channel start and its
// stop at a successful one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "editions/host-earlier/EarlierHostBuild.h"
#include "editions/host-earlier/Editions.h"
#include "editions/host-earlier/HiddenHostWindows.h"
#include "firmware/IAP.h"
#include "host/link/Can_Init.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/EngineStates.h"
#include "host/views/HostStart.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

const HostLinkBuild& Earlier()
{
    return host_earlier::EarlierHostBuild().link;
}

struct FakeConnectedWindow : ConnectedWindowPart {
    IdentityArea area;
    int loads = 0;
    IdentityArea& Identity() override { return area; }
    void Apply() override {}
};

class EarlierDetection : public LinkTest {
protected:
    CanInitModel window;
    FakeConnectedWindow main;
    DetectionContext ctx{window, link, [this]() -> ConnectedWindowPart* {
                             ++main.loads;
                             return &main;
                         },
                         Earlier().detection};

    void SetUp() override
    {
        LinkTest::SetUp();
        UseLinkTables(link, Earlier());
        window.Timer1.Enabled = true;
    }
    void Tick(std::vector<CanFrameRecord> frames)
    {
        adapter.receiveBatches.push_back(std::move(frames));
        DetectionTick(ctx);
    }
};

TEST_F(EarlierDetection, DriveConnectSendsTheIdentifyRequestAloneWithoutPauses)
{
    DC_Connect_Click(ctx);
    ASSERT_EQ(adapter.transmitted.size(), 1u);
    EXPECT_EQ(adapter.transmitted[0].Identifier, 0x005u);
    EXPECT_EQ(adapter.transmitted[0].PayloadLength, 0);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(EarlierDetection, IdentityExtrasOnlyKeepTheBusAlive)
{
    const CanFrameRecord frames[] = {
        MakeDataFrame(0x097, {0, 0, 17, 0}),
        MakeDataFrame(0x081, {29, 3, 134, 1, 2}),
        MakeDataFrame(0x080, {29, 3, 134, 1, 2, 0, 0, 0}),  // the drive listed, no co-processor version
    };
    for (const CanFrameRecord& f : frames) {
        SCOPED_TRACE(f.Identifier);
        values.no_data_cnt = 5;
        Tick({f});
        EXPECT_EQ(values.no_data_cnt, 0);
        EXPECT_EQ(values.FirmwareCustomerId, 0);
        EXPECT_EQ(Detection().Stm8Present, 0);
        EXPECT_EQ(Detection().Stm8Version, "0");
        EXPECT_EQ(main.loads, 0);
    }
}

TEST_F(EarlierDetection, ConnectWritesNoIdentityTexts)
{
    DC_Connect_Click(ctx);
    Tick({MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0x00, 0x0F, 64})});
    ASSERT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_EQ(main.area.type_n_version.Text, "Drive Controller");
    EXPECT_EQ(main.area.FirmwareText.Text, "STM32 Ver:");
    EXPECT_EQ(main.area.STM8_Ver.Text, "STM8 Ver:");
    EXPECT_EQ(main.area.code_checksum.Text, "Code Checksum\r\n:");
    EXPECT_EQ(main.area.EE_checksum.Text, "EE Checksum\r\n:");
    Tick({MakeDataFrame(0x097, {0, 0, 16, 0})});
    EXPECT_EQ(main.area.CustomerID.Text, "");
    EXPECT_EQ(values.TotalSetupVariables, 64);
}

// ---- The hidden load and the stop --------------------------------------------

class HiddenWindows : public ::testing::Test {
protected:
    FakeAdapter adapter;
    TempDir folder;
    HostHarness harness;
    std::vector<std::string> events;

    void SetUp() override
    {
        harness.UseAdapter(adapter);
        harness.UseProgramFolder(folder.path());
        adapter.events = &events;
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterOpen = 1;
    }
    void Database(const std::string& fixture)
    {
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + fixture, folder.path() + "/config.mdb",
                      fs::copy_options::overwrite_existing);
    }
    // Lets the window timers run for a while.
    static void RunEvents(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(HiddenWindows, LoadsTheDetectionWindowHiddenOnceAndDetects)
{
    Database("config-no-runtime.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    ASSERT_TRUE(CanInitMade());
    Can_Init& w = TheCanInit();
    ASSERT_TRUE(w.Loaded());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.model.Window.Visible);
    EXPECT_EQ(w.model.Window.Text, "Velkor HOST (CAN) Gereric");
    EXPECT_EQ(w.model.DC_Connect.Text, "Connect to Drive Controller");
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_FALSE(w.Timer2->isActive());
    EXPECT_TRUE(harness.boxes.empty());

    // The detection runs on the adapter the failed start left open.
    adapter.receiveBatches.push_back({MakeDataFrame(0x080, {1, 1, 2, 3, 4, 5, 6, 7})});
    RunEvents(100);
    EXPECT_EQ(Detection().DriveDetected, 1);
    EXPECT_FALSE(w.isVisible());

    // A second failed start: no second load, the detection kept.
    Database("config-edge.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    EXPECT_EQ(w.model.Window.Text, "Velkor HOST (CAN) Gereric");
    EXPECT_EQ(Detection().DetectRow, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(HiddenWindows, UnreadableDatabaseIsALineAndIsTriedAgain)
{
    Database("config-bad-null.mdb");
    testing::internal::CaptureStderr();
    host_earlier::LoadHiddenDetectionWindow();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Configuration database error: " + folder.path() +
                       "/config.mdb: Table Parameter, row 33, column 9 (Max_Value): empty value\n");
    EXPECT_TRUE(harness.boxes.empty());
    EXPECT_TRUE(harness.ends.empty());
    EXPECT_EQ(adapter.Count("close"), 0);
    EXPECT_EQ(connection::Conn().AdapterOpen, 1);
    Can_Init& w = TheCanInit();
    EXPECT_FALSE(w.Loaded());
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_FALSE(w.isVisible());

    Database("config-edge.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    EXPECT_TRUE(w.Loaded());
    EXPECT_EQ(w.model.Window.Text, "Controller Detection");
    EXPECT_TRUE(w.Timer1->isActive());
}

TEST_F(HiddenWindows, TheStopLeavesTheAdapterAlone)
{
    Database("config-english.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    RunEvents(50);
    ASSERT_FALSE(events.empty());  // the detection tick reads the adapter
    host_earlier::StopHiddenHostWindows();
    events.clear();
    RunEvents(100);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(TheCanInit().Timer1->isActive());
    EXPECT_FALSE(TheCanInit().Timer2->isActive());
    EXPECT_FALSE(TheCanInit().isVisible());
    EXPECT_TRUE(harness.ends.empty());
    EXPECT_EQ(connection::Conn().AdapterOpen, 1);
}

TEST_F(HiddenWindows, DialogLoadsThemAtAFailedStartAndStopsThemAtASuccessfulOne)
{
    Database("config-english.mdb");
    static connection::EditionTable table = host_earlier::Ombril_Yantel_CAN_IAPEditions();
    const connection::Edition& dev = connection::EditionFor(table, "Ombril_Yantel_CAN_IAP DEV");
    connection::Form2 dialog(adapter, connection::Conn(), dev);
    dialog.Form_Load();
    adapter.startResult = 0;
    dialog.Confirm_Click();
    ASSERT_TRUE(CanInitMade());
    EXPECT_TRUE(TheCanInit().Loaded());
    EXPECT_FALSE(TheCanInit().isVisible());
    EXPECT_TRUE(TheCanInit().Timer1->isActive());

    adapter.startResult = 1;
    dialog.Confirm_Click();  // closes the adapter the failed start kept
    dialog.Confirm_Click();  // starts it: the download window
    EXPECT_FALSE(TheCanInit().Timer1->isActive());
    EXPECT_FALSE(TheCanInit().isVisible());
    EXPECT_FALSE(WardexMade());
    events.clear();
    RunEvents(100);
    for (const std::string& e : events) EXPECT_EQ(e.rfind("receive", 0), std::string::npos) << e;
    firmware::ResetIAPForTesting();
}

}  // namespace
