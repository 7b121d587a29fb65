// Every control a user clicks or types into can be reached with the mouse
// wherever it is shown: in each program's windows, in the states a user
// reaches, every shown button (push, option, check), typed-into box, list and
// combo box is that control at its centre and a quarter of its width in from
// either side (QWidget::childAt on the window finds it, or a part of it, not
// a control lying in front), and lies whole inside the frames that hold it.
// The overlaps the design means are listed below with their reason. With
// SCREENSHOT_DIR set every window state looked at is saved there as a picture.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "connection/Form2.h"
#include "diag/DiagProgram.h"
#include "diag/monitor/Form1.h"
#include "diag/panel/Form3.h"
#include "editions/comm-mode/Editions.h"
#include "editions/host-earlier/Editions.h"
#include "editions/output-test/Editions.h"
#include "editions/runtime-monitor/Editions.h"
#include "editions/test-build/Editions.h"
#include "firmware/IAP.h"
#include "host/link/Can_Init.h"
#include "host/link/ConfigValues.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/LinkValues.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/HostStart.h"
#include "host/views/Wardex.h"
#include "tests/support/AccessLevelDatabases.h"
#include "tests/support/HostBuilds.h"
#include "tests/support/HostHarness.h"
#include "tests/support/MonitorBuilds.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFit.h"
#include "ui/Seams.h"

namespace fs = std::filesystem;

namespace {

// An overlap the design means: in the window states whose name holds
// `state`, the control (any, when empty) whose centre lies under `inFront`
// (the control in front, or a frame it lies in), and why it is so.
struct DesignedOverlap {
    const char* state;
    const char* control;
    const char* inFront;
    const char* why;
};
const DesignedOverlap kDesignedOverlaps[] = {
    // Until the first heartbeat page says which controller talks, every
    // node's frames are shown on one another; the page shows its own.
    {"monitor, loaded", "", "Sepex_performance_frame", "the SepEx frames over the scrubber's before a page"},
    {"monitor, loaded", "", "Sepex_HB_runtime_frame", "the SepEx frames over the scrubber's before a page"},
    {"monitor, loaded", "", "Frame5", "the capture and cycle-test frames over the recorder's before a page"},
    {"output test monitor, loaded", "", "Frame1", "the Input Check frame over the CR boxes before a page"},
    {"output test monitor, loaded", "", "CR1_HB_runtime_frame", "the CR1 frame over the capture's before a page"},
    // The output test keeps the identity in Frame4; the window design puts
    // the base window's two boxes under its Output Check frame.
    {"output test monitor", "Controller_ID", "Frame2", "under the Output Check frame by design"},
    {"output test monitor", "Total_Parameter", "Frame2", "under the Output Check frame by design"},
    // The error view lies over the mode buttons, disabled while it is shown;
    // its Exit gives the mode area back.
    {"error and hour-meter view", "", "Error_HourMeter_mon_FRM", "the view over the disabled mode buttons"},
};

bool Designed(const std::string& state, const std::string& control, const std::vector<std::string>& inFront)
{
    for (const DesignedOverlap& o : kDesignedOverlaps) {
        if (std::string(o.why).empty() || state.find(o.state) == std::string::npos) continue;
        if (*o.control && control != o.control) continue;
        for (const std::string& name : inFront)
            if (name == o.inFront) return true;
    }
    return false;
}

// A control a user clicks or types into: a button of any kind, a text box
// that takes typing, a list, a combo box. A read-only box only shows a value.
// The parts other controls are made of (a combo box's own line edit, a
// scroll area's scroll bars) belong to their control.
bool UserControl(const QWidget& w)
{
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p)) return false;
    if (auto* box = qobject_cast<const QLineEdit*>(&w)) return !box->isReadOnly();
    if (auto* box = qobject_cast<const QPlainTextEdit*>(&w)) return !box->isReadOnly();
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QAbstractItemView*>(&w) ||
           qobject_cast<const QComboBox*>(&w);
}

// The names of a widget and the containers it lies in, innermost first
// (Qt's own parts, such as a list's viewport, have none of ours).
std::vector<std::string> NamesOf(const QWidget* w, const QWidget& window)
{
    std::vector<std::string> names;
    for (; w && w != &window; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            names.push_back(w->objectName().toStdString());
    return names;
}

// One line per shown control cut off by a frame it lies in, or not its own at
// its centre or a quarter of its width in from either side (a box half
// covered cannot show what is typed into it): what lies there instead. A
// control wholly outside the window (parked out of view, as the design parks
// panels it does not show) is not on screen and is passed over.
std::vector<std::string> Unreachable(QWidget& window, const std::string& state)
{
    std::vector<std::string> lines;
    const QRect inWindow = window.rect();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!UserControl(*w) || !w->isVisibleTo(&window)) continue;
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!place.intersects(inWindow)) continue;
        // Whole inside each frame it lies in, else its edge (a list's scroll
        // bar) is cut off.
        std::string cutBy;
        for (QWidget* p = w->parentWidget(); p && cutBy.empty(); p = p->parentWidget())
            if (!p->rect().contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size())))
                cutBy = p == &window ? "the window" : p->objectName().toStdString();
        if (!cutBy.empty()) {
            const std::vector<std::string> name = NamesOf(w, window);
            if (!name.empty() && !Designed(state, name[0], {cutBy}))
                lines.push_back(name[0] + " (" + w->metaObject()->className() + "): cut off by " + cutBy);
        }
        const int middle = w->height() / 2;
        for (const QPoint at :
             {QPoint(w->width() / 2, middle), QPoint(w->width() / 4, middle), QPoint(w->width() * 3 / 4, middle)}) {
            const QPoint point = w->mapTo(&window, at);
            QWidget* found = window.childAt(point);
            if (found && (found == w || w->isAncestorOf(found))) continue;
            const std::vector<std::string> name = NamesOf(w, window), inFront = NamesOf(found, window);
            if (name.empty() || Designed(state, name[0], inFront)) continue;
            std::string there = found ? "" : "nothing (outside the window)";
            for (const std::string& n : inFront) there += (there.empty() ? "" : " in ") + n;
            lines.push_back(name[0] + " (" + w->metaObject()->className() + "): at (" + std::to_string(point.x()) +
                            ", " + std::to_string(point.y()) + ") lies " + there);
            break;
        }
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Looks at one window in one state: saved as a picture when asked, every
// control reachable.
void Look(QWidget& window, const std::string& state)
{
    QCoreApplication::processEvents();
    std::string file = state;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    SaveScreenshotIfAsked(window, file);
    const std::vector<std::string> lines = Unreachable(window, state);
    EXPECT_TRUE(lines.empty()) << state << ":\n" << Joined(lines);
}

// ---- the diagnostic builds and their panels ----------------------------------

class MonitorLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.AdapterDeviceType = 4;
        ui::SetPauseHandler([](int) {});
    }
    ProgramHarness harness;
    FakeAdapter fake;
    connection::ConnectionState conn;
};

TEST_F(MonitorLayout, EveryBuildsWindowAndPanel)
{
    for (auto buildOf : kMonitorBuilds) {
        const diag::MonitorBuild& build = buildOf();
        SCOPED_TRACE(build.name);
        auto f = std::make_unique<diag::Form1>(fake, conn, build);
        f->Sync();
        Look(*f, std::string(build.name) + " monitor, loaded");
        // A heartbeat page of the scrubber, a CR1 and a SepEx controller:
        // the frames each node's pages show.
        const std::pair<const char*, CanFrameRecord> pages[] = {
            {"a scrubber page", MakeDataFrame(0x080, {29, 1, 0x20, 0x4E, 3, 1, 200, 17})},
            {"a CR1 page", MakeDataFrame(0x080, {0x15, 1, 0, 0, 0, 0, 0, 0})},
            {"a SepEx page", MakeDataFrame(0x080, {28, 0, 1, 1, 0, 0, 0, 0})},
        };
        for (const auto& [what, frame] : pages) {
            fake.receiveBatches.push_back({frame});
            f->Timer1_Timer();
            f->Sync();
            Look(*f, std::string(build.name) + " monitor, " + what);
        }
        if (!build.panel) continue;
        // The panel in each of its layouts by customer id.
        for (const char* customer : {"", "16", "26"}) {
            const std::string id = customer;
            diag::Form3 panel(id, *build.panel);
            panel.ApplyPanelLayout();
            panel.Sync();
            Look(panel, std::string(build.name) + " panel, customer id \"" + id + "\"");
        }
    }
}

// ---- the connection dialog of every program ----------------------------------

TEST(DialogLayout, EveryProgramsEditions)
{
    FakeAdapter fake;
    ProgramHarness harness{fake};
    const std::pair<const char*, connection::EditionTable> programs[] = {
        {"diagnostic", diag::BaseEditions()},
        {"communication mode", comm_mode::CommModeEditions()},
        {"test", test_build::TestBuildEditions()},
        {"runtime monitor", runtime_monitor::RuntimeMonitorEditions()},
        {"output test", output_test::OutputTestEditions()},
        {"host", host::HostCommunicatorEditions()},
        {"download", host_earlier::Ombril_Yantel_CAN_IAPEditions()},
    };
    for (const auto& [program, editions] : programs)
        for (const connection::Edition& edition : editions) {
            connection::Form2 dialog(fake, connection::Conn(), edition);
            Look(dialog, std::string(program) + " dialog, edition \"" + edition.suffix + "\"");
        }
}

// ---- the download window -------------------------------------------------------

TEST(DownloadWindowLayout, EveryEdition)
{
    FakeAdapter fake;
    ProgramHarness harness{fake};
    connection::Conn().AdapterDeviceType = 4;
    for (const char* name : {"Ombril_Yantel_CAN_IAP ENG", "Ombril_Yantel_CAN_IAP DEV", "Ombril_Yantel_CAN_IAP"}) {
        firmware::IAP w;
        w.Form_Load(name);
        w.Sync();
        Look(w, std::string("download window ") + name);
    }
}

// ---- the host communicator's windows, each host build ---------------------------

// The host windows of a build over one of the fixture databases, with two
// setup files in the working folder.
class HostWindows : public ::testing::Test {
protected:
    void Open(const host::HostBuild& build, const std::string& database)
    {
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + database, folder.path() + "/config.mdb");
        for (const char* file : {"first.stu", "second.stu"}) std::ofstream(folder.path() + "/" + file) << "setup\n";
        harness.UseAdapter(fake);
        harness.UseProgramFolder(folder.path());
        fs::current_path(folder.path());  // the setup files are listed from the working folder
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterOpen = 1;
        ui::SetPauseHandler([](int) {});
        host::InstallHostViews(build);
    }
    void TearDown() override
    {
        harness.EndRun();
        fs::current_path(oldDir);
    }

    // One engine tick, the window brought up to date.
    static void Tick()
    {
        host::TheProgramLink().engine.Tick();
        host::TheWardex().Sync();
    }
    template <class W = QWidget>
    static W* Control(const char* name)
    {
        W* w = host::TheWardex().findChild<W*>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    static bool Shown(const char* name)
    {
        QWidget* w = host::TheWardex().findChild<QWidget*>(name);
        return w && w->isVisibleTo(&host::TheWardex());
    }
    static void Click(const char* name)
    {
        if (auto* b = Control<QAbstractButton>(name)) b->click();
        host::TheWardex().Sync();
    }
    // The main window shown, connected to the drive.
    static void Connected()
    {
        host::Wardex& w = host::TheWardex();
        host::Link().CommState = host::ST_CONNECTED;
        w.model.Mode_frame.Visible = true;
        w.model.WindowVisible = true;
        w.Sync();
    }
    // The first entry of the shown setup-file list clicked where it is drawn.
    static void ClickFirstFile()
    {
        auto* list = Control<QListWidget>("EE_write_fileselect");
        ASSERT_TRUE(list && list->isVisibleTo(&host::TheWardex()) && list->count() == 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        host::TheWardex().Sync();
    }

    TempDir folder;
    fs::path oldDir = fs::current_path();
    FakeAdapter fake;
    HostHarness harness;
};

class HostLayout : public HostWindows, public ::testing::WithParamInterface<HostBuildCase> {
protected:
    void SetUp() override { Open(GetParam().build(), "config.mdb"); }
};

TEST_P(HostLayout, EveryModeOfTheMainWindowAndTheDetectionWindow)
{
    host::Can_Init& detection = host::TheCanInit();
    ASSERT_TRUE(detection.Form_Load());
    detection.Sync();
    Look(detection, std::string(GetParam().name) + " detection window");

    // Connected to the drive: the mode buttons shown.
    host::Wardex& w = host::TheWardex();
    host::LinkValues& v = host::Link();
    Connected();
    const std::string build = GetParam().name;
    Look(w, build + " main window, connected");

    // The setup page as a read of twelve variables leaves it.
    const host::ConfigValues& config = host::Configuration();
    v.TotalSetupVariables = 12;
    for (size_t i = 0; i < 12; ++i) v.SetupValues[i] = {config.ParamNumbers[i], 1000, 0, "12345"};
    w.core.CopySetupTable();
    w.core.ShowSetupPage();
    v.CommState = host::ST_UPDATE_MODE;
    w.model.ModeChanged = host::kTrue;
    Tick();
    ASSERT_TRUE(Shown("Update_frame"));
    Look(w, build + " main window, setup page");

    // The runtime mode, its first pass of values complete.
    Click("Runtime_mon_mode");
    v.RuntimeItemCount = 12;
    v.RuntimeIndex = 11;
    v.ReplyCode = "91";
    Tick();
    ASSERT_TRUE(Shown("Runtime_mon_frame"));
    Look(w, build + " main window, runtime");

    // The setup transfer: the panel, "Copy" with a name typed (after
    // "Program": "Program" itself is looked at at every access level below).
    Click("EE_xfer_mode");
    ASSERT_TRUE(Shown("EE_xfer_frame"));
    Look(w, build + " setup transfer");
    Click("EE_write_button");
    Tick();
    ClickFirstFile();
    ASSERT_TRUE(Shown("EE_xfer_button"));
    Click("EE_read_button");
    Tick();
    ASSERT_TRUE(Shown("EE_save_textbox"));
    QTest::keyClicks(Control("EE_save_textbox"), "drive");
    w.Sync();
    ASSERT_TRUE(Shown("EE_xfer_button"));
    Look(w, build + " setup transfer, Copy, a name typed");

    // The error and hour-meter view, where the build reads them.
    if (Shown("Opt_Auxilary_Read") && !GetParam().earlier) {
        Click("Opt_Auxilary_Read");
        v.CommState = host::ST_DISPLAY_ERRORS;
        Tick();
        ASSERT_TRUE(Shown("Error_HourMeter_mon_FRM"));
        Look(w, build + " error and hour-meter view");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, HostLayout, ::testing::ValuesIn(kHostBuilds), HostBuildName());

// The setup download with a file clicked, its action button armed, at every
// access level a database holds: chosen with "Setup Transfer" and "Program",
// or at the production level opened by the program itself once connected.
// The engine's idle ticks that follow leave the button clear of the list.
class HostDownloadLayout : public HostWindows,
                           public ::testing::WithParamInterface<std::tuple<HostBuildCase, AccessLevelDatabase>> {
protected:
    void SetUp() override { Open(std::get<0>(GetParam()).build(), std::get<1>(GetParam()).database); }
};

TEST_P(HostDownloadLayout, TheArmedButtonIsClearOfTheFileList)
{
    const auto& [build, at] = GetParam();
    ASSERT_TRUE(host::TheCanInit().Form_Load());
    ASSERT_EQ(host::Configuration().AccessLevel, at.level);
    Connected();
    const bool production = std::string(at.level) == "3";
    if (production) {
        Tick();
        EXPECT_FALSE(Shown("EE_xfer_mode"));
    } else {
        Click("EE_xfer_mode");
        Click("EE_write_button");
    }
    Tick();
    ASSERT_TRUE(Shown("EE_write_fileselect"));
    ClickFirstFile();
    for (int tick = 0; tick < 3; ++tick) Tick();
    ASSERT_TRUE(Shown("EE_xfer_button"));
    Look(host::TheWardex(), std::string(build.name) + " setup download, level " + at.level + ", a file clicked");
}

INSTANTIATE_TEST_SUITE_P(Levels, HostDownloadLayout,
                         ::testing::Combine(::testing::ValuesIn(kHostBuilds),
                                            ::testing::ValuesIn(kAccessLevelDatabases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
