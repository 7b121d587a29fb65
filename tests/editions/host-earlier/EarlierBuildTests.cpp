// The earlier host build the firmware download tool carries: its database
// failure, its hidden load after a failed channel start and its stop at a
// successful one (its detection runs in the detection tests' table of builds).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "editions/host-earlier/Editions.h"
#include "editions/host-earlier/HiddenHostWindows.h"
#include "firmware/IAP.h"
#include "host/link/Can_Init.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "host/views/HostStart.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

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
        // Every adapter call is appended to events, so a test can see whether any timer still
        // reaches the adapter.
        adapter.events = &events;
        // Sets the connection state that a failed channel start leaves: the adapter still open and
        // usable by the hidden window.
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterOpen = 1;
    }
    void Database(const std::string& fixture)
    {
        // Overwrites config.mdb in the program folder, so one test can swap databases between
        // loads.
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + fixture, folder.path() + "/config.mdb",
                      fs::copy_options::overwrite_existing);
    }
    // Lets the window timers run for a while.
    static void RunEvents(int ms)
    {
        QElapsedTimer t;
        // Spins the event loop in slices of up to 5 ms until ms have passed, so the window timers
        // can fire inside a test.
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The first load builds Can_Init, loads its model from the database, keeps it hidden and starts
// only Timer1, the tick that reads the adapter.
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
    // Timer1's tick takes the queued frame from the adapter; afterwards DriveDetected is 1 and the
    // window is still hidden.
    RunEvents(100);
    EXPECT_EQ(Detection().DriveDetected, 1);
    EXPECT_FALSE(w.isVisible());

    // A second failed start: no second load, the detection kept.
    Database("config-edge.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    // The text is unchanged after loading another database and DetectRow is kept, showing that the
    // second call neither reloads nor resets the window.
    EXPECT_EQ(w.model.Window.Text, "Velkor HOST (CAN) Gereric");
    EXPECT_EQ(Detection().DetectRow, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(HiddenWindows, UnreadableDatabaseIsALineAndIsTriedAgain)
{
    // A database with an empty Max_Value cell is reported as one line on stderr. There is no box,
    // no end and no adapter close, and the window is left unloaded with Timer1 stopped.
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
    // A later call with a readable database does load it. The window text now comes from that
    // database, which is why it differs from the other tests.
    EXPECT_EQ(w.model.Window.Text, "Controller Detection");
    EXPECT_TRUE(w.Timer1->isActive());
}

TEST_F(HiddenWindows, TheStopLeavesTheAdapterAlone)
{
    Database("config-english.mdb");
    host_earlier::LoadHiddenDetectionWindow();
    RunEvents(50);
    ASSERT_FALSE(events.empty());  // the detection tick reads the adapter
    // Stopping halts both timers, so no adapter events follow. It still neither closes the adapter
    // nor ends the program.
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

// Runs the whole path through Form2. Start result 0 makes the OK load the hidden window; then,
// with start succeeding, one OK closes the adapter and the next one starts it, which stops the
// hidden timers. No Wardex window is made.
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
    // rfind with position 0 tests for a prefix: no event after the successful start may begin with
    // "receive".
    for (const std::string& e : events) EXPECT_EQ(e.rfind("receive", 0), std::string::npos) << e;
    firmware::ResetIAPForTesting();
}

}  // namespace
