// Frame2's controls on a bare frame: their places and captions, the buttons
// that exist but are never shown or reached, clicks through the widgets, the
// level boxes, Text2's scroll place and Timer5 following the mode.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "diag/monitor/MonitorWindowParts.h"
#include "editions/output-test/OutputCheckControls.h"
#include "tests/editions/output-test/OutputCheckFixture.h"

using namespace output_test;

namespace {

class OutputCheckControlsTest : public OutputCheckFixture {
protected:
    // The frame is sized in twips through ui::Px. context and extension are set before
    // AddOutputCheckControls builds the widgets, the first Sync gives them the state's texts, and
    // show() is needed for isVisible to report true on shown buttons.
    OutputCheckControlsTest()
    {
        frame.resize(ui::Px(9135), ui::Px(4695));
        parts.context = &core.Context();
        parts.extension = core.Context().extension;
        // The window's part: the build's Timer5 row made a timer, switched by name.
        const diag::BuildTimer* row = output_test::OutputTestBuild().window.Timer("Timer5");
        // Without a Timer5 row in the build, the interval falls back to 0.
        timer5.setInterval(row ? row->periodMs : 0);
        // Every switch is recorded by name, but only Timer5 starts or stops the QTimer, so the
        // test can see both the order of switches and whether the timer is running.
        core.hooks.SwitchTimer = [this](std::string_view timer, bool on) {
            switched.push_back(std::string(timer));
            if (timer != "Timer5") return;
            if (on)
                timer5.start();
            else
                timer5.stop();
        };
        parts.sync = [this] { binder.Sync(); };
        AddOutputCheckControls(parts, &frame);
        binder.Sync();
        frame.show();
    }
    // findChild returns nullptr when no button has that object name, hence the ASSERT_NEs before
    // use.
    QPushButton* Button(const char* name) { return frame.findChild<QPushButton*>(name); }
    // Converts each twip value separately, so the expected rect matches how the controls were
    // placed in pixels.
    QRect Twips(int l, int t, int w, int h) { return QRect(ui::Px(l), ui::Px(t), ui::Px(w), ui::Px(h)); }

    QWidget frame;
    QTimer timer5;
    std::vector<std::string> switched;  // the timers the controls switched, by name
    ui::Binder binder;
    // Declared after frame and binder, so both are already constructed when parts is built from
    // them.
    diag::MonitorWindowParts parts{&frame, binder, core.m};
};

TEST_F(OutputCheckControlsTest, PlacesCaptionsAndButtonsNobodyReaches)
{
    // Captions are compared raw; in Qt button text "&&" stands for one shown ampersand.
    const struct {
        const char* name;
        const char* caption;
        int l, t, w, h;
    } shown[] = {
        {"Command2", "DIAGNOSTIC ON", 3120, 480, 1335, 615},
        {"Hearbeat_to_MC", "DIAGNOSTIC OFF", 4920, 480, 1335, 615},
        {"Command3", "BRUSH &&  ACT TEST", 240, 480, 1575, 615},
        {"Command5", "VACUUM && ACT TEST", 240, 1320, 2175, 615},
        {"Command6", "HORN TEST", 240, 2160, 2175, 615},
        {"Command7", "PUMP TEST", 240, 3000, 1575, 615},
        {"Command8", "BRAKE TEST", 240, 3840, 2175, 615},
        {"Command9", "ONE KEY TEST", 3360, 3840, 2415, 615},
        {"RVS_Alarm_On", "RVS Alarm On", 6600, 3120, 1120, 495},
        {"RVS_Alarm_Off", "RVS Alarm Off", 7850, 3120, 1120, 495},
        {"Hydrel_On", "Hydrel On", 6600, 3840, 1120, 495},
        {"Hydrel_Off", "Hydrel Off", 7850, 3840, 1120, 495},
        {"Pressure_level_Plus", "+", 2295, 480, 255, 255},
        {"Pressure_level_minus", "-", 2295, 840, 255, 255},
        {"Pump_Level_Plus", "+", 2295, 3000, 255, 255},
        {"Command11", "-", 2295, 3360, 255, 255},
    };
    for (const auto& s : shown) {
        QPushButton* b = Button(s.name);
        ASSERT_NE(nullptr, b) << s.name;
        EXPECT_EQ(QString::fromUtf8(s.caption), b->text()) << s.name;
        EXPECT_EQ(Twips(s.l, s.t, s.w, s.h), b->geometry()) << s.name;
        EXPECT_TRUE(b->isVisible()) << s.name;
    }
    // These buttons exist but are hidden and take no focus, so neither the mouse nor the tab key
    // can reach them.
    const char* hidden[] = {"Alarm_Off",  "Alarm_On",   "Aux2_Off", "Aux2_On",       "Brake_Off",     "Brake_On",
                            "Valve_On",   "Squee_Down", "Squee_Up", "Brush_On",      "Brush_Off",     "Vacuum_On",
                            "Vacuum_Off", "Aux1_On",    "Aux1_Off", "Direction_Fwd", "Direction_Mid", "Direction_Rvs"};
    for (const char* name : hidden) {
        QPushButton* b = Button(name);
        ASSERT_NE(nullptr, b) << name;
        EXPECT_FALSE(b->isVisible()) << name;
        EXPECT_EQ(Qt::NoFocus, b->focusPolicy()) << name;
    }
    // Hidden buttons' captions need not match their names.
    EXPECT_EQ("Valve On", Button("Aux2_On")->text());
    EXPECT_EQ("Hourmeter Off", Button("Aux1_Off")->text());
    auto* text2 = frame.findChild<QPlainTextEdit*>("Text2");
    ASSERT_NE(nullptr, text2);
    EXPECT_EQ(Twips(3120, 1200, 3135, 2535), text2->geometry());
    EXPECT_TRUE(text2->isReadOnly());
    EXPECT_EQ(Qt::ScrollBarAlwaysOn, text2->verticalScrollBarPolicy());
    for (const auto& [name, text] :
         {std::pair{"Label51", "Diagnostic commands are enabled when traction is not running"},
          std::pair{"Label50",
                    "Please click button \"DIAGNOSTIC ON\", then you can  use the "
                    "test buttons. "},
          std::pair{"Label49", "Diagnostic Off Mode use below  buttons   "}}) {
        auto* l = frame.findChild<QLabel*>(name);
        ASSERT_NE(nullptr, l) << name;
        EXPECT_EQ(QString(text), l->text());
    }
    // The level boxes share left 1920 and one size; their tops, 480 and 3000, line up with the
    // plus buttons.
    for (const auto& [name, text, top] :
         {std::tuple{"Pressure_level", "1", 480}, std::tuple{"Pumb_level", "5", 3000}}) {
        auto* box = frame.findChild<QLineEdit*>(name);
        ASSERT_NE(nullptr, box) << name;
        EXPECT_EQ(QString(text), box->text());
        EXPECT_EQ(Twips(1920, top, 375, 615), box->geometry());
    }
}

TEST_F(OutputCheckControlsTest, ClicksThroughTheWidgets)
{
    // Before DIAGNOSTIC ON, the pump test does not start.
    Button("Command7")->click();  // outside the mode: nothing
    EXPECT_EQ(NoStep, check().Diagnostic_test_step);
    Button("Command2")->click();
    EXPECT_EQ(1, check().BRAIN_DIAGNOSTIC_MODE);
    EXPECT_TRUE(timer5.isActive());
    // 200 ms is the interval taken from the build's Timer5 row in the constructor.
    EXPECT_EQ(200, timer5.interval());
    Button("Command6")->click();
    EXPECT_EQ(HornStep, check().Diagnostic_test_step);
    // Frames read as code * 256 + value: code 0x20 with value 0, then code 0x80 with value 1.
    EXPECT_EQ((DiagFrames{0x2000, 0x8001}), Tick());
    // Text2's widget shows the tick's message only after a Sync.
    binder.Sync();
    // The box shows each CR LF as one line break.
    EXPECT_EQ("Enter Diagnostic Mode\n\n", frame.findChild<QPlainTextEdit*>("Text2")->toPlainText().toStdString());
    // A level typed and stepped through the widgets.
    auto* pump = frame.findChild<QLineEdit*>("Pumb_level");
    pump->setText("3");
    // Typing reaches the state without a Sync.
    EXPECT_EQ("3", check().Pumb_level.Text);
    Button("Command11")->click();
    EXPECT_EQ("2", pump->text().toStdString());
    // A hidden button's handler still runs when called through it.
    const std::size_t mark = Mark();
    Button("Brake_On")->click();
    Button("Brake_Off")->click();
    EXPECT_EQ((DiagFrames{0x7001, 0x7000}), SentSince(mark));
    conn.Controller_Code = "29";
    Button("Hydrel_Off")->click();
    // With controller code "29", Hydrel Off's frame carries code byte 0xF8.
    EXPECT_EQ(0xF8, adapter.transmitted.back().Payload[1]);
    Button("Hearbeat_to_MC")->click();
    // The Off frames kept until the machine answers: Timer5 runs on until a
    // tick after its page.
    EXPECT_TRUE(timer5.isActive());
    Hear();
    SequencerTick(ctx());
    EXPECT_FALSE(timer5.isActive());
    // Exactly two switches: on at DIAGNOSTIC ON and off at the tick after the answer; no other
    // timer is touched.
    EXPECT_EQ((std::vector<std::string>{"Timer5", "Timer5"}), switched);  // on, then off
    EXPECT_EQ(0, check().BRAIN_DIAGNOSTIC_MODE);
    ExpectAllOff();
}

TEST_F(OutputCheckControlsTest, Text2KeepsItsScrollPlaceWhileItsTextStays)
{
    auto* text2 = frame.findChild<QPlainTextEdit*>("Text2");
    // Sixty lines make the text taller than the box, which the ASSERT_GT below confirms before the
    // scroll place is moved.
    for (int i = 0; i < 60; ++i) check().test_error_message += "Brush Motor is Open\r\n";
    check().Text2.Text = check().test_error_message;
    binder.Sync();
    QScrollBar* bar = text2->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    check().Text2.Text = check().test_error_message;  // what every tick does
    binder.Sync();
    // Setting the same text again must not move the scroll bar back.
    EXPECT_EQ(place, bar->value());
}

}  // namespace
