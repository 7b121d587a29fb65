// The host communicator's windows in this process, on the adapter library's
// virtual bus, against scrubber_sim as a program: clicks by objectName,
// frames checked with a tap on the bus. Real time, generous limits.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <iterator>
#include <sstream>
#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "host/link/Can_Init.h"
#include "host/link/ConfigValues.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/LinkValues.h"
#include "host/views/HostStart.h"
#include "host/views/Wardex.h"
#include "tests/support/HostHarness.h"
#include "tests/support/HostWindowDriving.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class HostWindowsEndToEnd : public ::testing::Test {
protected:
    TempDir folder, bus, work;
    HostHarness harness;
    std::unique_ptr<ChildProcess> sim;
    fs::path oldDir = fs::current_path();
    std::string record;

    void Start(std::vector<std::string> simArgs, const std::string& database = "config-english.mdb")
    {
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + database, folder.path() + "/config.mdb");
        harness.UseProgramFolder(folder.path());
        fs::current_path(work.path());
        record = work.path() + "/record.txt";
        simArgs.insert(simArgs.begin(), {"--bus", bus.path(), "--stdin-control", "--record", record});
        // Raised: a machine starved of the processor would leave requests unanswered.
        sim = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim", simArgs, std::vector<std::string>{}, true,
                                             Priority::Raised);
        setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
        setenv("CONTROLCAN_LIBRARY", (BinFolder() + "/libControlCAN.so").c_str(), 1);
        connection::ConnectionState& c = connection::Conn();
        c.AdapterDeviceType = 4;
        c.AdapterChannel = 0;
        connection::CanAdapter& a = connection::Adapter();
        CanInitRecord init = DefaultInitRecord();
        ASSERT_EQ(a.OpenDevice(4, 0, 0), 1);
        ASSERT_EQ(a.InitCAN(4, 0, 0, init), 1);
        ASSERT_EQ(a.StartCAN(4, 0, 0), 1);
        c.AdapterOpen = 1;
        ui::SetPauseHandler({});  // real pauses
        host::InstallHostViews();
        ASSERT_TRUE(host::TheCanInit().ShowStarted("CAN Startup Successfully"));
    }
    void TearDown() override
    {
        harness.EndRun();
        fs::current_path(oldDir);
    }
    host::Can_Init& Detection() { return host::TheCanInit(); }
    // Waits (window events running) until the machine's record of the frames
    // with this identifier satisfies done: the machine writes what it
    // receives when it gets to it, later on a busy machine.
    bool RecordShows(uint32_t id, const std::function<bool(const std::vector<Recorded>&)>& done,
                     std::chrono::milliseconds limit = 30s)
    {
        return RunUntil([&] { return done(ReadRecord(record, id)); }, limit);
    }
    // Gives the machine a command and waits until it has taken it.
    void SimCommand(const std::string& line)
    {
        const std::string taken = SendSimCommand(*sim, line, work.path());
        ASSERT_TRUE(RunUntil([&] { return SimCommandTaken(taken); }, 30s)) << line;
    }
};

TEST_F(HostWindowsEndToEnd, ConnectReadAndPageTheDrive)
{
    Start({"--cr1", "--cr2"});
    ASSERT_TRUE(RunUntil([&] { return host::Detection().DetectRow == 3; }, 20s));
    EXPECT_EQ(Detection().model.Text1.Text.size() > 0, true);
    for (const char* name : {"DC_Connect", "CR1_Connect", "CR2_Connect"})
        EXPECT_TRUE(Find<QPushButton>(&Detection(), name)->isVisible()) << name;

    ASSERT_TRUE(ConnectTo("DC_Connect")) << "state " << host::Link().CommState;
    host::Wardex& w = host::TheWardex();
    EXPECT_EQ(ui::S(Find<QLineEdit>(&w, "type_n_version")->text()), "Drive Controller");
    // The identify request, then the co-processor query (the pause between
    // them is the detection tests' business: here the machine's receive
    // times would measure the machine's load as well).
    ASSERT_TRUE(RecordShows(0x001, [](const auto& query) { return !query.empty(); }));
    const auto identify = ReadRecord(record, 0x005), query = ReadRecord(record, 0x001);
    ASSERT_FALSE(identify.empty());
    EXPECT_LE(identify[0].seconds, query[0].seconds);
    for (const Recorded& q : query) EXPECT_EQ(q.data, (std::vector<int>{0x1D, 0x03, 0x86, 0x00, 0x00}));

    ASSERT_TRUE(ReadSetup()) << "state " << host::Link().CommState;
    // One request per variable, in order, none skipped; a request that went
    // unanswered in its time is sent again by the protocol and counts once.
    ASSERT_TRUE(RecordShows(0x006, [](const auto& reads) { return Distinct(reads).size() >= 64; }))
        << Distinct(ReadRecord(record, 0x006)).size() << " variables read";
    EXPECT_EQ(Distinct(ReadRecord(record, 0x006)), Indexes(0, 64));
    // The page comes on the window's next ticks. The fixture's names, hidden rows left out.
    EXPECT_TRUE(RunUntil([&] { return Find<QLineEdit>(&w, "Update_value(0)")->isVisible(); }, 30s));
    EXPECT_LT(w.model.tt1 + 1, 64);
    EXPECT_EQ(w.model.setupRows.name[0].Text.substr(0, 3) != "   ", true);

    PageToTheEndAndBack();
    RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(Distinct(ReadRecord(record, 0x006)), Indexes(0, 64)) << "paging sends nothing";
}

TEST_F(HostWindowsEndToEnd, SilentBusAtStartShowsTheLossInTheDetectionWindow)
{
    // A machine silent for as long as the test needs (however late the
    // windows come up on a busy machine), then one that talks.
    Start({"--silent-after", "0", "--silent-for", "3600"});
    auto* text2 = Find<QPlainTextEdit>(&Detection(), "Text2");
    ASSERT_TRUE(RunUntil([&] { return ui::S(text2->toPlainText()) == "CAN Disconnected"; }, 30s));
    EXPECT_TRUE(text2->isVisible());
    EXPECT_TRUE(Detection().isVisible());
    EXPECT_FALSE(host::WardexMade());
    EXPECT_FALSE(Find<QPushButton>(&Detection(), "DC_Connect")->isVisible());
    sim.reset();
    sim = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim", std::vector<std::string>{"--bus", bus.path()},
                                         std::vector<std::string>{});
    ASSERT_TRUE(RunUntil([&] { return Find<QPushButton>(&Detection(), "DC_Connect")->isVisible(); }, 30s));
    Find<QPushButton>(&Detection(), "DC_Connect")->click();
    EXPECT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 30s));
}

// Through the windows: "Setup Transfer", "Copy" with a typed name, then
// "Program" of a changed copy chosen in the list, with the confirmation.
TEST_F(HostWindowsEndToEnd, CopyAndProgramTheDriveThroughThePanel)
{
    Start({});
    ASSERT_TRUE(RunUntil([&] { return Find<QPushButton>(&Detection(), "DC_Connect")->isVisible(); }, 20s));
    Find<QPushButton>(&Detection(), "DC_Connect")->click();
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 20s));
    host::Wardex& w = host::TheWardex();
    int confirmations = 0;
    ui::SetAskHandler([&confirmations](const std::string&, const std::string&, const ui::BoxStyle&) {
        ++confirmations;
        return ui::BoxAnswer::Ok;
    });
    ui::SetMessageHandler([](const std::string&, const std::string&) {});

    Find<QAbstractButton>(&w, "EE_xfer_mode")->click();
    Find<QAbstractButton>(&w, "EE_read_button")->click();
    auto* name = Find<QLineEdit>(&w, "EE_save_textbox");
    ASSERT_TRUE(name->isVisible());
    // "Copy" gave the box the focus: the name is typed where the focus is.
    ASSERT_EQ(w.focusWidget(), name);
    QTest::keyClicks(w.focusWidget(), "drive");
    auto* action = Find<QPushButton>(&w, "EE_xfer_button");
    ASSERT_TRUE(action->isVisible());
    EXPECT_EQ(ui::S(action->text()), "READ AND SAVE");
    action->click();
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 30s));
    std::ifstream copied(work.path() + "/drive.stu", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 20 + 16 * 60u) << w.model.Status.Caption << " state " << host::Link().CommState;
    EXPECT_EQ(text.substr(0, 20), "29, 3, 12, 64, 108\r\n");

    // One word changed, its line sum fixed.
    std::string changed = text;
    const size_t line = changed.find("0010, ");
    changed.replace(line + 6, 4, "0000");
    unsigned sum = 0x10;
    for (int k = 1; k < 9; ++k) {
        const unsigned word = unsigned(std::stoul(changed.substr(line + 6 * k, 4), nullptr, 16));
        sum += (word >> 8) + (word & 0xFF);
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", sum);
    changed.replace(line + 54, 4, buf);
    std::ofstream(work.path() + "/changed.stu", std::ios::binary) << changed;

    Find<QAbstractButton>(&w, "EE_xfer_mode")->click();
    Find<QAbstractButton>(&w, "EE_write_button")->click();
    auto* list = Find<QListWidget>(&w, "EE_write_fileselect");
    ASSERT_TRUE(RunUntil([&] { return list->count() == 2; }, 30s))
        << list->count() << " " << w.model.EE_write_fileselect.Entries().size() << " " << host::Link().CommState;
    QListWidgetItem* item = list->findItems("changed.stu", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    EXPECT_EQ(ui::S(action->text()), "WRITE NOW");
    action->click();
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 30s));
    EXPECT_EQ(confirmations, 1);
    // The success, then, once the drive is heard after the write mode's end,
    // that it ended.
    const std::string written = "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line F0";
    EXPECT_EQ(w.model.Status.Caption.substr(0, written.size()), written);
    EXPECT_TRUE(RunUntil([&] { return w.model.Status.Caption == written + "\r\nWrite mode ended"; }, 30s))
        << w.model.Status.Caption;
    SimCommand("image-save " + work.path() + "/after.img");
    std::ifstream image(work.path() + "/after.img", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(uint8_t(bytes[0x10]), 0);
    EXPECT_EQ(uint8_t(bytes[0x11]), 0);
    std::vector<std::vector<int>> writeMode;
    auto writeModeRequests = [&writeMode](const std::vector<Recorded>& frames) {
        writeMode.clear();
        for (const Recorded& r : frames)
            if (r.data.size() == 5 && r.data[2] == 0x18) writeMode.push_back(r.data);
        return writeMode.size() >= 4;
    };
    EXPECT_TRUE(RecordShows(0x001, writeModeRequests));
    // The begin pair, then the end in one pair or two (a second where no
    // frame of the drive's came between the first's frames, as it mostly
    // does not), as far as the record holds it yet.
    const std::vector<int> begin{0x1D, 3, 0x18, 0, 1}, end{0x1D, 3, 0x18, 0, 0};
    ASSERT_GE(writeMode.size(), 4u);
    EXPECT_LE(writeMode.size(), 6u);
    EXPECT_EQ(writeMode[0], begin);
    EXPECT_EQ(writeMode[1], begin);
    for (std::size_t i = 2; i < writeMode.size(); ++i) EXPECT_EQ(writeMode[i], end) << i;
    ui::SetAskHandler({});
    ui::SetMessageHandler({});
}

// Connects to the controller whose button is named and reads its setup page.
void ConnectAndReadSetup(const char* button)
{
    ASSERT_TRUE(ConnectTo(button)) << "state " << host::Link().CommState;
    ASSERT_TRUE(ReadSetup()) << "state " << host::Link().CommState;
}

int RowOf(int32_t id)
{
    const auto& ids = host::TheWardex().core.setup.RowIds;
    for (size_t r = 0; r < ids.size(); ++r)
        if (ids[r] == id) return int(r);
    return -1;
}

TEST_F(HostWindowsEndToEnd, ValueEntryWritesOnceAndARefusalReadsThePageAgain)
{
    std::vector<std::string> titles;
    ui::SetAskHandler([&](const std::string&, const std::string& title, const ui::BoxStyle& style) {
        titles.push_back(title);
        return style.cancelDefault ? ui::BoxAnswer::Cancel : ui::BoxAnswer::Ok;
    });
    Start({});
    ASSERT_NO_FATAL_FAILURE(ConnectAndReadSetup("DC_Connect"));
    const int row = 0;
    const int32_t index = host::Configuration().ParamDefs.Find(host::TheWardex().core.setup.RowIds[0])->ControllerIndex;
    EnterValue(row, "99999");  // beyond every limit: refused, nothing sent
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Invalid Entry");
    const host::ParamRecord* def = host::Configuration().ParamDefs.Find(host::TheWardex().core.setup.RowIds[0]);
    const int value = (def->MinValue + def->MaxValue) / 2;
    EnterValue(row, std::to_string(value));
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_MODE; }, 30s));
    ASSERT_TRUE(RecordShows(0x00B, [](const auto& writes) { return !writes.empty(); }));
    RunUntil([] { return false; }, 300ms);  // a second write would be there by now
    // One write; a busy machine may make the host send it again unchanged.
    const std::vector<std::vector<int>> written{{index, value >> 8, value & 0xFF}};
    const std::size_t firstEntry = ReadRecord(record, 0x00B).size();
    ASSERT_EQ(DistinctFrom(ReadRecord(record, 0x00B), 0), written) << "sent exactly once";

    ASSERT_NO_FATAL_FAILURE(SimCommand("refuse 1"));
    EnterValue(row, std::to_string(value));
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_POLL; }, 30s));
    EXPECT_EQ(host::TheWardex().model.Status.Caption.rfind("Controller Update Error", 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_MODE; }, 60s));
    EXPECT_TRUE(RecordShows(0x00B, [&](const auto& writes) { return writes.size() > firstEntry; }));
    EXPECT_EQ(DistinctFrom(ReadRecord(record, 0x00B), firstEntry), written) << "the refused entry sent once";
    EXPECT_EQ(DistinctFrom(ReadRecord(record, 0x00B), 0), written) << "no other write";
    EXPECT_TRUE(RecordShows(0x006, [](const auto& reads) { return Distinct(reads).size() > 64; }))
        << "the page was read again";
    ui::SetAskHandler({});
}

TEST_F(HostWindowsEndToEnd, ALockCodeWritesFourCharactersInOrder)
{
    Start({"--cr1", "--lock-at", "10"});
    ASSERT_NO_FATAL_FAILURE(ConnectAndReadSetup("CR1_Connect"));
    const int row = RowOf(1080);
    ASSERT_GE(row, 0);
    EnterValue(row, "A1b2");
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_MODE; }, 30s));
    // Each character once, in order (a write sent again counts once).
    EXPECT_TRUE(RecordShows(0x30B, [](const auto& writes) { return Distinct(writes).size() >= 4; }));
    EXPECT_EQ(Distinct(ReadRecord(record, 0x30B)),
              (std::vector<std::vector<int>>{{1, 10, 0, 'A'}, {1, 11, 0, '1'}, {1, 12, 0, 'b'}, {1, 13, 0, '2'}}));
}

TEST_F(HostWindowsEndToEnd, RuntimePassesRefreshThePage)
{
    Start({});
    ASSERT_NO_FATAL_FAILURE(ConnectAndReadSetup("DC_Connect"));
    Find<QAbstractButton>(&host::TheWardex(), "Runtime_mon_mode")->click();
    // Two passes of the 26 values, each value asked in turn (one the
    // protocol asked again counts once).
    auto passes = [](size_t values) {
        return [values](const std::vector<Recorded>& requests) { return Distinct(requests).size() >= values; };
    };
    ASSERT_TRUE(RecordShows(0x007, passes(52), 60s)) << Distinct(ReadRecord(record, 0x007)).size() << " asked";
    auto requests = Distinct(ReadRecord(record, 0x007));
    requests.resize(52);
    EXPECT_EQ(requests, Indexes(0, 52, 26));
    host::Wardex& w = host::TheWardex();
    EXPECT_TRUE(Find<QLineEdit>(&w, "Runtime_value(0)")->isVisible());
    EXPECT_TRUE(Find<QPushButton>(&w, "Runtime_Next")->isVisible());
    Find<QPushButton>(&w, "Runtime_Next")->click();
    EXPECT_EQ(host::Link().CurrentPage, 2);
    // Further passes keep page 2.
    const size_t asked = Distinct(ReadRecord(record, 0x007)).size();
    EXPECT_TRUE(RecordShows(0x007, passes(asked + 52), 60s));
    EXPECT_EQ(host::Link().CurrentPage, 2);
    EXPECT_TRUE(Find<QLineEdit>(&w, "Runtime_value(10)")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(&w, "Runtime_value(0)")->isVisible());
}

TEST_F(HostWindowsEndToEnd, ErrorsAndHourMeterReadClearedAndLeft)
{
    Start({}, "config.mdb");
    ASSERT_NO_FATAL_FAILURE(ConnectAndReadSetup("DC_Connect"));
    host::Wardex& w = host::TheWardex();
    // Counted from the click that was answered in time.
    std::size_t slotsFrom = 0, hoursFrom = 0;
    ASSERT_TRUE(ClickUntilState("Opt_Auxilary_Read", host::ST_DISPLAY_ERRORS,
                                [&] {
                                    slotsFrom = ReadRecord(record, 0x00C).size();
                                    hoursFrom = ReadRecord(record, 0x002).size();
                                }))
        << "state " << host::Link().CommState;
    // Nine error slots and the hour meter, each asked once (or again by the protocol).
    EXPECT_TRUE(RecordShows(0x002, [&](const auto& hours) { return hours.size() > hoursFrom; }));
    EXPECT_EQ(DistinctFrom(ReadRecord(record, 0x00C), slotsFrom), Indexes(0, 9));
    EXPECT_EQ(DistinctFrom(ReadRecord(record, 0x002), hoursFrom).size(), 1u);
    // The view fills on the window's next ticks.
    EXPECT_TRUE(RunUntil([&] { return w.Error_HourMeter_mon_FRM->isVisible(); }, 30s));
    EXPECT_EQ(ui::S(Find<QLineEdit>(&w, "Txt_error1")->text()), "0x4E - Brush Short-Circuit Protection");
    EXPECT_EQ(ui::S(Find<QLineEdit>(&w, "Txt_Years")->text()), "3");
    EXPECT_TRUE(w.Error_HourMeter_mon_FRM->isVisible());

    // The save handler (its button stays hidden) writes the log in the working folder.
    Find<QPushButton>(&w, "CMD_Save")->click();
    std::ifstream log("ErrorLog.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("\"Error Code 1\",\"0x4E - Brush Short-Circuit Protection\"\r\n"), std::string::npos);

    Find<QAbstractButton>(&w, "Opt_Clear_Errors")->click();
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 30s));
    const std::vector<int> clear{0x1D, 0x03, 0x11, 0x00, 0x01};
    EXPECT_TRUE(RecordShows(0x001, [&](const auto& frames) { return !frames.empty() && frames.back().data == clear; }));
    EXPECT_EQ(ui::S(Find<QLineEdit>(&w, "Txt_error1")->text()), "");

    const size_t identifies = ReadRecord(record, 0x005).size();
    Find<QPushButton>(&w, "CMD_Exit")->click();
    EXPECT_EQ(host::Link().CommState, host::ST_CONNECT);
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_CONNECTED; }, 30s));
    EXPECT_TRUE(RecordShows(0x005, [&](const auto& frames) { return frames.size() > identifies; }));
}

}  // namespace

// The program's dialog installs the host communicator's build at its load,
// whatever was installed before, so the detection window and the main window
// its start opens are this program's.
TEST(HostCommunicatorEditions, DialogLoadInstallsTheHostCommunicatorBuild)
{
    FakeAdapter fake;
    TempDir folder;
    HostHarness harness;
    harness.UseAdapter(fake);
    fs::copy_file(std::string(FIXTURE_DIR) + "/config-english.mdb", folder.path() + "/config.mdb");
    harness.UseProgramFolder(folder.path());
    for (const char* name : {"VELKOR_HOST_CAN DEV", "VELKOR_HOST_CAN"}) {
        SCOPED_TRACE(name);
        static const host::HostBuild other;
        host::InstallHostViews(other);
        ASSERT_NE(&host::InstalledHostViews(), &host::HostCommunicatorBuild());
        connection::Form2 dialog(connection::Adapter(), connection::Conn(),
                                 connection::EditionFor(host::HostCommunicatorEditions(), name));
        dialog.Form_Load();
        EXPECT_EQ(&host::InstalledHostViews(), &host::HostCommunicatorBuild());
        harness.EndRun();
    }
}
