// Value entry on the setup page: keys, validation by level, the lock-code
// form, the hand-over of a value to the controller, and the edit lock.
#include <cstdlib>
#include <optional>

#include "host/link/BoxTitle.h"
#include "tests/host_values/HostValuesFixture.h"

using namespace host;

namespace {

// A drive in update mode with no page read; each test builds its rows with AddRow.
class ValueEntry : public HostValues {
protected:
    void SetUp() override
    {
        HostValues::SetUp();
        Drive();
        values.CommState = ST_UPDATE_MODE;
    }
    // AddRow appends here and rebuilds the whole page from it, so earlier rows keep their indexes.
    std::vector<RowDef> rows;
    // Adds a row to the page and returns its index.
    int AddRow(int32_t id, const char* name, int32_t min, int32_t max, int32_t dbMin, int32_t dbMax, int32_t index,
               const char* shown)
    {
        rows.push_back({id, name, min, max, dbMin, dbMax, index, shown});
        Page(rows);
        return int(rows.size()) - 1;
    }
    // True when the focus is on the value box of that row, by its element name.
    bool FocusIn(int row) const { return m.Focus.control == ElementName("Update_value", row); }
};

TEST_F(ValueEntry, KeysOfAValueBox)
{
    EXPECT_EQ(EntryKeyOfCode(27), EntryKey::Esc);
    EXPECT_EQ(EntryKeyOfCode(13), EntryKey::Enter);
    EXPECT_EQ(EntryKeyOfCode(37), EntryKey::Other);  // left arrow
    EXPECT_EQ(EntryKeyOfCode(39), EntryKey::Other);  // right arrow
    EXPECT_EQ(EntryKeyOfCode(8), EntryKey::Backspace);

    const int row = AddRow(5, "Speed", 0, 1000, 0, 1000, 4, "120");
    // Backspace in an unedited box edits the shown text.
    Update_value_KeyDown(entry, row, EntryKey::Backspace);
    // Backspace keeps the shown text and marks the row edited.
    EXPECT_EQ(BoxText(0), "120");
    EXPECT_TRUE(Edited(0));
    Update_value_Change(entry, row, "12");
    // Esc puts back the value the row showed.
    Update_value_KeyDown(entry, row, EntryKey::Esc);
    EXPECT_EQ(BoxText(0), "120");
    EXPECT_FALSE(Edited(0));
    EXPECT_TRUE(FocusIn(row));
    // The first other key (the right arrow too) replaces the shown value.
    Update_value_KeyDown(entry, row, EntryKeyOfCode(39));
    EXPECT_EQ(BoxText(0), "");
    Update_value_Change(entry, row, "7");
    Update_value_KeyDown(entry, row, EntryKey::Other);
    // On a box that is already edited, the Other key no longer clears the text.
    EXPECT_EQ(BoxText(0), "7");  // edited now: kept
    Update_value_KeyDown(entry, row, EntryKey::Delete);
    // Delete leaves the row edited.
    EXPECT_TRUE(Edited(0));
    // Keys alone never send anything.
    EXPECT_TRUE(hostEnd.sent.empty());
}

struct EntryCase {
    const char* level;
    // Used as the variable id of the row.
    int32_t kind;
    const char* text;
    int32_t min, max, dbMin, dbMax;
    std::optional<int> sent;  // the value the write carries; nullopt: refused
    const char* english;      // status text after a refusal ("" when unchanged)
    const char* chinese;
    const char* shownAfter;  // the box after the entry
};

TEST_F(ValueEntry, ValidationByLevelKindAndText)
{
    const std::string name = FixedWidthText("Max Speed", kNameWidth);
    // Each case runs in both languages. "12.5" sends 12 and "13.5" sends 14, so halves go to the
    // even number. Kind 177 takes off 150, so "250" is checked and sent as 100. A nullptr status
    // means the status text stays as it was.
    const EntryCase cases[] = {
        {"2",
         5,
         "101",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\n数值超过上限\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2",
         5,
         "-1",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\n数值低于下限\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2", 5, "100", 0, 100, 0, 100, 100, "", "", "100"},
        {"2", 5, "12.5", 0, 100, 0, 100, 12, "", "", "12"},
        {"2", 5, "13.5", 0, 100, 0, 100, 14, "", "", "14"},
        {"2", 5, " 7 ", 0, 100, 0, 100, 7, "", "", "7"},
        // Levels "0" and "1" narrow to the database limits inside the controller's.
        {"0",
         5,
         "600",
         0,
         1000,
         10,
         500,
         {},
         "\r\nEnter 10 - 500",
         "Max \r\n数值超过上限\r\n请输入10 - 500 之间的数 ",
         "50"},
        {"1",
         5,
         "5",
         0,
         1000,
         10,
         500,
         {},
         "\r\nEnter 10 - 500",
         "Max \r\n数值低于下限\r\n请输入10 - 500 之间的数 ",
         "50"},
        {"0", 5, "600", 0, 1000, 2000, 3000, 600, "", "", "600"},
        {"2", 5, "600", 0, 1000, 10, 500, 600, "", "", "600"},
        // Offset kinds check the typed value less 150 and send it so.
        {"2", 177, "250", 0, 100, 0, 100, 100, "", "", "250"},
        {"2",
         177,
         "251",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\n数值超过上限\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2",
         177,
         "149",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\n数值低于下限\r\n请输入0 - 100 之间的数 ",
         "50"},
        // Not a number, empty, beyond 32 bits.
        {"2", 5, "", 0, 100, 0, 100, {}, "\r\nEnter 0 - 100", "Max \r\nEMPTY\r\n请输入0 - 100 之间的数 ", "50"},
        {"2",
         5,
         "1,5",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\nNOT NUMERIC\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2",
         5,
         "0x10",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\nNOT NUMERIC\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2",
         5,
         "12a",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\nNOT NUMERIC\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"2", 5, "5.", 0, 100, 0, 100, {}, "\r\nEnter 0 - 100", "Max \r\nNOT NUMERIC\r\n请输入0 - 100 之间的数 ", "50"},
        {"2",
         5,
         "99999999999",
         0,
         100,
         0,
         100,
         {},
         "\r\nEnter 0 - 100",
         "Max \r\n数值超过上限\r\n请输入0 - 100 之间的数 ",
         "50"},
        {"3", 5, "99999999999", 0, 100, 0, 100, {}, nullptr, nullptr, "50"},
        // Production level: no limits.
        {"3", 5, "5000", 0, 100, 0, 100, 5000, "", "", "5000"},
    };
    for (bool chinese : {false, true})
        for (const EntryCase& c : cases) {
            SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.kind) + " '" + c.text + "' " +
                         (chinese ? "CHIN" : "ENGL"));
            rows.clear();
            hostEnd.sent.clear();
            boxes.boxes.clear();
            // A marker: cases that leave the status untouched must still read "before".
            mainWindow.status = "before";
            values.CommState = ST_UPDATE_MODE;
            SetLevel(c.level);
            SetChinese(chinese);
            // Controller index 9, which becomes the first byte of the write.
            const int row = AddRow(c.kind, "Max Speed", c.min, c.max, c.dbMin, c.dbMax, 9, "50");
            Type(row, c.text);
            // Returns true when the entry is refused, so the focus stays in the box.
            const bool keep = Update_value_Validate(entry, row);
            EXPECT_EQ(BoxText(0), c.shownAfter);
            EXPECT_FALSE(Edited(0));
            if (c.sent) {
                EXPECT_FALSE(keep);
                const auto writes = hostEnd.SentTo(0x00B);
                ASSERT_EQ(writes.size(), 1u);
                // The drive write carries the controller index, then the value high byte first.
                EXPECT_EQ(Bytes(writes[0]), (std::vector<uint8_t>{9, uint8_t(*c.sent >> 8), uint8_t(*c.sent)}));
                EXPECT_EQ(values.CommState, ST_UPDATE_REPLY_WAIT);
                EXPECT_TRUE(boxes.boxes.empty());
                // Sent once: leaving the box again sends nothing.
                EXPECT_FALSE(Update_value_Validate(entry, row));
                EXPECT_EQ(hostEnd.SentTo(0x00B).size(), 1u);
                continue;
            }
            EXPECT_TRUE(keep);
            EXPECT_TRUE(hostEnd.sent.empty());
            EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
            const char* expected = chinese ? c.chinese : c.english;
            // An English refusal text follows the padded name, while the Chinese text stands
            // alone. A case with no text expects "before".
            const std::string status = expected ? (chinese ? std::string(expected) : name + expected) : "before";
            EXPECT_EQ(mainWindow.status, status);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, status);
            EXPECT_EQ(boxes.boxes[0].title, chinese ? "无效输入" : "Invalid Entry");
            EXPECT_EQ(boxes.boxes[0].style.icon, ui::BoxIcon::Critical);
            // The interval that the refusal leaves the engine on.
            EXPECT_EQ(engineTick.IntervalMs(), 100);
            EXPECT_TRUE(FocusIn(row));
        }
}

TEST_F(ValueEntry, NarrowedLimitsStayForLaterEntries)
{
    SetLevel("0");
    const int row = AddRow(5, "Speed", 0, 1000, 10, 500, 4, "50");
    Type(row, "600");
    EXPECT_TRUE(Validate_field1(entry, row));
    // The narrowed limits (10 to 500) are written back into the definition, so the next entry is
    // checked against them.
    EXPECT_EQ(cfg.ParamDefs.Find(5)->MinValue, 10);
    EXPECT_EQ(cfg.ParamDefs.Find(5)->MaxValue, 500);
}

TEST_F(ValueEntry, TheEngineRunsNoStepWhileTheInvalidEntryBoxIsOpen)
{
    const int row = AddRow(5, "Speed", 0, 100, 0, 100, 4, "50");
    bool timerRanDuringBox = true;
    // Records whether the engine timer runs while the box is open; the timer must be stopped then
    // and running again afterwards.
    boxes.whileOpen = [&] { timerRanDuringBox = engineTick.Active(); };
    Type(row, "101");
    Update_value_KeyDown(entry, row, EntryKey::Enter);
    EXPECT_FALSE(timerRanDuringBox);
    EXPECT_TRUE(engineTick.Active());
    EXPECT_EQ(engineTick.IntervalMs(), 100);
}

TEST_F(ValueEntry, EnterSendsAndKeepsTheFocusUpMovesWithinThePage)
{
    // Eleven rows with the default page limit of ten: row 10 is the first row of page 2.
    for (int k = 0; k < 11; ++k) AddRow(5 + k, "Speed", 0, 100, 0, 100, 4 + k, "50");
    m.Focus.control.clear();
    Type(1, "61");
    Update_value_KeyDown(entry, 1, EntryKey::Enter);
    // The focus name was cleared, so an empty name after Enter means the focus did not move.
    EXPECT_TRUE(m.Focus.control.empty());  // the focus stays where it is
    EXPECT_EQ(hostEnd.SentTo(0x00B).size(), 1u);
    Type(1, "62");
    Update_value_KeyDown(entry, 1, EntryKey::Up);
    EXPECT_TRUE(FocusIn(0));
    // Row 10 is the first of page 2: the row above is on another page.
    values.CurrentPage = 2;
    m.Focus.control.clear();
    Type(10, "63");
    Update_value_KeyDown(entry, 10, EntryKey::Up);
    EXPECT_TRUE(m.Focus.control.empty());
}

TEST_F(ValueEntry, CrWriteCarriesTheNodeFirst)
{
    values.DriveSelected = 0;
    SelectCr(2);
    const int row = AddRow(5, "Speed", 0, 1000, 0, 1000, 17, "50");
    Type(row, "300");
    EXPECT_FALSE(Validate_field1(entry, row));
    const auto writes = hostEnd.SentTo(0x30B);
    ASSERT_EQ(writes.size(), 1u);
    // Node 2, index 17, then 300 as 0x01 0x2C.
    EXPECT_EQ(Bytes(writes[0]), (std::vector<uint8_t>{2, 17, 0x01, 0x2C}));
    // The row whose write is waiting for its reply.
    EXPECT_EQ(m.onscreen_index, row);
}

TEST_F(ValueEntry, ARowWithoutAParameterSendsNothing)
{
    // A row with id 0; Page adds it with a blank name.
    const int row = AddRow(0, "", 0, 0, 0, 0, 0, "");
    Type(row, "5");
    EXPECT_FALSE(Validate_field1(entry, row));
    EXPECT_EQ(mainWindow.status, "Setup ID Code 0\r\n Was Not Recognized ");
    SetChinese(true);
    Type(row, "5");
    Validate_field1(entry, row);
    EXPECT_EQ(mainWindow.status, "参数代码 0\r\n 无法识别 ");
    EXPECT_TRUE(hostEnd.sent.empty());
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
}

TEST_F(ValueEntry, LockCodeForms)
{
    // Only a four-character code of letters and digits is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"abcd", true},
        {"1234", true},
        {"A1b2", true},
        {"abc", false},
        {"ab{d", false},
        {"ab d", false},
        {"abcde", false},
        {"\xC3\x84"
         "BCD",
         false},
    };
    // Without the four lock variables in the table nothing is sent; with
    // them the code goes to the lock states.
    for (int n = 0; n < 4; ++n) values.SetupValues[size_t(20 + n)].id = kLockCodeIds[size_t(n)];
    // Counts up to variable 30, so table indexes 20 to 23 are inside the table.
    values.TotalSetupVariables = 30;
    for (const auto& [text, good] : cases) {
        SCOPED_TRACE(text);
        rows.clear();
        boxes.boxes.clear();
        values.CommState = ST_UPDATE_MODE;
        const int row = AddRow(1080, "Lock 2", 48, 122, 48, 122, 21, "");
        Type(row, text);
        EXPECT_FALSE(Validate_field1(entry, row));
        EXPECT_FALSE(Edited(0));
        if (good) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(values.CommState, ST_UPDATE_LOCK0);
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(views.lock.write.chars[k], uint8_t(text[k]));
            // Each character gets the table index where its lock variable was found.
            EXPECT_EQ(views.lock.write.index, (std::array<int32_t, 4>{20, 21, 22, 23}));
            // The lock states are given the row that holds the entry.
            EXPECT_EQ(views.lock.write.row, row);
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, "Bad lock code\r\nShould be 4 numeric code or letter");
            EXPECT_EQ(boxes.boxes[0].title, DefaultBoxTitle());
            EXPECT_EQ(BoxText(0), "");
            EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
        }
    }
    EXPECT_TRUE(hostEnd.sent.empty());  // the lock states write, not the entry
}

TEST_F(ValueEntry, AMissingLockVariableSendsNothing)
{
    // Only three of the four lock ids are in the table.
    for (int n = 0; n < 3; ++n) values.SetupValues[size_t(20 + n)].id = kLockCodeIds[size_t(n)];
    values.TotalSetupVariables = 30;
    const int row = AddRow(1070, "Lock 1", 48, 122, 48, 122, 20, "");
    Type(row, "WXYZ");
    Validate_field1(entry, row);
    // The status names 1100, not the row's own id 1070.
    EXPECT_EQ(mainWindow.status, "Setup ID Code 1100\r\n Was Not Recognized ");
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
    EXPECT_EQ(BoxText(0), "");
}

TEST_F(ValueEntry, EditLockOpensOnlyWithTheMasterCodeSetting)
{
    const char* secret = "QWER";
    const int row = AddRow(5, "Speed", 0, 100, 0, 100, 4, "50");
    auto attempt = [&](const char* text) {
        // Each attempt starts locked, with the box disabled and no boxes recorded.
        m.EditUnlocked = kFalse;
        m.setupRows.value[0].Enabled = false;
        boxes.boxes.clear();
        Type(row, text);
        Validate_field1(entry, row);
        return m.EditUnlocked == kTrue;
    };
    // Unset first, so a value set outside the test is not read.
    unsetenv("HOST_MASTER_LOCK_CODE");
    EXPECT_FALSE(attempt("qwer"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Wrong lock code");
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
    setenv("HOST_MASTER_LOCK_CODE", secret, 1);
    EXPECT_FALSE(attempt("QWEX"));
    // The lower-case entry matches the upper-case setting.
    EXPECT_TRUE(attempt("qwer"));  // any case
    EXPECT_TRUE(m.setupRows.value[0].Enabled);
    EXPECT_TRUE(boxes.boxes.empty());
    // Unset again, so later tests do not see the setting.
    unsetenv("HOST_MASTER_LOCK_CODE");
    // The code is never shown nor sent.
    EXPECT_EQ(BoxText(0), "50");
    EXPECT_EQ(mainWindow.status.find("QWER"), std::string::npos);
    EXPECT_EQ(mainWindow.status.find("qwer"), std::string::npos);
    EXPECT_TRUE(hostEnd.sent.empty());
}

}  // namespace

namespace {

TEST_F(ValueEntry, ARefusedWriteShowsTheOldValueAnAcceptedOneStays)
{
    // Reads the real page from the machine, so the rows carry its variables and indexes.
    ReadSetupPage();
    const int row = RowOf(6);  // variable 6 of the simulated drive: value 6, limits 0..1000
    ASSERT_GE(row, 0);
    ASSERT_EQ(BoxText(row), "6");
    Command("refuse 1");
    Type(row, "61");
    EXPECT_FALSE(Update_value_Validate(entry, row));
    // The typed value stays in the box until the refusal arrives.
    EXPECT_EQ(BoxText(row), "61");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_POLL, 5'000));
    // The refusal puts back the value the row held before the entry.
    EXPECT_EQ(BoxText(row), "6");
    EXPECT_EQ(mainWindow.status, "Controller Update Error\r\nUndefined ( 0 )");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 20'000));

    Type(row, "62");
    EXPECT_FALSE(Update_value_Validate(entry, row));
    ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 5'000));
    // The accepted value becomes the definition's ValueText, and Esc then restores "62".
    EXPECT_EQ(cfg.ParamDefs.Find(6)->ValueText, "62");
    Update_value_KeyDown(entry, row, EntryKey::Other);
    Update_value_KeyDown(entry, row, EntryKey::Esc);
    EXPECT_EQ(BoxText(row), "62");
    const auto writes = hostEnd.SentTo(0x00B);
    ASSERT_EQ(writes.size(), 2u);  // each value once
    // On this page the controller index equals the row number, and 62 fits in the low byte.
    EXPECT_EQ(Bytes(writes[1]), (std::vector<uint8_t>{uint8_t(row), 0, 62}));
}

}  // namespace
