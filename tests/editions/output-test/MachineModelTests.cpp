// The output-test build's scrubber pages: the machine model chosen by the
// customer id, the captions that follow it, the performance values and the
// flag bit boxes, as this build's tick shows them.
#include <gtest/gtest.h>

#include "editions/output-test/MachineModels.h"
#include "tests/editions/output-test/OutputTestFixture.h"

using namespace output_test;
using namespace output_test_testing;

namespace {

// Every receive in these tests sends .Page(9), the page that holds this element, so that element
// carries the customer id under test.
constexpr int kCustomerElement = 48;  // item 43, page 9 D2

// What ExpectLayout checks for one model: the window and Frame4 captions, whether the brush-motor
// temperature lamps and Label53 show, the left edges of Label12 and the three accelerator-pedal
// lamps, and the Customer_ID that was stored.
struct Layout {
    const char* caption;
    const char* frame4;
    bool temperatureSwitches;
    int label12;
    int pedals[3];
    int customerId;
};
// What the window shows before any stored page 9, with id 0; after a link loss the captions come
// back to these.
constexpr Layout kStart{"Florix Diagnostic Tool V1.7",
                        "Controller General Information (Configuration Group: ZQCF3120-XXXX)",
                        false,
                        5760,
                        {5400, 6000, 6600},
                        0};
constexpr Layout kZel2{"Florix Zel2 Diagnostic Tool V1.6",
                       "Controller General Information (Configuration Group: ZQCF3120-0021)",
                       false,
                       5760,
                       {5400, 6000, 6600},
                       18};
constexpr Layout kZel540{"Florix Zel540 Diagnostic Tool V1.6",
                         "Controller General Information (Configuration Group: ZQCF3120-0027)",
                         false,
                         5760,
                         {5400, 6000, 6600},
                         27};
// The only layout with the temperature switches shown, and it moves every movable lamp right by
// 1800: Label12 goes from 5760 to 7560 and the pedals from 5400/6000/6600 to 7200/7800/8400.
constexpr Layout kZel90{"Florix Zel90 Diagnostic Tool V1.6",
                        "Controller General Information (Configuration Group: ZQCF3120-0028)",
                        true,
                        7560,
                        {7200, 7800, 8400},
                        28};

// The traction lamp is passed apart from want because it does not follow the layout alone: it
// shows at the start, with model 28 and after a link loss, and is hidden for 18 and 27; where tags
// each failed expectation with the step.
void ExpectLayout(OutputTestHarness& h, const Layout& want, bool tractLamp, const std::string& where)
{
    OutputTestState& own = h.own();
    EXPECT_EQ(want.caption, own.Caption) << where;
    EXPECT_EQ(want.frame4, own.Frame4.Caption) << where;
    EXPECT_EQ(want.customerId, own.Customer_ID) << where;
    // At the start the traction lamp and its label show alone.
    EXPECT_EQ(tractLamp, h.lamp("Tract_Motor_Temp_SW").Visible) << where;
    EXPECT_EQ(tractLamp, own.LampLabel("Label3")->Visible) << where;
    EXPECT_EQ(want.temperatureSwitches, h.lamp("Brush_Motor_temp_SW1").Visible) << where;
    EXPECT_EQ(want.temperatureSwitches, h.lamp("Brush_Motor_temp_SW2").Visible) << where;
    EXPECT_EQ(want.temperatureSwitches, own.LampLabel("Label53")->Visible) << where;
    EXPECT_EQ(want.label12, own.LampLabel("Label12")->Left) << where;
    EXPECT_EQ(want.pedals[0], h.lamp("Accel_Pedal_X1").Left) << where;
    EXPECT_EQ(want.pedals[1], h.lamp("Accel_Pedal_X2").Left) << where;
    EXPECT_EQ(want.pedals[2], h.lamp("Accel_Pedal_X3").Left) << where;
    // The brush-motor lamps never move.
    EXPECT_EQ(4320, h.lamp("Tract_Motor_Temp_SW").Left) << where;
    EXPECT_EQ(5400, h.lamp("Brush_Motor_temp_SW1").Left) << where;
    EXPECT_EQ(6120, h.lamp("Brush_Motor_temp_SW2").Left) << where;
}

// Ids 17, 99, 0 and 255 are not models, so they change nothing, not even the stored id: after 27,
// each of them still expects Customer_ID 27 and the layout for 27, until 28 comes again.
TEST(OutputTestMachineModels, IdsInTurnAndWhatTheOthersLeave)
{
    OutputTestHarness h;
    ExpectLayout(h, kStart, true, "start");
    // Each step: the customer id on a stored page 9, then what the window shows.
    const struct {
        uint8_t id;
        const Layout& shown;
    } steps[] = {
        {28, kZel90}, {18, kZel2},    {27, kZel540}, {17, kZel540}, {99, kZel540},
        {0, kZel540}, {255, kZel540}, {28, kZel90},  {99, kZel90},
    };
    for (const auto& s : steps) {
        h.Receive({ScrubberImage({{kCustomerElement, s.id}}).Page(9)});
        // For a known model, the traction lamp shows exactly when the temperature switches do, so
        // the same flag serves both.
        ExpectLayout(h, s.shown, s.shown.temperatureSwitches, "id " + std::to_string(s.id));
    }
    // A link loss puts back the captions and the id; lamps stay where model 28 put them.
    h.LoseLink();
    // Starts from the model-28 layout so the lamp positions and temperature switches it left are
    // still expected.
    Layout lost = kZel90;
    lost.caption = kStart.caption;
    lost.frame4 = kStart.frame4;
    lost.customerId = 0;
    ExpectLayout(h, lost, true, "link lost");
    // Pages out of range or from other nodes apply nothing.
    for (const CanFrameRecord& f :
         {ScrubberImage({{kCustomerElement, 18}}).Page(9, protocol::NodeSepex), EmptyPage(0), EmptyPage(11)}) {
        // Page 9 from the Sepex node carrying id 18, and empty pages 0 and 11, each leave the
        // link-lost layout unchanged.
        h.Receive({f});
        ExpectLayout(h, lost, true, "no stored scrubber page");
    }
}

// MachineModels must list exactly three entries, in the order 18, 27, 28.
TEST(OutputTestMachineModels, TheTableTestsEighteenThenTwentySevenThenTwentyEight)
{
    const auto models = MachineModels();
    ASSERT_EQ(3u, models.size());
    EXPECT_EQ(18, models[0].customerId);
    EXPECT_EQ(27, models[1].customerId);
    EXPECT_EQ(28, models[2].customerId);
}

TEST(OutputTestMachineModels, CaptionSetFollowsTheIdOnEveryPage)
{
    OutputTestHarness h;
    auto& labels = h.sc().SC3120Label;
    // The design caption keeps its colon; once a stored page 9 arrives, this label reads "Vacuum
    // Off Delay" without it.
    EXPECT_EQ("Vacuum Off Delay:", labels[130].Caption);  // design, until the first stored page
    const struct {
        uint8_t id;
        const char* label2;
        const char* l130;
        const char* l129;
        const char* l136;
        const char* l141;
        const char* l148;
    } cases[] = {
        {28, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "Accel Pressed", "Reserved"},
        {99, "Accel PWR", "Accel Gnd", "INPUT_FLAG18", "INPUT_FLAG17", "STM8_IN11", "STM8_ACC_V"},
        {18, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "Accel Pressed", "Reserved"},
        {0, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "Accel Pressed", "Reserved"},
    };
    for (const auto& c : cases) {
        h.Receive({ScrubberImage({{kCustomerElement, c.id}}).Page(9)});
        EXPECT_EQ(c.label2, h.sc().Label2.Caption) << int(c.id);
        EXPECT_EQ(c.l130, labels[130].Caption) << int(c.id);
        EXPECT_EQ(c.l129, labels[129].Caption) << int(c.id);
        EXPECT_EQ(c.l136, labels[136].Caption) << int(c.id);
        EXPECT_EQ(c.l141, labels[141].Caption) << int(c.id);
        EXPECT_EQ(c.l148, labels[148].Caption) << int(c.id);
        // Item 29's label keeps its design caption whatever the id.
        EXPECT_EQ("Brush Adjust Flag:", labels[5].Caption) << int(c.id);
    }
}

// ---- Performance values ----

TEST(OutputTestPerformance, ValuesFromTheItems)
{
    // Elements: 0 vehicle state, 14/15 directions, 16/17 battery, 21 drive
    // level (x16), 30/31 and 34/35 left and right current, 41 accelerator
    // (x32), 42/43 left and right drain (x16).
    const struct {
        // what names the case in failure messages; the four strings are the expected texts of
        // SC_Performance boxes 1, 2, 7 and 8.
        const char* what;
        ScrubberImage image;
        const char* current;
        const char* drain;
        const char* accel;
        const char* battery;
    } cases[] = {
        {"state 0x21", ScrubberImage({{0, 0x21}, {21, 1}, {41, 32}}).Pair(16, 2000), "0", "0", "0.8", "24.7"},
        {"state 0x02", ScrubberImage({{0, 0x02}, {41, 128}}), "0", "0", "3.3", "0"},
        {"accel 2048", ScrubberImage({{0, 0x21}, {41, 64}}), "0", "0", "1.6", "0"},
        {"row a", ScrubberImage({{0, 0x20}, {21, 1}, {15, 1}, {42, 100}}).Pair(34, 600), "88", "19.8", "0", "0"},
        {"row c", ScrubberImage({{0, 0x20}, {21, 1}, {14, 1}}).Pair(34, 600), "-88", "0", "0", "0"},
        {"row a at 512", ScrubberImage({{0, 0x20}, {21, 1}, {15, 1}}).Pair(34, 512), "0", "0", "0", "0"},
        {"row a below 512", ScrubberImage({{0, 0x20}, {21, 1}, {15, 1}}).Pair(34, 511), "511", "0", "0", "0"},
        {"row b before c", ScrubberImage({{0, 0x20}, {21, 1}, {15, 2}, {14, 1}, {43, 100}}).Pair(30, 600).Pair(34, 700),
         "-88", "19.8", "0", "0"},
        {"row e", ScrubberImage({{0, 0x20}, {21, 1}}).Pair(34, 600), "-88", "0", "0", "0"},
        {"idle, right larger", ScrubberImage({{0, 0x20}}).Pair(30, 600).Pair(34, 1000), "-488", "0", "0", "0"},
        {"idle, 300 and 700", ScrubberImage({{0, 0x20}}).Pair(30, 300).Pair(34, 700), "-188", "0", "0", "0"},
        {"idle, both below", ScrubberImage({{0, 0x20}}).Pair(30, 300).Pair(34, 500), "300", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        // A fresh harness for each case, so no earlier case's boxes can carry over.
        OutputTestHarness h;
        h.Show(c.image);
        const auto& p = h.sc().SC_Performance;
        EXPECT_EQ(c.current, p[1].Text) << c.what;
        EXPECT_EQ(c.drain, p[2].Text) << c.what;
        EXPECT_EQ(c.accel, p[7].Text) << c.what;
        EXPECT_EQ(c.battery, p[8].Text) << c.what;
        // Pages out of range leave all four.
        h.Receive({EmptyPage(0), EmptyPage(11)});
        EXPECT_EQ(c.current, p[1].Text) << c.what;
        EXPECT_EQ(c.accel, p[7].Text) << c.what;
    }
}

// ---- Flag bit boxes and switch fields ----

TEST(OutputTestFlagBoxes, BitsAndSwitchFields)
{
    // sw indexes sc_Input_SW.
    const struct {
        ScrubberImage image;
        int sw;            // the switch field checked
        const char* text;  // its text
    } fields[] = {
        {ScrubberImage({{7, 0x10}}), 0, "H"},
        {ScrubberImage({{7, 0x20}}), 0, "M"},
        {ScrubberImage({{7, 0x40}}), 0, "L"},
        {ScrubberImage({{7, 0x00}}), 0, "NA"},
        {ScrubberImage({{7, 0x30}}), 0, "NA"},
        {ScrubberImage({{7, 0x50}}), 0, "NA"},
        {ScrubberImage({{7, 0x60}}), 0, "NA"},
        {ScrubberImage({{7, 0x70}}), 0, "NA"},
        // Fields across two bytes.
        {ScrubberImage({{7, 0x80}, {8, 0x00}}), 1, "H"},
        {ScrubberImage({{8, 0x01}}), 1, "M"},
        {ScrubberImage({{8, 0x02}}), 1, "L"},
        {ScrubberImage({{8, 0x03}}), 1, "NA"},
        {ScrubberImage({{9, 0x40}, {10, 0x00}}), 6, "H"},
        {ScrubberImage({{9, 0x40}, {10, 0x01}}), 6, "NA"},
    };
    for (const auto& f : fields) {
        OutputTestHarness h;
        h.Show(f.image);
        EXPECT_EQ(f.text, h.sc().sc_Input_SW[std::size_t(f.sw)].Text) << f.sw;
        // No image here sets any sc_input_flag5 box.
        for (const auto& b : h.sc().sc_input_flag5) EXPECT_EQ("0", b.Text);
    }

    OutputTestHarness h;
    // 0x81 sets bits 0 and 7 of element 12, so only error boxes 0 and 7 read 1.
    h.Show(ScrubberImage({{12, 0x81}, {13, 0xF0}, {53, 0x0F}, {kCustomerElement, 28}}));
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(k == 0 || k == 7 ? "1" : "0", h.sc().sc_error_flag[k].Text) << k;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ("0", h.sc().sc_error_flag1[k].Text) << k;  // bits 4-7 have none
    // Element 53 is 0x0F here, yet with customer 28 these boxes stay 0.
    for (const auto& b : h.sc().sc_input_flag18) EXPECT_EQ("0", b.Text);                     // not customer 99
    // 0x05 sets bits 0 and 2, and customer 99 lets them show: boxes 0 and 2 read 1, box 1 reads 0.
    h.Show(ScrubberImage({{53, 0x05}, {kCustomerElement, 99}}));
    EXPECT_EQ("1", h.sc().sc_input_flag18[0].Text);
    EXPECT_EQ("0", h.sc().sc_input_flag18[1].Text);
    EXPECT_EQ("1", h.sc().sc_input_flag18[2].Text);
}

TEST(OutputTestFlagBoxes, APageWithNoDataKeepsTheLastStoredPagesBoxes)
{
    // A fault shown stays shown through pages that store nothing, in the same
    // tick and in later ones.
    OutputTestHarness h;
    h.Receive({EmptyPage(0)});
    EXPECT_EQ("", h.sc().sc_error_flag[1].Text);  // nothing stored yet: the design text
    h.Show(ScrubberImage({{12, 0x02}, {7, 0x10}, {1, 78}}));
    ASSERT_EQ("1", h.box("Text32"));  // Brush Short
    // Three empty pages in one receive, then another in a later tick, cover both the same-tick and
    // the later-tick case.
    h.Receive({EmptyPage(0), EmptyPage(11), EmptyPage(255)});
    h.Receive({EmptyPage(11)});
    EXPECT_EQ("1", h.sc().sc_error_flag[1].Text);
    EXPECT_EQ("H", h.sc().sc_Input_SW[0].Text);
    EXPECT_EQ("1", h.box("Text32"));
    // The raw receive box for element 12 also keeps the stored 0x02.
    EXPECT_EQ("0 X 2", h.sc().SC_Receive_Data_T[12].Text);
}

}  // namespace
