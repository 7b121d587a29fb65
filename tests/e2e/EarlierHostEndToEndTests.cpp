// The firmware download tool's hidden host windows against scrubber_sim as a
// program: the program's start-up under its delivered name, a channel start
// that the adapter passes on but reports failed (so the earlier host build's
// detection window is loaded hidden on a live bus, with a fixture as the
// program folder's config.mdb), the hidden windows' buttons clicked through
// their widgets, and at the end OK twice: the download window opens and the
// earlier windows are stopped, hidden and silent. libControlCAN.so on a fresh
// virtual bus; real time, generous limits, waits on conditions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "editions/host-earlier/Editions.h"
#include "firmware/IAP.h"
#include "host/link/ConfigValues.h"
#include "host/link/DetectionValues.h"
#include "host/link/SetupFile.h"
#include "host/link/protocol/ProgramLink.h"
#include "tests/support/HostHarness.h"
#include "tests/support/HostTickAdapter.h"
#include "tests/support/HostWindowDriving.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Image = std::array<uint8_t, 256>;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 256 bytes of a setup file's sixteen data lines (eight words after the
// address, high byte first).
Image FileImage(const std::string& text)
{
    Image image{};
    size_t at = text.find("\r\n") + 2;
    for (int line = 0; line < host::kSetupDataLines; ++line, at += host::kSetupLineLength + 2)
        for (int k = 0; k < 8; ++k) {
            const unsigned word = unsigned(std::stoul(text.substr(at + 6 * size_t(k + 1), 4), nullptr, 16));
            image[size_t(line * 16 + 2 * k)] = uint8_t(word >> 8);
            image[size_t(line * 16 + 2 * k + 1)] = uint8_t(word);
        }
    return image;
}

// The file's header line with data lines of another image (their line sums
// right).
std::string WithImage(const std::string& text, const Image& image)
{
    std::string out = text.substr(0, text.find("\r\n") + 2);
    for (int line = 0; line < host::kSetupDataLines; ++line) {
        host::EepromLineBytes b{};
        b[1] = uint8_t(line * 16);
        for (int k = 0; k < 16; ++k) b[size_t(2 + k)] = image[size_t(line * 16 + k)];
        out += host::SetupDataLine(b);
    }
    return out;
}

class EarlierHostEndToEnd;

struct Scenario {
    const char* name;
    std::vector<std::string> simArgs;
    void (*run)(EarlierHostEndToEnd&);
};
std::ostream& operator<<(std::ostream& out, const Scenario& s)
{
    return out << s.name;
}

class EarlierHostEndToEnd : public ::testing::TestWithParam<Scenario> {
public:
    TempDir folder, bus, work;
    fs::path oldDir = fs::current_path();
    std::string record;
    std::unique_ptr<ChildProcess> sim;
    std::unique_ptr<FailedFirstStartAdapter> adapter;
    std::unique_ptr<HostHarness> harness;
    std::unique_ptr<connection::Form2> dialog;
    connection::EditionTable editions = host_earlier::Ombril_Yantel_CAN_IAPEditions();
    std::vector<std::string> boxes;
    int asks = 0;

    void SetUp() override
    {
        fs::copy_file(std::string(FIXTURE_DIR) + "/config-english.mdb", folder.path() + "/config.mdb");
        fs::current_path(work.path());
        record = work.path() + "/record.txt";
        std::vector<std::string> args = {"--bus", bus.path(), "--stdin-control", "--record", record, "--cr1"};
        args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
        sim = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim", args, std::vector<std::string>{}, true);
        ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), sim->pid()) > 0; }, 60s)) << "the machine";

        setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
        adapter = std::make_unique<FailedFirstStartAdapter>(BinFolder() + "/libControlCAN.so", true);
        harness = std::make_unique<HostHarness>();
        harness->UseAdapter(*adapter);
        connection::SetProgramInvocation(folder.path() + "/Ombril_Yantel_CAN_IAP DEV");
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { boxes.push_back(text); });
        ui::SetAskHandler([this](const std::string&, const std::string&, const ui::BoxStyle&) {
            ++asks;
            return ui::BoxAnswer::Ok;
        });
        ui::SetPauseHandler({});  // real pauses

        // The program's start-up under its delivered name; OK: the start
        // fails as far as the program can tell.
        dialog = std::make_unique<connection::Form2>(*adapter, connection::Conn(),
                                                     EditionFor(editions, connection::ProgramFileName()));
        dialog->Form_Load();
        ASSERT_TRUE(dialog->WaitsForUser());
        dialog->show();
        dialog->Confirm->click();
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_FALSE(firmware::IAPMade());
        ASSERT_TRUE(host::CanInitMade());
        ASSERT_TRUE(host::TheCanInit().Loaded()) << "config.mdb in the program folder";
        EXPECT_FALSE(host::TheCanInit().isVisible());
        EXPECT_EQ(connection::Conn().AdapterOpen, 1);
    }
    void TearDown() override
    {
        if (harness) harness->EndRun();
        firmware::ResetIAPForTesting();
        dialog.reset();
        harness.reset();
        fs::current_path(oldDir);
    }

    host::Wardex& Main() { return host::TheWardex(); }
    std::vector<Recorded> Frames(size_t from = 0) const
    {
        std::vector<Recorded> all = ReadRecord(record);
        return from < all.size() ? std::vector<Recorded>(all.begin() + long(from), all.end()) : std::vector<Recorded>{};
    }
    size_t FramesSoFar() const { return ReadRecord(record).size(); }
    // Waits until the machine's record holds what done wants; the machine
    // writes what it receives when it gets to it, later on a busy machine.
    bool RecordShows(const std::function<bool(const std::vector<Recorded>&)>& done, size_t from = 0)
    {
        return RunUntil([&] { return done(Frames(from)); }, 30s);
    }
    // Gives the machine a command and waits until it has taken it.
    void SimCommand(const std::string& line)
    {
        const std::string taken = SendSimCommand(*sim, line, work.path());
        ASSERT_TRUE(RunUntil([&] { return SimCommandTaken(taken); }, 30s)) << line;
    }
    Image MachineImage(const std::string& which)
    {
        const std::string path = work.path() + "/image-" + which + "-" + std::to_string(imageCount_++);
        SimCommand("image-save " + path + " " + which);
        const std::string bytes = ReadAll(path);
        Image image{};
        EXPECT_EQ(bytes.size(), 256u);
        for (size_t k = 0; k < std::min<size_t>(256, bytes.size()); ++k) image[k] = uint8_t(bytes[k]);
        return image;
    }
    bool Connected() const { return host::Link().CommState == host::ST_CONNECTED; }

    // "Setup Transfer", "Copy", the name typed, "READ AND SAVE".
    void Copy(const std::string& name)
    {
        Find<QAbstractButton>(&Main(), "EE_xfer_mode")->click();
        Find<QAbstractButton>(&Main(), "EE_read_button")->click();
        auto* box = Find<QLineEdit>(&Main(), "EE_save_textbox");
        ASSERT_TRUE(box->isVisible());
        box->setFocus();
        QTest::keyClicks(box, QString::fromStdString(name));
        Find<QPushButton>(&Main(), "EE_xfer_button")->click();
        ASSERT_TRUE(RunUntil([&] { return Connected(); }, 60s)) << Main().model.Status.Caption;
        ASSERT_TRUE(fs::exists(work.path() + "/" + name + ".stu")) << Main().model.Status.Caption;
    }
    // "Setup Transfer", "Program", the file clicked in the list, "WRITE NOW"
    // (confirmed); returns when the engine has left the write.
    void Program(const std::string& name, int16_t endState)
    {
        Find<QAbstractButton>(&Main(), "EE_xfer_mode")->click();
        Find<QAbstractButton>(&Main(), "EE_write_button")->click();
        auto* list = Find<QListWidget>(&Main(), "EE_write_fileselect");
        QListWidgetItem* item = nullptr;
        ASSERT_TRUE(RunUntil(
            [&] {
                return (item = list->findItems(QString::fromStdString(name + ".stu"), Qt::MatchExactly).value(0)) !=
                       nullptr;
            },
            30s));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        auto* action = Find<QPushButton>(&Main(), "EE_xfer_button");
        ASSERT_EQ(ui::S(action->text()), "WRITE NOW");
        action->click();
        ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == endState; }, 120s))
            << host::Link().CommState << " " << Main().model.Status.Caption;
    }
    // A copy of the controller, changed in four bytes: written as name.stu.
    Image ChangedCopy(const std::string& which, const std::string& name)
    {
        Copy(which + "-copy");
        if (::testing::Test::HasFatalFailure()) return {};
        const std::string text = ReadAll(work.path() + "/" + which + "-copy.stu");
        Image image = FileImage(text);
        for (int a : {0x10, 0x11, 0x7E, 0xF5}) image[size_t(a)] = uint8_t(image[size_t(a)] ^ 0x5A);
        std::ofstream(work.path() + "/" + name + ".stu", std::ios::binary) << WithImage(text, image);
        return image;
    }

    // OK twice: the first closes the adapter the failed start kept, the
    // second starts it and opens the download window; the earlier windows
    // stop for good, hidden, and touch the adapter no more.
    void OkTwiceOpensTheDownloadWindow()
    {
        const bool mainMade = host::WardexMade();
        dialog->Confirm->click();
        EXPECT_EQ(connection::Conn().AdapterOpen, 0);
        dialog->Confirm->click();
        ASSERT_TRUE(firmware::IAPMade()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(firmware::TheIAP().isVisible());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(host::WardexMade(), mainMade);
        host::Can_Init& detection = host::TheCanInit();
        EXPECT_FALSE(detection.isVisible());
        EXPECT_FALSE(detection.Timer1->isActive());
        EXPECT_FALSE(detection.Timer2->isActive());
        if (mainMade) {
            EXPECT_FALSE(Main().isVisible());
            EXPECT_FALSE(host::TheProgramLink().engineTimer.Active());
        }
        EXPECT_TRUE(harness->ends.empty());
        adapter->hostTickReceives = 0;
        adapter->transmits = 0;
        // A while of window events: nothing reads or sends.
        RunUntil([] { return false; }, 500ms);
        EXPECT_EQ(adapter->hostTickReceives, 0);
        EXPECT_EQ(adapter->transmits, 0);
        EXPECT_EQ(connection::Conn().AdapterOpen, 1);
    }

private:
    int imageCount_ = 0;
};

TEST_P(EarlierHostEndToEnd, RunsHiddenThenStopsAtTheStart)
{
    GetParam().run(*this);
    if (HasFatalFailure()) return;
    OkTwiceOpensTheDownloadWindow();
}

bool OnlyIdentifyRequests(const std::vector<Recorded>& frames)
{
    for (const Recorded& f : frames)
        if (f.id != 0x005) return false;
    return !frames.empty();
}

// ---- Scenarios -----------------------------------------------------------------

void NoConnect(EarlierHostEndToEnd& t)
{
    // The hidden window lists what it hears, and nothing is sent.
    ASSERT_TRUE(RunUntil([] { return host::Detection().DetectRow == 2; }, 30s));
    EXPECT_TRUE(Find<QPushButton>(&host::TheCanInit(), "DC_Connect")->isVisibleTo(&host::TheCanInit()));
    EXPECT_TRUE(t.Frames().empty());
    EXPECT_FALSE(host::WardexMade());
}

void DriveConnect(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    EXPECT_EQ(t.Main().model.type_n_version.Text, "Drive Controller");
    EXPECT_EQ(ui::S(Find<QLineEdit>(&t.Main(), "type_n_version")->text()), "Drive Controller");
    // The identify request alone: no co-processor query.
    ASSERT_TRUE(t.RecordShows([](const auto& frames) { return !frames.empty(); }));
    EXPECT_TRUE(OnlyIdentifyRequests(t.Frames()));
    EXPECT_FALSE(host::TheCanInit().isVisible());
}

void Cr1Connect(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("CR1_Connect"));
    EXPECT_EQ(t.Main().model.type_n_version.Text, "CR1 Controller");
    ASSERT_TRUE(t.RecordShows([](const auto& frames) { return !frames.empty(); }));
    for (const Recorded& f : t.Frames()) EXPECT_EQ(f.id, 0x305u);
}

void SetupReadPageAndPaging(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    ASSERT_TRUE(ReadSetup());
    // One request per variable, in order; one the protocol sent again counts once.
    ASSERT_TRUE(RunUntil([&] { return Distinct(ReadRecord(t.record, 0x006)).size() >= 64; }, 30s));
    EXPECT_EQ(Distinct(ReadRecord(t.record, 0x006)), Indexes(0, 64));
    host::Wardex& w = t.Main();
    EXPECT_TRUE(RunUntil([&] { return Find<QLineEdit>(&w, "Update_value(0)")->isVisible(); }, 30s));
    EXPECT_EQ(Find<QWidget>(&w, "Parameter_number(0)"), nullptr);
    const int sent = t.adapter->transmits;
    ASSERT_TRUE(Find<QPushButton>(&w, "CMD_Next")->isVisible());
    PageToTheEndAndBack();
    RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(t.adapter->transmits, sent) << "paging sends nothing";
}

void WriteAcceptedThenRefused(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    ASSERT_TRUE(ReadSetup());
    host::Wardex& w = t.Main();
    const host::ParamRecord* def = host::Configuration().ParamDefs.Find(w.core.setup.RowIds[0]);
    ASSERT_NE(def, nullptr);
    const int value = (def->MinValue + def->MaxValue) / 2;
    EnterValue(0, std::to_string(value));
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_MODE; }, 30s));
    ASSERT_TRUE(RunUntil([&] { return !ReadRecord(t.record, 0x00B).empty(); }, 30s));
    RunUntil([] { return false; }, 300ms);  // a second write would be there by now
    // One write; a busy machine may make the host send it again unchanged.
    const std::vector<std::vector<int>> written{{def->ControllerIndex, value >> 8, value & 0xFF}};
    const std::size_t firstEntry = ReadRecord(t.record, 0x00B).size();
    ASSERT_EQ(DistinctFrom(ReadRecord(t.record, 0x00B), 0), written) << "sent exactly once";

    ASSERT_NO_FATAL_FAILURE(t.SimCommand("refuse 1"));
    EnterValue(0, std::to_string(value));
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_POLL; }, 30s));
    EXPECT_EQ(w.model.Status.Caption.rfind("Controller Update Error", 0), 0u) << w.model.Status.Caption;
    // The page is read again from the first variable: all 64 once more.
    ASSERT_TRUE(RunUntil([&] { return host::Link().CommState == host::ST_UPDATE_MODE; }, 60s));
    ASSERT_TRUE(RunUntil([&] { return Distinct(ReadRecord(t.record, 0x006)).size() >= 128; }, 30s));
    auto reads = Distinct(ReadRecord(t.record, 0x006));
    reads.resize(128);
    EXPECT_EQ(reads, Indexes(0, 128, 64));
    EXPECT_EQ(DistinctFrom(ReadRecord(t.record, 0x00B), firstEntry), written) << "the refused entry sent once";
    EXPECT_EQ(DistinctFrom(ReadRecord(t.record, 0x00B), 0), written) << "no other write";
}

// The runtime mode shows the four-row frame; its requests have no frame here.
void RuntimeFourRowFrame(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    host::Wardex& w = t.Main();
    const int sent = t.adapter->transmits;
    Find<QAbstractButton>(&w, "Runtime_mon_mode")->click();
    EXPECT_EQ(host::Link().CommState, host::ST_RUNTIME_MON_MODE);
    ASSERT_TRUE(RunUntil([&] { return w.Runtime_mon_frame->isVisible(); }, 30s));
    EXPECT_EQ(w.model.Window.Height, 7595);
    EXPECT_EQ(ui::S(w.RT_D[0]->text()), "000 111 222 333");
    EXPECT_EQ(ui::S(w.RT_D[3]->text()), "222 333 444 555");
    // Two requests after the click's (the wait starts again at each).
    int requests = 0;
    int16_t last = host::Link().msg_wait;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (host::Link().msg_wait < last) ++requests;
            last = host::Link().msg_wait;
            return requests >= 2;
        },
        60s));
    EXPECT_EQ(host::Link().CommState, host::ST_RUNTIME_MON_MODE);
    EXPECT_EQ(t.adapter->transmits, sent) << "nothing on the bus";
}

// "Read Error/ Hour Meters": no frame, the read times out, and the connect
// state asks for the identity alone until the drive answers.
void ErrorAndHourMeterRead(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    host::Wardex& w = t.Main();
    Find<QAbstractButton>(&w, "EE_xfer_mode")->click();
    const size_t frames = t.FramesSoFar();
    Find<QAbstractButton>(&w, "Opt_Auxilary_Read")->click();
    ASSERT_FALSE(t.Connected());
    ASSERT_TRUE(RunUntil([] { return host::Link().CommState == host::ST_CONNECT; }, 60s));
    ASSERT_TRUE(RunUntil([&] { return t.Connected(); }, 30s));
    ASSERT_TRUE(t.RecordShows([](const auto& f) { return !f.empty(); }, frames));
    EXPECT_TRUE(OnlyIdentifyRequests(t.Frames(frames)));
    EXPECT_FALSE(w.Error_HourMeter_mon_FRM->isVisible());
}

void CopyDrive(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    t.Copy("drive");
    const std::string text = ReadAll(t.work.path() + "/drive.stu");
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 17) << text;
    EXPECT_TRUE(text.rfind("29, ", 0) == 0) << text;
    EXPECT_EQ(FileImage(text), t.MachineImage("drive"));
}

void ProgramCr1(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("CR1_Connect"));
    const Image image = t.ChangedCopy("cr1", "cr1-changed");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_NE(image, t.MachineImage("cr1"));
    const size_t frames = t.FramesSoFar();
    t.Program("cr1-changed", host::ST_CONNECTED);
    EXPECT_EQ(t.Main().model.Status.Caption, "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line F0");
    EXPECT_EQ(t.asks, 1);
    EXPECT_EQ(t.MachineImage("cr1"), image);
    for (const Recorded& f : t.Frames(frames)) EXPECT_NE(f.id, 0x301u) << "no write-mode request";
}

// A drive that takes setup lines without write mode is written; no 0x001.
void ProgramDriveWithoutWriteMode(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    const Image image = t.ChangedCopy("drive", "drive-changed");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const size_t frames = t.FramesSoFar();
    t.Program("drive-changed", host::ST_CONNECTED);
    EXPECT_EQ(t.Main().model.Status.Caption, "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line F0");
    EXPECT_EQ(t.MachineImage("drive"), image);
    // Sixteen lines of three frames.
    ASSERT_TRUE(t.RecordShows([](const auto& f) { return f.size() >= 48; }, frames));
    for (const Recorded& f : t.Frames(frames)) EXPECT_NE(f.id, 0x001u);
}

// A drive that needs write mode stays silent: the write times out, nothing is
// written, no 0x001, then the connect state's identify requests.
void ProgramDriveThatNeedsWriteMode(EarlierHostEndToEnd& t)
{
    ASSERT_TRUE(ConnectTo("DC_Connect"));
    const Image before = t.MachineImage("drive");
    t.ChangedCopy("drive", "drive-changed");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const size_t frames = t.FramesSoFar();
    t.Program("drive-changed", host::ST_CONNECT);
    EXPECT_EQ(t.Main().model.Status.Caption, "Acknowlegement timeout \r\nCheck connections or cycle power");
    ASSERT_TRUE(RunUntil([&] { return t.Connected(); }, 30s));
    // The lines sent again, then identify requests only.
    auto identifyFrom = [](const std::vector<Recorded>& f) {
        return std::find_if(f.begin(), f.end(), [](const Recorded& r) { return r.id == 0x005; });
    };
    ASSERT_TRUE(t.RecordShows([&](const auto& f) { return identifyFrom(f) != f.end(); }, frames));
    const std::vector<Recorded> sent = t.Frames(frames);
    EXPECT_TRUE(OnlyIdentifyRequests(std::vector<Recorded>(identifyFrom(sent), sent.end())));
    for (const Recorded& f : sent) EXPECT_NE(f.id, 0x001u);
    EXPECT_EQ(t.MachineImage("drive"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, EarlierHostEndToEnd,
    ::testing::Values(Scenario{"NoConnect", {}, NoConnect}, Scenario{"DriveConnect", {}, DriveConnect},
                      Scenario{"Cr1Connect", {}, Cr1Connect},
                      Scenario{"SetupReadPageAndPaging", {}, SetupReadPageAndPaging},
                      Scenario{"WriteAcceptedThenRefused", {}, WriteAcceptedThenRefused},
                      Scenario{"RuntimeFourRowFrame", {}, RuntimeFourRowFrame},
                      Scenario{"ErrorAndHourMeterRead", {}, ErrorAndHourMeterRead},
                      Scenario{"CopyDrive", {}, CopyDrive}, Scenario{"ProgramCr1", {}, ProgramCr1},
                      Scenario{
                          "ProgramDriveWithoutWriteMode", {"--write-mode-needed", "off"}, ProgramDriveWithoutWriteMode},
                      Scenario{"ProgramDriveThatNeedsWriteMode", {}, ProgramDriveThatNeedsWriteMode}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
