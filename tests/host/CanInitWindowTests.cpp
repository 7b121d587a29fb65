/*
 * Tests the Qt window Can_Init, which is built on an adapter, a ConnectionState and a database
 * path. ShowStarted loads the database on the first call, shows the window and puts the start
 * message in Text2; later calls show it again without reading the file. A failed load reports
 * through the harness's message boxes, closes the adapter and ends. Closing the window runs
 * Form_Unload, which closes an open adapter only once but ends every time. ClosingAdapter records
 * the connection's open flag at each library close, so the tests can check the order of those two
 * steps.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "host/link/Can_Init.h"
#include "host/link/DetectionValues.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

namespace fs = std::filesystem;

namespace {

// The error-box test builds its expected text from this same call, so this path string must match
// the one given to Can_Init.
std::string Fixture(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

// Notes whether the adapter was already marked closed when the library's
// close came.
class ClosingAdapter : public FakeAdapter {
public:
    // Holds a reference to the connection state, so that state must outlive the adapter.
    explicit ClosingAdapter(const connection::ConnectionState& conn) : conn_(conn) {}
    int32_t CloseDevice(int32_t type, int32_t index) override
    {
        // Records AdapterOpen as it is at the moment of the call, before the fake close runs.
        openFlagAtClose.push_back(conn_.AdapterOpen);
        return FakeAdapter::CloseDevice(type, index);
    }
    std::vector<int> openFlagAtClose;

private:
    const connection::ConnectionState& conn_;
};

class CanInitWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts every test with the adapter marked open, so closing paths have something to
        // close.
        conn.AdapterDeviceType = 4;
        conn.AdapterOpen = 1;
    }

    HostHarness harness;
    connection::ConnectionState conn;
    // Declared after conn: members are built in declaration order, so conn exists before the
    // adapter takes its reference.
    ClosingAdapter adapter{conn};
    // Aliases into the harness: boxes gets one (text, caption) pair per message box, and ends gets
    // the code of each end call (1 after a load error, 0 after unload in the tests below).
    std::vector<std::pair<std::string, std::string>>& boxes = harness.boxes;
    std::vector<int>& ends = harness.ends;
};

}  // namespace

TEST_F(CanInitWindowTest, StartedShowsTheLoadedWindowOnce)
{
    // The fixture is copied to a temporary file so it can be deleted later, to prove there is no
    // second read.
    TempDir dir;
    const std::string path = dir.path() + "/config.mdb";
    fs::copy_file(Fixture("config-english.mdb"), path);
    host::Can_Init w(adapter, conn, path);
    ASSERT_TRUE(w.ShowStarted("CAN Startup Successfully"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Velkor HOST (CAN) Custom");
    EXPECT_EQ(w.Text2->toPlainText(), "CAN Startup Successfully");
    EXPECT_FALSE(w.Text2->isVisible());
    EXPECT_TRUE(w.Text1->isVisible());
    for (QPushButton* b : {w.DC_Connect, w.CR1_Connect, w.CR2_Connect}) {
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_EQ(w.DC_Connect->text(), "Connect to Drive Controller");
    EXPECT_EQ(w.DC_Connect->x(), 3840 / 15);
    EXPECT_EQ(w.Text1->geometry(), QRect(24, 16, 217, 44));
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 10);
    EXPECT_EQ(w.Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(w.Timer2->isActive());
    EXPECT_EQ(w.Timer2->interval(), 10);
    EXPECT_EQ(w.findChild<QPushButton*>("CR2_Connect"), w.CR2_Connect);

    // Shown again after a new start: no second read (the file is gone now).
    fs::remove(path);
    w.hide();
    // Text2 is changed in the model so that the second ShowStarted has to write the message again.
    w.model.Text2.Text = "changed";
    ASSERT_TRUE(w.ShowStarted("CAN Startup Successfully"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Text2->toPlainText(), "CAN Startup Successfully");
    // No error box, no end and no adapter close: the second show did not need the deleted file.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(adapter.Count("close"), 0);
}

// On a failed load ShowStarted returns false and the window stays hidden. The single box joins
// "Configuration database error", the path and the problem with CRLF, under the caption "ERROR".
// The recorded {0} shows AdapterOpen was cleared before CloseDevice was called.
TEST_F(CanInitWindowTest, UnreadableDatabaseClosesTheAdapterAndEnds)
{
    host::Can_Init w(adapter, conn, Fixture("config-bad-null.mdb"));
    EXPECT_FALSE(w.ShowStarted("CAN Startup Successfully"));
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Configuration database error\r\n" + Fixture("config-bad-null.mdb") +
                                  "\r\nTable Parameter, row 33, column 9 (Max_Value): empty value");
    EXPECT_EQ(boxes[0].second, "ERROR");
    EXPECT_EQ(adapter.openFlagAtClose, std::vector<int>{0});
    EXPECT_EQ(conn.AdapterOpen, 0);
    EXPECT_EQ(ends, std::vector<int>{1});
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(CanInitWindowTest, UnloadClosesAnOpenAdapterAndEnds)
{
    host::Can_Init w(adapter, conn, Fixture("config.mdb"));
    ASSERT_TRUE(w.ShowStarted("CAN Startup Successfully"));
    // close() goes through the unload path: one library close, with the flag already cleared, and
    // one end with code 0.
    w.close();
    EXPECT_EQ(adapter.openFlagAtClose, std::vector<int>{0});
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_FALSE(w.Timer1->isActive());

    // Already closed: no second library call.
    w.Form_Unload();
    // The close count stays at 1, but a second end with code 0 is still recorded.
    EXPECT_EQ(adapter.Count("close"), 1);
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
}
