// The panel window offscreen: every button's frame, the heartbeat timer and
// button, the layout applied to the widgets, and closing.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "connection/ConnectionState.h"
#include "diag/panel/Form3.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// Builds the real panel window offscreen against a fake adapter; each test constructs its own
// Form3 from the fixture's customerId string.
class Form3Test : public ::testing::Test {
protected:
    // Connection state is process-wide, so each test resets the controller code, device type and
    // channel; message boxes and program ends are recorded instead of shown or performed.
    void SetUp() override
    {
        connection::Conn().Controller_Code = "29";
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 1;
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
        ui::SetEndHandler([this](int code) { ends.push_back(code); });
        // Customer id 25 gives the layout without level rows and without the purge buttons.
        customerId = "25";
    }

    // Reports a missing widget under its object name but still returns null, so callers ASSERT
    // before using it.
    template <class W = QWidget>
    W* Find(Form3& form, const char* name)
    {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Passes each of the four design coordinates through ui::Px, giving the pixel rectangle a
    // widget placed at those coordinates must have.
    static QRect Twips(int left, int top, int width, int height)
    {
        return QRect(ui::Px(left), ui::Px(top), ui::Px(width), ui::Px(height));
    }

    // Records every transmit and adapter call; it is cleared per button so each click is checked
    // alone.
    FakeAdapter fake;
    // Declared after fake because it is built from it, and members are initialised in declaration
    // order.
    ProgramHarness harness{fake};
    // Form3 reads this string itself when ApplyPanelLayout runs, so the layout test changes it in
    // place and re-applies.
    std::string customerId;  // the monitor's "Customer ID" box
    std::vector<std::string> messages;
    std::vector<int> ends;
};

}  // namespace

// Each button's caption, place, font and enabled state, then the single frame its click sends
// under two controller codes.
TEST_F(Form3Test, EveryButtonSendsItsCommandToTheControllerNode)
{
    // Name, caption, design place in twips, and the four command bytes D1 to D4 that follow the
    // node byte.
    struct Row {
        const char* name;
        const char* caption;
        int left, top, width, height;
        uint8_t d1, d2, d3, d4;
    };
    const std::vector<Row> rows = {
        {"Brush_On", "Brush On", 360, 120, 1335, 615, 0xF2, 0x03, 0x00, 0x01},
        {"Brush_Off", "Brush Off", 2040, 120, 1335, 615, 0xF2, 0x03, 0x00, 0x00},
        {"BruD_Up", "BruD Up", 3720, 120, 1335, 615, 0xF5, 0x01, 0x00, 0x01},
        {"BruD_Off", "BruD Off", 5400, 120, 1335, 615, 0xF5, 0x01, 0x00, 0x00},
        {"BruD_Down", "BruD Down", 7080, 120, 1335, 615, 0xF5, 0x01, 0x00, 0x02},
        {"Auto_On", "Status On", 8760, 120, 1335, 615, 0xF8, 0x05, 0x00, 0x01},
        {"Auto_Off", "Status Off", 10560, 120, 1335, 615, 0xF8, 0x05, 0x00, 0x00},
        {"Vacuum_On", "Vacuum On", 360, 960, 1335, 615, 0xF9, 0x01, 0x00, 0x01},
        {"Vacuum_Off", "Vacuum Off", 2040, 960, 1335, 615, 0xF9, 0x01, 0x00, 0x00},
        {"Squee_Up", "Squee Up", 3720, 960, 1335, 615, 0xF6, 0x01, 0x00, 0x01},
        {"Squee_Off", "Squee Off", 5400, 960, 1335, 615, 0xF6, 0x01, 0x00, 0x00},
        {"Squee_Down", "Squee Down", 7080, 960, 1335, 615, 0xF6, 0x01, 0x00, 0x02},
        {"Purge_On", "Purge On", 8760, 960, 1335, 495, 0xF8, 0x06, 0x00, 0x01},
        {"Purge_Off", "Purge Off", 10560, 960, 1335, 495, 0xF8, 0x06, 0x00, 0x00},
        {"Aux1_On", "Aux1 On", 360, 1800, 1335, 615, 0xF7, 0x01, 0x00, 0x01},
        {"Aux1_Off", "Aux1 Off", 2040, 1800, 1335, 615, 0xF7, 0x01, 0x00, 0x00},
        {"Direction_Rvs", "Dir RVS", 3720, 1800, 1335, 615, 0xF1, 0x04, 0x00, 0x02},
        {"Direction_Mid", "Dir MID", 5400, 1800, 1335, 615, 0xF1, 0x04, 0x00, 0x00},
        {"Direction_Fwd", "Dir FWD", 7080, 1800, 1335, 615, 0xF1, 0x04, 0x00, 0x01},
        {"Command2", "RVS Alarm On", 8760, 1800, 1335, 495, 0xF7, 0x02, 0x00, 0x01},
        {"Command3", "RVS Alarm Off", 10560, 1800, 1335, 495, 0xF7, 0x02, 0x00, 0x00},
        {"Aux2_On", "Aux2 On", 360, 2640, 1335, 615, 0xF8, 0x01, 0x00, 0x01},
        {"Aux2_Off", "Aux2 Off", 2040, 2640, 1335, 615, 0xF8, 0x01, 0x00, 0x00},
        {"Bru_Spd_Low", "Bru Speed L", 3720, 2640, 1335, 615, 0xF2, 0x02, 0x00, 0x00},
        {"Bru_Speed_Mid", "Bru Speed M", 5400, 2640, 1335, 615, 0xF2, 0x01, 0x00, 0x00},
        {"Bru_Speed_High", "Bru Speed H", 7080, 2640, 1335, 615, 0xF2, 0x00, 0x00, 0x00},
        {"Valve_On", "Valve On", 360, 3480, 1335, 615, 0xF7, 0x03, 0x00, 0x01},
        {"Valve_Off", "Valve Off", 2040, 3480, 1335, 615, 0xF7, 0x03, 0x00, 0x00},
        {"Tra_Speed_Low", "Tra Speed L", 3720, 3480, 1335, 615, 0xF1, 0x02, 0x00, 0x00},
        {"Tra_Speed_Mid", "Tra Speed M", 5400, 3480, 1335, 615, 0xF1, 0x01, 0x00, 0x00},
        {"Tra_Speed_High", "Tra Speed H", 7080, 3480, 1335, 615, 0xF1, 0x00, 0x00, 0x00},
        {"Alarm_On", "Alarm On", 360, 4320, 1335, 615, 0xF7, 0x05, 0x00, 0x01},
        {"Alarm_Off", "Alarm Off", 2040, 4320, 1335, 615, 0xF7, 0x05, 0x00, 0x00},
        {"Bru_Pressure_Low", "Bru Press L", 3720, 4320, 1335, 615, 0xF2, 0x07, 0x00, 0x00},
        {"Bru_Pressure_Mid", "Bru Press M", 5400, 4320, 1335, 615, 0xF2, 0x06, 0x00, 0x00},
        {"Bru_Pressure_High", "Bru Press H", 7080, 4320, 1335, 615, 0xF2, 0x05, 0x00, 0x00},
        {"Brake_On", "Brake On", 360, 5160, 1335, 615, 0xF7, 0x07, 0x00, 0x01},
        {"Brake_Off", "Brake Off", 2040, 5160, 1335, 615, 0xF7, 0x07, 0x00, 0x00},
        {"Vac_Spd_Low", "Vac Speed L", 3720, 5160, 1335, 615, 0xF9, 0x04, 0x00, 0x00},
        {"Vac_Speed_Mid", "Vac Speed M", 5400, 5160, 1335, 615, 0xF9, 0x03, 0x00, 0x00},
        {"Vac_Speed_High", "Vac Speed H", 7080, 5160, 1335, 615, 0xF9, 0x02, 0x00, 0x00},
        {"Brush_Unload_On", "Brush_Unload_On", 360, 6000, 1335, 615, 0xF2, 0x04, 0x00, 0x01},
        {"Brush_Unload_Off", "Brush Unload Off", 2040, 6000, 1335, 615, 0xF2, 0x04, 0x00, 0x00},
        {"Brush_Load_On", "Brush Load On", 360, 6840, 1335, 615, 0xF2, 0x08, 0x00, 0x01},
        {"Brush_Load_Off", "Brush Load Off", 2040, 6840, 1335, 615, 0xF2, 0x08, 0x00, 0x00},
        {"Command1", "Load Default Setting", 3840, 6840, 1815, 615, 0xFF, 0x99, 0x99, 0xFF},
    };
    // One window serves both controller codes, so the node byte must be read at each click and not
    // fixed when the window is built.
    Form3 form(customerId);
    // The decimal controller code becomes the node byte: "29" is 0x1D and "21" is 0x15.
    const std::vector<std::pair<std::string, uint8_t>> nodes = {{"29", 0x1D}, {"21", 0x15}};
    for (const auto& [code, node] : nodes) {
        connection::Conn().Controller_Code = code;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            auto* b = Find<QPushButton>(form, r.name);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text().toStdString(), r.caption);
            EXPECT_EQ(b->geometry(), Twips(r.left, r.top, r.width, r.height));
            // Every command button uses the same 9.75 point font.
            EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 9.75);
            EXPECT_TRUE(b->isEnabled());
            // Cleared before each click so the click's frame and call are the only entries, at
            // index 0.
            fake.transmitted.clear();
            fake.calls.clear();
            b->click();
            // Exactly one frame per click: a command is never retried or followed by another
            // frame.
            ASSERT_EQ(fake.transmitted.size(), 1u);
            const CanFrameRecord& f = fake.transmitted[0];
            // Identifier 1 with length 5 carries the node and D1 to D4; the unused three bytes
            // must be zero, which is why all eight are compared.
            EXPECT_EQ(f.Identifier, 0x001u);
            EXPECT_EQ(f.PayloadLength, 5);
            const std::vector<uint8_t> got(f.Payload, f.Payload + 8);
            EXPECT_EQ(got, (std::vector<uint8_t>{node, r.d1, r.d2, r.d3, r.d4, 0, 0, 0}));
            // The adapter call uses the device type 4 and channel 1 set in SetUp, with index 0.
            EXPECT_EQ(fake.calls[0].type, 4);
            EXPECT_EQ(fake.calls[0].index, 0);
            EXPECT_EQ(fake.calls[0].channel, 1);
            // After many clicks the log holds only the last send line, so each command replaces
            // the log; the widget shows line breaks as newline alone, hence the replace of CR LF
            // before comparing.
            EXPECT_EQ(Find<QPlainTextEdit>(form, "Text1")->toPlainText().toStdString(),
                      QString::fromStdString(PanelSendLine(f, false)).replace("\r\n", "\n").toStdString());
        }
    }
    // The heartbeat button is the 47th button and sends no command.
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), qsizetype(rows.size() + 1));
}

// Right after construction: title, size in twips, and each label, setting box and the heartbeat
// button at its design place, font and text.
TEST_F(Form3Test, WindowSettingColumnAndLogsStandAtTheirPlaces)
{
    Form3 form(customerId);
    EXPECT_EQ(form.windowTitle(), "ZQMT3120 Virtual Control Panel");
    EXPECT_EQ(form.size(), QSize(ui::Px(12540), ui::Px(7965)));
    struct Item {
        const char* name;
        const char* text;
        int left, top, width, height;
        double points;
    };
    // Label13 and Label14 are the only 6 point items; the rest are 9.75.
    const std::vector<Item> items = {
        {"Label1", "Heartbeat to Controller ", 8760, 2520, 2055, 255, 9.75},
        {"Label2", "Command to Controller ", 3840, 6480, 2175, 255, 9.75},
        {"Label3", "Controller ID", 8640, 3960, 1335, 255, 9.75},
        {"Label6", "SCREEN LOCK", 8640, 4320, 1455, 255, 9.75},
        {"Label4", "BAT LOW", 8640, 4680, 1335, 255, 9.75},
        {"Label5", "BAT VERY LOW", 8640, 5040, 1575, 255, 9.75},
        {"Label7", "DIRTY WATER FULL", 8640, 5400, 1845, 255, 9.75},
        {"Label8", "AUX3/AUX4 Volt Lv", 8640, 5760, 1815, 255, 9.75},
        {"Label9", "Speed Limit Pos", 8640, 6120, 1575, 255, 9.75},
        {"Label10", "AUX1/AUX2 Volt Lv", 8640, 6480, 1710, 255, 9.75},
        {"Label11", "Aux2 PWM Level", 8640, 6840, 1575, 255, 9.75},
        {"Label12", "Valve PWM Level", 8640, 7200, 1575, 255, 9.75},
        {"Label13", "Valve/Alarm Volt=32", 11280, 5760, 1815, 255, 6},
        {"Label14", "Aux1/Aux2 Volt=32", 11280, 6480, 1815, 255, 6},
        {"Controller_ID", "29", 10440, 3930, 735, 300, 9.75},
        {"Screen_Lock", "0", 10440, 4320, 735, 300, 9.75},
        {"Bat_Low", "0", 10440, 4680, 735, 300, 9.75},
        {"Bat_Very_Low", "0", 10440, 5040, 735, 300, 9.75},
        {"Dirty_Water_Full", "0", 10440, 5400, 735, 300, 9.75},
        {"Water_Flow_Pos", "0", 10440, 5760, 735, 300, 9.75},
        {"Spd_Limit_Pos", "0", 10440, 6120, 735, 300, 9.75},
        {"Reserved", "0", 10440, 6480, 735, 300, 9.75},
        {"Aux2_Level", "0", 10440, 6840, 735, 300, 9.75},
        {"Valve_Level", "0", 10440, 7200, 735, 300, 9.75},
        {"Hearbeat_to_MC", "Heartbeat to Motor Controller", 6360, 6840, 1815, 615, 9.75},
    };
    // Takes the text from whichever of label, line edit or button the widget is; any other kind
    // would compare an empty text.
    for (const Item& it : items) {
        SCOPED_TRACE(it.name);
        QWidget* w = Find(form, it.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), Twips(it.left, it.top, it.width, it.height));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), it.points);
        // No customer-id layout has reached the widgets yet: the level rows (Label11, Aux2_Level)
        // show beside the setting rows, and Label8 still reads its design caption, unlike after
        // ApplyPanelLayout.
        EXPECT_FALSE(w->isHidden());
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        EXPECT_EQ(text.toStdString(), it.text);
    }
    // Text1 is the command log and Text2 the heartbeat log, whose contents later tests read.
    EXPECT_EQ(Find(form, "Text1")->geometry(), Twips(3840, 6120, 4695, 615));
    EXPECT_EQ(Find(form, "Text2")->geometry(), Twips(8640, 2880, 3735, 975));
    // Hidden from construction; the first test still gets a frame from clicking them, since
    // click() fires on a hidden enabled button.
    EXPECT_TRUE(Find(form, "Purge_On")->isHidden());
    EXPECT_TRUE(Find(form, "Purge_Off")->isHidden());
    // The command log is drawn over its title.
    const QObjectList& kids = form.children();
    // Qt paints later siblings above earlier ones, so Text1 must come after Label2 in the child
    // list to cover it.
    EXPECT_GT(kids.indexOf(Find(form, "Text1")), kids.indexOf(Find(form, "Label2")));
}

// The heartbeat timer's settings, the button that toggles it, and the settings each tick sends.
TEST_F(Form3Test, HeartbeatTimerAndButton)
{
    Form3 form(customerId);
    ASSERT_NE(form.Timer1, nullptr);
    // Every 500 ms with a precise timer, and stopped until something starts it.
    EXPECT_EQ(form.Timer1->interval(), 500);
    EXPECT_EQ(form.Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(form.Timer1->isActive());

    auto* button = Find<QPushButton>(form, "Hearbeat_to_MC");
    button->click();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(fake.transmitted.empty());  // the first tick comes one interval later
    // A second press stops the timer that the first press started.
    button->click();
    EXPECT_FALSE(form.Timer1->isActive());

    // Started by the monitor's "Panel" button: one press stops it.
    form.Timer1->start();
    // The press looks at whether the timer is running, not only at its own toggle, so a timer
    // started elsewhere still stops on one press.
    button->click();
    EXPECT_FALSE(form.Timer1->isActive());

    // A tick sends the settings; Enter in a box changes what the next tick sends.
    auto* reserved = Find<QLineEdit>(form, "Reserved");
    reserved->selectAll();
    QTest::keyClicks(reserved, "32");
    // Calls the tick handler directly, so no waiting on the timer is needed.
    form.Form3_Timer1_Timer();
    ASSERT_EQ(fake.transmitted.size(), 1u);
    // Byte 7 is the Reserved setting, still 0 because only Enter takes the typed value.
    EXPECT_EQ(fake.transmitted[0].Payload[7], 0);
    // Enter takes "32", so the next tick carries 0x20 in byte 7.
    QTest::keyClick(reserved, Qt::Key_Return);
    form.Form3_Timer1_Timer();
    ASSERT_EQ(fake.transmitted.size(), 2u);
    // The heartbeat goes out on identifier 0 with all eight bytes, byte 0 being the node 0x1D from
    // Controller_ID's starting setting 29.
    EXPECT_EQ(fake.transmitted[1].Identifier, 0u);
    EXPECT_EQ(fake.transmitted[1].PayloadLength, 8);
    EXPECT_EQ(fake.transmitted[1].Payload[0], 0x1D);
    EXPECT_EQ(fake.transmitted[1].Payload[7], 0x20);
    EXPECT_EQ(reserved->text(), "32");  // the typed text stays in the box
    // Each successful tick adds one line to Text2; bytes show in upper hex without leading zeros,
    // so 32 appears as 20.
    EXPECT_EQ(Find<QPlainTextEdit>(form, "Text2")->toPlainText().toStdString(),
              "Send:0  0    1D  0  0  0  0  0  0  0\nSend:0  0    1D  0  0  0  0  0  0  20\n");

    // A refused text keeps the setting.
    reserved->selectAll();
    // 300 does not fit a byte, so Enter refuses it with one message and keeps the earlier 32.
    QTest::keyClicks(reserved, "300");
    QTest::keyClick(reserved, Qt::Key_Return);
    EXPECT_EQ(messages.size(), 1u);
    form.Form3_Timer1_Timer();
    EXPECT_EQ(fake.transmitted.back().Payload[7], 0x20);
    // These ticks all succeeded, so no send failure is flagged.
    EXPECT_EQ(connection::Conn().SendFailed, 0);
}

// ApplyPanelLayout changes the panel model; Sync copies it into the widgets, and only then do
// visibility, captions and places change on screen.
TEST_F(Form3Test, LayoutByCustomerIdReachesTheWidgets)
{
    Form3 form(customerId);
    auto top = [&](const char* name) { return Find(form, name)->geometry().top(); };
    auto hidden = [&](const char* name) { return Find(form, name)->isHidden(); };
    // Setting rows and level rows are shown in opposite layouts: level mode hides the first and
    // shows the second.
    const char* settingRows[] = {"Label4",       "Label5",           "Label7",         "Label8",
                                 "Label10",      "Label13",          "Label14",        "Bat_Low",
                                 "Bat_Very_Low", "Dirty_Water_Full", "Water_Flow_Pos", "Reserved"};
    const char* levelRows[] = {"Label11", "Label12", "Aux2_Level", "Valve_Level"};

    struct Step {
        const char* id;
        bool purge, level;
    };
    // Level and non-level ids alternate so each step must undo the one before, and 26 appears
    // twice so a repeated layout must leave the same result.
    for (const Step& s : {Step{"27", false, true}, Step{"25", false, false}, Step{"26", true, true},
                          Step{"26", true, true}, Step{"99", false, false}, Step{"18", false, true}}) {
        SCOPED_TRACE(s.id);
        customerId = s.id;
        form.ApplyPanelLayout();
        form.Sync();  // the monitor copies the layout into the widgets after its tick
        EXPECT_EQ(hidden("Purge_On"), !s.purge);
        EXPECT_EQ(hidden("Purge_Off"), !s.purge);
        for (const char* n : settingRows) EXPECT_EQ(hidden(n), s.level) << n;
        for (const char* n : levelRows) EXPECT_EQ(hidden(n), !s.level) << n;
        // Both layouts replace the design captions of Label8 and Label10.
        EXPECT_EQ(Find<QLabel>(form, "Label8")->text(), "Valve/Alarm Volt Lvl");
        EXPECT_EQ(Find<QLabel>(form, "Label10")->text(), "Aux1/Aux2 Volt Lvl");
        // In level mode these rows move up to 4680, 5040 and 5400, the places that Bat_Low,
        // Bat_Very_Low and Dirty_Water_Full hold in the other layout.
        EXPECT_EQ(top("Spd_Limit_Pos"), ui::Px(s.level ? 4680 : 6120));
        EXPECT_EQ(top("Label9"), ui::Px(s.level ? 4680 : 6120));
        EXPECT_EQ(top("Aux2_Level"), ui::Px(s.level ? 5040 : 6840));
        EXPECT_EQ(top("Label11"), ui::Px(s.level ? 5040 : 6840));
        EXPECT_EQ(top("Valve_Level"), ui::Px(s.level ? 5400 : 7200));
        EXPECT_EQ(top("Label12"), ui::Px(s.level ? 5400 : 7200));
        // Only the top changes; the left edge stays 10440 in both layouts.
        EXPECT_EQ(Find(form, "Spd_Limit_Pos")->geometry().left(), ui::Px(10440));
    }

    // Level mode: the typed level travels in D4 with the level flag set.
    customerId = "26";
    form.ApplyPanelLayout();
    form.Sync();  // the monitor copies the layout into the widgets after its tick
    // The level is typed without Enter: a level button reads the box at the click, unlike the
    // heartbeat settings.
    auto* level = Find<QLineEdit>(form, "Aux2_Level");
    level->selectAll();
    QTest::keyClicks(level, "100");
    Find<QPushButton>(form, "Aux2_On")->click();
    ASSERT_EQ(fake.transmitted.size(), 1u);
    // In level mode D3 is 1 and D4 is the level, here 100 or 0x64, instead of the fixed on value.
    EXPECT_EQ(std::vector<uint8_t>(fake.transmitted[0].Payload, fake.transmitted[0].Payload + 5),
              (std::vector<uint8_t>{0x1D, 0xF8, 0x01, 0x01, 0x64}));
    EXPECT_EQ(Find<QPlainTextEdit>(form, "Text1")->toPlainText(), "Send:0  0    1D  F8  1  1  64  0  0  0\n");
}

// Both a negative result and zero from the transmit count as failure.
TEST_F(Form3Test, FailedTransmitShowsTheFailureOnItsOwnLine)
{
    Form3 form(customerId);
    for (int32_t result : {-1, 0}) {
        SCOPED_TRACE(result);
        fake.transmitResult = result;
        Find<QPushButton>(form, "Brake_On")->click();
        // A failed command raises the process-wide failure flag.
        EXPECT_EQ(connection::Conn().SendFailed, 1);
        // The model keeps CR LF line ends; only the widget shows plain newlines.
        EXPECT_EQ(form.core.m.Text1.Text, "Send Data Error\r\n");
        // A service reply is appended after the failure line, its leading CR LF leaving a blank
        // line between them.
        form.AppendCommandLog("\r\nReceive:0  0    29  3  134  0  1  0  0  0\r\n");
        EXPECT_EQ(Find<QPlainTextEdit>(form, "Text1")->toPlainText(),
                  "Send Data Error\n\nReceive:0  0    29  3  134  0  1  0  0  0\n");
        // This tick also fails, and a failed heartbeat replaces the whole heartbeat log with the
        // error line, so the second pass again shows one line.
        form.Form3_Timer1_Timer();
        EXPECT_EQ(Find<QPlainTextEdit>(form, "Text2")->toPlainText(), "Send Data Error\n");
        // The failed heartbeat leaves the flag as the command set it.
        EXPECT_EQ(connection::Conn().SendFailed, 1);
    }
    fake.transmitResult = 1;
    // A successful command clears the flag and replaces the log, appended reply included.
    Find<QPushButton>(form, "Brake_Off")->click();
    EXPECT_EQ(connection::Conn().SendFailed, 0);
    EXPECT_EQ(Find<QPlainTextEdit>(form, "Text1")->toPlainText(), "Send:0  0    1D  F7  7  0  0  0  0  0\n");
}

// The close event closes an open adapter once, marks it closed and ends the program with code 0,
// recorded by the end handler from SetUp.
TEST_F(Form3Test, ClosingTheWindowClosesTheAdapterAndEndsTheProgram)
{
    Form3 form(customerId);
    connection::Conn().AdapterOpen = 1;
    form.show();
    form.close();
    EXPECT_EQ(connection::Conn().AdapterOpen, 0);
    EXPECT_EQ(fake.Count("close"), 1);
    EXPECT_EQ(ends, std::vector<int>{0});
}
