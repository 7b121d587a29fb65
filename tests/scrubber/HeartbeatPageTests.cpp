/*
 * Drives the scrubber controller's heartbeat pages through the monitor core and checks what the
 * scrubber view shows. Each frame carries a node byte and a page number, and pages 1 to 10 each
 * fill six bytes of a 60-element page image. The fixture's helpers build these frames, dispatch
 * them directly or queue them on the fake adapter for a tick, and read back item texts, captions
 * and bit-box rows. A stored page recomputes items, bit rows, captions and performance values from
 * the whole image, with the panel-layout hook called partway through; the fixture counts and
 * snapshots those calls. Free tests call the decode and layout functions on a bare view, without a
 * core.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>

#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/scrubber/ScrubberDecode.h"
#include "diag/monitor/scrubber/ScrubberLayout.h"
#include "tests/support/MonitorHarness.h"
#include "ui/Seams.h"

using namespace connection;

using namespace diag;

namespace {

// One heartbeat page: a page number and the six data bytes that fill elements 6*(number-1) to
// 6*(number-1)+5 of the image.
struct Page {
    uint8_t number;
    std::array<uint8_t, 6> data;
};

// Node and page go in the first two data bytes, followed by the six page bytes; node 28 frames
// later in the file put their page in the fourth byte instead.
CanFrameRecord PageFrame(uint8_t node, uint8_t page, const std::array<uint8_t, 6>& d)
{
    return MakeDataFrame(0x080, {node, page, d[0], d[1], d[2], d[3], d[4], d[5]});
}

// A page with one byte set: element i of the image (page i/6+1, byte D(2+i%6)).
Page ElementPage(int element, uint8_t value, Page base = {0, {}})
{
    // Starting from base lets a caller set one byte on an existing page; e.g. element 22 gives
    // page 22/6+1 = 4 and byte index 22%6 = 4, the fifth data byte.
    Page p = base;
    p.number = uint8_t(element / 6 + 1);
    p.data[std::size_t(element % 6)] = value;
    return p;
}

// Owns a core through MonitorHarness and records each call of the panel-layout hook, so a test can
// see how often layout ran and what the view held at that moment.
class HeartbeatTest : public ::testing::Test, public MonitorHarness {
protected:
    HeartbeatTest()
    {
        // The probe snapshots the texts as they stand when layout runs, which can differ from what
        // the page leaves once it is fully applied.
        core.hooks.ApplyPanelLayout = [this] {
            ++layouts;
            layoutCustomerText = core.m.scrubber.SC_Receive_Data_T[43].Text;
            layoutItem49Text = core.m.scrubber.SC_Receive_Data_T[49].Text;
            layoutLabel2 = core.m.scrubber.Label2.Caption;
        };
    }

    // Dispatch hands the frame straight to the core and skips the adapter; tests that need the
    // receive path queue frames on adapter.receiveBatches and call Tick instead.
    void Send(uint8_t node, const Page& p) { core.Dispatch(PageFrame(node, p.number, p.data)); }
    // Node 29 frames are the ones stored in the page image and the ones that set SC_Detected; the
    // controller code reads "29" after them.
    void Scrubber(const Page& p) { Send(29, p); }
    // Sets element i through its page, keeping the page's other bytes as the image holds them.
    void SetElement(int element, uint8_t value)
    {
        // Index 6*(number-1)+k reads the same slice that a page of that number writes; e.g.
        // element 48 is page 9 and reads PageImage[48] to PageImage[53].
        Page p{uint8_t(element / 6 + 1), {}};
        for (int k = 0; k < 6; ++k)
            p.data[std::size_t(k)] = uint8_t(core.state.scrubber.PageImage[std::size_t(6 * (p.number - 1) + k)]);
        p.data[std::size_t(element % 6)] = value;
        Scrubber(p);
    }
    // Items are compared as the text the view holds; an item that no stored page has written stays
    // empty.
    const std::string& Item(int n) const { return core.m.scrubber.SC_Receive_Data_T[std::size_t(n)].Text; }
    const std::string& Caption(int label) const { return core.m.scrubber.SC3120Label[std::size_t(label)].Caption; }
    template <std::size_t N>
    static std::string Bits(const std::array<ui::TextBox, N>& row)  // highest element first
    {
        std::string s;
        // Counting k down from N-1 puts element 0 last, so the string reads like a binary number,
        // and an unwritten box shows as '_' so it differs from a written "0".
        for (std::size_t k = N; k-- > 0;) s += row[k].Text.empty() ? "_" : row[k].Text;
        return s;
    }

    // One call per stored node-29 page; out-of-range pages and frames from other nodes add none.
    int layouts = 0;
    std::string layoutCustomerText, layoutItem49Text, layoutLabel2;
};

// ---- Runtime items --------------------------------------------------------------

struct ItemCase {
    const char* what;
    // Sent in order, so a later page with the same number overwrites the earlier bytes.
    std::vector<Page> pages;
    // Index into SC_Receive_Data_T, which need not equal the element index: e.g. element 41 feeds
    // item 36, element 40 item 16 and element 59 item 54.
    int item;
    const char* text;
};

// Combines the parameter with the HeartbeatTest fixture, so each case gets its own fresh core.
class ItemTextTest : public HeartbeatTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemTextTest, PageBytesGiveItemText)
{
    // Only node-29 pages are sent, so each case goes through storage and the full recompute.
    for (const Page& p : GetParam().pages) Scrubber(p);
    EXPECT_EQ(GetParam().text, Item(GetParam().item)) << GetParam().what;
}

// Among the rules the cases show: elements 16 and 17 form item 17 as high*256+low (0x0FFF = 4095),
// a later pair with high byte 16 or 17 leaves the old text, x16 and x32 items multiply the byte
// (255 gives 4080), a temperature byte of 0 or 241 shows "0" when nothing was shown before, and
// customer id 99 in element 48 switches items 46 to 48 to two-place and hex forms.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemTextTest,
    ::testing::Values(
        // Flag bytes in hexadecimal.
        ItemCase{"hex zero", {ElementPage(0, 0)}, 0, "0 X 0"}, ItemCase{"hex 5", {ElementPage(1, 5)}, 1, "0 X 5"},
        ItemCase{"hex 20", {ElementPage(12, 0x20)}, 12, "0 X 20"},
        ItemCase{"hex FF", {ElementPage(13, 0xFF)}, 13, "0 X FF"},
        ItemCase{"item 54 hex", {ElementPage(59, 0x40)}, 54, "0 X 40"},
        // Counts and raw readings.
        ItemCase{"direction code", {ElementPage(15, 7)}, 15, "7"},
        ItemCase{"battery AD", {Page{3, {0, 0, 0, 0, 0x0F, 0xFF}}}, 17, "4095"},
        ItemCase{"battery AD high byte 16 keeps text",
                 {Page{3, {0, 0, 0, 0, 0x0F, 0xFF}}, Page{3, {0, 0, 0, 0, 0x10, 0x00}}},
                 17,
                 "4095"},
        ItemCase{"tract ddc x16", {ElementPage(20, 10)}, 20, "160"},
        ItemCase{"tract adc x16", {ElementPage(21, 255)}, 21, "4080"},
        ItemCase{"brush current", {ElementPage(23, 42)}, 23, "42"},
        ItemCase{"accelerator raw x32", {ElementPage(41, 5)}, 36, "160"},
        ItemCase{"drain x16", {ElementPage(43, 3)}, 38, "48"},
        ItemCase{"vacuum adc x16", {ElementPage(47, 2)}, 42, "32"},
        ItemCase{"customer id", {ElementPage(48, 18)}, 43, "18"},
        ItemCase{"item 44", {ElementPage(49, 200)}, 44, "200"},
        ItemCase{"brush ddc x16", {ElementPage(53, 0x2A)}, 48, "672"},
        ItemCase{"not yet received element reads 0", {ElementPage(0, 1)}, 29, "0"},
        // Scaled values.
        ItemCase{"vacuum ddc halfway to even", {ElementPage(40, 64)}, 16, "5"},
        ItemCase{"vacuum ddc", {ElementPage(40, 100)}, 16, "7.7"},
        ItemCase{"heatsink V", {ElementPage(18, 100)}, 18, "19.8"},
        ItemCase{"heatsink V zero", {ElementPage(19, 0)}, 19, "0"},
        ItemCase{"brush drain volt negative", {ElementPage(44, 1)}, 39, "-0.2"},
        ItemCase{"vacuum drain volt", {ElementPage(19, 100), ElementPage(45, 50)}, 40, "9.9"},
        ItemCase{"aux1 drain V", {ElementPage(54, 100)}, 49, "19.8"},
        ItemCase{"brake drain V", {ElementPage(58, 255)}, 53, "50.4"},
        // Temperatures.
        ItemCase{"MOSFET 100", {ElementPage(22, 100)}, 22, "92.5"},
        ItemCase{"MOSFET 128", {ElementPage(22, 128)}, 22, "80"},
        ItemCase{"MOSFET 200", {ElementPage(22, 200)}, 22, "41.3"},
        ItemCase{"MOSFET 240 negative", {ElementPage(22, 240)}, 22, "-66.6"},
        ItemCase{"MOSFET 241 none yet", {ElementPage(22, 241)}, 22, "0"},
        ItemCase{"MOSFET 0 none yet", {ElementPage(22, 0)}, 22, "0"},
        ItemCase{"MCU 1752", {Page{7, {0, 0, 0x06, 0xD8, 0, 0}}}, 34, "25.1"},
        ItemCase{"MCU 1", {Page{7, {0, 0, 0, 1, 0, 0}}}, 34, "353.2"},
        ItemCase{"MCU 0 none yet", {Page{7, {0, 0, 0, 0, 0, 0}}}, 34, "0"},
        // Byte pairs.
        ItemCase{"pair", {Page{6, {0x01, 0x2C, 0, 0, 0, 0}}}, 30, "300"},
        ItemCase{
            "pair 4096 not shown", {Page{6, {0x01, 0x2C, 0, 0, 0, 0}}, Page{6, {0x10, 0x00, 0, 0, 0, 0}}}, 30, "300"},
        ItemCase{"pair high byte 17 not taken",
                 {Page{6, {0, 0, 0, 0, 0x02, 0x58}}, Page{6, {0, 0, 0, 0, 0x11, 0x00}}},
                 32,
                 "600"},
        ItemCase{"pair never taken stays empty", {Page{6, {0x11, 0, 0, 0, 0, 0}}}, 30, ""},
        ItemCase{"pair 4095", {Page{7, {0x0F, 0xFF, 0, 0, 0, 0}}}, 33, "4095"},
        // Customer 99 forms.
        ItemCase{"customer 99 battery type", {Page{9, {99, 0, 0, 100, 0, 0}}}, 46, "1.29"},
        ItemCase{"customer 99 halfway two places", {Page{9, {99, 0, 0, 0, 64, 0}}}, 47, "0.82"},
        ItemCase{"customer 99 brush ddc hex", {Page{9, {99, 0, 0, 0, 0, 0x2A}}}, 48, "0 X 2A"},
        ItemCase{"other customer battery type", {Page{9, {98, 0, 0, 100, 0, 0}}}, 46, "100"}),
    [](const ::testing::TestParamInfo<ItemCase>& info) {
        std::string name;
        // Keeps letters and digits and turns every other character into '_', since gtest parameter
        // names may hold only those; e.g. "hex FF" becomes hex_FF.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum((unsigned char)*c) ? *c : '_';
        return name;
    });

TEST_F(HeartbeatTest, EveryStoredPageRecomputesItemsFromTheWholeImage)
{
    // Element 0 is set by page 1; the stale text put in below is replaced only if page 9
    // recomputes item 0 from the stored image rather than from its own bytes.
    Scrubber(ElementPage(0, 0x20));
    core.m.scrubber.SC_Receive_Data_T[0].Text = "stale";
    Scrubber(ElementPage(48, 7));  // page 9 only
    EXPECT_EQ("0 X 20", Item(0));
    EXPECT_EQ("7", Item(43));
    // The node of the last frame becomes the controller code as decimal text.
    EXPECT_EQ("29", conn.Controller_Code);
    // Item 35 is never written; items 14, 35, 36 stay hidden.
    EXPECT_EQ("", Item(35));
    // Visibility is checked apart from text: these items keep Visible false whatever the pages
    // hold.
    for (int hidden : {14, 35, 36}) EXPECT_FALSE(core.m.scrubber.SC_Receive_Data_T[std::size_t(hidden)].Visible);
}

TEST_F(HeartbeatTest, DirectionWordFollowsItem14)
{
    // Before any page the direction box holds its design text.
    EXPECT_EQ("123", core.m.scrubber.SC_Direction.Text);
    // Code 3 changes nothing, so it keeps "123" at first and "FWD" after a forward code; 1, 2 and
    // 0 give FWD, RVS and MID.
    const std::pair<uint8_t, const char*> steps[] = {{3, "123"}, {1, "FWD"}, {3, "FWD"}, {2, "RVS"}, {0, "MID"}};
    for (const auto& [code, word] : steps) {
        // Element 14 is byte 2 of page 3; SetElement keeps the rest of page 3 as stored.
        SetElement(14, code);
        EXPECT_EQ(word, core.m.scrubber.SC_Direction.Text) << int(code);
    }
}

TEST_F(HeartbeatTest, PageNumberOutOfRangeStoresAndRecomputesNothing)
{
    // One stored page gives an image, a view and one layout call to compare against.
    Scrubber(Page{1, {1, 2, 3, 4, 5, 6}});
    // Text put into the debug box shows that an out-of-range page clears it.
    core.m.Text16.Text = "debug";
    // Copies, not references, so any later change to image, items or bits shows up in the
    // comparisons.
    const auto image = core.state.scrubber.PageImage;
    const auto view = core.m.scrubber.SC_Receive_Data_T;
    const auto bits = Bits(core.m.scrubber.sc_input_flag);
    ASSERT_EQ(1, layouts);

    // 0 and 11 lie just outside the stored range 1 to 10; 255 is the largest page byte.
    for (uint8_t page : {0, 11, 255}) {
        Scrubber(Page{page, {9, 9, 9, 9, 9, 9}});
        EXPECT_EQ("29", conn.Controller_Code);
        // Text17 shows the node in hex (29 is 1D) and Text19 the page number in hex, even for a
        // page that is not stored.
        EXPECT_EQ("1D", core.m.Text17.Text);
        EXPECT_EQ(page == 0 ? "0" : page == 11 ? "B" : "FF", core.m.Text19.Text);
        EXPECT_EQ("", core.m.Text16.Text);
        // This node-29 frame leaves -1, as frames from nodes 41 and 43 do below, while a node-5
        // frame leaves 0.
        EXPECT_EQ(-1, core.state.panel.Control_Panel_Allowed);
        EXPECT_TRUE(image == core.state.scrubber.PageImage);
        // All 55 items, indices 0 to 54, must equal the snapshot taken after page 1.
        for (int i = 0; i < 55; ++i) EXPECT_EQ(view[std::size_t(i)].Text, Item(i)) << i;
        EXPECT_EQ(bits, Bits(core.m.scrubber.sc_input_flag));
        EXPECT_EQ(1, layouts);
    }
}

TEST_F(HeartbeatTest, OutOfRangePageBeforeAnyStoredPageLeavesDisplaysEmpty)
{
    // 0xFF in every byte would set every bit, so empty boxes show that nothing was stored or
    // drawn.
    Scrubber(Page{0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(-1, core.state.panel.Control_Panel_Allowed);
    EXPECT_EQ("", Item(0));
    // Five underscores, one per box of sc_error_flag1, none of them written yet.
    EXPECT_EQ("_____", Bits(core.m.scrubber.sc_error_flag1));
    EXPECT_EQ("", core.m.scrubber.sc_Input_SW[0].Text);
    EXPECT_EQ("", core.m.scrubber.SC_Performance[1].Text);
}

TEST_F(HeartbeatTest, PanelLayoutRunsAfterCaptionsAndBeforeDrainItems)
{
    // Customer 99 in element 48 changes the captions; page 10 then sets element 54, which feeds
    // item 49.
    Scrubber(Page{9, {99, 0, 0, 0, 0, 0}});
    Scrubber(Page{10, {100, 0, 0, 0, 0, 0}});
    // One layout per stored page.
    EXPECT_EQ(2, layouts);
    EXPECT_EQ("99", layoutCustomerText);
    EXPECT_EQ("Accel PWR", layoutLabel2);
    // At the layout of page 10, item 49 still holds what page 9's recompute wrote, so the snapshot
    // shows "0" while the final text is 19.8.
    EXPECT_EQ("0", layoutItem49Text);  // page 10's value is written after the layout
    EXPECT_EQ("19.8", Item(49));
}

// ---- Temperatures stay with their controller ------------------------------------

TEST_F(HeartbeatTest, TemperatureWithoutOwnReadingKeepsLastOwnValue)
{
    // Two frames in one tick, then a later tick whose reading allows no temperature.
    adapter.receiveBatches.push_back({PageFrame(29, 4, {0, 0, 0, 0, 100, 0}), PageFrame(29, 4, {0, 0, 0, 0, 0, 0})});
    // The batch holds 100 and then 0 for element 22; after the tick, the 0, which on a fresh core
    // would show "0", leaves 92.5 in place.
    core.Tick();
    EXPECT_EQ("92.5", Item(22));
    // 250 lies past 241, which already shows no temperature, so the last own value stays.
    adapter.receiveBatches.push_back({PageFrame(29, 4, {0, 0, 0, 0, 250, 0})});
    core.Tick();
    EXPECT_EQ("92.5", Item(22));

    // Bytes 2 and 3 of page 7 (elements 38 and 39) form the MCU pair: 0x06D8 = 1752, shown in item
    // 34 as 25.1.
    adapter.receiveBatches.push_back({PageFrame(29, 7, {0, 0, 0x06, 0xD8, 0, 0})});
    core.Tick();
    EXPECT_EQ("25.1", Item(34));
    // A pair of 0 gives no temperature and keeps 25.1.
    adapter.receiveBatches.push_back({PageFrame(29, 7, {0, 0, 0, 0, 0, 0})});
    core.Tick();
    EXPECT_EQ("25.1", Item(34));
    adapter.receiveBatches.push_back({PageFrame(29, 7, {0, 0, 0x11, 0, 0, 0})});  // high byte not taken
    core.Tick();
    EXPECT_EQ("25.1", Item(34));
}

// ---- Detection, selection and group boxes ------------------------------------------

TEST_F(HeartbeatTest, FirstScrubberFrameSelectsScrubberAndShowsItsGroups)
{
    auto& m = core.m;
    // The SepEx option starts selected, so the checks below show the first scrubber frame
    // switching it.
    ASSERT_TRUE(m.Sepex_select.Value);
    // Page 0 is out of range and stores nothing, yet it still sets SC_Detected and the selection.
    Scrubber(Page{0, {}});
    EXPECT_EQ(1, core.state.detected.SC_Detected);
    EXPECT_TRUE(m.Scrubber_select.Visible);
    EXPECT_TRUE(m.Scrubber_select.Value);
    EXPECT_FALSE(m.Sepex_select.Value);
    EXPECT_TRUE(m.SC_HB_runtime_frame.Visible);
    EXPECT_TRUE(m.SC_performance_frame.Visible);
    // None of these groups of the other controllers and tools may stay visible once the scrubber
    // is selected.
    for (const ui::GroupBox* g : {&m.Capture1, &m.Frame5, &m.CR1_HB_runtime_frame, &m.CR2_HB_runtime_frame,
                                  &m.Sepex_HB_runtime_frame, &m.Sepex_performance_frame})
        EXPECT_FALSE(g->Visible) << g->Caption;

    // Something else showed a CR group: the next heartbeat frame hides it again.
    m.CR1_HB_runtime_frame.Visible = true;
    // Node 7 is not a scrubber node, yet its heartbeat frame still runs the group-visibility step.
    Send(7, Page{1, {}});
    EXPECT_FALSE(m.CR1_HB_runtime_frame.Visible);
}

TEST_F(HeartbeatTest, SepexDetectedLaterKeepsSepexSelected)
{
    auto& m = core.m;
    Scrubber(Page{1, {}});
    // A SepEx frame from node 28 arrives after the scrubber was detected and selected.
    Send(28, Page{0, {}});
    EXPECT_EQ(1, core.state.detected.Sepex_Detected);
    EXPECT_EQ("28", conn.Controller_Code);
    EXPECT_EQ("1C", m.Text17.Text);
    EXPECT_TRUE(m.Sepex_select.Visible);
    EXPECT_TRUE(m.Sepex_select.Value);

    Scrubber(Page{1, {}});  // not selected again
    EXPECT_TRUE(m.Sepex_select.Value);
    EXPECT_FALSE(m.Scrubber_select.Value);
    EXPECT_FALSE(m.SC_HB_runtime_frame.Visible);
    EXPECT_FALSE(m.SC_performance_frame.Visible);
    EXPECT_FALSE(m.Frame5.Visible);
    EXPECT_TRUE(m.Sepex_HB_runtime_frame.Visible);
    EXPECT_TRUE(m.Sepex_performance_frame.Visible);
    // Capture1 is shown with the SepEx groups, while Frame5 stays hidden.
    EXPECT_TRUE(m.Capture1.Visible);
    // The scrubber's items still follow its pages while its groups are hidden.
    Scrubber(ElementPage(0, 0x21));
    EXPECT_EQ("0 X 21", Item(0));
}

TEST_F(HeartbeatTest, OtherScrubberNodesDecodeWithoutDetection)
{
    // Nodes 41 and 43 decode into the same items as node 29 but neither sets SC_Detected nor shows
    // the selector.
    for (uint8_t node : {41, 43}) {
        const Page p = ElementPage(48, 5);
        adapter.receiveBatches.push_back({PageFrame(node, p.number, p.data)});
        // These frames go through the adapter and a tick rather than Dispatch, so the receive path
        // is covered for these nodes too.
        core.Tick();
        EXPECT_EQ(std::to_string(node), conn.Controller_Code);
        EXPECT_EQ("5", Item(43));
    }
    EXPECT_EQ(0, core.state.detected.SC_Detected);
    EXPECT_FALSE(core.m.Scrubber_select.Visible);
    EXPECT_FALSE(core.m.Scrubber_select.Value);
    EXPECT_EQ(-1, core.state.panel.Control_Panel_Allowed);
}

TEST_F(HeartbeatTest, FrameFromAnotherNodeChangesOnlyTheDebugBoxesAndCode)
{
    // Node 5 is not decoded as a scrubber: only the code and the debug boxes change.
    Send(5, Page{1, {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ("5", conn.Controller_Code);
    EXPECT_EQ("5", core.m.Text17.Text);
    EXPECT_EQ("1", core.m.Text19.Text);
    // 0 here, against the -1 that scrubber-node frames leave.
    EXPECT_EQ(0, core.state.panel.Control_Panel_Allowed);
    EXPECT_EQ(0, core.state.scrubber.PageImage[0]);
    EXPECT_EQ("", Item(0));
    EXPECT_EQ(0, layouts);
}

TEST_F(HeartbeatTest, BothControllersOnOneBusKeepTheirOwnValues)
{
    // Page 1 puts 0x20, 0x03 and 0x81 into elements 0 to 2.
    Scrubber(Page{1, {0x20, 0x03, 0x81, 0, 0, 0}});
    const auto image = core.state.scrubber.PageImage;
    // SepEx pages: page number in D3, data in D4..D7.
    for (uint8_t page = 1; page <= 10; ++page)
        core.Dispatch(MakeDataFrame(0x080, {28, 0, 0, page, 0xAA, 0xBB, 0xCC, 0xDD}));
    // Ten SepEx pages, with byte 1 at 0 and the page in byte 3, must leave the scrubber image
    // unchanged byte for byte.
    EXPECT_TRUE(image == core.state.scrubber.PageImage);
    Scrubber(ElementPage(48, 0));  // page 9
    EXPECT_EQ("0 X 20", Item(0));
    EXPECT_EQ("0 X 3", Item(1));
    EXPECT_EQ("0 X 81", Item(2));
    EXPECT_EQ("0", Item(23));
    // Element 2 = 0x81 shows as the input-flag row.
    EXPECT_EQ("10000001", Bits(core.m.scrubber.sc_input_flag));
}

// ---- Captions by customer id -------------------------------------------------------

TEST_F(HeartbeatTest, DesignCaptionsBeforeFirstPage)
{
    // Captions as designed, before any customer id has been stored.
    EXPECT_EQ("Brush Adjust Flag:", Caption(5));
    EXPECT_EQ("Brush ddc:", Caption(129));
    EXPECT_EQ("Vacuum Off Delay:", Caption(130));
    EXPECT_EQ("INPUT_FLAG17", Caption(143));
    EXPECT_EQ("Battery Type", core.m.scrubber.Label2.Caption);
    EXPECT_EQ("Customer ID", core.m.scrubber.Label1.Caption);
}

TEST_F(HeartbeatTest, CaptionsFollowCustomerId)
{
    // One customer id with the Label2 caption and SC3120Label captions 130, 129, 136, 137, 143,
    // 145 and 5 it should produce.
    struct Case {
        uint8_t id;
        const char *label2, *l130, *l129, *l136, *l137, *l143, *l145, *l5;
    };
    // Ids 18, 27 and 28 give "Hydrel ON" and "Water Flow Level", ids 0 and 19 keep "AUX4 BUF" and
    // "Brush Adjust Flag", and 99 replaces the whole set; the order checks that each switch
    // rewrites the captions left by the id before.
    const Case cases[] = {
        {99, "Accel PWR", "Accel Gnd", "INPUT_FLAG18", "INPUT_FLAG17", "STM8_LDRAIN", "STM8_IN13", "STM8_BAT_V",
         "Brush Adjust Flag"},
        {27, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "Hydrel ON", "Reserved",
         "Water Flow Level"},
        {28, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "Hydrel ON", "Reserved",
         "Water Flow Level"},
        {0, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "AUX4 BUF", "Reserved",
         "Brush Adjust Flag"},
        {19, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "AUX4 BUF", "Reserved",
         "Brush Adjust Flag"},
        {18, "Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "Hydrel ON", "Reserved",
         "Water Flow Level"},
        // Straight from a water-flow customer to 99.
        {99, "Accel PWR", "Accel Gnd", "INPUT_FLAG18", "INPUT_FLAG17", "STM8_LDRAIN", "STM8_IN13", "STM8_BAT_V",
         "Brush Adjust Flag"},
    };
    for (const Case& c : cases) {
        // Only element 48 changes, so the captions follow the id alone.
        SetElement(48, c.id);
        SCOPED_TRACE(int(c.id));
        EXPECT_EQ(c.label2, core.m.scrubber.Label2.Caption);
        EXPECT_EQ(c.l130, Caption(130));
        EXPECT_EQ(c.l129, Caption(129));
        EXPECT_EQ(c.l136, Caption(136));
        EXPECT_EQ(c.l137, Caption(137));
        EXPECT_EQ(c.l143, Caption(143));
        EXPECT_EQ(c.l145, Caption(145));
        EXPECT_EQ(c.l5, Caption(5));
    }
}

TEST_F(HeartbeatTest, CaptionSetsInFull)
{
    // Label2, then SC3120Label(130), (129), (136) to (148).
    const int labels[] = {-1, 130, 129, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148};
    // Sixteen captions in the order of labels, where -1 stands for Label2 because it is not an
    // SC3120Label entry.
    const std::pair<uint8_t, std::array<const char*, 16>> sets[] = {
        {99,
         {"Accel PWR", "Accel Gnd", "INPUT_FLAG18", "INPUT_FLAG17", "STM8_LDRAIN", "STM8_RDRAIN", "STM8_IN1",
          "STM8_IN2", "STM8_IN11", "STM8_IN12", "STM8_IN13", "STM8_IN14", "STM8_BAT_V", "STM8_ACC_PW", "STM8_ACC_GN",
          "STM8_ACC_V"}},
        {5,
         {"Battery Type", "Vacuum Off Delay", "Brush ddc", "INPUT_FLAG16", "SQU INIT FLAG", "BruD INIT FLAG",
          "TURN BUF", "BAT VERY LOW", "Accel Pressed", "BrD DOWN PROT", "AUX4 BUF", "AUX5 BUF", "Reserved", "Reserved",
          "Reserved", "Reserved"}},
    };
    for (const auto& [id, captions] : sets) {
        SetElement(48, id);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            // A const reference to whichever caption the index selects.
            const std::string& shown = labels[i] < 0 ? core.m.scrubber.Label2.Caption : Caption(labels[i]);
            EXPECT_EQ(captions[i], shown) << "customer " << int(id) << " label " << labels[i];
        }
    }
}

// ---- Performance values ----------------------------------------------------------------

struct PerfCase {
    const char* what;
    // Inputs, each named after the SC_Receive_Data_T index it fills.
    const char *t0, *t14, *t15, *t17, *t21, *t30, *t32, *t36, *t37, *t38;
    // Outputs: the texts of SC_Performance[1], [2], [7] and [8].
    const char *current, *drain, *accel, *battery;
};

// ComputePerformance runs on a bare ScrubberView, so the results depend only on the item texts set
// here, not on any page decoding.
TEST(ScrubberPerformance, ValuesFromItemTexts)
{
    // With item 0 at "0 X 21" or "0 X 0", current and drain read 0 even though items 30 to 38 hold
    // readings; the "0 X 20" cases vary items 14, 15, 30, 32, 37 and 38 to reach each current and
    // drain branch.
    const PerfCase cases[] = {
        {"not tracting", "0 X 21", "1", "1", "2000", "160", "600", "600", "3200", "800", "0", "0", "0", "2.6", "24.7"},
        {"state zero", "0 X 0", "1", "1", "4095", "160", "600", "600", "2048", "800", "0", "0", "0", "1.6", "50.6"},
        {"forward actual", "0 X 20", "0", "1", "0", "160", "0", "600", "0", "800", "0", "88", "9.9", "0", "0"},
        {"reverse actual", "0 X 20", "0", "2", "0", "16", "700", "0", "0", "0", "800", "-188", "9.9", "0", "0"},
        {"forward at null", "0 X 20", "0", "1", "0", "16", "0", "512", "0", "0", "0", "0", "0", "0", "0"},
        {"forward below null", "0 X 20", "0", "1", "0", "16", "0", "511", "0", "0", "0", "511", "0", "0", "0"},
        {"commanded forward", "0 X 20", "1", "0", "0", "16", "0", "600", "0", "800", "0", "-88", "9.9", "0", "0"},
        {"commanded reverse", "0 X 20", "2", "0", "0", "16", "530", "0", "0", "0", "0", "-18", "0", "0", "0"},
        {"no direction", "0 X 20", "0", "0", "0", "16", "0", "700", "0", "800", "800", "-188", "0", "0", "0"},
        {"no direction low", "0 X 20", "0", "0", "0", "16", "0", "300", "0", "0", "0", "300", "0", "0", "0"},
        {"idle right larger", "0 X 20", "0", "0", "0", "0", "520", "700", "0", "0", "0", "-188", "0", "0", "0"},
        {"idle left larger", "0 X 20", "0", "0", "0", "0", "700", "520", "0", "0", "0", "-188", "0", "0", "0"},
        // Readings are compared as numbers: 1000 is the larger, not "600".
        {"idle four digits", "0 X 20", "0", "0", "0", "0", "1000", "600", "0", "0", "0", "-488", "0", "0", "0"},
        {"idle four digits right", "0 X 20", "0", "0", "0", "0", "600", "1000", "0", "0", "0", "-488", "0", "0", "0"},
        {"idle only right high", "0 X 20", "0", "0", "0", "0", "400", "600", "0", "0", "0", "-88", "0", "0", "0"},
        {"idle only left high", "0 X 20", "0", "0", "0", "0", "600", "400", "0", "0", "0", "-88", "0", "0", "0"},
        {"idle both low", "0 X 20", "0", "0", "0", "0", "300", "400", "0", "0", "0", "300", "0", "0", "0"},
        {"tract adc not numeric", "0 X 20", "0", "1", "0", "x7", "300", "400", "0", "0", "0", "300", "0", "0", "0"},
    };
    for (const PerfCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view per case, so texts from one case never carry into the next.
        ScrubberView v;
        auto& t = v.SC_Receive_Data_T;
        t[0].Text = c.t0, t[14].Text = c.t14, t[15].Text = c.t15, t[17].Text = c.t17, t[21].Text = c.t21;
        t[30].Text = c.t30, t[32].Text = c.t32, t[36].Text = c.t36, t[37].Text = c.t37, t[38].Text = c.t38;
        scrubber::ComputePerformance(v);
        EXPECT_EQ(c.current, v.SC_Performance[1].Text);
        EXPECT_EQ(c.drain, v.SC_Performance[2].Text);
        EXPECT_EQ(c.accel, v.SC_Performance[7].Text);
        EXPECT_EQ(c.battery, v.SC_Performance[8].Text);
    }
}

TEST(ScrubberPerformance, EmptyInputLeavesWhatItFeeds)
{
    ScrubberView v;
    auto& t = v.SC_Receive_Data_T;
    // Marks the four outputs, so a skipped write stays visible as "old".
    for (std::size_t i : {1u, 2u, 7u, 8u}) v.SC_Performance[i].Text = "old";
    t[0].Text = "0 X 20", t[14].Text = "0", t[15].Text = "1", t[21].Text = "16", t[36].Text = "0";
    t[37].Text = "800", t[38].Text = "0";
    // Items 17 and 32 were never written.
    scrubber::ComputePerformance(v);
    // Item 32 is empty, so there is no reading for current and the old text stays, while drain,
    // whose inputs are set, is rewritten.
    EXPECT_EQ("old", v.SC_Performance[1].Text);
    EXPECT_EQ("9.9", v.SC_Performance[2].Text);
    EXPECT_EQ("0", v.SC_Performance[7].Text);
    // Accel is rewritten from item 36; battery needs item 17, which was never written, so it keeps
    // "old".
    EXPECT_EQ("old", v.SC_Performance[8].Text);

    // Idle with one reading missing: no current to choose; the drain voltage is still "0".
    t[21].Text = "0", t[30].Text = "700";
    scrubber::ComputePerformance(v);
    EXPECT_EQ("old", v.SC_Performance[1].Text);
    // Drain is rewritten to "0" even though current is not.
    EXPECT_EQ("0", v.SC_Performance[2].Text);
}

TEST_F(HeartbeatTest, PerformanceValuesFollowStoredPages)
{
    // Element 0 = 0x20 gives the "0 X 20" item the table's commanded-forward case uses.
    Scrubber(Page{1, {0x20, 0, 0, 0, 0, 0}});
    Scrubber(Page{3, {0, 0, 1, 0, 0x07, 0xD0}});  // actual direction 0, code FWD, battery 2000
    Scrubber(Page{4, {0, 0, 0, 1, 0, 0}});        // tract adc 16
    Scrubber(Page{6, {0, 0, 0, 0, 0x02, 0x58}});  // right reading 600
    Scrubber(Page{8, {0x32, 0, 0, 0, 0, 0}});     // left drain 800
    // Matches that case: reading 600 with forward commanded gives -88, left drain 50*16 = 800
    // gives 9.9, and battery 2000 gives 24.7.
    EXPECT_EQ("-88", core.m.scrubber.SC_Performance[1].Text);
    EXPECT_EQ("9.9", core.m.scrubber.SC_Performance[2].Text);
    EXPECT_EQ("24.7", core.m.scrubber.SC_Performance[8].Text);
}

// ---- Bit displays -------------------------------------------------------------------------

TEST_F(HeartbeatTest, InputFlagRowsShowBitsHighestFirst)
{
    // All eight boxes are empty before any page.
    EXPECT_EQ("________", Bits(core.m.scrubber.sc_input_flag));
    // Elements 2 to 5 feed input-flag rows 0 to 3: 129, 0, 255 and 0x5A.
    Scrubber(Page{1, {0, 0, 129, 0, 255, 0x5A}});
    // Element 6 (0x0F) feeds row 4 and element 7 (245) row 5.
    Scrubber(Page{2, {0x0F, 245, 0, 0, 0, 0}});
    // Byte 5 of page 10 is element 59, which feeds row 17.
    Scrubber(Page{10, {0, 0, 0, 0, 0, 0x40}});
    const auto& v = core.m.scrubber;
    EXPECT_EQ("10000001", Bits(v.sc_input_flag));
    EXPECT_EQ("00000000", Bits(v.sc_input_flag1));
    EXPECT_EQ("11111111", Bits(v.sc_input_flag2));
    EXPECT_EQ("01011010", Bits(v.sc_input_flag3));
    EXPECT_EQ("00001111", Bits(v.sc_input_flag4));
    EXPECT_EQ("0101", Bits(v.sc_input_flag5));  // upper half of 0xF5 has no box here
    EXPECT_EQ("01000000", Bits(v.sc_input_flag17));
    // Row 18 stays zero because the customer id is not 99.
    EXPECT_EQ("0000", Bits(v.sc_input_flag18));
}

TEST_F(HeartbeatTest, Flag18RowShowsItem48ByteOnlyForCustomer99)
{
    // Customer 99 with element 53 = 0x0A: the four boxes show its low nibble.
    Scrubber(Page{9, {99, 0, 0, 0, 0, 0x0A}});
    EXPECT_EQ("1010", Bits(core.m.scrubber.sc_input_flag18));
    // Any other id writes zeros into row 18 rather than leaving the earlier bits.
    Scrubber(Page{9, {5, 0, 0, 0, 0, 0x0A}});
    EXPECT_EQ("0000", Bits(core.m.scrubber.sc_input_flag18));
    // 0xFF shows only 1111, so the high nibble never reaches the row.
    Scrubber(Page{9, {99, 0, 0, 0, 0, 0xFF}});
    EXPECT_EQ("1111", Bits(core.m.scrubber.sc_input_flag18));
}

TEST_F(HeartbeatTest, AnyStoredPageRewritesEveryBitBoxFromTheImage)
{
    // Elements 6 (0xFF), 12 (129) and 13 (245) are set before boxes are overwritten by hand.
    Scrubber(Page{2, {0xFF, 0, 0, 0, 0, 0}});
    Scrubber(Page{3, {129, 245, 0, 0, 0, 0}});
    auto& v = core.m.scrubber;
    v.sc_input_flag4[3].Text = "x";
    v.sc_error_flag[0].Text = "x";
    v.sc_Input_SW[5].Text = "x";
    // Page 1 holds none of these elements, yet all three rows are redrawn from the image,
    // including sc_Input_SW[5] going back to NA.
    Scrubber(Page{1, {0, 0, 0, 0, 0, 0}});
    EXPECT_EQ("11111111", Bits(v.sc_input_flag4));
    EXPECT_EQ("10000001", Bits(v.sc_error_flag));
    // The low five bits of 245 (0xF5) are 10101.
    EXPECT_EQ("10101", Bits(v.sc_error_flag1));
    EXPECT_EQ("NA", v.sc_Input_SW[5].Text);
}

TEST_F(HeartbeatTest, FirstPageShowsZeroErrorsAndNoSwitchPositions)
{
    // An all-zero page 1 is enough to draw every error box as 0 and every switch as NA.
    Scrubber(Page{1, {}});
    EXPECT_EQ("00000000", Bits(core.m.scrubber.sc_error_flag));
    EXPECT_EQ("00000", Bits(core.m.scrubber.sc_error_flag1));
    for (const auto& box : core.m.scrubber.sc_Input_SW) EXPECT_EQ("NA", box.Text);
}

TEST_F(HeartbeatTest, ErrorFlagRows)
{
    // Each case gives elements 12 and 13 and the rows expected from them; e.g. 0xE0 sets only bits
    // 5 to 7, above the five boxes, so row 1 stays 00000.
    const std::tuple<uint8_t, uint8_t, const char*, const char*> cases[] = {
        // sc_error_flag1 holds bits 4 to 0 of element 13 (the fifth box only
        // on the runtime-monitor window).
        {129, 245, "10000001", "10101"},   {0, 0, "00000000", "00000"},    {255, 255, "11111111", "11111"},
        {0x08, 0xF0, "00001000", "10000"}, {0, 0x10, "00000000", "10000"}, {0, 0x1F, "00000000", "11111"},
        {0, 0xE0, "00000000", "00000"},
    };
    for (const auto& [e12, e13, row, row1] : cases) {
        // Bytes 0 and 1 of page 3 are elements 12 and 13.
        Scrubber(Page{3, {e12, e13, 0, 0, 0, 0}});
        EXPECT_EQ(row, Bits(core.m.scrubber.sc_error_flag)) << int(e12);
        EXPECT_EQ(row1, Bits(core.m.scrubber.sc_error_flag1)) << int(e13);
    }
}

TEST_F(HeartbeatTest, SwitchPositionsFromThePacked40Bits)
{
    // Bytes for elements 7 to 11 (page 2, bytes 1 to 5), the input they should set and the
    // position it should show.
    struct Case {
        uint8_t e7, e8, e9, e10, e11;
        int input;
        const char* text;
    };
    // The cases place input n's H, M and L bits at bits 4+3n, 5+3n and 6+3n of the 40 bits counted
    // from bit 0 of element 7; e.g. input 6 has H at bit 22 (element 9, 0x40), M at bit 23
    // (element 9, 0x80) and L at bit 24 (element 10, 0x01). Two or three bits set give NA.
    const Case cases[] = {
        {0x10, 0, 0, 0, 0, 0, "H"},  {0x20, 0, 0, 0, 0, 0, "M"},   {0x40, 0, 0, 0, 0, 0, "L"},
        {0x30, 0, 0, 0, 0, 0, "NA"}, {0x70, 0, 0, 0, 0, 0, "NA"},  {0x0F, 0, 0, 0, 0, 0, "NA"},
        {0x80, 0, 0, 0, 0, 1, "H"},  {0x00, 1, 0, 0, 0, 1, "M"},   {0x00, 2, 0, 0, 0, 1, "L"},
        {0x80, 1, 0, 0, 0, 1, "NA"}, {0, 0x04, 0, 0, 0, 2, "H"},   {0, 0x80, 0, 0, 0, 3, "L"},
        {0, 0, 0x02, 0, 0, 4, "M"},  {0, 0, 0x20, 0, 0, 5, "L"},   {0, 0, 0x40, 0, 0, 6, "H"},
        {0, 0, 0x00, 1, 0, 6, "L"},  {0, 0, 0x80, 0, 0, 6, "M"},   {0, 0, 0, 0x08, 0, 7, "L"},
        {0, 0, 0, 0x20, 0, 8, "M"},  {0, 0, 0, 0x80, 0, 9, "H"},   {0, 0, 0, 0, 0x02, 9, "L"},
        {0, 0, 0, 0, 0x08, 10, "M"}, {0, 0, 0, 0, 0xE0, 11, "NA"}, {0, 0, 0, 0, 0x20, 11, "H"},
        {0, 0, 0, 0, 0x80, 11, "L"},
    };
    for (const Case& c : cases) {
        // Byte 0 is element 6, outside the packed bits, and stays zero.
        Scrubber(Page{2, {0, c.e7, c.e8, c.e9, c.e10, c.e11}});
        const auto& sw = core.m.scrubber.sc_Input_SW;
        EXPECT_EQ(c.text, sw[std::size_t(c.input)].Text) << "input " << c.input << " e7 " << int(c.e7);
        // The bits of one input never select a position of another.
        for (int n = 0; n < 12; ++n) {
            if (n == c.input) continue;
            EXPECT_EQ("NA", sw[std::size_t(n)].Text) << "input " << n;
        }
    }
}

TEST(ScrubberSwitch, PositionNeedsExactlyOneBit)
{
    // Index h*4+m*2+l: only 1, 2 and 4, each with exactly one bit set, give a position.
    const char* expected[8] = {"NA", "L", "M", "NA", "H", "NA", "NA", "NA"};  // index h*4 + m*2 + l
    // The masked values are passed as they are, 4 and 2 included, so any nonzero flag must count
    // as set.
    for (int bits = 0; bits < 8; ++bits)
        EXPECT_STREQ(expected[bits], scrubber::SwitchPosition(bits & 4, bits & 2, bits & 1)) << bits;
}

// ---- Layout table ------------------------------------------------------------------------------

TEST(ScrubberLayout, EveryLabelOfTheArrayIsPlacedOnce)
{
    // A set catches a repeated index at insert, and its size is checked after the loop.
    std::set<int> seen;
    for (const auto& l : scrubber::Labels()) {
        EXPECT_TRUE(seen.insert(l.index).second) << "twice: " << l.index;
        EXPECT_GE(l.index, 0);
        EXPECT_LE(l.index, 148);
    }
    // 149 distinct indices, each within 0 to 148, means every index appears exactly once.
    EXPECT_EQ(149u, seen.size());
}

TEST(ScrubberLayout, NoTwoVisibleControlsShareARuntimeSlot)
{
    std::set<std::tuple<int, int, int>> slots;  // area, left, top
    // Fails with the control's name when its slot is already taken.
    auto add = [&](const scrubber::Place& p, const std::string& what) {
        EXPECT_TRUE(slots.insert({int(p.area), p.left, p.top}).second) << what;
    };
    // Only visible items take part, so the hidden ones such as 14, 35 and 36 are not checked.
    for (int i = 0; i < 55; ++i)
        if (scrubber::ItemVisible(i)) add(scrubber::ItemPlace(i), "item " + std::to_string(i));
    using R = scrubber::BitRow;
    // Box count per row; each box k of a row gets a place of its own.
    const std::pair<R, int> rows[] = {{R::InputFlag, 8},  {R::InputFlag1, 8}, {R::InputFlag2, 8},  {R::InputFlag3, 8},
                                      {R::InputFlag4, 8}, {R::InputFlag5, 4}, {R::InputFlag17, 8}, {R::InputFlag18, 4},
                                      {R::ErrorFlag, 8},  {R::ErrorFlag1, 4}, {R::InputSw, 12}};
    for (const auto& [row, n] : rows)
        for (int k = 0; k < n; ++k) add(scrubber::BitBoxPlace(row, k), "bit row " + std::to_string(int(row)));
    add(scrubber::DirectionPlace(), "SC_Direction");
    // Only performance boxes 1, 2, 7 and 8, the ones ComputePerformance fills.
    for (int i : {1, 2, 7, 8}) add(scrubber::PerformancePlace(i), "SC_Performance " + std::to_string(i));
    add(scrubber::Label1Place(), "Label1");
    add(scrubber::Label2Place(), "Label2");
    // Labels whose visible flag is false are left out, like the hidden items.
    for (const auto& l : scrubber::Labels())
        if (l.visible) add(l.place, std::string("label ") + l.caption);
}

}  // namespace
