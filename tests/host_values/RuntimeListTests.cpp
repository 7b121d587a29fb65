// The runtime list: value texts, and the rows and page of a pass.
#include <gtest/gtest.h>

#include "host/views/RuntimeList.h"
#include "tests/host_views/ViewsFixture.h"

using namespace host;

namespace {

TEST(RuntimeValueText, ScaledAndDisplayed)
{
    // A raw value, a divisor and a format code, with the text expected after scaling and then
    // display.
    struct Case {
        double raw;
        int32_t divisor, format;
        const char* text;
    };
    // From these cases: divisor 0 leaves the value unscaled, and formats 2 and 3 show hex. 2.5
    // gives 0x2 and 3.5 gives 0x4, so halves go to the even number. A negative result such as 1/-1
    // shows as 32-bit 0xFFFFFFFF, and 2/3 keeps 15 significant digits.
    const Case cases[] = {
        {1234, 10, 0, "123.4"},   {1234, 1, 0, "1234"},  {2, 3, 0, "0.666666666666667"},
        {255, 1, 2, "0xFF"},      {255, 1, 1, "255"},    {255, 1, 3, "0xFF"},
        {7, 0, 0, "7"},           {5, 2, 2, "0x2"},      {7, 2, 2, "0x4"},
        {1, -1, 2, "0xFFFFFFFF"}, {1000, -4, 0, "-250"}, {0, 0, 2, "0x0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeDisplayText(ScaledValueText(c.raw, c.divisor), c.format), c.text)
            << c.raw << "/" << c.divisor << " code " << c.format;
}

// Calls the scaling and the page layout directly, without a bus or a machine.
class RuntimePage : public ViewsTest {
protected:
    ConfigValues& cfg = Configuration();
    RuntimePass pass;
    ListRows& rows = m.runtimeRows;

    void SetUp() override
    {
        ViewsTest::SetUp();
        // Every item up to kLastRuntimeItem gets a name, the unit "V" and divisor 10, so raw 10*k
        // shows as k.
        for (int n = 0; n <= kLastRuntimeItem; ++n) {
            cfg.RuntimeNumbers[size_t(n)] = n;
            cfg.RuntimeDefs[size_t(n)].ParamName = FixedWidthText("Item " + std::to_string(n), kNameWidth);
            cfg.RuntimeDefs[size_t(n)].ParamUnit = FixedWidthText("V", kUnitWidth);
            cfg.RuntimeDivisors[size_t(n)] = 10;
        }
        // RuntimeCount limits which items count as in the database, even though later items have
        // definitions.
        cfg.RuntimeCount = 40;  // items 0..39 are in the database
        core.Form_Load();
    }
    // Entering the runtime mode: page 1, laid out anew.
    void EnterMode()
    {
        values.CurrentPage = 1;
        // Clearing RuntimeRowsLoaded makes the next ShowRuntimePage lay out the rows anew instead
        // of keeping the turned page.
        m.RuntimeRowsLoaded = false;
    }
    // A pass of count values: item k+offset, raw value 10*k + bump.
    void Pass(int count, int offset = 0, int bump = 0)
    {
        values.RuntimeItemCount = count;
        for (int k = 0; k < count; ++k) {
            values.RuntimeValues[size_t(k)].item = k + offset;
            values.RuntimeValues[size_t(k)].valueText = std::to_string(10 * k + bump);
        }
        ScaleRuntimeValues(pass, values, cfg);
        ShowRuntimePage(core, pass, cfg);
    }
    int Shown() const
    {
        int n = 0;
        // Counts the visible name controls, that is, the rows shown on the current page.
        for (const ui::PlacedControl& c : m.runtimeRows.name) n += c.Visible;
        return n;
    }
};

TEST_F(RuntimePage, GeometryByRowCount)
{
    struct Case {
        int rows;
        int frameHeight, windowHeight, pageCount, shown;
        bool next;
    };
    // Ten rows go on a page: 10 rows fill one page, and 11 make two with Next shown. From 0 to 10
    // rows the frame grows 350 per row (330 + 3500 = 3830), and the window grows by the same
    // amount.
    const Case cases[] = {{0, 330, 4850, 1, 0, false}, {10, 3830, 8350, 1, 10, false}, {11, 4230, 8700, 2, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EnterMode();
        Pass(c.rows);
        EXPECT_EQ(m.Runtime_mon_frame.Height, c.frameHeight);
        EXPECT_EQ(m.Runtime_mon_frame.Width, 4265);
        EXPECT_EQ(m.Window.Height, c.windowHeight);
        EXPECT_EQ(values.PageCount, c.pageCount);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(m.Runtime_Next.Visible, c.next);
        EXPECT_FALSE(m.Runtime_Prev.Visible);
        EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  " + std::to_string(c.pageCount) +
                                         " ( Total = " + std::to_string(c.rows) + " )");
    }
    EXPECT_EQ(m.Runtime_Next.Left, 3210);
    EXPECT_EQ(m.Runtime_Next.Top, 3850);
    EXPECT_EQ(m.Runtime_Prev.Left, 60);
    EXPECT_EQ(rows.number[9].Text, "10.");
    EXPECT_EQ(rows.number[9].Left, 120);
    // Rows stand 350 apart; the number sits 60 below the value box in the same row.
    EXPECT_EQ(rows.number[9].Top, 350 * 9 + 360);
    EXPECT_EQ(rows.value[9].Left, 2600);
    EXPECT_EQ(rows.value[9].Top, 350 * 9 + 300);
    EXPECT_EQ(rows.unit[9].Left, 3300);
    EXPECT_EQ(rows.name[9].Text, FixedWidthText("Item 9", kNameWidth));  // trailing blanks kept
    // Raw value 90 divided by 10.
    EXPECT_EQ(rows.value[9].Text, "9");
    EXPECT_EQ(rows.value[9].Width, rows.value[0].Width);
}

TEST_F(RuntimePage, TheTurnedPageStaysAndValuesRefresh)
{
    EnterMode();
    Pass(11);
    ASSERT_TRUE(m.RuntimeRowsLoaded);
    core.Runtime_Next_Click();
    ASSERT_TRUE(rows.name[10].Visible);
    // Rows are still loaded, so the page stays on page 2 while the values refresh: raw 105 shows
    // as "10.5".
    Pass(11, 0, 5);
    EXPECT_TRUE(rows.name[10].Visible);
    EXPECT_FALSE(rows.name[0].Visible);
    EXPECT_EQ(rows.value[10].Text, "10.5");
    EXPECT_EQ(rows.value[0].Text, "0.5");
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 2 of  2 ( Total = 11 )");
    // Entering the mode again goes back to page 1.
    EnterMode();
    Pass(11);
    EXPECT_TRUE(rows.name[0].Visible);
    EXPECT_FALSE(rows.name[10].Visible);
}

TEST_F(RuntimePage, RowsOfALongerEarlierListAreHidden)
{
    EnterMode();
    Pass(11);
    EnterMode();
    Pass(3);
    EXPECT_EQ(Shown(), 3);
    // Every row past the third is hidden, including rows left from the earlier 11-row list.
    for (size_t r = 3; r < rows.value.size(); ++r) {
        EXPECT_FALSE(rows.value[r].Visible) << r;
        EXPECT_FALSE(rows.number[r].Visible) << r;
    }
}

TEST_F(RuntimePage, ItemsWithoutADefinitionShowTheirRawValue)
{
    values.RuntimeItemCount = 3;
    // Item 501 has no definition and item 45 is beyond RuntimeCount 40, so both show blank name
    // and unit and the raw text.
    values.RuntimeValues[0] = {501, "1234"};  // beyond the definitions
    values.RuntimeValues[1] = {45, "1234"};   // not in the database
    values.RuntimeValues[2] = {3, "1234"};
    // Item 3 has a definition, but divisor 0 leaves its value unscaled.
    cfg.RuntimeDivisors[3] = 0;  // divisor 0: unscaled
    ScaleRuntimeValues(pass, values, cfg);
    ShowRuntimePage(core, pass, cfg);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(rows.value[size_t(r)].Text, "1234") << r;
    EXPECT_EQ(rows.name[0].Text, std::string(kNameWidth, ' '));
    EXPECT_EQ(rows.unit[0].Text, std::string(kUnitWidth, ' '));
    EXPECT_EQ(rows.name[2].Text, FixedWidthText("Item 3", kNameWidth));
}

TEST_F(RuntimePage, TwoHundredFiftyFiveItems)
{
    cfg.RuntimeCount = kListRows;
    EnterMode();
    Pass(255);
    EXPECT_EQ(rows.Count(), 255);
    // 255 rows at ten per page make 26 pages.
    EXPECT_EQ(values.PageCount, 26);
    EXPECT_EQ(rows.number[254].Text, "255.");
    EXPECT_EQ(rows.value[254].Text, "254");
    Pass(255, 0, 1);
    // The bump of 1 gives raw 2541, which shows as "254.1".
    EXPECT_EQ(rows.value[254].Text, "254.1");
}

}  // namespace
