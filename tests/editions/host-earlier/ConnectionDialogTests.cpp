// The firmware download tool's connection dialog: the earlier host build's
// profile of the one dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "connection/Form2.h"
#include "editions/host-earlier/ConnectionDialog.h"
#include "editions/host-earlier/Editions.h"
#include "firmware/IAP.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

namespace {

class EarlierDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.UseAdapter(fake);
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            boxes.push_back({text, title});
        });
        ui::SetEndHandler([this](int) { ++ends; });
    }
    void TearDown() override { firmware::ResetIAPForTesting(); }
    // Builds a Form2 for the edition found by name in the earlier build's table, then runs
    // Form_Load as the program would. Form_Load alone decides whether the dialog waits or connects
    // at once. The table is static, so it is built once and shared by every test.
    std::unique_ptr<Form2> Dialog(const std::string& name)
    {
        static EditionTable table = host_earlier::Ombril_Yantel_CAN_IAPEditions();
        auto d = std::make_unique<Form2>(fake, Conn(), EditionFor(table, name));
        d->Form_Load();
        return d;
    }
    // Reads back the text of each List1 line, where the dialog logs each failure message after
    // showing it in a box.
    std::vector<std::string> ListEntries(const Form2& d) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.List1->count(); ++i) out.push_back(d.List1->item(i)->text().toStdString());
        return out;
    }

    FakeAdapter fake;
    HostHarness harness;  // a failed start loads the hidden detection window
    std::vector<std::pair<std::string, std::string>> boxes;
    // Counts calls of the end handler; the int it is passed is not checked.
    int ends = 0;
};

// Under the DEV name, Form_Load leaves the dialog waiting for the user without making any adapter
// call. Its labels, frames and combo items carry the texts checked pair by pair below.
TEST_F(EarlierDialog, ChineseDesignTextsAndWaitsUnderDev)
{
    auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
    EXPECT_TRUE(d->WaitsForUser());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ("CAN_USB Setting", d->windowTitle().toStdString());
    const std::vector<std::pair<QString, QString>> texts = {
        {d->Frame2->title(), "设备参数"},     {d->Label9->text(), "设备类型："},
        {d->Label10->text(), "CAN通道："},    {d->Frame3->title(), "初始化CAN参数"},
        {d->Label1->text(), "验收码："},      {d->Label2->text(), "屏蔽码："},
        {d->Label8->text(), "定时器0："},     {d->Label11->text(), "定时器1："},
        {d->Label12->text(), "滤波方式："},   {d->Label13->text(), "模式："},
        {d->Combo2->itemText(0), "通道1"},    {d->Combo6->itemText(2), "只接收扩展帧"},
        {d->Combo7->itemText(2), "自测模式"}, {d->Confirm->text(), "OK"},
    };
    // Each pair is (shown, expected), checked with EXPECT_EQ rather than ASSERT, so one wrong text
    // does not hide the others.
    for (const auto& [shown, expected] : texts) EXPECT_EQ(expected, shown);
}

// Without the DEV suffix, Form_Load performs the OK itself: one open, the download window made and
// shown, the dialog hidden and no message box.
TEST_F(EarlierDialog, OtherNamesConnectAtOnceAndOpenTheDownloadWindow)
{
    auto d = Dialog("Ombril_Yantel_CAN_IAP");
    EXPECT_FALSE(d->WaitsForUser());
    EXPECT_EQ(1, fake.Count("open"));
    ASSERT_TRUE(firmware::IAPMade());
    EXPECT_TRUE(firmware::TheIAP().isVisible());
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->ShownAfterLoad());  // not shown again once hidden
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(0, d->List1->count());
    EXPECT_EQ(1, Conn().AdapterOpen);
    // The record of the OK stays in the connection state.
    EXPECT_EQ(0xFFFFFFFFu, uint32_t{Conn().InitRecord.AcceptanceMask});  // a copy: the record is packed
    // Nothing was edited, so these values are the ones the dialog starts with.
    EXPECT_EQ(0x1C, Conn().InitRecord.BusTiming1);
    EXPECT_EQ(1, Conn().InitRecord.FilterMode);
}

TEST_F(EarlierDialog, SecondChannelEntryOnlyOnce)
{
    auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
    Conn().DialogActivated = -1;
    d->Combo1->setCurrentIndex(0);
    EXPECT_EQ(1, d->Combo2->count());
    d->Combo1->setCurrentIndex(1);
    // Combo1_Click is called twice on purpose: the second call must not add the second channel
    // entry again, so the count stays at 2.
    d->Combo1_Click();
    d->Combo1_Click();
    ASSERT_EQ(2, d->Combo2->count());
    EXPECT_EQ("通道2", d->Combo2->itemText(1).toStdString());
}

TEST_F(EarlierDialog, FailuresKeepTheDialogOpen)
{
    // One failing step per row: each result is 0 for a failure and 1 for success. The row also
    // holds the message expected, the AdapterOpen value expected afterwards and the close calls
    // this OK should make.
    struct Row {
        const char* name;
        int32_t open, init, start;
        const char* text;
        int adapterOpen;
        int closes;  // by this OK
    };
    const Row rows[] = {
        {"open", 0, 1, 1, "打开设备错误", 0, 0},
        {"init", 1, 0, 1, "初始化CAN错误", 0, 1},  // the opened device is released
        {"start", 1, 1, 0, "启动CAN错误", 1, 0},   // the adapter stays open
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fake.calls.clear();
        boxes.clear();
        // Clears the connection state between rows, so the adapter left open by one row does not
        // reach the next.
        harness.ResetConnection();
        auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
        d->show();
        fake.openResult = r.open;
        fake.initResult = r.init;
        fake.startResult = r.start;
        d->Confirm->click();
        // Each failure gives exactly one message box with an empty title, and its text is also the
        // only List1 entry.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(r.text, boxes[0].first);
        EXPECT_EQ("", boxes[0].second);
        EXPECT_EQ(std::vector<std::string>{r.text}, ListEntries(*d));
        EXPECT_EQ(r.adapterOpen, Conn().AdapterOpen);
        EXPECT_EQ(r.closes, fake.Count("close"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(0, ends);
        EXPECT_FALSE(firmware::IAPMade());
        // After a failed start the next OK only closes; the one after that tries again.
        fake.openResult = fake.initResult = fake.startResult = 1;
        const int opens = fake.Count("open");
        // Only the start row leaves AdapterOpen at 1. There, the next OK makes no open and no box;
        // it only sets AdapterOpen back to 0, so a retry needs one more OK.
        if (r.adapterOpen == 1) {
            d->Confirm->click();
            EXPECT_EQ(opens, fake.Count("open"));
            EXPECT_EQ(0, Conn().AdapterOpen);
            EXPECT_EQ(1u, boxes.size());
        }
        d->Confirm->click();
        EXPECT_EQ(opens + 1, fake.Count("open"));
        EXPECT_TRUE(firmware::IAPMade());
        EXPECT_FALSE(d->isVisible());
        // Removes the download window made by the successful retry, so the next row begins with
        // IAPMade() false.
        firmware::ResetIAPForTesting();
    }
}

// Text5 becomes BusTiming0, one byte. "100" has three hex digits, so it is refused with a message
// before the adapter is called at all.
TEST_F(EarlierDialog, TextThatDoesNotFitIsRefusedBeforeOpening)
{
    auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
    d->Text5->setText("100");
    d->Confirm->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("定时器0必须为十六进制字节 (00 至 FF)", boxes[0].first);
    EXPECT_TRUE(fake.calls.empty());
    // Edited to fit, the same record reaches the adapter.
    d->Text5->setText("03");
    d->Text2->setText("12345678");
    d->Confirm->click();
    // After the edits, "03" reaches BusTiming0 as 3 and Text2 becomes AcceptanceCode. The same
    // record is both passed to init and kept in Conn().InitRecord.
    ASSERT_EQ(1u, fake.initRecords.size());
    EXPECT_EQ(3, fake.initRecords[0].BusTiming0);
    EXPECT_EQ(0x12345678u, uint32_t{fake.initRecords[0].AcceptanceCode});
    EXPECT_EQ(0x12345678u, uint32_t{Conn().InitRecord.AcceptanceCode});
}

TEST_F(EarlierDialog, HexadecimalReadingOfTheHostCommunicator)
{
    // Up to four digits: a signed 16-bit number; five to eight: the pattern.
    struct Row {
        const char* text;
        uint32_t value;
    };
    for (const Row& r : {Row{"8000", 0xFFFF8000u}, Row{"7FFF", 0x7FFFu}, Row{"18000", 0x18000u}, Row{"", 0u}}) {
        SCOPED_TRACE(r.text);
        fake.initRecords.clear();
        harness.ResetConnection();
        auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
        // Text3 feeds AcceptanceMask. For example, "8000" is read as the 16-bit value -32768,
        // which widens to 0xFFFFFFFF8000 truncated to 32 bits, 0xFFFF8000. "18000" keeps its bits,
        // and empty text gives 0.
        d->Text3->setText(r.text);
        d->Confirm->click();
        ASSERT_EQ(1u, fake.initRecords.size());
        EXPECT_EQ(r.value, uint32_t{fake.initRecords[0].AcceptanceMask});
        firmware::ResetIAPForTesting();
    }
}

// Closing the dialog while it waits under DEV calls the end handler exactly once.
TEST_F(EarlierDialog, ClosingTheWaitingDialogEndsTheProgram)
{
    auto d = Dialog("Ombril_Yantel_CAN_IAP DEV");
    d->show();
    d->close();
    EXPECT_EQ(1, ends);
}

}  // namespace
