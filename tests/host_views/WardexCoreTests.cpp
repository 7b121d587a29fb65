// The main window's logic: load, modes, the setup table and page, paging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "tests/host_views/ViewsFixture.h"
#include "tests/support/HostBuilds.h"
#include "tests/support/PlantedFiles.h"

using namespace host;

namespace {

// ---- The builds' windows ---------------------------------------------------

// The caption and Version text of one access level.
struct LevelTexts {
    // The text put into config.access before Form_Load. The empty text and "4" expect the same
    // caption and version in both builds, so a level outside "0" to "3" shares one window title.
    const char* level;
    // Expected model.Window.Text after Form_Load at this level.
    const char* caption;
    // Expected model.Version.Text, compared in full including its "\r\n" line breaks.
    const char* version;
};

// What the main window of a build looks like in numbers: the earlier build's
// is narrower, has no number column, puts its frames at 20, and its runtime
// mode shows the four-row frame without a request on the bus.
struct WardexBuild : HostBuildCase {
    // Caption and version pairs to check, one Form_Load per entry.
    std::vector<LevelTexts> levels;
    // Window width after Form_Load, whatever the level. Parked frames are checked to sit at or
    // beyond this Left.
    int width;
    // Left that a mode frame moves to when its mode is shown. The same value is checked for the
    // setup, runtime and EEPROM frames.
    int modeLeft;
    int frameWidth;  // Update_frame
    int nextLeft;    // CMD_Next
    // Left edges of a setup row's name, value and unit boxes. Every row slot and every page uses
    // the same values.
    int nameLeft, valueLeft, unitLeft;
    // Whether the row-number boxes are visible. When they are, their Top sits 60 below the value
    // box of the same slot.
    bool numberColumn;
    // Window height after the Runtime button is clicked, checked right after Form_Load with no
    // setup rows built.
    int runtimeHeight;  // the window in the runtime mode
    // CAN identifiers the runtime click is expected to transmit, in order. An empty list means the
    // click sends nothing.
    std::vector<uint32_t> runtimeRequests;
};

// One case per host build. Each case pairs kHostBuilds[n] with the numbers its window must show,
// and the parameterised tests read it through GetParam().
const WardexBuild kWardexBuilds[] = {
    {kHostBuilds[0],
     {
         {"0", "Velkor HOST CUSTOM Ver: 2.09", "Velkor Host Custom\r\nVersion 2.09"},
         {"1", "Velkor HOST GENERIC Ver: 2.09", "Velkor Host    \r\nVersion 2.09"},
         {"2", "Velkor HOST ENGINEERING Ver: 2.09", "Velkor Host Eng\r\nVersion 2.09"},
         {"3", "Velkor HOST PRODUCTION Ver: 2.09", "Velkor Host PRODUCTION\r\nVersion 2.09"},
         {"", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
         {"4", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
     },
     4450,
     60,
     4265,
     3210,
     520,
     2600,
     3300,
     true,
     5825,
     {0x007}},
    {kHostBuilds[1],
     {
         {"1", "Velkor HOST (CAN)", "Velkor Host    \r\nVersion 2.02"},
         {"0", "Custom", "Velkor Host Custom\r\nVersion 2.02"},
         {"2", "Velkor HOST (CAN) Engineering", "Velkor Host Eng\r\nVersion 2.02"},
         {"3", "Velkor HOST (CAN) PRODUCTION", "Velkor Host PRODUCTION\r\nVersion 2.02"},
         {"", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
         {"4", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
     },
     3950,
     20,
     3835,
     2710,
     120,
     2000,
     2710,
     false,
     7595,
     {}},
};

// Runs each TEST_P once per kWardexBuilds entry on a ViewsTest built from that entry's build,
// named by HostBuildName.
class WardexBuilds : public WithHostBuild<ViewsTest, WardexBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, WardexBuilds, ::testing::ValuesIn(kWardexBuilds), HostBuildName());

// ---- Load ------------------------------------------------------------------

TEST_P(WardexBuilds, LoadCaptionsByLevel)
{
    // Each level gets a new WardexCore, so no caption or state left by the previous Form_Load can
    // leak into the next check.
    for (const LevelTexts& c : GetParam().levels) {
        WardexCore fresh{link, config, Build().design};
        config.access = c.level;
        fresh.Form_Load();
        EXPECT_EQ(fresh.model.Window.Text, c.caption) << c.level;
        EXPECT_EQ(fresh.model.Version.Text, c.version) << c.level;
        EXPECT_EQ(fresh.model.Window.Width, GetParam().width) << c.level;
    }
}

TEST_P(WardexBuilds, LoadPreparesTheWindow)
{
    // Puts stale values in the checksum, the setup count and the debug frame first, so the asserts
    // show that Form_Load clears or hides them.
    m.code_checksum.Text = "x";
    values.TotalSetupVariables = 12;
    debug.Debug_frame.Visible = true;
    core.Form_Load();
    EXPECT_EQ(m.Window.Width, GetParam().width);
    EXPECT_EQ(m.Window.Height, 7988);
    EXPECT_TRUE(m.WindowVisible);
    EXPECT_FALSE(debug.Debug_frame.Visible);
    EXPECT_EQ(m.code_checksum.Text, "");
    EXPECT_EQ(values.TotalSetupVariables, 0);
    EXPECT_FALSE(m.Mode_frame.Visible);
    // No mode button may start selected or be a tab stop, so the first mode comes only from a
    // click.
    for (const ui::OptionButton* b : {&m.Update_mode, &m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button}) {
        EXPECT_FALSE(b->Value);
        EXPECT_FALSE(b->TabStop);
    }
    EXPECT_FALSE(m.Reprogram_button.Visible);
    for (const ui::PlacedControl* f :
         {&m.Update_frame, &m.Runtime_mon_frame, &m.EE_xfer_frame, &m.FW_xfer_frame, &m.Error_HourMeter_mon_FRM}) {
        EXPECT_FALSE(f->Visible);
        // Hidden frames are parked at or right of the window width, outside the visible area,
        // until a mode moves them to modeLeft.
        EXPECT_GE(f->Left, GetParam().width);  // right of the visible width
    }
    // Both the link's engine timer and the window's Timer2 must run at a 25 ms interval after
    // load.
    EXPECT_TRUE(engineTimer.active);
    EXPECT_EQ(engineTimer.interval, 25);
    EXPECT_TRUE(m.Timer2.Enabled);
    EXPECT_EQ(m.Timer2.IntervalMs, 25);
    EXPECT_EQ(m.ModeChanged, kTrue);
    EXPECT_EQ(m.EditUnlocked, kTrue);
}

TEST_P(WardexBuilds, OnlyExactlyChinSelectsChinese)
{
    // Three spellings of the language text. Only the all-capitals one may switch the captions to
    // Chinese, so the match is exact and case-sensitive.
    for (const char* language : {"chin", "Chin", "CHIN"}) {
        config.language = language;
        WardexCore fresh{link, config, Build().design};
        fresh.Form_Load();
        const bool cn = std::string(language) == "CHIN";
        EXPECT_EQ(fresh.model.Update_mode.Caption, cn ? "参数设置" : "Setup") << language;
        EXPECT_EQ(fresh.model.CMD_Next.Text, cn ? "下一页" : "Next");
        EXPECT_EQ(fresh.model.Update_frame.Text, cn ? "参数名称                          数值     单位"
                                                    : "Setup Variable              Value     Units");
        // The Reprogram caption stays in English for every language.
        EXPECT_EQ(fresh.model.Reprogram_button.Caption, "Reprogram");
        EXPECT_EQ(fresh.model.EE_xfer_button.Text, cn ? "现在就写" : "");
    }
}

// ---- Modes -----------------------------------------------------------------

TEST_P(WardexBuilds, SetupPageScreenMovesTheFocusOnlyOnAModeChange)
{
    // After Build, ModeChanged is still kTrue, so the first ShowModeScreen counts as a mode
    // change.
    core.Form_Load();
    ViewsTest::Build(Ids(12));
    values.CommState = ST_UPDATE_MODE;
    core.ShowModeScreen();
    EXPECT_EQ(m.Update_frame.Left, GetParam().modeLeft);
    EXPECT_EQ(m.Update_frame.Top, 3910);
    EXPECT_TRUE(m.Update_frame.Visible);
    EXPECT_TRUE(m.Update_mode.Bold);
    EXPECT_EQ(m.Focus.control, "Update_value(0)");
    EXPECT_EQ(m.ModeChanged, kFalse);
    // Clears the focus and status so the second call shows what it writes when the mode has not
    // changed. The focus stays empty, but the status is written again; 12 rows give two pages.
    m.Focus.control.clear();
    mainWindow.status.clear();
    core.ShowModeScreen();
    EXPECT_EQ(m.Focus.control, "");
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  2 ( Total = 12 )");
}

TEST_P(WardexBuilds, FocusHintForBoxNineNeedsTenRows)
{
    // box_focus 9999 asks for box nine. With 12 rows it gets Update_value(9); with 5 rows it falls
    // back to Update_value(0); with no rows no focus is set.
    for (int rows : {12, 5, 0}) {
        ViewsTest::Build(Ids(rows));
        m.box_focus = 9999;
        m.Focus.control.clear();
        values.CommState = ST_UPDATE_MODE;
        m.ModeChanged = kTrue;
        core.ShowModeScreen();
        EXPECT_EQ(m.Focus.control, rows >= 10 ? "Update_value(9)" : rows > 0 ? "Update_value(0)" : "") << rows;
    }
}

TEST_F(ViewsTest, RuntimeValuesResetOutsideTheRuntimeMode)
{
    // The runtime mode, an arbitrary code (720) and the connected state. Only the first must keep
    // the runtime values.
    for (int16_t code : {int16_t(ST_RUNTIME_MON_MODE), int16_t(720), int16_t(ST_CONNECTED)}) {
        // Marks the edges of the range. Outside the runtime mode, slots 1 and 210 are reset to
        // item 0 and text "0", while 0 and 211 keep "77".
        for (int i : {0, 1, 210, 211}) values.RuntimeValues[size_t(i)] = {7, "77"};
        m.RT_D[0].Text = "x";
        values.CommState = code;
        m.ModeChanged = kTrue;
        const int repaints = mainWindow.repaints;
        core.ShowModeScreen();
        // In every other state RT_D[0] is blanked to a single space.
        const bool kept = code == ST_RUNTIME_MON_MODE;
        EXPECT_EQ(values.RuntimeValues[0].valueText, "77") << code;
        EXPECT_EQ(values.RuntimeValues[211].valueText, "77") << code;
        EXPECT_EQ(values.RuntimeValues[1].valueText, kept ? "77" : "0") << code;
        EXPECT_EQ(values.RuntimeValues[210].item, kept ? 7 : 0) << code;
        EXPECT_EQ(m.RT_D[0].Text, kept ? "x" : " ") << code;
        // Each call repaints the main window exactly once and clears ModeChanged, whatever the
        // state.
        EXPECT_EQ(mainWindow.repaints, repaints + 1) << code;
        EXPECT_EQ(m.ModeChanged, kFalse);
    }
}

TEST_P(WardexBuilds, ModeButtonsSetTheirStates)
{
    // Selects the drive before the clicks, so the runtime click can transmit the build's requests
    // over the fake adapter.
    SelectDrive();
    core.Form_Load();
    core.Runtime_mon_mode_Click();
    EXPECT_EQ(values.CommState, ST_RUNTIME_MON_MODE);
    EXPECT_EQ(m.Window.Height, GetParam().runtimeHeight);
    EXPECT_TRUE(m.Runtime_mon_mode.Bold);
    EXPECT_EQ(m.Runtime_mon_frame.Left, GetParam().modeLeft);
    EXPECT_EQ(values.CurrentPage, 1);
    std::vector<uint32_t> sent;
    for (const CanFrameRecord& f : adapter.transmitted) sent.push_back(f.Identifier);
    // The first build sends one 0x007 frame when it enters the runtime mode; the second sends
    // none.
    EXPECT_EQ(sent, GetParam().runtimeRequests);

    core.EE_xfer_mode_Click();
    EXPECT_EQ(values.CommState, ST_EEPROM_XFER_MODE);
    EXPECT_TRUE(m.EE_xfer_frame.Visible);
    EXPECT_EQ(m.EE_xfer_frame.Left, GetParam().modeLeft);
    EXPECT_TRUE(m.EE_xfer_mode.Bold);
    EXPECT_FALSE(m.Runtime_mon_mode.Bold);
    EXPECT_EQ(mainWindow.status, "Controller is in EEPROM Transfer Mode");

    core.Reprogram_button_Click();
    EXPECT_EQ(values.CommState, ST_VERIFY_BOOTLOAD_MODE);
}

// ---- Update_Param.rnd ------------------------------------------------------

class UpdateParamFileTest : public ViewsTest {
protected:
    // The folder name uses the process id, so test processes running at the same time do not share
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("i14rnd-" + std::to_string(::getpid()));
    void SetUp() override
    {
        ViewsTest::SetUp();
        // Removes anything left by an earlier run before creating the folder, so an absent file
        // means absent.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        core.workingFolder = dir.string();
        SelectDrive();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(UpdateParamFileTest, AbsentFileIsCreatedEmpty)
{
    // With no file, the Setup click creates an empty one, still fills 500 records and moves to
    // ST_UPDATE_POLL.
    core.Update_mode_Click();
    EXPECT_TRUE(std::filesystem::exists(dir / "Update_Param.rnd"));
    EXPECT_EQ(std::filesystem::file_size(dir / "Update_Param.rnd"), 0u);
    EXPECT_EQ(m.UpdateParamRecords.size(), 500u);
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
}

TEST_F(UpdateParamFileTest, ShortFileIsReadRecordByRecord)
{
    {
        std::ofstream f(dir / "Update_Param.rnd", std::ios::binary);
        // A 32-byte record filled with spaces: the number is in bytes 0 to 3, the name at offset 4
        // and the unit at offset 25.
        std::string rec(32, ' ');
        // The two low bytes of the number, low byte first; the test expects them to read as 300.
        rec[0] = char(0x2C);
        rec[1] = char(0x01);
        rec[2] = rec[3] = 0;
        // The name field is 21 characters wide (4 to 24), so "Speed" comes back padded with 16
        // spaces.
        rec.replace(4, 5, "Speed");
        // The unit field is 7 characters wide (25 to 31), so "%" comes back with 6 spaces.
        rec.replace(25, 1, "%");
        f << rec << std::string(10, 'x');  // one record and a cut one
    }
    core.Update_mode_Click();
    EXPECT_EQ(m.UpdateParamRecords[0].number, 300);
    EXPECT_EQ(m.UpdateParamRecords[0].name, "Speed" + std::string(16, ' '));
    EXPECT_EQ(m.UpdateParamRecords[0].unit, "%" + std::string(6, ' '));
    // The cut 10-byte tail does not form a record, so record 1 keeps number 0.
    EXPECT_EQ(m.UpdateParamRecords[1].number, 0);
}

TEST_F(UpdateParamFileTest, AFileThatCannotBeMadeDoesNotStopTheSetupMode)
{
    // The working folder is a file: nothing can be created in it.
    std::ofstream(dir / "plain") << "x";
    // Pointing the working folder at a plain file makes both reading and creating the file fail.
    core.workingFolder = (dir / "plain").string();
    // The direct read reports the failure by returning false, yet the click below still requests
    // values with 0x006 and shows its status.
    EXPECT_FALSE(ReadUpdateParamFile(core.workingFolder, m.UpdateParamRecords));
    core.Update_mode_Click();
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    ASSERT_FALSE(adapter.transmitted.empty());
    EXPECT_EQ(adapter.transmitted.back().Identifier, 0x006u);
    EXPECT_EQ(mainWindow.status, "Requesting Values from Controller");
}

// A link, a dangling link, a FIFO or a folder in the file's place: the Setup
// click neither follows nor waits on it, makes nothing and goes on.
TEST_F(UpdateParamFileTest, OnlyARegularFileIsReadOrMade)
{
    // Each planted kind, traced separately. Both paths are removed first so one kind's leftovers
    // cannot affect the next.
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        const std::string path = (dir / "Update_Param.rnd").string(), target = (dir / "elsewhere").string();
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(target);
        Plant(kind, path, target);
        // Resets the state each round so every click is seen moving to ST_UPDATE_POLL.
        values.CommState = ST_CONNECTED;
        // A FIFO would block an open; the click must return without waiting on the path.
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] { core.Update_mode_Click(); }));
        EXPECT_EQ(m.UpdateParamRecords.size(), 500u);
        EXPECT_EQ(m.UpdateParamRecords[0].number, 0);  // a link's target holds a whole record
        EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
        ExpectPlantedUntouched(kind, path, target);
    }
}

// ---- Setup table -----------------------------------------------------------

TEST_P(WardexBuilds, TableCopyKeepsRawValuesAndFillsTheDefinitions)
{
    // 600 is outside the defined ids 1 to 500, and 1100 is the lock-code entry; Received gives
    // each id the value text id*2 and a maximum of 1000.
    Received({177, 5, 600, 1100});
    // Overrides the first raw value. The copied row keeps "25", while the definition for 177 is
    // expected to hold "175".
    values.SetupValues[0].valueText = "25";
    core.setup.ControllerLockCode = "AB";
    core.CopySetupTable();
    EXPECT_EQ(core.setup.SetupRowCount, 4);
    EXPECT_EQ(core.setup.SetupRows[0].ValueText, "25");
    EXPECT_EQ(Configuration().ParamDefs.Find(177)->ValueText, "175");
    // ControllerIndex is the entry's position in the received list: id 5 is second, so 1.
    EXPECT_EQ(Configuration().ParamDefs.Find(5)->ControllerIndex, 1);
    EXPECT_EQ(Configuration().ParamDefs.Find(5)->MaxValue, 1000);
    // An undefined id still takes its slot in the copied rows and in ParamNumbers, so the indexes
    // after it do not shift.
    EXPECT_EQ(core.setup.SetupRows[2].ParamId, 600);  // kept at its index
    EXPECT_EQ(core.setup.SetupRows[3].ValueText, "AB");
    EXPECT_EQ(Configuration().ParamNumbers[2], 600);
    // tt1 is the last shown row index. Three rows (177, 5 and the lock entry) give 2; 600 gets no
    // row.
    core.ShowSetupPage();
    // 600 has no definition: no row; the lock-code character has one.
    EXPECT_EQ(m.tt1, 2);
    EXPECT_EQ(m.setupRows.value[0].Text, "175");
    EXPECT_EQ(m.setupRows.value[2].Text, "");  // a lock character is never shown
    EXPECT_EQ(m.setupRows.name[2].Text, std::string(21, ' '));
}

TEST_P(WardexBuilds, RowsByLevelAndHideMark)
{
    // Only the exact "Y" hides a row: "y" and "Y " do not. Levels "0" and "1" hide id 2 and show 4
    // of 5, level "2" ignores the mark, and levels "3" and "9" show no rows.
    Configuration().ParamDefs.Find(2)->HideMark = "Y";
    Configuration().ParamDefs.Find(3)->HideMark = "y";
    Configuration().ParamDefs.Find(4)->HideMark = "Y ";
    struct Case {
        const char* level;
        int rows;
    };
    for (Case c : {Case{"0", 4}, Case{"1", 4}, Case{"2", 5}, Case{"3", 0}, Case{"9", 0}}) {
        config.access = c.level;
        ViewsTest::Build(Ids(5));
        EXPECT_EQ(m.tt1 + 1, c.rows) << c.level;
        EXPECT_EQ(VisibleRows(), c.rows) << c.level;
    }
    config.access = "0";
    ViewsTest::Build(Ids(5));
    // With id 2 hidden, slot 1 shows id 3 numbered "2.", and VisibleParamMap maps the slot back to
    // id 3.
    EXPECT_EQ(m.setupRows.number[1].Text, "2.");  // no gap in the numbering
    EXPECT_EQ(m.setupRows.number[1].Visible, GetParam().numberColumn);
    EXPECT_EQ(m.setupRows.name[1].Text, FixedWidthText("Name3", 21));
    EXPECT_EQ(core.setup.VisibleParamMap[1], 3);
}

// ---- Page geometry and paging ----------------------------------------------

TEST_P(WardexBuilds, PageBuildGeometry)
{
    struct Case {
        int rows, frameHeight, windowHeight, pages;
        bool next;
    };
    // Frame height is 330 + 350 per shown row, plus 400 when paging buttons are needed. The window
    // adds 4520 without buttons and 4470 with them: for example, 11 rows give 330 + 3500 + 400 =
    // 4230 and a window of 8700.
    for (Case c : {Case{0, 330, 4850, 1, false}, Case{1, 680, 5200, 1, false}, Case{10, 3830, 8350, 1, false},
                   Case{11, 4230, 8700, 2, true}, Case{25, 4230, 8700, 3, true}}) {
        ViewsTest::Build(Ids(c.rows));
        EXPECT_EQ(m.Update_frame.Height, c.frameHeight) << c.rows;
        EXPECT_EQ(m.Update_frame.Width, GetParam().frameWidth);
        EXPECT_EQ(m.Window.Height, c.windowHeight) << c.rows;
        EXPECT_EQ(values.PageCount, c.pages) << c.rows;
        EXPECT_EQ(values.CurrentPage, 1);
        EXPECT_EQ(VisibleRows(), std::min(c.rows, 10)) << c.rows;
        EXPECT_EQ(m.CMD_Next.Visible, c.next);
        EXPECT_FALSE(m.CMD_Prev.Visible);
        EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  " + std::to_string(c.pages) +
                                         " ( Total = " + std::to_string(c.rows) + " )");
        EXPECT_EQ(m.ModeChanged, kTrue);
    }
    EXPECT_EQ(m.CMD_Next.Left, GetParam().nextLeft);
    EXPECT_EQ(m.CMD_Next.Top, 3850);
    EXPECT_EQ(m.CMD_Prev.Left, 60);
    // Row slots: row 3 on page 1.
    EXPECT_EQ(m.setupRows.value[3].Top, 300 + 3 * 350);
    EXPECT_EQ(m.setupRows.name[3].Left, GetParam().nameLeft);
    EXPECT_EQ(m.setupRows.value[3].Left, GetParam().valueLeft);
    EXPECT_EQ(m.setupRows.unit[3].Left, GetParam().unitLeft);
    // Every build uses the same value-box width; only the Left edges differ.
    EXPECT_EQ(m.setupRows.value[3].Width, 585);
    EXPECT_EQ(m.setupRows.number[3].Visible, GetParam().numberColumn);
    if (GetParam().numberColumn) {
        EXPECT_EQ(m.setupRows.number[3].Top, 360 + 3 * 350);
    }
}

// Builds 25 rows and then 5. The controls are kept and only hidden and disabled; a longer list
// adds slots and enables them again.
TEST_P(WardexBuilds, ShorterListHidesAndDisablesTheRowsLeft)
{
    ViewsTest::Build(Ids(25));
    ViewsTest::Build(Ids(5));
    EXPECT_EQ(m.setupRows.Count(), 25);  // never removed
    for (int i = 5; i < 25; ++i) {
        EXPECT_FALSE(m.setupRows.value[size_t(i)].Visible) << i;
        EXPECT_FALSE(m.setupRows.value[size_t(i)].Enabled) << i;
        EXPECT_FALSE(m.setupRows.name[size_t(i)].Visible) << i;
    }
    ViewsTest::Build(Ids(30));
    EXPECT_EQ(m.setupRows.Count(), 30);
    EXPECT_TRUE(m.setupRows.value[5].Enabled);
}

TEST_P(WardexBuilds, PagingTable)
{
    struct Case {
        int rows;
        std::vector<bool> clicksNext;  // true Next, false Previous
        int page, firstRow, shownRows, frameHeight, windowHeight, buttonTop;
        bool prev, next;
        const char* totalForm;
    };
    // Each page shows up to 10 rows. Button top is 350 × (rows on page + 1): 10 rows give 3850, 5
    // give 2100, 1 gives 700. A Previous click writes its status with one extra space before "(
    // Total", hence totalForm.
    const Case cases[] = {
        {25, {true}, 2, 10, 10, 4230, 8700, 3850, true, true, " ( Total = "},
        {25, {true, true}, 3, 20, 5, 2480, 6950, 2100, true, false, " ( Total = "},
        {25, {true, true, false}, 2, 10, 10, 4230, 8700, 3850, true, true, "  ( Total = "},
        {25, {true, false}, 1, 0, 10, 4230, 8700, 3850, false, true, "  ( Total = "},
        {20, {true}, 2, 10, 10, 4230, 8700, 3850, true, false, " ( Total = "},
        {21, {true, true}, 3, 20, 1, 1080, 5550, 700, true, false, " ( Total = "},
        {11, {true}, 2, 10, 1, 1080, 5550, 700, true, false, " ( Total = "},
        // One page: no paging button.
        {1, {}, 1, 0, 1, 680, 5200, 0, false, false, " ( Total = "},
        {10, {}, 1, 0, 10, 3830, 8350, 0, false, false, " ( Total = "},
    };
    for (const Case& c : cases) {
        ViewsTest::Build(Ids(c.rows));
        // Counts frames before paging; the last assert shows that paging only redraws the page and
        // transmits nothing.
        const size_t sent = adapter.transmitted.size();
        for (bool next : c.clicksNext) next ? core.CMD_Next_Click() : core.CMD_Prev_Click();
        const std::string what = std::to_string(c.rows) + " rows, page " + std::to_string(c.page);
        EXPECT_EQ(values.CurrentPage, c.page) << what;
        EXPECT_EQ(VisibleRows(), c.shownRows) << what;
        EXPECT_TRUE(m.setupRows.value[size_t(c.firstRow)].Visible) << what;
        EXPECT_EQ(m.setupRows.value[size_t(c.firstRow)].Top, 300) << what;
        EXPECT_EQ(m.Update_frame.Height, c.frameHeight) << what;
        EXPECT_EQ(m.Window.Height, c.windowHeight) << what;
        // Button position is checked only when a paging button is shown.
        if (c.prev || c.next) {
            EXPECT_EQ(m.CMD_Next.Top, c.buttonTop) << what;
            EXPECT_EQ(m.CMD_Next.Left, GetParam().nextLeft) << what;
        }
        EXPECT_EQ(m.Update_frame.Width, GetParam().frameWidth) << what;
        EXPECT_EQ(m.setupRows.value[size_t(c.firstRow)].Left, GetParam().valueLeft) << what;
        EXPECT_EQ(m.setupRows.unit[size_t(c.firstRow)].Left, GetParam().unitLeft) << what;
        EXPECT_EQ(m.setupRows.number[size_t(c.firstRow)].Visible, GetParam().numberColumn) << what;
        EXPECT_EQ(m.CMD_Prev.Visible, c.prev) << what;
        EXPECT_EQ(m.CMD_Next.Visible, c.next) << what;
        if (c.prev) {
            EXPECT_EQ(m.CMD_Prev.Left, 120);
        }
        EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage " + std::to_string(c.page) + " of  " +
                                         std::to_string(values.PageCount) + c.totalForm + std::to_string(c.rows) + " )")
            << what;
        EXPECT_EQ(adapter.transmitted.size(), sent) << "paging sends nothing";
    }
}

TEST_P(WardexBuilds, ChinesePagingText)
{
    config.language = "CHIN";
    ViewsTest::Build(Ids(25));
    core.CMD_Next_Click();
    // The Chinese status text puts the total before the page number, unlike the English order.
    EXPECT_EQ(mainWindow.status, "显示可以设置的参数 \r\n总共  25 个参数\r\n第 2 页 (共 3 页)");
}

TEST_F(ViewsTest, RuntimeListWrapsAfterItsLastPageAndStopsAtTheFirst)
{
    // Twenty-five runtime rows over 3 pages. Next on the last page wraps to page 1, and Previous
    // on page 1 stays there instead of wrapping.
    core.runtimeList.EnsureRows(25);
    m.tt1 = 24;
    values.PageCount = PageCountOf(25);
    values.CurrentPage = 3;
    core.Runtime_Next_Click();
    EXPECT_EQ(values.CurrentPage, 1);
    EXPECT_TRUE(m.runtimeRows.value[0].Visible);
    EXPECT_FALSE(m.Runtime_Prev.Visible);
    EXPECT_TRUE(m.Runtime_Next.Visible);
    core.Runtime_Prev_Click();
    EXPECT_EQ(values.CurrentPage, 1);
    // The runtime list's status uses the setup wording, with the Previous path's extra space.
    EXPECT_EQ(mainWindow.status, "Viewing Setup Variables \r\nPage 1 of  3  ( Total = 25 )");
    EXPECT_TRUE(m.runtimeRows.value[9].Visible);
}

TEST_F(ViewsTest, ControllerPageButtons)
{
    SelectDrive();
    values.update_page = "1";
    // Previous at controller page "1" stays at "1" but still re-enters ST_UPDATE_POLL, sets
    // box_focus 9999 and sends a 0x006 request.
    core.Previous_B_Click();
    EXPECT_EQ(values.update_page, "1");
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
    EXPECT_EQ(m.box_focus, 9999);
    EXPECT_EQ(adapter.transmitted.back().Identifier, 0x006u);
    // Next adds one to the page text on each click with no limit, sets box_focus 1111 and hides
    // both controller page buttons.
    for (int k = 0; k < 3; ++k) core.Next_B_Click();
    EXPECT_EQ(values.update_page, "4");  // no upper bound
    EXPECT_EQ(m.box_focus, 1111);
    EXPECT_FALSE(m.Next_B.Visible);
    EXPECT_FALSE(m.Previous_B.Visible);
}

}  // namespace

namespace {

TEST_F(ViewsTest, RuntimeRepliesNeverMoveNextToAnEmptyPage)
{
    // Twenty runtime rows make 2 pages, and the test starts on the last of them.
    SelectDrive();
    core.runtimeList.EnsureRows(20);
    m.tt1 = 19;
    values.PageCount = PageCountOf(20);
    values.CurrentPage = 2;
    // A runtime reply reporting 20 items (D5 + 1 would make three pages).
    values.RuntimeIndex = 0;
    // One runtime reply frame, dispatched by a single link tick, sets RuntimeItemCount to 20.
    adapter.receiveBatches.push_back({MakeDataFrame(0x088, {0, 0, 1, 0, 5, 20, 0, 0})});
    DispatchTick(link);
    EXPECT_EQ(values.RuntimeItemCount, 20);
    // Next from page 2 wraps to page 1; it does not open a third page.
    core.Runtime_Next_Click();
    EXPECT_EQ(values.CurrentPage, 1);
    EXPECT_TRUE(m.runtimeRows.value[0].Visible);
}

}  // namespace
