// The English communication-mode and test programs' start and windows: their
// three editions, the monitor and the panel shown together, and each
// window's controls against the base window's.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "connection/Form2.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/panel/Form3.h"
#include "editions/comm-mode/Editions.h"
#include "editions/runtime-monitor/Editions.h"
#include "editions/test-build/Editions.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

// Checks how the English communication-mode, test and runtime-monitor programs start, and what
// their windows hold. A `Program` pairs a program name with its edition table and the title its
// monitor should show. `Load` builds the connection dialog with the edition that the name selects,
// then runs its load, which brings up the shared monitor reached through `TheForm1()`. The fixture
// collects message texts and counts end calls through the ui seams. Because the monitor persists
// between loads, each case calls `Reset` before the next one so that it starts again from the base
// build.
struct Program {
    const char* name;
    const connection::EditionTable& (*editions)();
    const char* title;
};
// Each name ends in the four characters " ENG". The tests cut them off to get the stem, so
// "Florix_ZQMT3120_Test ENG" gives "Florix_ZQMT3120_Test", and then try other suffixes on it.
const Program kPrograms[] = {
    {"ZQMT3120_Comunication_mode ENG", comm_mode::CommModeEditions, "CAN Communication"},
    {"Florix_ZQMT3120_Test ENG", test_build::TestBuildEditions, "Ombril ZQMT3120 Runtime Tool V1.5 Aug.27 2020"},
};

class EnglishBuildStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A message box becomes an entry in `boxes` and an end call bumps `ends`, so a failed
        // start can be counted. The pause handler does nothing, so timed waits return at once.
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { boxes.push_back(text); });
        ui::SetEndHandler([this](int) { ++ends; });
        ui::SetPauseHandler([](int) {});
    }
    // The next row: the window gone, the base build and the connection state
    // back, the adapter's calls forgotten.
    void Reset()
    {
        // This order matters: the harness drops the window first, then goes back to the base
        // build, and only then are the recorded adapter calls cleared for the next case.
        harness.NextRow();
        harness.UseBuild(BaseMonitorBuild());
        fake.calls.clear();
    }
    std::unique_ptr<connection::Form2> Load(const Program& p, const std::string& name)
    {
        // `EditionFor` picks the edition from the program's table by the whole name. `Form_Load`
        // then decides whether to connect at once or wait for the user.
        auto d =
            std::make_unique<connection::Form2>(fake, connection::Conn(), connection::EditionFor(p.editions(), name));
        d->Form_Load();
        return d;
    }
    // The panel counts as shown only when the monitor has one and it is visible. Checking
    // `HasForm3` comes first.
    static bool PanelShown() { return TheForm1().HasForm3() && TheForm1().form3().isVisible(); }

    FakeAdapter fake;
    MonitorWindowHarness harness{fake};
    std::vector<std::string> boxes;
    int ends = 0;
};

TEST_F(EnglishBuildStart, ThreeEditionsByName)
{
    struct Case {
        const char* suffix;
        int chinese;
        bool connects;
    };
    // Only " ENG" and " DEV" give English texts, and only " DEV" waits for the user. Every other
    // suffix falls to the Chinese edition and connects at once, including lower-case " eng",
    // ".exe" and no suffix at all.
    const Case cases[] = {
        {" ENG", 0, true}, {" DEV", 0, false}, {" COM", 1, true}, {" eng", 1, true}, {".exe", 1, true}, {"", 1, true},
    };
    for (const Program& p : kPrograms) {
        const std::string base = std::string(p.name).substr(0, std::string(p.name).size() - 4);
        // Each table holds exactly three editions, matching the three kinds of case above.
        ASSERT_EQ(3u, p.editions().size());
        for (const Case& c : cases) {
            SCOPED_TRACE(base + c.suffix);
            auto dialog = Load(p, base + c.suffix);
            EXPECT_EQ(c.chinese, connection::Conn().ChineseTexts);
            EXPECT_EQ(!c.connects, dialog->WaitsForUser());
            // The monitor is loaded whether the edition connects or waits. Only its visibility
            // differs.
            ASSERT_TRUE(Form1Loaded());  // at the load, either way
            EXPECT_EQ(c.connects, TheForm1().isVisible());
            EXPECT_EQ(c.connects, PanelShown());
            EXPECT_EQ(nullptr, TheForm1().Control_Panel);  // no "Panel" button in any edition
            if (c.connects) {
                EXPECT_EQ(p.title, TheForm1().windowTitle().toStdString());
                EXPECT_EQ(c.chinese ? "启动CAN成功" : "CAN Startup Successfully", TheForm1().core.m.Text1.Text);
                EXPECT_TRUE(TheForm1().form3().Timer1->isActive());  // the heartbeat without a click
            }
            // Without this, the next case would find the previous window and build still in place.
            Reset();
        }
    }
    // No edition name ends the program when the start succeeds.
    EXPECT_EQ(0, ends);
}

TEST_F(EnglishBuildStart, DevLoadsTheMonitorHiddenWithEnglishCaptionsThenOkShowsBoth)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::string dev = std::string(p.name).substr(0, std::string(p.name).size() - 4) + " DEV";
        auto dialog = Load(p, dev);
        ASSERT_TRUE(Form1Loaded());
        Form1& f = TheForm1();
        EXPECT_FALSE(f.isVisible());
        // The monitor's tick already runs while the dialog waits, before OK is pressed.
        EXPECT_TRUE(f.Timer1->isActive());  // the tick runs before OK
        if (f.Label9) {
            EXPECT_EQ("Controller Ver", f.Label9->text().toStdString());
        }
        // Only the communication-mode program, whose name starts with "ZQMT", keeps `Label9`. The
        // test program leaves it out.
        EXPECT_EQ(f.Label9 != nullptr, std::string(p.name).starts_with("ZQMT"));
        EXPECT_FALSE(PanelShown());
        // Confirming the dialog shows both the monitor and the panel.
        dialog->Confirm_Click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(PanelShown());
        Reset();
    }
}

TEST_F(EnglishBuildStart, FailedStartShowsNoPanel)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        // A start result of 0 makes the start fail. That should give one message box, one end
        // call, and neither a visible monitor nor a panel.
        fake.startResult = 0;
        auto dialog = Load(p, p.name);
        EXPECT_EQ(1, ends);
        EXPECT_EQ(1u, boxes.size());
        EXPECT_FALSE(Form1Loaded() && TheForm1().isVisible());
        EXPECT_FALSE(Form1Loaded() && TheForm1().HasForm3());
        // `Reset` leaves these counters alone, so they are cleared here before the next program.
        ends = 0;
        boxes.clear();
        Reset();
    }
}

// Names of controls the window has (true) or leaves out (false).
void ExpectControls(QWidget& window, const std::vector<std::string>& names, bool present)
{
    // `findChild` searches every descendant, so a control inside a group box is found too.
    for (const std::string& name : names)
        EXPECT_EQ(present, window.findChild<QWidget*>(QString::fromStdString(name)) != nullptr) << name;
}

TEST_F(EnglishBuildStart, CommModeWindow)
{
    Load(kPrograms[0], kPrograms[0].name);
    Form1& f = TheForm1();
    ExpectControls(f,
                   {"Firmware_Minor_Minor", "Label4", "STM8_Major", "Label10", "STM8_Minor", "Control_Panel", "Frame1",
                    "Peak_timer", "Inhibit_recovery", "SC_input_flag21(0)", "Controller_Code_Array"},
                   false);
    ExpectControls(f,
                   {"Controller_ID", "Firmware_Major", "Label5", "Firmware_Minor", "Code_Checksum", "EE_Checksum",
                    "Total_Parameter", "Label8", "SC_Start_RT", "sc_save_to_file"},
                   true);
    // Controls that this build leaves out even though other builds' windows keep them.
    ExpectControls(f, {"Save_Time_Interval", "SC3120Label(149)", "SC3120Label(150)"}, false);
    auto* stm8 = f.findChild<QLineEdit*>("STM8_Ver");
    ASSERT_NE(nullptr, stm8);
    EXPECT_TRUE(stm8->isReadOnly());
    EXPECT_EQ(QColor(Qt::red), stm8->palette().color(QPalette::Text));
    // Geometry is given in design units through `ui::Px`, the same conversion the windows use.
    EXPECT_EQ(QRect(ui::Px(15000), ui::Px(120), ui::Px(735), ui::Px(285)), stm8->geometry());
    EXPECT_EQ("STM8 Ver", f.Label8->text().toStdString());
}

TEST_F(EnglishBuildStart, TestBuildWindow)
{
    Load(kPrograms[1], kPrograms[1].name);
    Form1& f = TheForm1();
    ExpectControls(f,
                   {"Controller_ID", "Total_Parameter", "Label9", "Firmware_Major", "Label5", "Firmware_Minor",
                    "Firmware_Minor_Minor", "Label6", "Code_Checksum", "Label7", "EE_Checksum", "Label8", "STM8_Major",
                    "Label10", "STM8_Minor", "Control_Panel", "STM8_Ver", "Save_Time_Interval"},
                   false);
    ExpectControls(f, {"Frame1", "Peak_timer", "Label124"}, true);
    auto* list = f.findChild<QListWidget*>("Controller_Code_Array");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->count());
    // The controller list starts empty and fills only from frames.
    EXPECT_EQ(QRect(ui::Px(4680), ui::Px(120), ui::Px(735), ui::Px(300)), list->geometry());

    // The top row reads "Firmware Ver", item 44, ".", item 45.
    struct Place {
        const char* name;
        int left, top, width, height;
        const char* text;
    };
    // Item 44 and item 45 sit on either side of the "." label, all at the same top.
    const Place row[] = {
        {"Label3", 3240, 480, 1455, 255, "Firmware Ver"},
        {"SC_Receive_Data_T(44)", 4680, 480, 315, 330, nullptr},
        {"Label4", 5010, 480, 135, 285, "."},
        {"SC_Receive_Data_T(45)", 5160, 480, 315, 330, nullptr},
    };
    for (const Place& p : row) {
        QWidget* w = f.findChild<QWidget*>(p.name);
        ASSERT_NE(nullptr, w) << p.name;
        EXPECT_EQ(QRect(ui::Px(p.left), ui::Px(p.top), ui::Px(p.width), ui::Px(p.height)), w->geometry()) << p.name;
        if (p.text) {
            EXPECT_EQ(p.text, qobject_cast<QLabel*>(w)->text().toStdString());
        }
    }
    // The model caption holds through a sync.
    f.Sync();
    // Both the widget and the model keep "Firmware Ver" after a sync, so the model does not
    // restore an older caption.
    EXPECT_EQ("Firmware Ver", f.Label3->text().toStdString());
    EXPECT_EQ("Firmware Ver", f.core.m.Label3.Caption);

    // The SepEx controller's first page lists its node.
    f.core.Dispatch(MakeDataFrame(0x080, {28, 0, 1, 1, 0, 0, 0, 0}));
    f.Sync();
    ASSERT_EQ(1, list->count());
    EXPECT_EQ("28", list->item(0)->text().toStdString());
}

TEST_F(EnglishBuildStart, RuntimeMonitorEditionsAndDialog)
{
    // The runtime monitor is not in `kPrograms`, because its editions and dialog are checked
    // separately here.
    const Program runtime{"ZQMT3120_Runtime ENG", runtime_monitor::RuntimeMonitorEditions,
                          "Ombril CAN Scrubber Controller Runtime Tool V1.4"};
    struct Case {
        const char* name;
        int chinese;
        bool connects;
    };
    // Only four names are tried. " COM" and the bare name both select the Chinese edition that
    // connects.
    const Case cases[] = {{"ZQMT3120_Runtime ENG", 0, true},
                          {"ZQMT3120_Runtime DEV", 0, false},
                          {"ZQMT3120_Runtime COM", 1, true},
                          {"ZQMT3120_Runtime", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Load(runtime, c.name);
        EXPECT_EQ(c.chinese, connection::Conn().ChineseTexts);
        EXPECT_EQ(!c.connects, dialog->WaitsForUser());
        // The dialog's Chinese design texts in every edition.
        EXPECT_EQ("设备参数", dialog->Frame2->title().toStdString());
        EXPECT_EQ("初始化CAN参数", dialog->Frame3->title().toStdString());
        EXPECT_EQ("通道1", dialog->Combo2->itemText(0).toStdString());
        EXPECT_EQ("只接收标准帧", dialog->Combo6->itemText(1).toStdString());
        EXPECT_EQ("自测模式", dialog->Combo7->itemText(2).toStdString());
        EXPECT_EQ("USB_CAN", dialog->Combo1->itemText(0).toStdString());
        ASSERT_TRUE(Form1Loaded());
        Form1& f = TheForm1();
        EXPECT_EQ(c.connects, f.isVisible());
        EXPECT_FALSE(f.HasForm3());  // no panel, ever
        // The `Label3` caption follows the edition's language: Chinese for " COM" and the bare
        // name, English otherwise.
        EXPECT_EQ(c.chinese ? "控制器软件版本" : "Controller Ver", f.Label3->text().toStdString());
        if (c.connects) {
            EXPECT_EQ(runtime.title, f.windowTitle().toStdString());
        }
        Reset();
    }
}

TEST_F(EnglishBuildStart, RuntimeMonitorWindow)
{
    // The title is left empty because this test never compares it.
    const Program runtime{"ZQMT3120_Runtime ENG", runtime_monitor::RuntimeMonitorEditions, ""};
    Load(runtime, runtime.name);
    Form1& f = TheForm1();
    ExpectControls(f,
                   {"Control_Panel", "Firmware_Minor_Minor", "STM8_Major", "Label10", "STM8_Minor", "Label9", "Frame1",
                    "Peak_timer", "SC_input_flag21(3)", "Save_Time_Interval", "SC3120Label(150)"},
                   false);
    struct Place {
        const char* name;
        int left, top, width, height;
        const char* text;
    };
    // A left of -1 marks an entry whose place is not compared, only its text. A null text marks a
    // control that is not a label.
    const Place places[] = {
        {"Label3", 5640, 195, 1455, 255, "Controller Ver"},
        {"Label5", 3240, 480, 1455, 255, "Total Parameter"},
        {"Label4", 7440, 120, 120, 285, "."},
        {"STM8_Ver", 15000, 120, 735, 285, nullptr},
        {"Controller_Code_Array", 4560, 1440, 735, 300, nullptr},
        {"sc_error_flag1(4)", 13680, 8880, 800, 270, nullptr},
        {"SC3120Label(149)", 12600, 8880, 1095, 255, "EEPROM ERR"},
        {"SC3120Label(96)", -1, -1, 0, 0, "STEP BRAKE BUF"},
    };
    for (const Place& p : places) {
        QWidget* w = f.findChild<QWidget*>(p.name);
        ASSERT_NE(nullptr, w) << p.name;
        if (p.left >= 0) {
            EXPECT_EQ(QRect(ui::Px(p.left), ui::Px(p.top), ui::Px(p.width), ui::Px(p.height)), w->geometry()) << p.name;
        }
        if (p.text) {
            EXPECT_EQ(p.text, qobject_cast<QLabel*>(w)->text().toStdString()) << p.name;
        }
    }
    // The extra error box is placed inside the scrubber heartbeat group, not at the top level of
    // the window.
    EXPECT_EQ(f.SC_HB_runtime_frame, f.findChild<QWidget*>("sc_error_flag1(4)")->parentWidget());
    EXPECT_EQ(ui::Px(6240), f.findChild<QWidget*>("sc_input_flag3(0)")->y());
    EXPECT_EQ(ui::Px(6720), f.findChild<QWidget*>("sc_input_flag3(0)")->x());
    // The fifth error box follows bit 4 of element 13; the base window has four.
    f.core.Dispatch(MakeDataFrame(0x080, {29, 3, 0, 0x10, 0, 0, 0, 0}));
    f.Sync();
    // Byte 0x10 of page 3 sets bit 4 of element 13, so the fifth error box reads "1".
    EXPECT_EQ("1", f.findChild<QLineEdit*>("sc_error_flag1(4)")->text().toStdString());
    Reset();
    // After `Reset` the base window is back. It has the fourth error box, index 3, but not the
    // fifth, so the runtime build's extra control left with its window.
    EXPECT_EQ(nullptr, TheForm1().findChild<QWidget*>("sc_error_flag1(4)"));
    EXPECT_NE(nullptr, TheForm1().findChild<QWidget*>("sc_error_flag1(3)"));
}

}  // namespace
