/*
 * Tests of the CR and SepEx monitoring views. Frames built by MakeDataFrame go through a
 * MonitorCore from MonitorHarness: core.Dispatch handles one frame, Receive runs one tick of
 * frames, and SepEx pages can also go straight to crsepex::HandleSepexPage with core.Context().
 * The tests then check the view's text boxes, the detection flags, group visibility and
 * conn.Controller_Code. CR pages use id 0x340, and SepEx and scrubber heartbeats share 0x080 with
 * a node byte in D0. The debug frame uses 0x060 and commands use 0x001 and 0x041. Table tests
 * build a fresh MonitorCore for each case, so no page image or kept temperature carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "tests/support/MonitorHarness.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

// A CR page: index, vehicle state, error code, page, four data bytes.
CanFrameRecord Cr(uint8_t index, uint8_t page, std::array<uint8_t, 4> data, uint8_t state = 0, uint8_t error = 0)
{
    // In these tests the index byte picks the controller: 0 and 1 fill CR1's boxes (Text8), 2
    // fills CR2's (Text18), and any other index changes nothing.
    return Frame(0x340, {index, state, error, page, data[0], data[1], data[2], data[3]});
}

// A SepEx heartbeat page: node 28, page in D3, four data bytes.
CanFrameRecord Sepex(uint8_t page, std::array<uint8_t, 4> data)
{
    // Node 28 in D0 is what sets these frames apart from the scrubber's node-29 pages on the same
    // id; D1 and D2 are left zero.
    return Frame(0x080, {28, 0, 0, page, data[0], data[1], data[2], data[3]});
}

// MonitorHarness supplies core, adapter, conn and Receive; v is bound to the fixture core's view,
// so table cases that build their own core read fresh.m.crsepex instead.
class CrSepexTest : public ::testing::Test, public MonitorHarness {
protected:
    CrSepexView& v = core.m.crsepex;
};

// Collects the Text of every box in array order, so a whole array can be compared in one
// EXPECT_EQ; N comes from the array type.
template <std::size_t N>
std::vector<std::string> TextsOf(const std::array<ui::TextBox, N>& boxes)
{
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.Text);
    return out;
}

// ---------------------------------------------------------------- CR pages

TEST_F(CrSepexTest, FirstCrPageShowsItsBytesAndZeroForComputedRows)
{
    // Page 1 of CR1 puts its four data bytes, in decimal, into elements 0 to 3. Elements 4 to 6
    // stay empty, and the computed rows 7 to 19 show "0".
    core.Dispatch(Cr(0, 1, {12, 34, 56, 78}));
    std::vector<std::string> expected = {"12", "34", "56", "78", "", "", ""};
    // Appends thirteen "0" texts, filling the list to the 20 boxes of Text8.
    expected.resize(20, "0");
    EXPECT_EQ(expected, TextsOf(v.Text8));
}

TEST_F(CrSepexTest, CrItemScalingAndTemperatures)
{
    struct Case {
        uint8_t index;  // 0/1 CR1, 2 CR2
        uint8_t page;
        std::array<uint8_t, 4> data;
        int element;
        const char* text;
    };
    // The scaled texts fit a factor of 0.25 rounded half to even to one decimal: 5 gives 1.25,
    // shown as "1.2"; 7 gives 1.75, shown as "1.8"; 200 gives 50, shown with no decimals; 255
    // gives 63.75, shown as "63.8".
    const Case cases[] = {
        {1, 2, {0, 5, 0, 5}, 5, "5"},                                               // MB Current, decimal
        {1, 2, {0, 5, 0, 5}, 7, "1.2"},                                             // 1.25 to even
        {1, 2, {0, 0, 0, 7}, 7, "1.8"},                                             // 1.75 to even
        {1, 2, {0, 0, 0, 200}, 7, "50"},                                            // whole number without decimals
        {1, 3, {1, 3, 0, 0}, 8, "0.2"},                                             // MBD N Current 0.25
        {1, 3, {1, 3, 0, 0}, 9, "0.8"},                                             // SBD P Current 0.75
        {1, 5, {0, 0, 0, 255}, 19, "63.8"},                                         // Emerg In Volt 63.75
        {1, 4, {0, 176, 0, 0}, 13, "25"},                                           // MCU Temp
        {1, 4, {0, 100, 0, 0}, 13, "163.1"}, {1, 4, {0, 255, 0, 0}, 13, "-118.5"},  // below zero
        {1, 4, {0, 0, 100, 0}, 14, "66"},                                           // Heatsink Temp, CR1 factor
        {2, 4, {0, 0, 100, 0}, 14, "65.1"},                                         // CR2 factor
        {0, 4, {0, 0, 128, 0}, 14, "32.5"},  {0, 4, {0, 0, 145, 0}, 14, "0"},       // resistance not positive
        {0, 4, {0, 0, 0, 0}, 14, "0"},                                              // raw 0
        {0, 4, {0, 0, 0, 0}, 13, "0"},       {0, 4, {0, 0, 0, 0}, 15, "0"},         // Key Volt
    };
    for (const Case& c : cases) {
        MonitorCore fresh(adapter, conn, BaseMonitorBuild());
        fresh.Dispatch(Cr(c.index, c.page, c.data));
        // Index 2 writes CR2's boxes; indexes 0 and 1 write CR1's.
        const auto& items = c.index == 2 ? fresh.m.crsepex.Text18 : fresh.m.crsepex.Text8;
        EXPECT_EQ(c.text, items[std::size_t(c.element)].Text)
            << "index " << int(c.index) << " page " << int(c.page) << " element " << c.element;
    }
}

TEST_F(CrSepexTest, DetectionShowsOptionButtonAndFirstCr1SetsControllerCode)
{
    // An empty tick still runs the tick's visibility pass, which hides both option buttons before
    // anything is detected.
    Receive({});  // the tick hides the buttons of undetected controllers
    EXPECT_FALSE(core.m.CR1_select.Visible);
    EXPECT_FALSE(core.m.CR2_select.Visible);

    // The first CR1 frame sets the detection flag, shows CR1_select and writes the controller code
    // "21"; CR2 stays undetected.
    Receive({Cr(1, 0, {0, 0, 0, 0})});
    EXPECT_EQ(1, core.state.detected.CR1_Detected);
    EXPECT_TRUE(core.m.CR1_select.Visible);
    EXPECT_EQ("21", conn.Controller_Code);
    EXPECT_EQ(0, core.state.detected.CR2_Detected);

    // Overwritten here so that a second write by a later CR1 frame would show up.
    conn.Controller_Code = "29";  // a later heartbeat page of another controller
    Receive({Cr(0, 1, {1, 2, 3, 4})});
    EXPECT_EQ("29", conn.Controller_Code);  // only the first CR1 frame writes it
    EXPECT_TRUE(core.m.CR1_select.Visible);
    EXPECT_FALSE(core.m.CR2_select.Visible);

    // Detecting CR2 shows its button but leaves the controller code alone.
    Receive({Cr(2, 1, {1, 2, 3, 4})});
    EXPECT_EQ(1, core.state.detected.CR2_Detected);
    EXPECT_TRUE(core.m.CR2_select.Visible);
    EXPECT_EQ("29", conn.Controller_Code);
    EXPECT_FALSE(core.m.CR1_select.Value);  // detection selects nothing
    EXPECT_FALSE(core.m.CR2_select.Value);
}

TEST_F(CrSepexTest, CrControllersAloneGetTheirGroupsShown)
{
    // With only CR2 heard, both CR runtime groups are shown and the scrubber and SepEx groups stay
    // hidden.
    Receive({Cr(2, 1, {1, 2, 3, 4})});
    EXPECT_TRUE(core.m.CR1_HB_runtime_frame.Visible);
    EXPECT_TRUE(core.m.CR2_HB_runtime_frame.Visible);
    for (const ui::GroupBox* g : {&core.m.SC_HB_runtime_frame, &core.m.SC_performance_frame,
                                  &core.m.Sepex_HB_runtime_frame, &core.m.Sepex_performance_frame})
        EXPECT_FALSE(g->Visible) << g->Caption;
    EXPECT_TRUE(core.m.Frame5.Visible);  // the cycle test, made for the CR1 controller, stays

    // A scrubber controller heard later takes the window over as before.
    Receive({Frame(0x080, {29, 1, 0, 0, 0, 0, 0, 0})});
    EXPECT_TRUE(core.m.SC_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.CR1_HB_runtime_frame.Visible);
}

TEST_F(CrSepexTest, CrControllerAfterScrubberLeavesTheScrubberGroups)
{
    // In the reverse order the later CR frame does not take the groups back from the scrubber.
    Receive({Frame(0x080, {29, 1, 0, 0, 0, 0, 0, 0})});
    Receive({Cr(1, 1, {1, 2, 3, 4})});
    EXPECT_TRUE(core.m.SC_HB_runtime_frame.Visible);
    EXPECT_FALSE(core.m.CR1_HB_runtime_frame.Visible);
}

TEST_F(CrSepexTest, IndexMatchingNeitherControllerChangesNothing)
{
    // Seeds CR1's image, state 5 and error 6, and puts marker texts into both logs, so that any
    // write by the frames below would be visible.
    core.Dispatch(Cr(0, 1, {1, 2, 3, 4}, 5, 6));
    core.m.Text3.Text = "cr1 log";
    core.m.Text5.Text = "cr2 log";
    conn.Controller_Code = "29";
    const auto cr1Before = TextsOf(v.Text8);
    const auto imageBefore = core.state.crsepex.Cr1Image;
    // Each of these indexes must leave CR1's boxes, its image, CR2's empty boxes and Text13, both
    // logs, CR2 detection and the controller code as they were.
    for (uint8_t index : {3, 4, 128, 255}) {
        core.Dispatch(Cr(index, 1, {9, 9, 9, 9}, 7, 8));
        EXPECT_EQ(cr1Before, TextsOf(v.Text8));
        EXPECT_EQ(std::vector<std::string>(20), TextsOf(v.Text18));
        EXPECT_TRUE(imageBefore == core.state.crsepex.Cr1Image);
        EXPECT_EQ("5", v.Text9.Text);
        EXPECT_EQ("6", v.Text10.Text);
        EXPECT_EQ("", v.Text13.Text);
        EXPECT_EQ("cr1 log", core.m.Text3.Text);
        EXPECT_EQ("cr2 log", core.m.Text5.Text);
        EXPECT_EQ(0, core.state.detected.CR2_Detected);
        EXPECT_EQ("29", conn.Controller_Code);
    }
}

TEST_F(CrSepexTest, PageOutsideOneToFiveUpdatesOnlyStateErrorAndDebugBox)
{
    // With index 1 and a page outside 1 to 5, the state is shown in hex ("A" for 0x0A) and the
    // error in hex, Text3 is cleared, and the item boxes keep their texts.
    core.Dispatch(Cr(0, 1, {1, 2, 3, 4}));
    const auto before = TextsOf(v.Text8);
    for (uint8_t page : {0, 6, 255}) {
        core.m.Text3.Text = "old";
        core.Dispatch(Cr(1, page, {9, 9, 9, 9}, 0x0A, 0));
        EXPECT_EQ("A", v.Text9.Text);
        EXPECT_EQ("0", v.Text10.Text);
        EXPECT_EQ("", core.m.Text3.Text);
        EXPECT_EQ(before, TextsOf(v.Text8));
    }
    // Index 2 writes CR2's state and error boxes in hex: 255 gives "FF" and 16 gives "10".
    core.Dispatch(Cr(2, 0, {0, 0, 0, 0}, 255, 16));
    EXPECT_EQ("FF", v.Text13.Text);
    EXPECT_EQ("10", v.Text12.Text);
}

TEST_F(CrSepexTest, Cr1AndCr2KeepSeparateImagesAndTemperatures)
{
    // One tick: CR1 computes a heatsink temperature, then CR2 sends a reading
    // from which none can be computed; CR2 must not show CR1's value.
    Receive({Cr(0, 4, {0, 0, 100, 0}), Cr(2, 4, {0, 0, 200, 0}), Cr(2, 1, {5, 6, 7, 8})});
    EXPECT_EQ("66", v.Text8[14].Text);
    // Raw 200 gives no temperature, so CR2 shows "0", not CR1's "66".
    EXPECT_EQ("0", v.Text18[14].Text);
    EXPECT_EQ("5", v.Text18[0].Text);
    EXPECT_EQ("", v.Text8[0].Text);  // CR1 never sent page 1

    // A later tick where CR1's reading fails keeps CR1's own last value.
    Receive({Cr(0, 4, {0, 0, 0, 0})});
    EXPECT_EQ("66", v.Text8[14].Text);
    // CR2's own computation shows in CR2 only.
    Receive({Cr(2, 4, {0, 100, 100, 0})});
    EXPECT_EQ("65.1", v.Text18[14].Text);
    EXPECT_EQ("163.1", v.Text18[13].Text);
    EXPECT_EQ("0", v.Text8[13].Text);
}

TEST_F(CrSepexTest, EveryPageRecomputesFromWholeImage)
{
    // Page 2 stays in the image, and page 1 recomputes every item from the whole image, so element
    // 7 still shows 200 × 0.25 = "50".
    core.Dispatch(Cr(0, 2, {0, 0, 0, 200}));
    core.Dispatch(Cr(0, 1, {1, 1, 1, 1}));
    EXPECT_EQ("50", v.Text8[7].Text);  // page 2 kept
    EXPECT_EQ("1", v.Text8[0].Text);
}

// ---------------------------------------------------------------- SepEx pages

TEST_F(CrSepexTest, SepexPageValues)
{
    struct Case {
        std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>> pages;
        std::vector<std::pair<int, const char*>> text28;  // element, text
        const char* text22;
        const char* text23;
    };
    // Page 1 shows its first two bytes in hex as "0 X 85". Page 2 holds two big-endian pairs, for
    // example 3·256 + 232 = 1000 and 0·256 + 20 = 20, and Text22 is (first − second) / 14: (1000 −
    // 20) / 14 = 70, or −70 when the pairs are swapped. With 256 and 0 it gives 18.28…, shown as
    // "18.3".
    const Case cases[] = {
        {{{1, {0x85, 0x21, 2, 100}}}, {{0, "0 X 85"}, {1, "0 X 21"}, {2, "2"}, {3, "2.58"}}, "0", "0"},
        {{{1, {0, 0x1F, 0, 0}}}, {{0, "0 X 0"}, {1, "0 X 1F"}, {3, "0"}, {4, "0"}, {8, "0"}, {9, "0"}}, "0", "0"},
        {{{2, {3, 232, 0, 20}}}, {{4, "1000"}, {5, "20"}}, "70", "0"},
        {{{2, {0, 20, 3, 232}}}, {{4, "20"}, {5, "1000"}}, "-70", "0"},
        {{{3, {0, 49, 0, 0}}}, {{6, "49"}, {7, "0"}}, "0", "10"},
        {{{3, {0, 0, 0, 49}}}, {{6, "0"}, {7, "49"}}, "0", "-10"},
        // A pair with a first byte of 17 is never taken: an empty variable shows empty text.
        {{{2, {17, 0, 0, 0}}}, {{4, ""}, {5, "0"}}, "0", "0"},
        // (16, 0) is taken as 4096 but not shown: the box keeps its text.
        {{{2, {1, 0, 0, 0}}, {2, {16, 0, 0, 0}}}, {{4, "256"}}, "18.3", "0"},
        {{{2, {1, 0, 0, 0}}, {2, {17, 0, 0, 0}}}, {{4, "256"}}, "18.3", "0"},
        {{{4, {6, 64, 0, 0}}}, {{8, "45"}}, "0", "0"},     // MCU temperature 44.985
        {{{4, {0, 0, 100, 0}}}, {{9, "80.2"}}, "0", "0"},  // heatsink
        {{{4, {0, 0, 200, 0}}}, {{9, "0"}}, "0", "0"},     // negative resistance
        {{{4, {0, 0, 0, 10}}}, {{10, "0.26"}}, "0", "0"},  // Accel In Volt, two decimals
        {{{1, {0, 0, 0, 96}}}, {{3, "2.48"}}, "0", "0"},   // 2.475 exactly: to even
        {{{4, {0, 0, 0, 96}}}, {{10, "2.48"}}, "0", "0"},
        {{{5, {200, 0, 0, 0}}}, {{11, "58.1"}, {12, "0"}}, "0", "0"},
        {{{5, {0, 0, 0, 255}}}, {{14, "74.1"}}, "0", "0"},
    };
    // Pages go straight to HandleSepexPage through the fresh core's context, without dispatch or a
    // tick.
    for (const Case& c : cases) {
        MonitorCore fresh(adapter, conn, BaseMonitorBuild());
        for (const auto& [page, data] : c.pages) crsepex::HandleSepexPage(fresh.Context(), Sepex(page, data));
        const auto& fv = fresh.m.crsepex;
        for (const auto& [element, text] : c.text28)
            EXPECT_EQ(text, fv.Text28[std::size_t(element)].Text)
                << "page " << int(c.pages[0].first) << " element " << element;
        EXPECT_EQ(c.text22, fv.Text22.Text) << int(c.pages[0].first);
        EXPECT_EQ(c.text23, fv.Text23.Text) << int(c.pages[0].first);
        // The performance copies follow their runtime boxes.
        EXPECT_EQ(fv.Text28[11].Text, fv.Text24.Text);
        EXPECT_EQ(fv.Text28[12].Text, fv.Text25.Text);
        EXPECT_EQ(fv.Text28[13].Text, fv.Text26.Text);
        EXPECT_EQ(fv.Text28[3].Text, fv.Text27.Text);
        EXPECT_EQ(fv.Text28[14].Text, fv.Text30.Text);
        // No page in these cases fills Text28 elements 15 to 33.
        for (std::size_t n = 15; n < 34; ++n) EXPECT_EQ("", fv.Text28[n].Text);
    }
}

TEST_F(CrSepexTest, SepexBitBoxesFromHighestBitDown)
{
    // Element n holds bit n: 0x85 sets bits 0, 2 and 7 of error_flag. Input_flag1 has seven boxes
    // for bits 0 to 6 of 0x21, where bits 0 and 5 are set.
    crsepex::HandleSepexPage(core.Context(), Sepex(1, {0x85, 0x21, 2, 100}));
    EXPECT_EQ((std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0", "1"}), TextsOf(v.error_flag));
    EXPECT_EQ((std::vector<std::string>{"1", "0", "0", "0", "0", "1", "0"}), TextsOf(v.Input_flag1));
    crsepex::HandleSepexPage(core.Context(), Sepex(1, {0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(std::vector<std::string>(8, "1"), TextsOf(v.error_flag));
    EXPECT_EQ(std::vector<std::string>(7, "1"), TextsOf(v.Input_flag1));
}

TEST_F(CrSepexTest, SepexPageOutOfRangeRedrawsOnlyPerformanceAndBits)
{
    // Before any valid page: the runtime boxes stay as loaded.
    crsepex::HandleSepexPage(core.Context(), Sepex(11, {1, 2, 3, 4}));
    EXPECT_EQ(std::vector<std::string>(34), TextsOf(v.Text28));
    EXPECT_EQ("0", v.Text22.Text);
    EXPECT_EQ(std::vector<std::string>(8, "0"), TextsOf(v.error_flag));

    // Gives the image error byte 0x81 and the page-2 pair values 1000 and 20.
    crsepex::HandleSepexPage(core.Context(), Sepex(1, {0x81, 0, 0, 0}));
    crsepex::HandleSepexPage(core.Context(), Sepex(2, {3, 232, 0, 20}));
    const auto text28 = TextsOf(v.Text28);
    const auto image = core.state.crsepex.sepex.PageImage;
    // Text22 is recomputed from the boxes as they stand.
    core.m.crsepex.Text28[5].Text = "300";
    for (uint8_t page : {0, 11, 255}) {
        // The frame's 0xFF bytes are not used: the image stays the same and the bits are redrawn
        // from the stored 0x81, so bits 7 and 0 are 1 and bit 6 is 0.
        crsepex::HandleSepexPage(core.Context(), Sepex(page, {0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_TRUE(image == core.state.crsepex.sepex.PageImage);
        EXPECT_EQ("50", v.Text22.Text);  // (1000 - 300) / 14
        EXPECT_EQ("1", v.error_flag[7].Text);
        EXPECT_EQ("0", v.error_flag[6].Text);
        EXPECT_EQ("1", v.error_flag[0].Text);
    }
    EXPECT_EQ(text28[4], v.Text28[4].Text);
}

TEST_F(CrSepexTest, SepexTemperaturesAreItsOwn)
{
    // CR1 computes both temperatures first in the tick; the SepEx readings
    // allow none, so its boxes show its own (none yet: 0).
    core.Dispatch(Cr(0, 4, {0, 100, 100, 0}));
    crsepex::HandleSepexPage(core.Context(), Sepex(4, {0, 0, 200, 0}));
    EXPECT_EQ("163.1", v.Text8[13].Text);
    EXPECT_EQ("0", v.Text28[8].Text);
    EXPECT_EQ("0", v.Text28[9].Text);

    // The pair 6·256 + 64 = 1600 gives the MCU value 44.985, shown as "45"; raw 100 gives the
    // heatsink value "80.2".
    crsepex::HandleSepexPage(core.Context(), Sepex(4, {6, 64, 100, 0}));
    EXPECT_EQ("45", v.Text28[8].Text);
    EXPECT_EQ("80.2", v.Text28[9].Text);
    // A later failing reading keeps the SepEx's own last values, and CR1's
    // failing reading does not pick them up either.
    crsepex::HandleSepexPage(core.Context(), Sepex(4, {0, 0, 0, 0}));
    core.Dispatch(Cr(2, 4, {0, 0, 0, 0}));
    EXPECT_EQ("45", v.Text28[8].Text);
    EXPECT_EQ("80.2", v.Text28[9].Text);
    EXPECT_EQ("0", v.Text18[13].Text);
    EXPECT_EQ("0", v.Text18[14].Text);
}

TEST_F(CrSepexTest, SepexPagesDoNotTouchTheScrubberImage)
{
    // Pages 1 and 10 change only the SepEx image, and the scrubber's image must compare equal
    // afterward.
    const auto scrubberImage = core.state.scrubber.PageImage;
    crsepex::HandleSepexPage(core.Context(), Sepex(1, {0x85, 0x21, 2, 100}));
    crsepex::HandleSepexPage(core.Context(), Sepex(10, {1, 2, 3, 4}));
    EXPECT_TRUE(scrubberImage == core.state.scrubber.PageImage);
    EXPECT_EQ(1, core.state.crsepex.sepex.PageImage[36]);
    EXPECT_EQ(0, core.state.crsepex.sepex.PageImage[40]);
}

TEST_F(CrSepexTest, ScrubberAndSepexOnOneBusKeepTheirOwnValues)
{
    // One tick: scrubber pages 1 and 4 (node 29), SepEx pages 1 and 4 (node 28),
    // then the scrubber's page 1 again, which recomputes every scrubber item.
    Receive({
        Frame(0x080, {29, 1, 0x11, 0x22, 0, 0, 0, 0}),
        Frame(0x080, {29, 4, 0, 0, 0, 0, 100, 0}),  // scrubber e[22] = 100: MOSFET 92.5
        Sepex(1, {0x85, 0x21, 2, 100}),
        Sepex(4, {0, 0, 200, 0}),  // SepEx heatsink reading allows no computation
        Frame(0x080, {29, 1, 0x11, 0x22, 0, 0, 0, 0}),
    });
    EXPECT_EQ(1, core.state.detected.Sepex_Detected);
    EXPECT_EQ("0 X 85", v.Text28[0].Text);
    EXPECT_EQ("0 X 21", v.Text28[1].Text);
    EXPECT_EQ("2.58", v.Text28[3].Text);
    // SepEx's failed reading shows "0", not the scrubber's 92.5 from the same tick.
    EXPECT_EQ("0", v.Text28[9].Text);  // not the scrubber's 92.5
    const auto& items = core.m.scrubber.SC_Receive_Data_T;
    EXPECT_EQ("0 X 11", items[0].Text);
    EXPECT_EQ("0 X 22", items[1].Text);
    EXPECT_EQ("92.5", items[22].Text);

    // The SepEx computes its own heatsink temperature; the scrubber's failing
    // reading in the same tick does not pick it up.
    Receive({Sepex(4, {0, 0, 100, 0}), Frame(0x080, {29, 4, 0, 0, 0, 0, 0, 0})});
    EXPECT_EQ("80.2", v.Text28[9].Text);
    EXPECT_NE("80.2", items[22].Text);
    EXPECT_EQ("0 X 85", v.Text28[0].Text);
}

// ---------------------------------------------------------------- debug frame

TEST_F(CrSepexTest, PropelDebugBoxesAndBits)
{
    // Bytes D3 to D6 go in decimal into the four timer boxes, and D7 goes in decimal into
    // Input_flag21. The low four bits of D7 go into SC_input_flag21, element n holding bit n: 0x0D
    // gives 1,0,1,1.
    core.Dispatch(Frame(0x060, {1, 2, 3, 10, 0, 255, 3, 0x0D}));
    EXPECT_EQ("10", v.Peak_timer.Text);
    EXPECT_EQ("0", v.Peak_recovery.Text);
    EXPECT_EQ("255", v.Inhibit_timer.Text);
    EXPECT_EQ("3", v.Inhibit_recovery.Text);
    EXPECT_EQ("13", v.Input_flag21.Text);
    EXPECT_EQ((std::vector<std::string>{"1", "0", "1", "1"}), TextsOf(v.SC_input_flag21));

    // 0xF2 has low bits 0010; the high nibble shows only in the decimal box.
    core.Dispatch(Frame(0x060, {0, 0, 0, 0, 0, 0, 0, 0xF2}));
    EXPECT_EQ("242", v.Input_flag21.Text);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "0", "0"}), TextsOf(v.SC_input_flag21));
}

// ---------------------------------------------------------------- command sniffer

struct SnifferCase {
    uint32_t id;
    std::array<uint8_t, 5> bytes;
    const char* direction;  // text of the traction direction item
    std::optional<int> CrSepexView::*state;
    std::optional<int> expected;
};

std::string Show(const std::optional<int>& v)
{
    // Prints "empty" for an unset switch, so a failure message tells it apart from a value of 0.
    return v ? std::to_string(*v) : "empty";
}

TEST_F(CrSepexTest, SnifferSetsTheSwitchOfEachCommand)
{
    using V = CrSepexView;
    // In every case D0 is node 29 and D1 picks the command. The BEEPER_SW case is 1 only on 0x001
    // with D4 1 and direction "2", and 0 otherwise. VALVE_SW keeps D4 when D3 is 1 and D4 is 3 or
    // 5, else 0. PRESSURE_SW maps D2 7, 6 and 5 to 1, 2 and 3.
    const SnifferCase cases[] = {
        {0x001, {29, 0xF7, 5, 0, 1}, "2", &V::BEEPER_SW, 1},
        {0x001, {29, 0xF7, 5, 0, 1}, "1", &V::BEEPER_SW, 0},
        {0x041, {29, 0xF7, 5, 0, 0}, "2", &V::BEEPER_SW, 0},
        {0x001, {29, 0xF7, 5, 0, 1}, "", &V::BEEPER_SW, 0},  // no direction yet
        {0x001, {29, 0xF9, 1, 0, 1}, "", &V::SQUEEGEE_SW, 1},
        {0x041, {29, 0xF9, 1, 0, 2}, "", &V::SQUEEGEE_SW, 0},
        {0x001, {29, 0xF8, 5, 0, 1}, "", &V::Hydrel_SW, 1},
        {0x041, {29, 0xF8, 5, 1, 0}, "", &V::Hydrel_SW, 0},
        {0x041, {29, 0xF8, 1, 1, 3}, "", &V::VALVE_SW, 3},
        {0x001, {29, 0xF8, 1, 1, 5}, "", &V::VALVE_SW, 5},
        {0x041, {29, 0xF8, 1, 0, 1}, "", &V::VALVE_SW, 0},
        {0x041, {29, 0xF8, 1, 1, 6}, "", &V::VALVE_SW, 0},
        {0x041, {29, 0xF8, 1, 1, 0}, "", &V::VALVE_SW, 0},
        {0x041, {29, 0xF2, 7, 0, 0}, "", &V::PRESSURE_SW, 1},
        {0x001, {29, 0xF2, 6, 0, 9}, "", &V::PRESSURE_SW, 2},
        {0x001, {29, 0xF2, 5, 1, 1}, "", &V::PRESSURE_SW, 3},
    };
    for (const SnifferCase& c : cases) {
        MonitorCore fresh(adapter, conn, BaseMonitorBuild());
        // Only the BEEPER_SW cases depend on this direction text.
        fresh.m.scrubber.SC_Receive_Data_T[14].Text = c.direction;
        const auto& b = c.bytes;
        fresh.Dispatch(Frame(c.id, {b[0], b[1], b[2], b[3], b[4]}));
        const CrSepexView& fv = fresh.m.crsepex;
        EXPECT_EQ(Show(c.expected), Show(fv.*c.state))
            << std::hex << int(b[1]) << " " << int(b[2]) << " " << int(b[3]) << " " << int(b[4]);
        // Every other state stays as it was before the first matching command.
        for (auto other : {&V::BEEPER_SW, &V::VALVE_SW, &V::SQUEEGEE_SW, &V::Hydrel_SW, &V::PRESSURE_SW})
            if (other != c.state) {
                EXPECT_FALSE((fv.*other).has_value());
            }
        EXPECT_EQ(0, fv.ONE_KEY_SW);
    }
}

TEST_F(CrSepexTest, SnifferOneKeySwitch)
{
    // D1 0xF2 with D2 3 drives ONE_KEY_SW: 1 on 0x001 with D4 1, and 0 on 0x041 with D4 2.
    core.Dispatch(Frame(0x001, {29, 0xF2, 3, 0, 1}));
    EXPECT_EQ(1, v.ONE_KEY_SW);
    core.Dispatch(Frame(0x041, {29, 0xF2, 3, 0, 2}));
    EXPECT_EQ(0, v.ONE_KEY_SW);
}

TEST_F(CrSepexTest, CommandsForOtherNodesOrWithoutARowChangeNothing)
{
    // Seeds SQUEEGEE_SW and ONE_KEY_SW with 1, so any ignored frame that touched them would show.
    core.Dispatch(Frame(0x001, {29, 0xF9, 1, 0, 1}));
    core.Dispatch(Frame(0x001, {29, 0xF2, 3, 0, 1}));
    // These are other nodes (28, 21, 41), rows that match no command (0xF9 with D2 2, 0xF2 with D2
    // 4, 0xF7 with D2 1) and command 0x00, each sent on both ids.
    const std::array<uint8_t, 5> ignored[] = {
        {28, 0xF9, 1, 0, 0}, {21, 0xF2, 3, 0, 0}, {41, 0xF8, 1, 1, 3}, {29, 0xF9, 2, 0, 0},
        {29, 0xF2, 4, 0, 0}, {29, 0xF7, 1, 0, 1}, {29, 0x00, 0, 0, 0},
    };
    for (uint32_t id : {0x001u, 0x041u})
        for (const auto& b : ignored) {
            core.Dispatch(Frame(id, {b[0], b[1], b[2], b[3], b[4]}));
            EXPECT_EQ("1", Show(v.SQUEEGEE_SW));
            EXPECT_EQ(1, v.ONE_KEY_SW);
            EXPECT_FALSE(v.VALVE_SW || v.BEEPER_SW || v.Hydrel_SW || v.PRESSURE_SW);
        }
    // SwitchText gives empty text for an unset switch and the number for a set one.
    EXPECT_EQ("", SwitchText(v.VALVE_SW));
    EXPECT_EQ("1", SwitchText(v.SQUEEGEE_SW));
}

}  // namespace
