// The output-test build's window, offscreen: its places, the base controls it
// leaves out, what its load leaves running and shown, the stacking of its
// frames, its close, its option handlings and its lamps. With SCREENSHOT_DIR
// set the window is saved there as a picture, as loaded and with a machine's
// frames received.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "diag/monitor/Form1.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFit.h"
#include "ui/Seams.h"

using namespace diag;
using namespace output_test;

namespace {

QRect Twips(int left, int top, int width, int height)
{
    return QRect(ui::Px(left), ui::Px(top), ui::Px(width), ui::Px(height));
}

// Builds the output-test Form1 on a FakeAdapter for each test, with seams set so that the window's
// load, ticks and close can run offscreen.
class OutputTestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the form is built, so that the load run by the constructor already sees this
        // device type.
        conn.AdapterDeviceType = 4;
        // Each end of the program bumps `ends`, so the close test can check it happens exactly
        // once. Pauses hand their milliseconds to a handler that ignores them.
        ui::SetEndHandler([this](int) { ++ends; });
        ui::SetPauseHandler([](int) {});
        // Built last, after the seams and the connection are set. The load-state test checks
        // timers and visibility straight after SetUp, so the load must already have run here.
        form = std::make_unique<Form1>(fake, conn, OutputTestBuild());
    }
    // Drops the form explicitly, while the adapter and connection state it was built on are still
    // alive.
    void TearDown() override { form.reset(); }
    Form1& f() { return *form; }
    OutputTestState& own() { return Own(f().core.Context()); }
    // Looks up a descendant by objectName. A missing widget records a failure but returns null, so
    // the table loops skip it with `continue`. Callers that dereference the result at once assume
    // it exists.
    template <typename W = QWidget>
    W* Find(const char* name)
    {
        W* w = f().findChild<W*>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    // One tick that receives these frames, then the widgets brought up to date.
    void Receive(std::vector<CanFrameRecord> frames)
    {
        // Queues the batch on the fake adapter; the next tick's receive takes it.
        fake.receiveBatches.push_back(std::move(frames));
        // One tick of the main timer, which handles the queued frames in order.
        f().Timer1_Timer();
        // Copies the model's texts and visibility onto the Qt widgets. Without it the widgets
        // would still show the state from before the tick.
        f().Sync();
    }

    // Declared first, so it is built before, and outlives, every other member.
    ProgramHarness harness;
    FakeAdapter fake;
    connection::ConnectionState conn;
    std::unique_ptr<Form1> form;
    int ends = 0;
};

// Checks that every control sits where the design units place it, converted with Twips and
// compared against the geometry relative to its container.
TEST_F(OutputTestWindow, PlacesOfTheDesign)
{
    struct Place {
        const char* name;
        const char* parent;  // objectName of the container
        int left, top, width, height;
    };
    const Place places[] = {
        // Frames on the window.
        {"SC_performance_frame", "Form1", 120, 1200, 4335, 8900},
        {"SC_HB_runtime_frame", "Form1", 16800, 1560, 1095, 615},
        {"CR1_HB_runtime_frame", "Form1", 7080, 2160, 975, 615},
        {"CR2_HB_runtime_frame", "Form1", 5760, 2160, 1215, 615},
        {"Sepex_HB_runtime_frame", "Form1", 7320, 1800, 1455, 735},
        {"Sepex_performance_frame", "Form1", 5760, 1440, 495, 735},
        {"Capture1", "Sepex_HB_runtime_frame", 3960, 7320, 4095, 1335},
        {"Frame5", "Form1", 6600, 1560, 735, 495},
        {"Frame1", "Form1", 4560, 1200, 9135, 1815},
        {"Frame2", "Form1", 4560, 3120, 9135, 4695},
        {"Frame7", "Form1", 13800, 120, 2535, 9975},
        {"Controller_ID", "Form1", 10080, 5880, 885, 285},
        {"Total_Parameter", "Form1", 10080, 6240, 885, 285},
        // Identity frame (the version boxes as wide as the base window's).
        {"Firmware_Major", "Frame4", 1560, 360, 360, 285},
        {"Firmware_Minor", "Frame4", 2040, 360, 360, 285},
        {"Firmware_Minor_Minor", "Frame4", 2520, 360, 360, 285},
        {"Code_Checksum", "Frame4", 5160, 360, 735, 285},
        {"EE_Checksum", "Frame4", 7920, 360, 735, 285},
        // Lamps.
        {"Seat_SW", "Frame1", 240, 480, 525, 615},
        {"Service_Pedal_SW", "Frame1", 3300, 480, 525, 615},
        {"Tract_Motor_Temp_SW", "Frame1", 4320, 480, 525, 615},
        {"Brush_Motor_temp_SW2", "Frame1", 6120, 480, 525, 615},
        {"Accel_Pedal_X3", "Frame1", 6600, 480, 525, 615},
        {"BEEPER_SW", "Frame3", 360, 600, 615, 615},
        {"ONE_KEY_SW", "Frame3", 1920, 600, 615, 615},
        {"Hydrel_SW", "Frame3", 8160, 600, 615, 615},
        // Output Information: boxes at their labels' tops but two.
        {"Text4", "Frame7", 1800, 360, 540, 255},
        {"Text11", "Frame7", 1800, 690, 540, 255},
        {"Text51", "Frame7", 1800, 8360, 540, 255},
        {"Text56", "Frame7", 1800, 9600, 540, 255},
    };
    for (const Place& p : places) {
        QWidget* w = Find(p.name);
        if (!w) continue;
        // Compares left, top, width and height together, so a resize fails as surely as a move.
        EXPECT_EQ(Twips(p.left, p.top, p.width, p.height), w->geometry()) << p.name;
        EXPECT_EQ(p.parent, w->parentWidget()->objectName().toStdString()) << p.name;
    }
    // Labels: where the design puts their left and top.
    struct LabelPlace {
        const char* name;
        const char* parent;
        int left, top;
        const char* caption;
    };
    // Only left, top and caption are checked for labels; their sizes are free.
    const LabelPlace labels[] = {
        {"Label5", "Frame4", 240, 405, "Firmware Rev"},
        {"Label6", "Frame4", 3120, 405, "STM32 App Checksum"},
        {"Label7", "Frame4", 6480, 405, "Stu Checksum"},
        {"Label3", "Frame1", 4080, 1200, "Propel Motor Temp SW"},
        {"Label53", "Frame1", 5640, 1200, "Scrub Motor Temp SW"},
        {"Label12", "Frame1", 5760, 1200, "Accel Pedal"},
        {"Label8", "Frame1", 0, 1200, "Seat SW"},
        {"Label17", "Frame3", 7820, 1440, "Hydrel   SW"},
        {"Label19", "Frame7", 120, 360, "Tract Running"},
        {"Label45", "Frame7", 120, 8340, "Brake Open"},
        {"Label41", "Frame7", 120, 9600, "Squ Act Direction"},
    };
    for (const LabelPlace& p : labels) {
        auto* w = Find<QLabel>(p.name);
        if (!w) continue;
        EXPECT_EQ(QPoint(ui::Px(p.left), ui::Px(p.top)), w->pos()) << p.name;
        EXPECT_EQ(p.parent, w->parentWidget()->objectName().toStdString()) << p.name;
        EXPECT_EQ(p.caption, w->text().toStdString()) << p.name;
    }
    // Frame captions.
    const std::pair<const char*, const char*> captions[] = {
        {"SC_performance_frame", "Current and Volts"},
        {"Frame5", "Cycle Test"},
        {"Frame6", "CAN Information"},
        {"Frame4", "Controller General Information (Configuration Group: ZQCF3120-XXXX)"},
        {"Frame1", "Input Check"},
        {"Frame2", "Output Check (Diagnostic Test)"},
        {"Frame3", "Dashboard Check"},
        {"Frame7", "Output Information"},
    };
    for (const auto& [name, caption] : captions) {
        if (auto* g = Find<QGroupBox>(name)) {
            EXPECT_EQ(caption, g->title().toStdString()) << name;
        }
    }

    // The performance area: this window's captions, each row inside the frame.
    QWidget* perf = Find("SC_performance_frame");
    const char* rows[] = {"TRACT DIRECTION", "TRACT CURRENT",  "TRACTION VOLTAGE", "BRUSH CURRENT",     "BRUSH VOLTAGE",
                          "VACUUM CURRENT",  "VACUUM VOLTAGE", "SQU ACT CURRENT",  "SCRUB ACT CURRENT", "ACCEL VOLTAGE",
                          "BATTERY VOLTAGE", "MCU Temp:",      "MOSFET Temp:",     "VEHICLE STATE",     "ERROR VALUE"};
    std::vector<std::string> shown;
    int lastTop = -1;
    for (QLabel* l : perf->findChildren<QLabel*>()) {
        // Skips hidden labels and those with fewer than two characters. What is left are exactly
        // the row captions, compared as a set below.
        if (l->isHidden() || l->text().size() < 2) continue;  // the unit letters
        // The label's geometry is relative to the frame, so it must lie inside the frame's own
        // rect, starting at 0,0.
        EXPECT_TRUE(perf->rect().contains(l->geometry())) << l->objectName().toStdString();
        shown.push_back(l->text().toStdString());
    }
    // Both lists are sorted so that the child order returned by findChildren does not matter. A
    // duplicate or missing caption still makes the lists differ.
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected(std::begin(rows), std::end(rows));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, shown);
    // These boxes must appear in this order from top to bottom. lastTop starts at -1 so that a
    // first box at y 0 passes. A box that is not found is skipped without moving lastTop.
    for (const char* box : {"SC_Direction", "SC_Performance(1)", "SC_Performance(8)", "SC_Receive_Data_T(1)"}) {
        QWidget* w = Find(box);
        if (!w) continue;
        EXPECT_EQ(perf, w->parentWidget()) << box;
        EXPECT_TRUE(perf->rect().contains(w->geometry())) << box;
        EXPECT_GT(w->y(), lastTop) << box;  // in the rows' order
        lastTop = w->y();
    }
    // The CAN status box inside its frame, bound to the shared status text.
    auto* text1 = Find<QPlainTextEdit>("Text1");
    ASSERT_NE(nullptr, text1);
    EXPECT_EQ("Frame6", text1->parentWidget()->objectName().toStdString());
    // Setting only the model text and then syncing shows that the widget follows the shared status
    // text.
    f().core.m.Text1.Text = "CAN Startup Successfully";
    f().Sync();
    EXPECT_EQ("CAN Startup Successfully", text1->toPlainText().toStdString());
}

TEST_F(OutputTestWindow, LeavesOutTheBaseControlsItHasNot)
{
    // None of these base-window names may exist anywhere in the tree.
    for (const char* name :
         {"Control_Panel", "Label124", "Label4", "STM8_Major", "STM8_Minor", "Text6", "Text7", "Command1", "Command4",
          "Peak_timer", "Inhibit_recovery", "Input_flag21", "STM8_Ver", "Text6_label", "Text7_label"})
        EXPECT_EQ(nullptr, f().findChild<QWidget*>(name)) << name;
    // Names the base row used stand once, inside this window's frames.
    const std::pair<const char*, const char*> once[] = {
        {"Text1", "Frame6"},  {"Firmware_Major", "Frame4"}, {"EE_Checksum", "Frame4"}, {"Label3", "Frame1"},
        {"Label8", "Frame1"}, {"Label9", "Frame1"},         {"Label10", "Frame1"},     {"Label5", "Frame4"},
        {"Label6", "Frame4"}, {"Label7", "Frame4"},         {"Frame1", "Form1"},
    };
    // Exactly one widget per name. A base control left beside this window's own copy would give
    // two and fail here.
    for (const auto& [name, parent] : once) {
        const auto all = f().findChildren<QWidget*>(name);
        ASSERT_EQ(1, all.size()) << name;
        EXPECT_EQ(parent, all[0]->parentWidget()->objectName().toStdString()) << name;
    }
    // The debug frame keeps its four receive and heartbeat boxes; the options their frame.
    for (const char* name : {"Text3", "Text5", "Text16", "Text21"})
        EXPECT_EQ("Debugframe", Find(name)->parentWidget()->objectName().toStdString()) << name;
    for (const char* name : {"Sepex_select", "CR1_select", "CR2_select", "Scrubber_select", "PM70A_select"})
        EXPECT_EQ("Controller_select", Find(name)->parentWidget()->objectName().toStdString()) << name;
    // The SepEx option is checked when the load finishes.
    EXPECT_TRUE(f().Sepex_select->isChecked());
    auto* list = Find<QListWidget>("Controller_Code_Array");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->count());
}

TEST_F(OutputTestWindow, LoadLeavesTheTickRunningAndTheDesignsFramesShown)
{
    // Only the main tick runs after the load, every 5 ms. The others keep their intervals but stay
    // stopped.
    EXPECT_TRUE(f().Timer1->isActive());
    EXPECT_EQ(5, f().Timer1->interval());
    const std::pair<QTimer*, int> off[] = {
        {f().Timer2, 50}, {f().Timer3, 50}, {f().Timer4, 200}, {f().BuildTimer("Timer5"), 200}};
    for (const auto& [timer, interval] : off) {
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
        EXPECT_EQ(interval, timer->interval()) << timer->objectName().toStdString();
    }
    // The window's own place and size come from design units, like every control.
    EXPECT_EQ(QRect(ui::Px(200), ui::Px(100), ui::Px(16500), ui::Px(10700)), f().geometry());
    EXPECT_EQ("Florix Diagnostic Tool V1.7", f().windowTitle().toStdString());
    EXPECT_EQ(0, f().core.state.identity.GOT_VERSION);

    for (const char* name :
         {"Controller_select", "Debugframe", "SC_HB_runtime_frame", "Capture1", "SC_Start_RT", "SC_Stop_RT",
          "sc_save_to_file", "Brush_Motor_temp_SW1", "Brush_Motor_temp_SW2", "Label53"})
        EXPECT_TRUE(Find(name)->isHidden()) << name;
    for (const char* name :
         {"Frame6", "Frame4", "Frame1", "Frame2", "Frame3", "Frame7", "Frame5", "SC_performance_frame",
          "CR1_HB_runtime_frame", "CR2_HB_runtime_frame", "Sepex_HB_runtime_frame", "Sepex_performance_frame",
          "Tract_Motor_Temp_SW", "Label3", "Accel_Pedal_X1", "Controller_ID", "Total_Parameter"})
        EXPECT_FALSE(Find(name)->isHidden()) << name;
    // Output Information: read-only, red and centred; three show "0".
    for (const char* name : kOutputInformationNames) {
        auto* box = Find<QLineEdit>(name);
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_EQ(QColor(Qt::red), box->palette().color(QPalette::Text)) << name;
        EXPECT_EQ(Qt::AlignCenter, box->alignment()) << name;
        const bool zero = std::string_view(name) == "Text11" || std::string_view(name) == "Text37" ||
                          std::string_view(name) == "Text40";
        EXPECT_EQ(zero ? "0" : "", box->text().toStdString()) << name;
    }
    // All lamps white, as their screen readers tell.
    for (const char* name : kLampNames) EXPECT_EQ("0xFFFFFF", Find(name)->accessibleDescription().toStdString());
    SaveScreenshotIfAsked(f(), "output-test-loaded");
}

TEST_F(OutputTestWindow, SmallFramesStandAboveInputCheckAndOutputCheckAboveTheIdentityBoxes)
{
    // What the user sees at the middle of each control.
    auto seen = [&](const char* name) {
        QWidget* w = Find(name);
        QWidget* at = f().childAt(w->mapTo(&f(), w->rect().center()));
        while (at && at->parentWidget() != &f()) at = at->parentWidget();
        return at ? at->objectName().toStdString() : std::string();
    };
    // (They overlap each other as the design places them.)
    for (const char* name : {"CR1_HB_runtime_frame", "CR2_HB_runtime_frame", "Sepex_HB_runtime_frame",
                             "Sepex_performance_frame", "Frame5"})
        EXPECT_NE("Frame1", seen(name)) << name;
    EXPECT_EQ("Frame1", seen("Seat_SW"));
    EXPECT_EQ("Frame2", seen("Controller_ID"));
    EXPECT_EQ("Frame2", seen("Total_Parameter"));
    // The identity frame covers the scrubber item boxes that lie under it.
    for (const char* name : {"SC_Receive_Data_T(44)", "SC_Receive_Data_T(45)"}) EXPECT_EQ("Frame4", seen(name)) << name;
    // The texts under the output check stay readable by name.
    Receive({MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0xB3, 0x00, 150})});
    EXPECT_EQ("29(0x1D)", Find<QLineEdit>("Controller_ID")->text().toStdString());
    EXPECT_EQ("150", Find<QLineEdit>("Total_Parameter")->text().toStdString());
    // The first heartbeat page (the SepEx option selected) hides them; Input Check shows.
    Receive({MakeDataFrame(0x080, {41, 1})});
    for (const char* name : {"CR1_HB_runtime_frame", "CR2_HB_runtime_frame", "Sepex_HB_runtime_frame",
                             "Sepex_performance_frame", "Frame5"})
        EXPECT_TRUE(Find(name)->isHidden()) << name;
    EXPECT_EQ("Frame1", seen("Seat_SW"));
}

TEST_F(OutputTestWindow, CloseEndsTheProgramAndClosesAnOpenAdapterOnly)
{
    // Runs once with the adapter closed and once with it open. Only the open run may call close on
    // the adapter.
    for (int open : {0, 1}) {
        SCOPED_TRACE(open);
        conn.AdapterOpen = open;
        f().BuildTimer("Timer5")->start();
        // The call log and end count are reset so that each round counts only its own close.
        fake.calls.clear();
        ends = 0;
        f().close();
        int closes = 0;
        for (const auto& c : fake.calls) closes += c.name == "close";
        EXPECT_EQ(open, closes);
        EXPECT_EQ(0, conn.AdapterOpen);
        // Closing also stops the Timer5 that was started just before.
        EXPECT_FALSE(f().BuildTimer("Timer5")->isActive());
        EXPECT_EQ(1, ends);
        // The closed form is replaced by a fresh one for the next round; assigning the unique_ptr
        // destroys the old form.
        form = std::make_unique<Form1>(fake, conn, OutputTestBuild());
    }
}

TEST_F(OutputTestWindow, EachOptionShowsItsFrames)
{
    // Frames in the handlers' order; 1 shown, 0 hidden, -1 left as it was.
    const char* frames[] = {"Frame4", "Frame3", "Frame6", "Capture1", "Frame1", "Frame2", "Frame7", "Frame5"};
    struct Case {
        const char* option;
        int shown[8];
    };
    const Case cases[] = {
        {"CR1_select", {1, 0, 0, 0, -1, -1, -1, -1}},
        {"CR2_select", {0, 1, 0, 0, -1, -1, -1, -1}},
        {"PM70A_select", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Sepex_select", {0, 0, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Every frame on screen, Capture1 too, before the selection.
        for (ui::GroupBox* g : {&own().Frame4, &own().Frame3, &own().Frame6, &own().Frame1, &own().Frame2,
                                &own().Frame7, &f().core.m.Frame5, &f().core.m.Capture1})
            g->Visible = true;
        f().Sync();
        // As an accessibility client selects it: the options' frame is hidden.
        Find<QRadioButton>(c.option)->setChecked(true);
        for (std::size_t i = 0; i < std::size(frames); ++i) {
            // A -1 (left as it was) counts as shown, because every frame was visible before the
            // selection. For example, CR1_select expects Frame1 to stay shown.
            const bool expected = c.shown[i] != 0;
            EXPECT_EQ(expected, !Find(frames[i])->isHidden()) << frames[i];
        }
    }
    // The scrubber frames are not the options' business here.
    EXPECT_FALSE(Find("SC_performance_frame")->isHidden());
}

TEST_F(OutputTestWindow, LampsFollowTheirModels)
{
    ui::Lamp& seat = *own().Lamp("Seat_SW");
    // Light sets both the fill and the border; the widget checks below read both back.
    seat.Light(0x00FF00);
    own().Lamp("Hydrel_SW")->Light(0x0000FF);
    // Left is in design units, so after the sync the widget's x is ui::Px(7200).
    seat.Left = 7200;
    // A lamp label's visibility is also model-driven and follows on the next sync.
    own().LampLabel("Label53")->Visible = true;
    f().Sync();
    auto* widget = static_cast<ui::LampWidget*>(Find("Seat_SW"));
    EXPECT_EQ("0x00FF00", widget->accessibleDescription().toStdString());
    EXPECT_EQ(0x00FF00u, widget->Fill());
    EXPECT_EQ(0x00FF00u, widget->Border());
    EXPECT_EQ(ui::Px(7200), widget->x());
    EXPECT_EQ("0x0000FF", Find("Hydrel_SW")->accessibleDescription().toStdString());
    EXPECT_FALSE(Find("Label53")->isHidden());
}

TEST_F(OutputTestWindow, PictureWithAMachinesFrames)
{
    // Identity, then scrubber pages with a few values, then the window's caption
    // as the tick keeps it.
    Receive({MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0xB3, 0x00, 150}), MakeDataFrame(0x097, {0, 0, 0, 0, 3})});
    std::vector<CanFrameRecord> pages;
    // Ten heartbeat pages from node 29, numbered 1 to 10, each with the same data bytes, so every
    // page fills its boxes once.
    for (uint8_t p = 1; p <= 10; ++p) pages.push_back(MakeDataFrame(0x080, {29, p, 0x20, 0x4E, 3, 1, 200, 17}));
    Receive(pages);
    own().Lamp("Seat_SW")->Light(0x00FF00);
    own().Lamp("BEEPER_SW")->Light(0x0000FF);
    f().Sync();
    // Firmware_Major shows the identity's second byte, and EE_Checksum its bytes 0xB3 0x00.
    EXPECT_EQ("2", Find<QLineEdit>("Firmware_Major")->text().toStdString());
    EXPECT_EQ("3", Find<QLineEdit>("Firmware_Minor_Minor")->text().toStdString());
    EXPECT_EQ("0xB300", Find<QLineEdit>("EE_Checksum")->text().toStdString());
    EXPECT_FALSE(Find<QLineEdit>("SC_Direction")->text().isEmpty());
    // The title stays the build's caption after frames arrive.
    EXPECT_EQ("Florix Diagnostic Tool V1.7", f().windowTitle().toStdString());
    SaveScreenshotIfAsked(f(), "output-test-frames");
    // Every text on screen fits its control; the small controller frames clip
    // theirs by design, and the hidden frames are never seen.
    std::string cut;
    // Each line CutTexts returns names a text that does not fit its control. The listed frames are
    // excluded, and the lines are joined so a failure shows all of them together.
    for (const std::string& line :
         CutTexts(f(), {"Controller_select", "Debugframe", "SC_HB_runtime_frame", "CR1_HB_runtime_frame",
                        "CR2_HB_runtime_frame", "Sepex_HB_runtime_frame", "Sepex_performance_frame", "Frame5"}))
        cut += line + "\n";
    EXPECT_EQ("", cut);
}

}  // namespace
