// The connection dialog with the host communicator's profile: the edition
// rule, English texts, the host's hexadecimal reading, the hand-over to the
// detection window and the failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "host/link/Can_Init.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

namespace fs = std::filesystem;
using namespace connection;

namespace {

// Looks up the edition profile that host::HostEditions() gives for the program name; the cases
// below show that only a name ending in a blank and an upper-case DEV gets one that waits.
const Edition& HostEdition(const std::string& programName)
{
    return EditionFor(host::HostEditions(), programName);
}

// Each test gets a fake adapter, a temporary program folder holding the English sample as
// config.mdb, and a harness that records message boxes and program ends instead of showing or
// ending anything.
class HostDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.UseAdapter(fake);
        // The dialog reads the database from config.mdb in the program folder; later tests
        // overwrite or remove this copy to steer that read.
        fs::copy_file(std::string(FIXTURE_DIR) + "/config-english.mdb", folder.path() + "/config.mdb");
        harness.UseProgramFolder(folder.path());
    }

    FakeAdapter fake;
    TempDir folder;
    HostHarness harness;
    // These are references into the harness, so clearing them in a test clears what the harness
    // records; each box is a pair of text and title, and each end is an exit status.
    std::vector<std::pair<std::string, std::string>>& boxes = harness.boxes;
    std::vector<int>& ends = harness.ends;
};

}  // namespace

TEST(HostEditions, OnlyBlankDevWaits)
{
    struct Case {
        const char* name;
        bool waits;
    } cases[] = {{"VELKOR_HOST_CAN DEV", true},
                 {"VELKOR_HOST_CAN", false},
                 {"VELKOR_HOST_CAN dev", false},
                 {"VELKOR_HOST_CANDEV", false},
                 {"VELKOR_HOST_CAN ENG", false},
                 {"VELKOR_HOST_CAN Dev", false},
                 {" DEV", true},
                 {"DEV", false}};
    // A waiting edition is one whose connectWhileLoading is false.
    for (const auto& c : cases) EXPECT_EQ(!HostEdition(c.name).connectWhileLoading, c.waits) << c.name;
}

TEST_F(HostDialogTest, EnglishTextsAndDeviceTypeChoice)
{
    Form2 d(fake, Conn(), HostEdition("VELKOR_HOST_CAN DEV"));
    d.Form_Load();
    // The DEV edition waits, so Form_Load does not connect and the dialog stays for the user.
    ASSERT_TRUE(d.WaitsForUser());
    EXPECT_TRUE(d.ShownAfterLoad());
    EXPECT_EQ(d.windowTitle(), "CAN_USB Setting");
    EXPECT_EQ(d.Frame3->title(), "Initialization of CAN Setting");
    EXPECT_EQ(d.Frame2->title(), "Device Setting");
    // After load the device type is 4; choosing index 0 gives 3 with one channel, and index 1
    // gives 4 with two channels.
    EXPECT_EQ(Conn().AdapterDeviceType, 4);
    d.show();
    d.activateWindow();
    Conn().DialogActivated = -1;  // offscreen windows are not always activated
    d.Combo1->setCurrentIndex(0);
    EXPECT_EQ(Conn().AdapterDeviceType, 3);
    ASSERT_EQ(d.Combo2->count(), 1);
    EXPECT_EQ(d.Combo2->itemText(0), "Channel1");
    EXPECT_EQ(Conn().AdapterChannel, 0);
    d.Combo1->setCurrentIndex(1);
    EXPECT_EQ(Conn().AdapterDeviceType, 4);
    ASSERT_EQ(d.Combo2->count(), 2);
    EXPECT_EQ(d.Combo2->itemText(1), "Channel2");
    // Choosing a device type or a channel makes no adapter call.
    EXPECT_EQ(fake.calls.size(), 0u);
}

TEST_F(HostDialogTest, HexadecimalReading)
{
    struct Case {
        const char* acceptance;
        const char* mask;
        const char* timer0;
        bool started;
        // Hex texts are widened with their sign: "8000" gives 0xFFFF8000 and "FFFF" gives
        // 0xFFFFFFFF, eight digits "0000FFFF" stay 0x0000FFFF, "xyz" reads as 0, while nine mask
        // digits or a four-digit timer are refused with an ERROR box and no initialisation.
        uint32_t code, maskValue;
    } cases[] = {
        {"0", "FFFF", "01", true, 0, 0xFFFFFFFF},       {"8000", "7FF", "01", true, 0xFFFF8000, 0x7FF},
        {"xyz", "0000FFFF", "1C", true, 0, 0x0000FFFF}, {"0", "123456789", "01", false, 0, 0},
        {"0", "FFFFFFFF", "FFFF", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.acceptance) + " " + c.mask + " " + c.timer0);
        // Every case starts from a fresh connection and empty records, so each count and box
        // belongs to that case alone.
        harness.ResetConnection();
        fake.initRecords.clear();
        boxes.clear();
        Form2 d(fake, Conn(), HostEdition("VELKOR_HOST_CAN DEV"));
        d.Form_Load();
        d.Text2->setText(c.acceptance);
        d.Text3->setText(c.mask);
        d.Text5->setText(c.timer0);
        d.Confirm_Click();
        ASSERT_EQ(fake.initRecords.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(fake.initRecords[0].AcceptanceCode, c.code);
            EXPECT_EQ(fake.initRecords[0].AcceptanceMask, c.maskValue);
            Conn().AdapterOpen = 0;
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].second, "ERROR");
        }
    }
}

TEST_F(HostDialogTest, AutomaticStartOpensDetectionWindowAndKeepsTheDialog)
{
    Form2 d(fake, Conn(), HostEdition("VELKOR_HOST_CAN"));
    d.Form_Load();
    // The edition without DEV connects inside Form_Load and opens the detection window with its
    // success text.
    ASSERT_EQ(d.Result().outcome, ConnectOutcome::Started);
    EXPECT_TRUE(d.ShownAfterLoad());
    ASSERT_TRUE(host::CanInitMade());
    host::Can_Init& w = host::TheCanInit();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Text2->toPlainText(), "CAN Startup Successfully");
    EXPECT_EQ(w.windowTitle(), "Velkor HOST (CAN) Custom");
    ASSERT_EQ(fake.initRecords.size(), 1u);
    const CanInitRecord& r = fake.initRecords[0];
    EXPECT_EQ(r.AcceptanceCode, 0u);
    EXPECT_EQ(r.AcceptanceMask, 0xFFFFFFFFu);
    EXPECT_EQ(r.FilterMode, 1);
    EXPECT_EQ(r.BusTiming0, 0x01);
    EXPECT_EQ(r.BusTiming1, 0x1C);
    EXPECT_EQ(r.OperatingMode, 0);
    // The first adapter call carries device type 4 and the second channel 0; no receive count is
    // asked, since detection only listens.
    EXPECT_EQ(fake.calls[0].type, 4);
    EXPECT_EQ(fake.calls[1].channel, 0);
    EXPECT_EQ(fake.Count("receivenum"), 0);

    // OK on the open adapter closes it; the detection window stays.
    d.show();
    d.Confirm_Click();
    EXPECT_EQ(Conn().AdapterOpen, 0);
    EXPECT_EQ(fake.Count("close"), 1);
    EXPECT_TRUE(w.isVisible());
    // The next OK starts again without a second database read.
    fs::remove(folder.path() + "/config.mdb");
    // Hidden first, so the visibility checked below shows that this start opened the window again.
    w.hide();
    d.Confirm_Click();
    EXPECT_EQ(d.Result().outcome, ConnectOutcome::Started);
    // Two opens: the one in Form_Load and this one.
    EXPECT_EQ(fake.Count("open"), 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(ends.empty());
}

// Open, initialisation and start each fail in turn: one ERROR box whose text also goes to List1,
// an end with status 1, and a close only when the open had succeeded.
TEST_F(HostDialogTest, FailuresEndTheProgram)
{
    struct Case {
        int open, init, start;
        const char* text;
        int closes;
    } cases[] = {
        {0, 1, 1, "Open Device Error", 0}, {1, 0, 1, "CAN Initialization error", 1}, {1, 1, 0, "CAN Startup Error", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        harness.ResetConnection();
        // A new adapter for each case, so its results and close count start fresh.
        FakeAdapter adapter;
        adapter.openResult = c.open;
        adapter.initResult = c.init;
        adapter.startResult = c.start;
        boxes.clear();
        ends.clear();
        Form2 d(adapter, Conn(), HostEdition("VELKOR_HOST_CAN"));
        d.Form_Load();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, c.text);
        EXPECT_EQ(boxes[0].second, "ERROR");
        ASSERT_EQ(d.List1->count(), 1);
        EXPECT_EQ(d.List1->item(0)->text().toStdString(), c.text);
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.ShownAfterLoad());
        EXPECT_EQ(ends, std::vector<int>{1});
        EXPECT_EQ(adapter.Count("close"), c.closes);
        EXPECT_EQ(Conn().AdapterOpen, 0);
        // No detection window is made when the start fails.
        EXPECT_FALSE(host::CanInitMade());
    }
}

TEST_F(HostDialogTest, UnreadableDatabaseAfterStart)
{
    // This copy has an empty value where the reader needs one.
    fs::copy_file(std::string(FIXTURE_DIR) + "/config-bad-null.mdb", folder.path() + "/config.mdb",
                  fs::copy_options::overwrite_existing);
    Form2 d(fake, Conn(), HostEdition("VELKOR_HOST_CAN"));
    d.Form_Load();
    ASSERT_EQ(boxes.size(), 1u);
    // The message joins a heading, the database path and the place of the fault with CRLF.
    EXPECT_EQ(boxes[0].first, "Configuration database error\r\n" + folder.path() +
                                  "/config.mdb\r\nTable Parameter, row 33, column 9 (Max_Value): empty value");
    EXPECT_EQ(boxes[0].second, "ERROR");
    EXPECT_EQ(ends, std::vector<int>{1});
    // The database is read after the adapter is open, so this failure closes it once before the
    // program ends with status 1.
    EXPECT_EQ(fake.Count("close"), 1);
    EXPECT_EQ(Conn().AdapterOpen, 0);
    EXPECT_FALSE(host::TheCanInit().isVisible());
}
