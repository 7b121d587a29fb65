// The lock-code states against the simulated machine: one write per
// character with its own index, the acceptance chain, refusals and silence.
#include "tests/host_values/HostValuesFixture.h"

using namespace host;

namespace {

// Runs against a CR1 controller whose four lock variables sit at table indexes 10 to 13.
class LockCode : public HostValues {
protected:
    int lockRow = -1;
    void SetUp() override
    {
        HostValues::SetUp();
        // The option is enabled before the lock-at command and before SelectCr.
        machine.Options().cr1 = true;
        Command("lock-at 10");
        SelectCr(1);
        values.TotalSetupVariables = 64;
        for (int n = 0; n < 4; ++n)
            cfg.ParamDefs.Find(kLockCodeIds[size_t(n)])->ParamName =
                FixedWidthText("Lock " + std::to_string(n + 1), kNameWidth);
        // Reads the page from the machine; variable 1090 must then be on row 12.
        ReadSetupPage();
        lockRow = RowOf(1090);
        ASSERT_EQ(lockRow, 12);
        ASSERT_EQ(BoxText(lockRow), "");  // the received character is not shown
    }
    // The payload of each controller write: node, table index, then the value in two bytes high
    // first. A lock character goes out as {1, index, 0, char}.
    std::vector<std::vector<uint8_t>> Writes() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const CanFrameRecord& f : hostEnd.SentTo(0x30B)) out.push_back(Bytes(f));
        return out;
    }
    // Validate_field1 sends nothing itself; it only moves to ST_UPDATE_LOCK0, and the engine's
    // later steps make the writes.
    void Enter(const std::string& code)
    {
        hostEnd.sent.clear();
        Type(lockRow, code);
        EXPECT_FALSE(Validate_field1(entry, lockRow));
        ASSERT_EQ(values.CommState, ST_UPDATE_LOCK0);
    }
    // Counts the table reads whose second payload byte equals index.
    int ReadsOfIndex(int index) const
    {
        int n = 0;
        for (const CanFrameRecord& f : hostEnd.SentTo(0x306)) n += f.Payload[1] == index;
        return n;
    }
};

TEST_F(LockCode, FourWritesEachAfterTheLastAcceptance)
{
    Enter("A1b2");
    const char* texts[] = {"Successful to update lock code 0", "Successful to update lock code 1",
                           "Successful to update lock code 2"};
    for (int n = 0; n < 3; ++n) {
        // For n = 0, 1 and 2 it waits for ST_UPDATE_LOCK1, LOCK3 and LOCK5. Each comes after one
        // more acceptance, with exactly n + 1 writes sent by then.
        ASSERT_TRUE(RunUntilState(int16_t(ST_UPDATE_LOCK1 + 2 * n), 5'000)) << n;
        EXPECT_EQ(mainWindow.status, texts[n]);
        EXPECT_EQ(Writes().size(), size_t(n + 1));  // the next goes only after this acceptance
    }
    ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 5'000));
    EXPECT_EQ(Writes(),
              (std::vector<std::vector<uint8_t>>{{1, 10, 0, 'A'}, {1, 11, 0, '1'}, {1, 12, 0, 'b'}, {1, 13, 0, '2'}}));
    EXPECT_EQ(mainWindow.status, "Setup Variable Updated successfully\r\n" + FixedWidthText("Lock 3", kNameWidth));
    EXPECT_EQ(BoxText(lockRow), "");  // the code leaves its box
    EXPECT_FALSE(Edited(lockRow));
    // The interval the states give the engine once it is back in update mode.
    EXPECT_EQ(engineTick.IntervalMs(), 300);
    // The machine's own record of CR1 writes as (index, value) pairs.
    const auto& writes = machine.HostSide().Cr(1).setupWrites;
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[3], (std::pair<int, int>{13, '2'}));
}

TEST_F(LockCode, ARefusalOfAnyCharacterAbandonsTheRestAndReadsThePageAgain)
{
    // For refused = r it waits in ST_UPDATE_LOCK0 + 2r with r writes accepted, then refuses the
    // next one. For example, r = 2 waits in LOCK4 and expects three writes in all.
    for (int refused = 0; refused < 4; ++refused) {
        SCOPED_TRACE(refused);
        boxes.boxes.clear();
        Enter("WXYZ");
        if (refused > 0) {
            ASSERT_TRUE(RunUntilState(int16_t(ST_UPDATE_LOCK0 + 2 * refused), 5'000));
        }
        Command("refuse 1 33");
        ASSERT_TRUE(RunUntilState(ST_UPDATE_POLL, 5'000));
        // ReadIndex 0: the page is read again from its first variable.
        EXPECT_EQ(values.ReadIndex, 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Controller Update error\r\nInvalid Page");
        // The title is the last path part of the name set through SetProgramInvocation in SetUp.
        EXPECT_EQ(boxes.boxes[0].title, "VELKOR_HOST_CAN");  // the program's name as started
        EXPECT_EQ(boxes.boxes[0].style.buttons, ui::BoxButtons::OkCancel);
        EXPECT_EQ(boxes.boxes[0].style.icon, ui::BoxIcon::Question);
        EXPECT_EQ(mainWindow.status, "Controller Update Error\r\nInvalid Page");
        EXPECT_EQ(BoxText(lockRow), "");
        ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 20'000));
        EXPECT_EQ(Writes().size(), size_t(refused + 1));  // none after the refused one
        EXPECT_GE(ReadsOfIndex(0), 1);                    // the page was read from its start
    }
}

TEST_F(LockCode, RetryIsNotClearedBetweenCharacters)
{
    Enter("ABCD");
    // Drops one reply: character 0 is resent once, and the retry count is left at 6.
    Command("drop 1");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_LOCK1, 5'000));
    EXPECT_EQ(Writes().size(), 2u);  // character 0 sent again once
    EXPECT_EQ(Writes()[0], Writes()[1]);
    EXPECT_EQ(values.retry, 6);
    // The second dropped reply hits character 1 while the retry count is still where character 0
    // left it. It gets no resend and ends in the poll state with the time-out text.
    Command("drop 1");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_POLL, 5'000));
    // Character 1 times out after its first five silent ticks: no resend.
    EXPECT_EQ(Writes().size(), 3u);
    EXPECT_EQ(mainWindow.status, "Timeout Waiting  \r\nfor Response ");
    EXPECT_EQ(values.ReadIndex, 0);
}

TEST_F(LockCode, ResendTextsByState)
{
    Enter("ABCD");
    Command("drop 1");
    // Waits for the resend itself, so the status shown is the resend text with its count.
    ASSERT_TRUE(timeline.RunUntil([this] { return Writes().size() == 2; }, 5'000));
    EXPECT_EQ(mainWindow.status, "Resending Update Command \r\n5");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 5'000));
    SetChinese(true);
    Enter("ABCD");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_LOCK2_WAIT, 5'000));
    // The retry count is forced to 0 before the drop, and the Chinese resend text then carries
    // ">5".
    values.retry = 0;
    Command("drop 1");
    ASSERT_TRUE(timeline.RunUntil([this] { return Writes().size() == 4; }, 5'000));
    EXPECT_EQ(mainWindow.status, "重新发送参数更新命令\r\n>5");
    ASSERT_TRUE(RunUntilState(ST_UPDATE_MODE, 5'000));
    EXPECT_EQ(mainWindow.status, "成功地更新了\r\n" + FixedWidthText("Lock 3", kNameWidth));
}

TEST_F(LockCode, ADriveWithoutReadLockVariablesSendsNothing)
{
    // Moves the lock variables to index 64. TotalSetupVariables then stops below them, so the page
    // read never reaches them.
    Command("lock-at 64");  // beyond the counted table, where no read reaches
    values.Cr1Selected = 0;
    Drive();
    ReadSetupPage();
    // A single row for lock variable 1070 with controller index 64.
    Page({{1070, "Lock 1", 48, 122, 48, 122, 64, ""}});
    hostEnd.sent.clear();
    lockRow = 0;
    Type(lockRow, "ABCD");
    Validate_field1(entry, lockRow);
    EXPECT_EQ(mainWindow.status, "Setup ID Code 1070\r\n Was Not Recognized ");
    EXPECT_EQ(values.CommState, ST_UPDATE_MODE);
    // Runs 500 ms and checks that no drive write goes out, not even later from the states.
    timeline.RunFor(500);
    EXPECT_TRUE(hostEnd.SentTo(0x00B).empty());
}

}  // namespace
