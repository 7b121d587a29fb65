// Florix Diagnostic Tool's start: its editions by file name, the dialog's
// Chinese design captions beside English messages, " DEV" waiting with no
// monitor loaded, and a good start opening the output-test monitor alone.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "connection/Form2.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "editions/output-test/Editions.h"
#include "editions/output-test/OutputTestBuild.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

// Each case appends a suffix to this name, and a started monitor window must carry it as its title
// without the suffix.
constexpr const char* kName = "Florix Diagnostic Tool V1.7";

// SetUp routes every message box into boxes, counts program ends and makes pauses return at once,
// so each test reads what was said from these fields. Load builds the dialog with the edition
// chosen from the name, and Calls counts what the fake adapter was asked to do.
class OutputTestStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            boxes.push_back({text, title});
        });
        ui::SetEndHandler([this](int) { ++ends; });
        ui::SetPauseHandler([](int) {});
    }
    // Form_Load runs inside Load, so for a name that connects, the adapter calls and the monitor
    // window already exist when Load returns.
    connection::Form2& Load(const std::string& name)
    {
        dialog = std::make_unique<connection::Form2>(fake, connection::Conn(),
                                                     connection::EditionFor(output_test::OutputTestEditions(), name));
        dialog->Form_Load();
        return *dialog;
    }
    // Counts the fake adapter's recorded calls with this name; a good start expects exactly one
    // "start".
    int Calls(const char* name) const
    {
        int n = 0;
        for (const auto& c : fake.calls) n += c.name == name;
        return n;
    }

    void TearDown() override { dialog.reset(); }

    FakeAdapter fake;
    // Declared after fake so that the adapter it is given is already constructed; swapping these
    // two members would break that.
    MonitorWindowHarness harness{fake};
    std::unique_ptr<connection::Form2> dialog;
    std::vector<std::pair<std::string, std::string>> boxes;  // text, title
    int ends = 0;
};

TEST_F(OutputTestStart, DevWaitsAndEveryOtherNameConnectsInEnglish)
{
    ASSERT_EQ(2u, output_test::OutputTestEditions().size());
    // Each pair is a suffix and whether that name connects without waiting. Only " DEV" exactly
    // waits; " dev" and ".exe" connect, so the match is case-sensitive and exact.
    const std::pair<const char*, bool> names[] = {
        {"", true}, {" DEV", false}, {" ENG", true}, {" COM", true}, {".exe", true}, {" dev", true},
    };
    for (const auto& [suffix, connects] : names) {
        const std::string name = kName + std::string(suffix);
        SCOPED_TRACE(name);
        Load(name);
        EXPECT_EQ(0, connection::Conn().ChineseTexts);
        EXPECT_EQ(!connects, dialog->WaitsForUser());
        // Nothing of the monitor before a good start: no window, no tick, no frame.
        EXPECT_EQ(connects, Form1Loaded());
        // The waiting edition must not touch the adapter before OK. After Confirm_Click it has to
        // reach the same started window as a name that connects at once.
        if (!connects) {
            EXPECT_TRUE(fake.calls.empty());
            dialog->Confirm_Click();
        }
        ASSERT_TRUE(Form1Loaded());
        Form1& f = TheForm1();
        EXPECT_EQ(&output_test::OutputTestBuild(), &f.core.Build());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ("CAN Startup Successfully", f.core.m.Text1.Text);
        EXPECT_EQ(kName, f.windowTitle().toStdString());
        EXPECT_EQ(nullptr, f.Control_Panel);
        EXPECT_FALSE(f.HasForm3());  // the panel only with its first use
        EXPECT_TRUE(f.Timer1->isActive());
        EXPECT_EQ(1, Calls("start"));
        // Dropping the dialog, advancing the harness and clearing the recorded calls keeps each
        // row's "start" count and window separate from the previous row's.
        dialog.reset();
        harness.NextRow();
        fake.calls.clear();
    }
    // Across all six names a good start shows no box and never ends the program.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(0, ends);
}

TEST_F(OutputTestStart, ChineseDesignCaptions)
{
    connection::Form2& d = Load(kName + std::string(" DEV"));
    const std::pair<QWidget*, const char*> captions[] = {
        {d.Frame2, "设备参数"},    {d.Label9, "设备类型："}, {d.Label10, "CAN通道："}, {d.Frame3, "初始化CAN参数"},
        {d.Label1, "验收码："},    {d.Label2, "屏蔽码："},   {d.Label8, "定时器0："},  {d.Label11, "定时器1："},
        {d.Label12, "滤波方式："}, {d.Label13, "模式："},    {d.Confirm, "OK"},
    };
    for (const auto& [w, caption] : captions) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        EXPECT_EQ(caption, text.toStdString()) << w->objectName().toStdString();
    }
    auto items = [](QComboBox* c) {
        std::vector<std::string> all;
        for (int i = 0; i < c->count(); ++i) all.push_back(c->itemText(i).toStdString());
        return all;
    };
    EXPECT_EQ((std::vector<std::string>{"USB_CAN", "USB_CAN2"}), items(d.Combo1));
    EXPECT_EQ((std::vector<std::string>{"通道1", "通道2"}), items(d.Combo2));
    EXPECT_EQ((std::vector<std::string>{"接收所有类型", "只接收标准帧", "只接收扩展帧"}), items(d.Combo6));
    EXPECT_EQ((std::vector<std::string>{"正常模式", "只听模式", "自测模式"}), items(d.Combo7));
    EXPECT_EQ("00000000", d.Text2->text().toStdString());
    EXPECT_EQ("FFFFFFFF", d.Text3->text().toStdString());
    // "USB_CAN" then "USB_CAN2": the second channel comes back in English.
    connection::Conn().DialogActivated = -1;
    d.Combo1->setCurrentIndex(0);
    d.Combo1->setCurrentIndex(1);
    EXPECT_EQ((std::vector<std::string>{"通道1", "Channel2"}), items(d.Combo2));
}

TEST_F(OutputTestStart, FailuresInEnglishEndTheProgramWithoutAWindow)
{
    // A zero in open, init or start makes that step fail, as the rows show. An empty bindError
    // means the library loaded.
    struct Row {
        const char* name;
        int32_t open, init, start;
        const char* bindError;
        const char* text;  // the box's text begins so
    };
    const Row rows[] = {
        {"open", 0, 1, 1, "", "Open Device Error"},
        {"init", 1, 0, 1, "", "CAN Initialization error"},
        {"start", 1, 1, 0, "", "CAN Startup Error"},
        {"missing library", 0, 1, 1, "cannot load libControlCAN.so", "Open Device Error"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fake.openResult = r.open;
        fake.initResult = r.init;
        fake.startResult = r.start;
        fake.bindError = r.bindError;
        boxes.clear();
        ends = 0;
        connection::Form2& d = Load(kName);
        ASSERT_EQ(1u, boxes.size());
        // rfind with position 0 returns 0 only when the box text begins with r.text.
        EXPECT_EQ(0u, boxes[0].first.rfind(r.text, 0)) << boxes[0].first;
        // Only a non-empty load error must also appear inside the box text.
        if (*r.bindError) {
            EXPECT_NE(std::string::npos, boxes[0].first.find(r.bindError)) << boxes[0].first;
        }
        EXPECT_EQ("ERROR", boxes[0].second);
        ASSERT_EQ(1, d.List1->count());
        EXPECT_EQ(1, ends);
        // The monitor window may have been built, but after a failure it must not be shown.
        EXPECT_FALSE(Form1Loaded() && TheForm1().isVisible());
        dialog.reset();
        harness.NextRow();
    }
}

TEST_F(OutputTestStart, DevRefusesAnUnfitHexTextAndEndsWhenClosedWithoutOk)
{
    connection::Form2& d = Load(kName + std::string(" DEV"));
    // Nine hex digits, one more than the eight-digit default, so OK must refuse the value.
    d.Text2->setText("123456789");
    d.Confirm->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].first.rfind("Acceptance must be", 0)) << boxes[0].first;
    // After the refusal the dialog still waits: nothing has been sent to the adapter and no
    // monitor window exists.
    EXPECT_TRUE(d.WaitsForUser());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(Form1Loaded());
    // Closing the shown dialog without a good OK ends the program exactly once and still opens no
    // monitor window.
    d.show();
    d.close();
    EXPECT_EQ(1, ends);
    EXPECT_FALSE(Form1Loaded());
}

}  // namespace
