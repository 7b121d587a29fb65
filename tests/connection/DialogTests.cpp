/*
 * Drives the connection dialog Form2 against a FakeAdapter and checks how it hands over to the
 * monitor window Form1. SetUp routes message boxes and program ends into the fixture, so each test
 * can count them. The edition found from a program name decides whether Form_Load connects at once
 * or waits for OK, whether texts are Chinese, and whether the monitor's control panel shows.
 * connection::Conn() is shared state that carries over between dialogs and loop cases. Looping
 * tests call harness.NextRow between cases and clear the fake's calls, so counts start from zero.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "connection/Form2.h"
#include "diag/DiagProgram.h"
#include "diag/monitor/Form1.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// The diagnostic tool's edition for a program file name.
const connection::Edition& DiagEdition(const std::string& programFileName)
{
    return connection::EditionFor(diag::BaseEditions(), programFileName);
}

// Handlers are installed before each test, so no real box appears and the program does not end.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            boxes.push_back({text, title});
        });
        ui::SetEndHandler([this](int) { ++ends; });
    }

    // fake is declared before harness because the harness is built from it, and members are
    // constructed in declaration order.
    FakeAdapter fake;
    std::vector<std::pair<std::string, std::string>> boxes;
    int ends = 0;
    MonitorWindowHarness harness{fake};
};

// The DEV edition loads the monitor hidden, makes no adapter calls, and waits for OK with English
// labels.
TEST_F(DialogTest, DevEditionWaitsWithHiddenMonitorReady)
{
    connection::Form2 dialog(fake, connection::Conn(), DiagEdition("ZQMT3120_Comunication_mode DEV"));
    dialog.Form_Load();
    EXPECT_TRUE(dialog.WaitsForUser());
    EXPECT_TRUE(fake.calls.empty());
    ASSERT_TRUE(Form1Loaded());
    Form1& f = TheForm1();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.Control_Panel->isHidden());
    EXPECT_TRUE(f.Control_Panel->isEnabled());
    EXPECT_EQ("Controller Ver", f.Label9->text());
    EXPECT_EQ("Code Checksum", f.Label6->text());
    EXPECT_EQ("EEPROM Checksum", f.Label7->text());
    EXPECT_EQ("STM8 Ver", f.Label8->text());
    EXPECT_EQ(0, connection::Conn().ChineseTexts);

    // OK connects and hands over to the monitor.
    dialog.Confirm->click();
    // The three calls are open, init and start.
    EXPECT_EQ(3, int(fake.calls.size()));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ("CAN Startup Successfully", f.core.m.Text1.Text);
    EXPECT_EQ(1, connection::Conn().AdapterOpen);
}

// panelShown is whether the monitor's Control_Panel is not hidden; status and label9 are the
// expected monitor texts.
struct StartCase {
    const char* name;
    int chinese;
    bool panelShown;
    const char* status;
    const char* label9;
};

TEST_F(DialogTest, ConnectingEditionsStartWhileLoading)
{
    // A name with no known suffix, or with the lower-case "eng", falls back to the Chinese
    // edition; only COM shows the panel among these connecting editions.
    const StartCase cases[] = {
        {"ZQMT3120_Comunication_mode", 1, false, "启动CAN成功", "控制器软件版本"},
        {"ZQMT3120_Comunication_mode ENG", 0, false, "CAN Startup Successfully", "Controller Ver"},
        {"ZQMT3120_Comunication_mode COM", 0, true, "CAN Startup Successfully", "Controller Ver"},
        {"ZQMT3120_Comunication_mode eng", 1, false, "启动CAN成功", "控制器软件版本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection::Form2 dialog(fake, connection::Conn(), DiagEdition(c.name));
        dialog.Form_Load();
        EXPECT_FALSE(dialog.WaitsForUser());
        EXPECT_EQ(c.chinese, connection::Conn().ChineseTexts);
        ASSERT_TRUE(Form1Loaded());
        Form1& f = TheForm1();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(c.panelShown, !f.Control_Panel->isHidden());
        EXPECT_EQ(c.status, f.core.m.Text1.Text);
        EXPECT_EQ(c.label9, f.Label9->text().toStdString());
        EXPECT_EQ(0, ends);
        harness.NextRow();
        // Calls are cleared so the next case's expectations count from zero.
        fake.calls.clear();
    }
}

struct EditionCase {
    const char* name;
    bool chinese, panel, connects;
};

TEST_F(DialogTest, LastFourCharactersOfTheNameChooseTheEdition)
{
    // connects means three adapter calls during Form_Load; a waiting edition makes none.
    const EditionCase cases[] = {
        {"ZQMT3120_Comunication_mode", true, false, true},
        {"ZQMT3120_Comunication_mode ENG", false, false, true},
        {"ZQMT3120_Comunication_mode COM", false, true, true},
        {"ZQMT3120_Comunication_mode DEV", false, true, false},
        {"ZQMT3120_Comunication_mode eng", true, false, true},  // case counts
        {"Florix Diagnostic Tool V1.7 DEV", false, true, false},
        {"DEV", true, false, true},  // shorter: compared whole
        {" DEV", false, true, false},
        {"", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection::Form2 dialog(fake, connection::Conn(), DiagEdition(c.name));
        dialog.Form_Load();
        EXPECT_EQ(c.chinese ? 1 : 0, connection::Conn().ChineseTexts);
        EXPECT_EQ(!c.connects, dialog.WaitsForUser());
        EXPECT_EQ(c.connects ? 3u : 0u, fake.calls.size());
        // Form1Loaded is checked first, so TheForm1 is only read once the monitor exists.
        EXPECT_EQ(c.panel, Form1Loaded() && !TheForm1().Control_Panel->isHidden());
        harness.NextRow();
        fake.calls.clear();
    }
}

TEST_F(DialogTest, EditionTitleCaptionsTheMonitor)
{
    // The edition's title, not the program name, becomes the monitor's window caption.
    const connection::Edition e = diag::MonitorEdition(" XYZ", false, true, {}, "Machine Model Tool");
    connection::Form2 dialog(fake, connection::Conn(), e);
    dialog.Form_Load();
    ASSERT_TRUE(Form1Loaded());
    EXPECT_TRUE(TheForm1().isVisible());
    EXPECT_EQ("Machine Model Tool", TheForm1().windowTitle().toStdString());
}

struct FailureStep {
    const char* program;
    int open, init, start;
    const char* message;
    const char* title;
};

TEST_F(DialogTest, FailedStepShowsBoxListsTextAndEnds)
{
    const FailureStep steps[] = {
        {"tool ENG", 0, 1, 1, "Open Device Error", "ERROR"},        {"tool", 0, 1, 1, "打开设备错误", "错误提示"},
        {"tool ENG", 1, 0, 1, "CAN Initialization error", "ERROR"}, {"tool", 1, 0, 1, "初始化CAN错误", "错误提示"},
        {"tool ENG", 1, 1, 0, "CAN Startup Error", "ERROR"},        {"tool", 1, 1, 0, "启动CAN错误", "错误提示"},
    };
    // Each failed step shows exactly one box, adds the same text to List1, ends the program once
    // and leaves the dialog hidden.
    for (const auto& st : steps) {
        SCOPED_TRACE(st.message);
        fake.openResult = st.open;
        fake.initResult = st.init;
        fake.startResult = st.start;
        // The fixture lives across the loop, so boxes and ends are reset for each step.
        boxes.clear();
        ends = 0;
        connection::Form2 dialog(fake, connection::Conn(), DiagEdition(st.program));
        dialog.Form_Load();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(st.message, boxes[0].first);
        EXPECT_EQ(st.title, boxes[0].second);
        ASSERT_EQ(1, dialog.List1->count());
        EXPECT_EQ(st.message, dialog.List1->item(0)->text().toStdString());
        EXPECT_EQ(1, ends);
        EXPECT_FALSE(dialog.isVisible());
        harness.NextRow();
    }
}

TEST_F(DialogTest, StartFailureHidesMonitorAndReleasesDevice)
{
    fake.startResult = 0;
    // A DEV edition waits, so the failure happens on OK, after the monitor has been shown.
    connection::Form2 dialog(fake, connection::Conn(), DiagEdition("tool DEV"));
    dialog.Form_Load();
    TheForm1().show();
    dialog.Confirm->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("CAN Startup Error", boxes[0].first);
    EXPECT_FALSE(TheForm1().isVisible());
    // The opened device is closed once before the program ends.
    EXPECT_EQ(1, fake.Count("close"));
    EXPECT_EQ(1, ends);
}

TEST_F(DialogTest, DeviceTypeChoiceKeepsChannelListInStep)
{
    for (int chinese : {0, 1}) {
        SCOPED_TRACE(chinese);
        connection::Form2 dialog(fake, connection::Conn(), DiagEdition(chinese ? "tool" : "tool DEV"));
        fake.openResult = 0;  // the Chinese edition connects while loading; let it fail quietly
        dialog.Form_Load();
        // Before activation the choice does nothing.
        dialog.Combo1->setCurrentIndex(0);
        EXPECT_EQ(2, dialog.Combo2->count());
        EXPECT_EQ(4, connection::Conn().AdapterDeviceType);

        connection::Conn().DialogActivated = -1;
        dialog.Combo1->setCurrentIndex(1);
        // Going to index 1 and back makes index 0 an actual change, so the handler runs. Type 3
        // offers one channel and resets AdapterChannel to 0.
        dialog.Combo1->setCurrentIndex(0);
        EXPECT_EQ(3, connection::Conn().AdapterDeviceType);
        EXPECT_EQ(1, dialog.Combo2->count());
        EXPECT_EQ(0, dialog.Combo2->currentIndex());
        EXPECT_EQ(0, connection::Conn().AdapterChannel);
        // Calling the handler with the same type leaves the channel list as it is.
        dialog.Combo1_Click();  // same type again
        EXPECT_EQ(1, dialog.Combo2->count());

        dialog.Combo1->setCurrentIndex(1);
        EXPECT_EQ(4, connection::Conn().AdapterDeviceType);
        ASSERT_EQ(2, dialog.Combo2->count());
        // Channel names follow the edition's language.
        EXPECT_EQ(chinese ? "通道2" : "Channel2", dialog.Combo2->itemText(1).toStdString());
        dialog.Combo1_Click();
        EXPECT_EQ(2, dialog.Combo2->count());
        harness.NextRow();
    }
}

TEST_F(DialogTest, ClosingWaitingDialogEndsProgram)
{
    connection::Form2 dialog(fake, connection::Conn(), DiagEdition("tool DEV"));
    dialog.Form_Load();
    dialog.show();
    // Closing a dialog that is still waiting ends the program and never touches the adapter.
    dialog.close();
    EXPECT_EQ(1, ends);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DialogTest, BadHexTextIsRefusedWhileWaiting)
{
    connection::Form2 dialog(fake, connection::Conn(), DiagEdition("tool DEV"));
    dialog.Form_Load();
    // Text6 is the timer1 field, and 0x1FF does not fit in its 8 bits.
    dialog.Text6->setText("1FF");
    dialog.Confirm->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].first.rfind("Timer1 must be", 0));
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(0, ends);
    // A refused value leaves the dialog waiting and the program running, so the user can correct
    // it.
    EXPECT_TRUE(dialog.WaitsForUser());
}

}  // namespace
