// The Input Check lamps and Output Information boxes: worked out after every
// frame from the scrubber displays, Customer_ID and the error value. Each case
// writes the display boxes it needs and runs the step with a frame no row reads.
#include <gtest/gtest.h>

#include <map>

#include "editions/output-test/CheckIndicators.h"
#include "editions/output-test/OutputTest.h"
#include "tests/editions/output-test/OutputTestFixture.h"

using namespace output_test;
using namespace output_test_testing;

namespace {

using View = diag::ScrubberView;
using Setup = void (*)(View&);

// Every box of the plain, fault and condition kinds (and Text11).
constexpr const char* kBitBoxes[] = {"Text4",  "Text11", "Text20", "Text29", "Text31", "Text32", "Text33",
                                     "Text34", "Text35", "Text39", "Text41", "Text36", "Text38", "Text42",
                                     "Text43", "Text44", "Text45", "Text46", "Text47", "Text48", "Text54",
                                     "Text53", "Text52", "Text51", "Text49", "Text50"};

// Each test gets its own fixture object from gtest, so lamps, boxes, latches and the customer
// number written in one test never reach the next. The harness side supplies sc(), own(), lamp(),
// box() and Receive().
class CheckIndicators : public ::testing::Test, public OutputTestHarness {
protected:
    // The lamps and boxes are worked out after every received frame, so any frame triggers the
    // step. Sending one that no row reads means the result depends only on what the test wrote
    // into the display boxes beforehand.
    void Run() { Receive({OtherFrame()}); }
    // Names and colours are paired by position, so colours must hold at least as many entries as
    // names; the iterator is advanced without a bound check. Fill and border are both checked, and
    // where is added to each failure so a looped case can be told apart.
    void Colours(std::initializer_list<const char*> names, std::initializer_list<uint32_t> colours,
                 const std::string& where)
    {
        auto c = colours.begin();
        for (const char* n : names) {
            EXPECT_EQ(*c, lamp(n).FillColor) << n << " " << where;
            EXPECT_EQ(*c, lamp(n).BorderColor) << n << " " << where;
            ++c;
        }
    }
};

TEST_F(CheckIndicators, TheFirstFrameBeforeAnyScrubberPage)
{
    // No scrubber page has come in yet, so the step runs on display boxes that still hold their
    // initial texts.
    Receive({MakeDataFrame(protocol::IdIdentityExtra, {0, 0, 0, 0, 4})});
    // With no bit set yet, the four switch lamps already show green rather than staying unlit.
    Colours({"Seat_SW", "Dirty_Water_SW", "Clean_Water_SW", "Service_Pedal_SW"}, {kGreen, kGreen, kGreen, kGreen},
            "first frame");
    Colours({"Accel_Pedal_X1", "Accel_Pedal_X2", "Accel_Pedal_X3", "Tract_Motor_Temp_SW"},
            {kWhite, kWhite, kWhite, kWhite}, "first frame");
    // All 26 boxes of the plain, fault and condition kinds are written as "0" by this first step.
    for (const char* b : kBitBoxes) EXPECT_EQ("0", box(b)) << b;
    EXPECT_EQ("0", box("Text40"));  // the design text, left
    EXPECT_EQ("0", box("Text37"));
    // Text55 and Text56 copy the two direction items verbatim (see the "directions copied as they
    // are" rule), so they stay empty until a direction text arrives.
    EXPECT_EQ("", box("Text55"));
    EXPECT_EQ("", box("Text56"));
}

TEST_F(CheckIndicators, SwitchLampsRedWhileTheirBitReadsOne)
{
    // Each switch lamp reads its own flag array and bit index; the clean-water bit is written as
    // "0" to show that a cleared bit keeps its lamp green while the other three turn red.
    sc().sc_input_flag1[0].Text = "1";  // SEAT BUF
    sc().sc_input_flag[6].Text = "1";   // DIRTY FULL
    sc().sc_input_flag[5].Text = "0";   // CLEAN EMPTY
    sc().sc_input_flag1[7].Text = "1";  // STEP BRAKE BUF
    Run();
    Colours({"Seat_SW", "Dirty_Water_SW", "Clean_Water_SW", "Service_Pedal_SW"}, {kRed, kRed, kGreen, kRed}, "");
}

TEST_F(CheckIndicators, TemperatureLampsOnlyForModel28)
{
    // Only customer 28 drives these lamps, and only an exact uppercase "L" gives green. Any other
    // text, including "l", "" and "NA", gives red; other customers leave the lamps alone.
    const struct {
        int16_t customer;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {28, "L", kGreen}, {28, "H", kRed},     {28, "M", kRed},     {28, "NA", kRed},   {28, "", kRed},
        {28, "l", kRed},   {18, "L", 0x123456}, {27, "H", 0x123456}, {0, "L", 0x123456},
    };
    for (const auto& c : cases) {
        own().Customer_ID = c.customer;
        // The lamps are set to an odd colour, 0x123456, before each case, so a step that leaves
        // them untouched is visible as that colour and not mistaken for green or red.
        for (const char* n : {"Tract_Motor_Temp_SW", "Brush_Motor_temp_SW1", "Brush_Motor_temp_SW2"})
            lamp(n).Light(0x123456);
        // Switch inputs 4, 5 and 6 feed the three lamps in the order they are listed in Colours
        // below, and all three get the same text here.
        for (std::size_t sw : {4, 5, 6}) sc().sc_Input_SW[sw].Text = c.text;
        Run();
        Colours({"Tract_Motor_Temp_SW", "Brush_Motor_temp_SW1", "Brush_Motor_temp_SW2"}, {c.colour, c.colour, c.colour},
                std::to_string(c.customer) + " " + c.text);
    }
}

TEST_F(CheckIndicators, AcceleratorBar)
{
    // While the pedal bit reads "1", X1 is blue, X2 turns yellow from 1.8 V and X3 red from 3.0 V.
    // So 1.7 lights X1 only, and 2.9 lights X1 and X2. A pedal bit of "0" or "" whitens all three
    // whatever the voltage.
    const struct {
        const char* pressed;
        const char* volts;
        std::array<uint32_t, 3> bar;
    } cases[] = {
        {"1", "1.7", {kBlue, kWhite, kWhite}},
        {"1", "1.8", {kBlue, kYellow, kWhite}},
        {"1", "2.9", {kBlue, kYellow, kWhite}},
        {"1", "3", {kBlue, kYellow, kRed}},
        {"1", "3.3", {kBlue, kYellow, kRed}},
        {"0", "3.3", {kWhite, kWhite, kWhite}},
        {"", "2", {kWhite, kWhite, kWhite}},
        // A voltage box without a number leaves the bar as it is.
        {"1", "", {0x123456, 0x123456, 0x123456}},
        {"1", "2.5V", {0x123456, 0x123456, 0x123456}},
    };
    for (const auto& c : cases) {
        // The same odd colour as above marks a bar the step did not repaint; the last two cases
        // rely on it.
        for (const char* n : {"Accel_Pedal_X1", "Accel_Pedal_X2", "Accel_Pedal_X3"}) lamp(n).Light(0x123456);
        sc().sc_input_flag17[4].Text = c.pressed;
        sc().SC_Performance[7].Text = c.volts;
        Run();
        Colours({"Accel_Pedal_X1", "Accel_Pedal_X2", "Accel_Pedal_X3"}, {c.bar[0], c.bar[1], c.bar[2]},
                std::string(c.pressed) + "/" + c.volts);
    }
}

// ---- Output Information rules at their boundaries ----

struct RuleCase {
    const char* what;
    int16_t customer;
    int errorValue;
    // Writes the scrubber display boxes the rule reads; it runs after the boxes and error value
    // are set, and before the frame.
    Setup setup;
    std::map<std::string, std::string> boxes;  // "x" was there before: "x" means unchanged
};

// Most rules come in pairs: a triggering input, then the nearest one that must not trigger. For
// example, traction short plus code 76 or 68 gives Text20 "1", code 78 leaves the preset "x", and
// a cleared bit gives "0". A fault box is therefore only set when bit and code agree, and only
// cleared by its bit.
const RuleCase kRuleCases[] = {
    {"tract short 76", 0, 76, [](View& v) { v.sc_error_flag[0].Text = "1"; }, {{"Text20", "1"}}},
    {"tract short 68", 0, 68, [](View& v) { v.sc_error_flag[0].Text = "1"; }, {{"Text20", "1"}}},
    {"tract short, other code", 0, 78, [](View& v) { v.sc_error_flag[0].Text = "1"; }, {{"Text20", "x"}}},
    {"tract short bit 0", 0, 76, [](View& v) { v.sc_error_flag[0].Text = "0"; }, {{"Text20", "0"}}},
    {"brush short", 0, 78, [](View& v) { v.sc_error_flag[1].Text = "1"; }, {{"Text32", "1"}}},
    {"brush short, 76", 0, 76, [](View& v) { v.sc_error_flag[1].Text = "1"; }, {{"Text32", "x"}}},
    {"vacuum short", 0, 101, [](View& v) { v.sc_error_flag[2].Text = "1"; }, {{"Text35", "1"}}},
    {"vacuum short, 102", 0, 102, [](View& v) { v.sc_error_flag[2].Text = "1"; }, {{"Text35", "x"}}},
    {"scrub act short", 0, 102, [](View& v) { v.sc_error_flag[3].Text = "1"; }, {{"Text41", "1"}}},
    {"scrub act short, 105", 0, 105, [](View& v) { v.sc_error_flag[3].Text = "1"; }, {{"Text41", "x"}}},
    {"squ act short", 0, 105, [](View& v) { v.sc_error_flag[4].Text = "1"; }, {{"Text38", "1"}}},
    {"squ act short, 101", 0, 101, [](View& v) { v.sc_error_flag[4].Text = "1"; }, {{"Text38", "x"}}},
    {"no-code faults",
     0,
     0,
     [](View& v) {
         // These three faults need no error code: each bit alone sets its box, and the error value
         // 0 doesn't hold them back.
         v.sc_error_flag1[0].Text = "1";
         v.sc_error_flag[5].Text = "1";
         v.sc_input_flag[3].Text = "1";
     },
     {{"Text44", "1"}, {"Text49", "1"}, {"Text50", "1"}}},
    {"plain rows",
     0,
     0,
     [](View& v) {
         // Each bit copies straight into one box. Text20 reads "0" here because its error bit was
         // never set, which overwrites the preset "x".
         v.sc_input_flag[0].Text = "1";
         v.sc_input_flag[1].Text = "1";
         v.sc_input_flag2[1].Text = "1";
         v.sc_input_flag[2].Text = "1";
         v.sc_input_flag2[2].Text = "1";
         v.sc_input_flag2[3].Text = "1";
         v.sc_input_flag[4].Text = "1";
     },
     {{"Text4", "1"},
      {"Text29", "1"},
      {"Text31", "1"},
      {"Text33", "1"},
      {"Text34", "1"},
      {"Text43", "1"},
      {"Text51", "1"},
      {"Text20", "0"}}},
    {"HM running at 4.9",
     0,
     0,
     [](View& v) {
         // Text42 reads "1" only while its bit is set and the value stays below 5: 4.9 gives "1",
         // 5 gives "0". The "HM off" case leaves the bit unset.
         v.sc_input_flag3[2].Text = "1";
         v.SC_Receive_Data_T[49].Text = "4.9";
     },
     {{"Text42", "1"}}},
    {"HM not running at 5",
     0,
     0,
     [](View& v) {
         v.sc_input_flag3[2].Text = "1";
         v.SC_Receive_Data_T[49].Text = "5";
     },
     {{"Text42", "0"}}},
    {"HM off", 0, 0, [](View& v) { v.SC_Receive_Data_T[49].Text = "0"; }, {{"Text42", "0"}}},
    {"brake running at 5.9",
     0,
     0,
     [](View& v) {
         // Same rule as the HM one with a threshold of 6: 5.9 gives "1", 6 gives "0".
         v.sc_input_flag2[7].Text = "1";
         v.SC_Receive_Data_T[53].Text = "5.9";
     },
     {{"Text52", "1"}}},
    {"brake not running at 6",
     0,
     0,
     [](View& v) {
         v.sc_input_flag2[7].Text = "1";
         v.SC_Receive_Data_T[53].Text = "6";
     },
     {{"Text52", "0"}}},
    {"actuators moving",
     0,
     0,
     [](View& v) {
         // A direction other than "0" sets Text39 or Text36, and both texts are copied as they are
         // into Text55 and Text56.
         v.SC_Receive_Data_T[27].Text = "2";
         v.SC_Receive_Data_T[28].Text = "1";
     },
     {{"Text39", "1"}, {"Text36", "1"}, {"Text55", "2"}, {"Text56", "1"}}},
    {"directions copied as they are",
     0,
     0,
     [](View& v) {
         // An empty direction counts as not moving for Text39 and is still copied, so Text55
         // becomes "" and not "0".
         v.SC_Receive_Data_T[27].Text = "";
         v.SC_Receive_Data_T[28].Text = "0";
     },
     {{"Text39", "0"}, {"Text36", "0"}, {"Text55", ""}, {"Text56", "0"}}},
    // Model 28: the pump on the alarm output, the horn on the valve output.
    {"28: alarm open", 28, 0, [](View& v) { v.sc_input_flag2[6].Text = "1"; }, {{"Text46", "1"}, {"Text54", "0"}}},
    {"28: valve open", 28, 0, [](View& v) { v.sc_input_flag2[5].Text = "1"; }, {{"Text46", "0"}, {"Text54", "1"}}},
    {"28: aux2 open", 28, 0, [](View& v) { v.sc_input_flag2[4].Text = "1"; }, {{"Text46", "0"}, {"Text54", "0"}}},
    {"28: pump and horn running",
     28,
     0,
     [](View& v) {
         // On model 28 the running boxes Text45 and Text48 read flag4 bits 3 and 2.
         v.sc_input_flag4[3].Text = "1";
         v.sc_input_flag4[2].Text = "1";
     },
     {{"Text45", "1"}, {"Text48", "1"}}},
    {"28: running with errors",
     28,
     0,
     [](View& v) {
         // Error bits 2 and 3 of flag1 turn the running boxes back to "0" and set the error boxes.
         // Bit 1 (the next case) sets neither error box on model 28.
         v.sc_input_flag4[3].Text = "1";
         v.sc_input_flag4[2].Text = "1";
         v.sc_error_flag1[2].Text = "1";
         v.sc_error_flag1[3].Text = "1";
     },
     {{"Text45", "0"}, {"Text48", "0"}, {"Text47", "1"}, {"Text53", "1"}}},
    {"28: aux2 error", 28, 0, [](View& v) { v.sc_error_flag1[1].Text = "1"; }, {{"Text47", "0"}, {"Text53", "0"}}},
    // Every other machine: the pump on Aux2, the horn on the alarm output.
    {"0: alarm open", 0, 0, [](View& v) { v.sc_input_flag2[6].Text = "1"; }, {{"Text46", "0"}, {"Text54", "1"}}},
    {"18: aux2 open", 18, 0, [](View& v) { v.sc_input_flag2[4].Text = "1"; }, {{"Text46", "1"}, {"Text54", "0"}}},
    {"27: pump and horn running",
     27,
     0,
     [](View& v) {
         // Other machines read the running state from flag3 bit 3 and flag4 bit 3, and take their
         // errors from flag1 bits 1 and 2. Bit 3 leaves both error boxes at "0", as the "0: valve
         // error" case shows.
         v.sc_input_flag3[3].Text = "1";
         v.sc_input_flag4[3].Text = "1";
     },
     {{"Text45", "1"}, {"Text48", "1"}}},
    {"0: running with errors",
     0,
     0,
     [](View& v) {
         v.sc_input_flag3[3].Text = "1";
         v.sc_input_flag4[3].Text = "1";
         v.sc_error_flag1[1].Text = "1";
         v.sc_error_flag1[2].Text = "1";
     },
     {{"Text45", "0"}, {"Text48", "0"}, {"Text47", "1"}, {"Text53", "1"}}},
    {"0: valve error", 0, 0, [](View& v) { v.sc_error_flag1[3].Text = "1"; }, {{"Text47", "0"}, {"Text53", "0"}}},
};

TEST(CheckIndicatorRules, EachRuleAtItsBoundary)
{
    for (const RuleCase& c : kRuleCases) {
        // A new harness per case keeps latches and the customer number of one case out of the
        // next.
        OutputTestHarness h;
        // Presetting every Output Information box to "x" lets a case tell "left unchanged" from
        // "written".
        for (auto& b : h.own().outputInformation) b.Text = "x";
        h.own().Customer_ID = c.customer;
        // Entry 1 of the page image holds the error value the fault rules compare, so it is set
        // directly here without sending a scrubber page.
        h.core.state.scrubber.PageImage[1] = int16_t(c.errorValue);
        c.setup(h.sc());
        h.Receive({OtherFrame()});
        for (const auto& [name, text] : c.boxes) EXPECT_EQ(text, h.box(name)) << c.what << ": " << name;
    }
}

TEST(CheckIndicatorRules, ErrorValueComesFromTheScrubberPages)
{
    OutputTestHarness h;
    // Entry 12 bit 0x01 is the traction short bit. Error value 68 is shown as hex "44" and is one
    // of the two traction codes, so Text20 becomes "1".
    h.Show(ScrubberImage({{12, 0x01}, {1, 68}}));  // traction error, error value 0x44
    EXPECT_EQ("0 X 44", h.sc().SC_Receive_Data_T[1].Text);
    EXPECT_EQ("1", h.box("Text20"));
    h.Show(ScrubberImage({{12, 0x01}, {1, 78}}));
    EXPECT_EQ("1", h.box("Text20"));  // kept: 78 is no traction short
    // Without entry 12 the bit is cleared, and a cleared bit writes "0" whatever the code.
    h.Show(ScrubberImage({{1, 78}}));
    EXPECT_EQ("0", h.box("Text20"));
}

// ---- The "Open" latches ----

TEST_F(CheckIndicators, TractOpenLatchesOnCurrentUntilTheLinkIsLost)
{
    const struct {
        const char* running;
        const char* current;
        const char* open;
    } steps[] = {
        {"1", "4.9", "1"}, {"0", "9", "0"}, {"1", "-4.9", "1"}, {"1", "-5", "0"}, {"0", "0", "0"}, {"1", "0", "0"},
    };
    for (const auto& s : steps) {
        sc().sc_input_flag[0].Text = s.running;
        sc().SC_Performance[1].Text = s.current;
        Run();
        EXPECT_EQ(s.open, box("Text11")) << s.running << "/" << s.current;
    }
    // The next machine (after a link loss) shows its open traction motor.
    LoseLink();
    sc().SC_Performance[1].Text = "0";
    Run();
    EXPECT_EQ("1", box("Text11"));  // the flag bit from before the loss still reads 1
    sc().SC_Performance[1].Text = "5";
    Run();
    EXPECT_EQ("0", box("Text11"));
}

TEST_F(CheckIndicators, ActuatorOpenLatchesClearedByLinkLossAndDiagnosticOn)
{
    const struct {
        const char* box;
        std::size_t direction, current;
    } actuators[] = {{"Text40", 27, 26}, {"Text37", 28, 25}};
    // Text40 reads direction item 27 and current item 26; Text37 reads items 28 and 25.
    for (const auto& a : actuators) {
        auto& items = sc().SC_Receive_Data_T;
        // Writes both items and runs a frame, so each call is one evaluation of the latch.
        auto set = [&](const char* dir, const char* cur) {
            items[a.direction].Text = dir;
            items[a.current].Text = cur;
            Run();
        };
        set("1", "0");
        EXPECT_EQ("1", box(a.box)) << a.box << ": moving without current";
        set("0", "0");
        EXPECT_EQ("1", box(a.box)) << a.box << ": stopped, kept";
        set("2", "-3");
        EXPECT_EQ("0", box(a.box)) << a.box << ": current seen";
        set("1", "0");
        EXPECT_EQ("0", box(a.box)) << a.box << ": latched";
        // "DIAGNOSTIC ON" clears the latch: an open actuator shows again.
        DiagnosticOn(core.Context());
        set("1", "0");
        EXPECT_EQ("1", box(a.box)) << a.box << ": after clearing";
        set("1", "4");
        EXPECT_EQ("0", box(a.box)) << a.box;
        // After a link loss the box stays empty until the actuator moves.
        LoseLink();
        Run();
        EXPECT_EQ("", box(a.box)) << a.box << ": after the loss";
        set("1", "0");
        EXPECT_EQ("1", box(a.box)) << a.box << ": next machine";
    }
}

TEST_F(CheckIndicators, TheFirstFrameAfterALinkLoss)
{
    own().Customer_ID = 28;
    sc().sc_input_flag1[0].Text = "1";
    sc().sc_input_flag2[6].Text = "1";  // ALARM OPEN: the pump for model 28, the horn for the others
    sc().sc_Input_SW[4].Text = "L";
    sc().SC_Receive_Data_T[27].Text = "1";
    Run();
    ASSERT_EQ("1", box("Text46"));
    ASSERT_EQ(kGreen, lamp("Tract_Motor_Temp_SW").FillColor);
    // After the link loss the test still holds customer 28, yet ALARM OPEN now lands in Text54 as
    // for other machines. The temperature lamp turns white as in the first frame, and the
    // direction copy and actuator box are emptied.
    LoseLink();
    Receive({MakeDataFrame(protocol::IdCrPage, {0, 0, 0, 1, 0, 0, 0, 0})});
    EXPECT_EQ(kRed, lamp("Seat_SW").FillColor);
    EXPECT_EQ(kWhite, lamp("Tract_Motor_Temp_SW").FillColor);
    EXPECT_EQ("0", box("Text46"));
    EXPECT_EQ("1", box("Text54"));
    EXPECT_EQ("0", box("Text39"));
    EXPECT_EQ("", box("Text55"));
    EXPECT_EQ("", box("Text40"));
}

}  // namespace
