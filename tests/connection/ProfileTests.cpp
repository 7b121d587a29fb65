// The dialog driven by a profile of another kind of program: its own texts and
// reading rule, a start that opens a window of its own, failures that leave
// the dialog open. Nothing of the diagnostic tool is linked here.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "connection/Form2.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace connection;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            events.push_back("box:" + text + "|" + title);
        });
        ui::SetEndHandler([this](int) { events.push_back("end"); });
    }
    void TearDown() override
    {
        ui::SetMessageHandler([](const std::string&, const std::string&) {});
        ui::SetEndHandler([](int) {});
    }

    // A program whose dialog waits (or connects at once), shows Chinese texts
    // without a box title, opens `window` on success and stays open on failure.
    connection::Edition StayOpenEdition(bool connectWhileLoading)
    {
        connection::Edition e;
        e.suffix = " DEV";
        e.chineseTexts = true;
        e.connectWhileLoading = connectWhileLoading;
        e.dialog.captions.frame2 = "设备参数";
        e.dialog.captions.frame3 = "初始化CAN参数";
        e.dialog.captions.channels = {"通道1", "通道2"};
        e.dialog.messages = connection::SharedDialogMessages(true);
        e.dialog.messages.failureTitle.clear();
        // Up to four digits read as a signed 16-bit number, sign-extended.
        e.dialog.readHexField = [](const std::string& text, int bits, uint32_t& value) {
            if (!connection::ReadUnsignedHexField(text, bits, value)) return false;
            if (bits == 32 && text.size() <= 4 && value >= 0x8000) value |= 0xFFFF0000u;
            return true;
        };
        e.dialog.failureEndsProgram = false;
        e.dialog.started = [this](const connection::ConnectionState& conn) {
            events.push_back("started");
            window.setWindowTitle("stub");
            window.show();
            startedOpen = conn.AdapterOpen;
        };
        e.dialog.failed = [this](const connection::ConnectResult& r) {
            events.push_back("failed:" + std::to_string(int(r.outcome)) + " listed " +
                             std::to_string(dialog ? dialog->List1->count() : -1));
        };
        return e;
    }

    ProgramHarness harness;
    FakeAdapter fake;
    QWidget window;
    connection::Form2* dialog = nullptr;
    std::vector<std::string> events;
    int startedOpen = -1;
};

TEST_F(ProfileTest, FailureKeepsDialogOpenAndNextOkOpensTheProgramsWindow)
{
    connection::Form2 d(fake, connection::Conn(), StayOpenEdition(false));
    dialog = &d;
    d.Form_Load();
    ASSERT_TRUE(d.WaitsForUser());
    d.show();
    EXPECT_EQ("设备参数", d.Frame2->title().toStdString());
    EXPECT_EQ("初始化CAN参数", d.Frame3->title().toStdString());
    EXPECT_EQ("通道1", d.Combo2->itemText(0).toStdString());
    EXPECT_EQ(1, connection::Conn().ChineseTexts);
    EXPECT_TRUE(fake.calls.empty());

    fake.openResult = 0;
    d.Confirm->click();
    const std::vector<std::string> failure = {
        "box:打开设备错误|", "failed:" + std::to_string(int(connection::ConnectOutcome::OpenFailed)) + " listed 0"};
    EXPECT_EQ(failure, events);
    ASSERT_EQ(1, d.List1->count());
    EXPECT_EQ("打开设备错误", d.List1->item(0)->text().toStdString());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.WaitsForUser());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(connection::ConnectOutcome::OpenFailed, d.Result().outcome);

    events.clear();
    fake.openResult = 1;
    d.Text3->setText("FFFF");
    d.Confirm->click();
    EXPECT_EQ(std::vector<std::string>{"started"}, events);
    EXPECT_EQ(1, startedOpen);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.WaitsForUser());
    EXPECT_EQ(connection::ConnectOutcome::Started, d.Result().outcome);
    // The profile's reading rule built the record.
    ASSERT_EQ(1u, fake.initRecords.size());
    EXPECT_EQ(0xFFFFFFFFu, fake.initRecords[0].AcceptanceMask);
}

TEST_F(ProfileTest, FailedAutomaticStartLeavesDialogWaiting)
{
    fake.startResult = 0;
    connection::Form2 d(fake, connection::Conn(), StayOpenEdition(true));
    dialog = &d;
    d.Form_Load();
    EXPECT_TRUE(d.WaitsForUser());
    ASSERT_EQ(1, d.List1->count());
    EXPECT_EQ("启动CAN错误", d.List1->item(0)->text().toStdString());
    EXPECT_EQ(0, int(std::count(events.begin(), events.end(), "end")));
    EXPECT_FALSE(window.isVisible());

    // A text the profile's rule refuses is reported and listed; nothing opens.
    events.clear();
    fake.calls.clear();
    d.Text6->setText("100");
    d.Confirm->click();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("box:" + connection::SharedDialogMessages(true).fieldTooLarge[3] + "|", events[0]);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(d.WaitsForUser());
}

}  // namespace
