/*
 * Tests the monitor window that TheForm1() creates over a FakeAdapter and a MonitorWindowHarness.
 * They check what loading starts, and how a MonitorBuild passed to UseMonitorBuild shapes the
 * window's timers, controls, caption, panel and close step. They also check where controls stand,
 * how ticks and Sync carry model values into widgets, and how the panel toggle and closing behave.
 * Tests that install a build switch back to the base build right after the window exists, which
 * shows the window keeps the build it was made with. Builds are static so that they outlive the
 * window.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/MonitorWindowParts.h"
#include "diag/panel/Form3.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

class MonitorWindowTest : public ::testing::Test {
protected:
    // The connection record from Conn() is shared, so each test sets its adapter device type
    // afresh.
    void SetUp() override { connection::Conn().AdapterDeviceType = 4; }
    // Counts what the harness writes to ends; each close of the window adds one, as
    // ClosingClosesOpenAdapterOnceAndEnds shows.
    int Ends() const { return int(harness.ends.size()); }
    FakeAdapter fake;
    // Declared after fake because members are built in declaration order, and the harness is built
    // on the fake adapter.
    MonitorWindowHarness harness{fake};
};

TEST_F(MonitorWindowTest, LoadStartsTickAndKeepAliveOnly)
{
    Form1& f = TheForm1();
    // Of the five timers, loading starts only the 5 ms precise tick and the 50 ms Timer5; Timer2
    // to Timer4 stay off.
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.BuildTimer("Timer5")->isActive());
    EXPECT_EQ(5, f.Timer1->interval());
    EXPECT_EQ(50, f.BuildTimer("Timer5")->interval());
    EXPECT_EQ(Qt::PreciseTimer, f.Timer1->timerType());
    for (QTimer* t : {f.Timer2, f.Timer3, f.Timer4}) EXPECT_FALSE(t->isActive());
    // The link starts out counted as having no data.
    EXPECT_EQ(1, f.core.state.link.no_data);
    EXPECT_TRUE(f.Controller_select->isHidden());
    EXPECT_TRUE(f.Debugframe->isHidden());
    // Sizes are written in twips and converted by ui::Px, so the window is 20990 by 10800 twips.
    EXPECT_EQ(ui::Px(20990), f.width());
    EXPECT_EQ(ui::Px(10800), f.height());
    EXPECT_EQ("Ombril ZQMT3120 Runtime Tool V1.5 Aug.27 2020", f.windowTitle());
}

TEST_F(MonitorWindowTest, WindowRunsTheBuildItIsGiven)
{
    // A build with a 10 ms tick, no keep-alive, a timer of its own that only
    // its logic starts, and no panel; it outlives the window.
    static const diag::MonitorBuild build = [] {
        diag::MonitorBuild b = diag::BaseMonitorBuild();
        b.tick.periodMs = 10;
        b.window.timers = {{.name = "Timer7", .periodMs = 300, .step = nullptr, .fromLoad = false}};
        b.panel = nullptr;
        b.window.addControls = [](MonitorWindowParts& w) {
            ui::MakeButton(w.window, "Brush_On", "Brush On", 120, 120, 975, 375);
        };
        return b;
    }();
    // The build must be in place before TheForm1() creates the window; switching back to the base
    // build straight after leaves this window on the build it was given.
    UseMonitorBuild(build);
    Form1& f = TheForm1();
    UseMonitorBuild(diag::BaseMonitorBuild());
    EXPECT_EQ(&build, &f.core.Build());
    EXPECT_EQ(10, f.Timer1->interval());
    EXPECT_TRUE(f.Timer1->isActive());
    // The build's timer list replaces the base list, so Timer5 does not exist here.
    EXPECT_EQ(nullptr, f.BuildTimer("Timer5"));
    QTimer* own = f.BuildTimer("Timer7");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(300, own->interval());
    // fromLoad is false, so loading leaves Timer7 off until the build's own logic switches it on
    // through the hook.
    EXPECT_FALSE(own->isActive());
    f.core.hooks.SwitchTimer("Timer7", true);
    EXPECT_TRUE(own->isActive());
    f.core.hooks.SwitchTimer("Timer5", true);  // a timer the build does not have: nothing
    EXPECT_EQ(nullptr, f.findChild<QTimer*>("Timer5"));
    EXPECT_NE(nullptr, f.findChild<QPushButton*>("Brush_On"));  // the build's own control
    // A service reply finds no panel log to write to: no panel window appears.
    fake.receiveBatches.push_back({MakeDataFrame(0x081, {29, 0, 0, 0, 0, 0, 0, 0})});
    // One tick reads the batch queued on the fake adapter.
    f.Timer1_Timer();
    EXPECT_FALSE(f.HasForm3());
    // With the build's panel set to nullptr, the window has no PanelCommandLog hook at all.
    EXPECT_FALSE(f.core.hooks.PanelCommandLog);
}

// Every writer of the panel's command log reaches the same box through the
// window's accessor, which creates the panel hidden the first time.
TEST_F(MonitorWindowTest, PanelCommandLogIsThePanelsTextOneCreatedHiddenOnFirstUse)
{
    // Replaced by a no-op so that a pause asked for during the logged send returns at once; it is
    // reset to an empty handler at the end.
    ui::SetPauseHandler([](int) {});
    Form1& f = TheForm1();
    ASSERT_TRUE(f.core.hooks.PanelCommandLog);
    EXPECT_FALSE(f.HasForm3());
    // The first call creates the Form3 panel; this is why HasForm3 turns true only after it.
    ui::TextBox& log = f.core.hooks.PanelCommandLog();
    ASSERT_TRUE(f.HasForm3());
    Form3* panel = &f.form3();
    EXPECT_EQ(&log, &panel->core.m.Text1);
    EXPECT_FALSE(panel->isVisible());
    // A second call returns the same box and creates no new panel.
    EXPECT_EQ(&log, &f.core.hooks.PanelCommandLog());
    EXPECT_EQ(panel, &f.form3());  // no second panel

    // A logged send replaces the log; a service reply goes behind it.
    EXPECT_TRUE(SendLoggedFrame(fake, Conn(), protocol::DiagCommandFrame(protocol::DiagOutputAlarm, 1), log));
    f.core.hooks.AppendPanelLog("\r\nReceive:0  0    29  3  134  0  1  0  0  0\r\n");
    EXPECT_EQ(log.Text, "Send:0  0    3  80  1  0  0  0  0  0\r\n\r\nReceive:0  0    29  3  134  0  1  0  0  0\r\n");
    // Sync copies the model's log text into the hidden panel's widget without showing the panel.
    f.Sync();
    EXPECT_TRUE(panel->Text1->toPlainText().startsWith("Send:0  0    3  80  1"));
    EXPECT_FALSE(panel->isVisible());
    ui::SetPauseHandler({});
}

// A build's window design: the window's place, a caption that follows the
// build's own model, a group box given a caption, place and visibility, a
// lamp of its own, and a step at close that runs before the adapter closes.
struct TitledState : diag::BuildExtension {
    // Read through the build's caption hook; changing it and calling Sync retitles the window.
    std::string caption = "Own Title";
    // The addControls step fills in its place and binds it to the Seat_SW widget, so Light on it
    // reaches the widget after Sync.
    ui::Lamp lamp;
};
// The dynamic_cast on a reference throws std::bad_cast unless the context's extension is a
// TitledState, so this works only under the build whose extension factory makes one.
TitledState& Titled(diag::MonitorContext& ctx)
{
    return dynamic_cast<TitledState&>(*ctx.extension);
}

TEST_F(MonitorWindowTest, BuildDesignPlacesTitlesAndCloses)
{
    // The build's lambdas capture nothing, so they reach the test's vector through this static
    // pointer; it is set before the window is made and reset to nullptr at the end.
    static std::vector<std::string>* closeSteps = nullptr;
    static const diag::MonitorBuild build = [] {
        diag::MonitorBuild b = diag::BaseMonitorBuild();
        b.panel = nullptr;
        b.life.extension = [] { return std::unique_ptr<diag::BuildExtension>(new TitledState); };
        // The last two values are the width and height the test expects, 16500 by 10700 twips.
        b.window.place = TwipsPlace{200, 100, 16500, 10700};
        b.window.caption = [](diag::MonitorContext& ctx) -> const std::string* { return &Titled(ctx).caption; };
        // Each entry gives a control name, a caption, a place and a visibility; false keeps the
        // frame hidden.
        b.window.overrides = {{"SC_HB_runtime_frame", "Own Frame", TwipsPlace{16800, 1560, 1095, 615}, false}};
        b.life.beforeClose = [](diag::MonitorContext& ctx) {
            // Records the adapter's open flag at the moment the step runs; the expected "1" shows
            // it runs before the adapter is closed.
            closeSteps->push_back("before close, adapter open " + std::to_string(ctx.conn.AdapterOpen));
        };
        b.window.addControls = [](MonitorWindowParts& w) {
            ui::LampWidget* lamp = ui::MakeLamp(w.window, "Seat_SW");
            TitledState& own = dynamic_cast<TitledState&>(*w.extension);
            own.lamp.Left = 240, own.lamp.Top = 480, own.lamp.Width = 525, own.lamp.Height = 615;
            w.binder.Bind(lamp, &own.lamp);
        };
        return b;
    }();
    std::vector<std::string> steps;
    closeSteps = &steps;
    UseMonitorBuild(build);
    Form1& f = TheForm1();
    UseMonitorBuild(diag::BaseMonitorBuild());

    EXPECT_EQ(ui::Px(16500), f.width());
    EXPECT_EQ(ui::Px(10700), f.height());
    EXPECT_EQ("Own Title", f.windowTitle());
    Titled(f.core.Context()).caption = "Re-titled";
    f.Sync();
    EXPECT_EQ("Re-titled", f.windowTitle());

    auto* frame = f.findChild<QGroupBox*>("SC_HB_runtime_frame");
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ("Own Frame", frame->title());
    EXPECT_EQ(QRect(ui::Px(16800), ui::Px(1560), ui::Px(1095), ui::Px(615)), frame->geometry());
    EXPECT_TRUE(frame->isHidden());  // hidden at design, and through the load's sync
    EXPECT_FALSE(f.core.m.SC_HB_runtime_frame.Visible);

    auto* lamp = f.findChild<ui::LampWidget*>("Seat_SW");
    ASSERT_NE(nullptr, lamp);
    EXPECT_EQ("Seat_SW", lamp->accessibleName());
    // The lamp shows its colour in the accessible description, which is 0xFFFFFF until Light and
    // Sync change it.
    EXPECT_EQ("0xFFFFFF", lamp->accessibleDescription());
    Titled(f.core.Context()).lamp.Light(0x00FF00);
    f.Sync();
    EXPECT_EQ("0x00FF00", lamp->accessibleDescription());
    EXPECT_EQ(0x00FF00u, lamp->Border());
    EXPECT_EQ(QRect(ui::Px(240), ui::Px(480), ui::Px(525), ui::Px(615)), lamp->geometry());

    // The adapter is opened and Timer5 started so the close can be seen to close the adapter once,
    // stop the timer and record one end.
    connection::Conn().AdapterOpen = 1;
    f.BuildTimer("Timer5")->start();
    f.close();
    EXPECT_EQ(std::vector<std::string>({"before close, adapter open 1"}), steps);
    EXPECT_EQ(1, fake.Count("close"));
    EXPECT_FALSE(f.BuildTimer("Timer5")->isActive());
    EXPECT_EQ(1, Ends());
    closeSteps = nullptr;
}

// Top-level controls at their places in twips; -1 where the layout gives no size.
TEST_F(MonitorWindowTest, TopLevelControlsStandWhereTheLayoutPutsThem)
{
    // A width or height of -1 skips that size check.
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    const Place places[] = {
        {"Text1", 240, 120, 2895, 495},
        {"Label124", 3240, 120, 1455, 255},
        {"Controller_ID", 4680, 120, 885, 285},
        {"Label3", 3240, 480, 1455, 255},
        {"Total_Parameter", 4680, 480, 885, 285},
        {"Label9", 5640, 195, 1455, 255},
        // The version boxes and the "EEPROM Checksum" label are wider than the
        // layout, so that "255" and the caption show whole.
        {"Firmware_Major", 7080, 120, 360, 285},
        {"Label5", 7440, 120, -1, -1},
        {"Firmware_Minor", 7560, 120, 360, 285},
        {"Label4", 7920, 120, -1, -1},
        {"Firmware_Minor_Minor", 8040, 120, 360, 285},
        {"Label6", 8640, 195, 1455, 255},
        {"Code_Checksum", 10200, 120, 735, 285},
        {"Label7", 11400, 195, 1545, 255},
        {"EE_Checksum", 12960, 120, 735, 285},
        {"Label8", 14160, 195, 855, 255},
        {"STM8_Major", 15120, 120, 255, 285},
        {"STM8_Minor", 15480, 120, -1, 285},
        {"Control_Panel", 16920, 120, 1095, 375},
        {"SC_performance_frame", 80, 840, 5535, 9495},
        {"SC_HB_runtime_frame", 5640, 600, 14535, 9855},
        {"Sepex_performance_frame", 120, 960, 7455, 8895},
        {"Sepex_HB_runtime_frame", 7800, 720, 8415, 9855},
        {"Capture1", 120, 8400, 4095, 1335},
        {"Frame5", 120, 8640, 6855, 1575},
        {"CR1_HB_runtime_frame", 16320, 720, 2655, 8295},
        {"CR2_HB_runtime_frame", 13320, 720, 2655, 8295},
        {"Frame1", 14640, 2760, 5415, 2535},
        {"Debugframe", 9480, 1800, 5055, 3135},
        {"Controller_select", 6480, 6120, 4095, 1335},
    };
    Form1& f = TheForm1();
    // SCOPED_TRACE names the failing control. ASSERT_NE stops the whole test at the first control
    // that is missing.
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = f.findChild<QWidget*>(p.name);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(ui::Px(p.left), w->x());
        EXPECT_EQ(ui::Px(p.top), w->y());
        if (p.width >= 0) {
            EXPECT_EQ(ui::Px(p.width), w->width());
        }
        if (p.height >= 0) {
            EXPECT_EQ(ui::Px(p.height), w->height());
        }
    }
    // Capture1 is a child of the Sepex frame, so its place at 120, 8400 is read by x() and y()
    // relative to that frame, not to the window.
    EXPECT_EQ(f.Sepex_HB_runtime_frame, f.Capture1->parentWidget());
    // The "." labels sit between the version boxes without covering them.
    for (QLabel* dot : {f.Label5, f.Label4}) {
        EXPECT_EQ(".", dot->text());
        EXPECT_TRUE(dot->alignment() & Qt::AlignHCenter);
    }
}

TEST_F(MonitorWindowTest, TickShowsIdentityInItsBoxes)
{
    Form1& f = TheForm1();
    // Identity frame 0x087: byte 0 is the controller id, bytes 3 and 4 the code checksum, and byte
    // 7 the parameter total.
    fake.receiveBatches.push_back({MakeDataFrame(0x087, {29, 1, 5, 0x0A, 0x05, 0, 1, 64})});
    f.Timer1_Timer();
    // Without Sync the widgets would still show the old model values.
    f.Sync();  // the widgets follow the model at the display rate
    EXPECT_EQ("29(0x1D)", f.Controller_ID->text());
    EXPECT_EQ("0x0A05", f.Code_Checksum->text());
    EXPECT_EQ("64", f.Total_Parameter->text());
}

TEST_F(MonitorWindowTest, PanelToggleFollowsWhatItShows)
{
    Form1& f = TheForm1();
    // Before any scrubber controller: the panel cannot open and the toggle stays off.
    f.Control_Panel_Click();
    ASSERT_TRUE(f.HasForm3());
    EXPECT_FALSE(f.form3().isVisible());
    EXPECT_FALSE(f.form3().Timer1->isActive());
    EXPECT_EQ(0, f.Control_Panel_Pressed);

    // Once this is -1, each press flips the panel between shown, enabled and ticking, and hidden,
    // disabled and stopped, with the pressed flag going -1 then 0.
    f.core.state.panel.Control_Panel_Allowed = -1;
    f.Control_Panel_Click();  // one press opens it once it may open
    EXPECT_TRUE(f.form3().isVisible());
    EXPECT_TRUE(f.form3().isEnabled());
    EXPECT_TRUE(f.form3().Timer1->isActive());
    EXPECT_EQ(-1, f.Control_Panel_Pressed);

    f.Control_Panel_Click();
    EXPECT_FALSE(f.form3().isVisible());
    EXPECT_FALSE(f.form3().isEnabled());
    EXPECT_FALSE(f.form3().Timer1->isActive());
    EXPECT_EQ(0, f.Control_Panel_Pressed);
}

TEST_F(MonitorWindowTest, ClosingClosesOpenAdapterOnceAndEnds)
{
    Form1& f = TheForm1();
    connection::Conn().AdapterOpen = 1;
    // The first close closes the open adapter and clears AdapterOpen.
    f.close();
    EXPECT_EQ(1, fake.Count("close"));
    EXPECT_EQ(0, connection::Conn().AdapterOpen);
    EXPECT_EQ(1, Ends());
    // Closing again still records an end, but calls no second adapter close because AdapterOpen is
    // now 0.
    f.show();
    f.close();
    EXPECT_EQ(1, fake.Count("close"));
    EXPECT_EQ(2, Ends());
}

TEST_F(MonitorWindowTest, ScrubberSelectionShowsScrubberGroupsOnly)
{
    Form1& f = TheForm1();
    // The window must be shown, or isVisible would be false for every child.
    f.show();
    f.core.SelectScrubber();
    f.Sync();
    EXPECT_TRUE(f.SC_HB_runtime_frame->isVisible());
    EXPECT_TRUE(f.SC_performance_frame->isVisible());
    for (QWidget* w : {f.CR1_HB_runtime_frame, f.CR2_HB_runtime_frame, f.Sepex_HB_runtime_frame,
                       f.Sepex_performance_frame, f.Frame5, f.Capture1})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(f.Scrubber_select->isChecked());
    EXPECT_FALSE(f.Sepex_select->isChecked());
}

}  // namespace
