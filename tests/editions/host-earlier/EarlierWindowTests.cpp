// The earlier build's main window: its load by access level, its narrower
// layout without the identity frame and the number column, the four-row
// runtime frame, the mode area at 20 and the paging geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/link/protocol/EngineStates.h"
#include "host/views/Wardex.h"
#include "tests/host_views/ViewsFixture.h"
#include "ui/Forms.h"

using namespace host;

namespace {

const WardexDesign& EarlierDesign()
{
    return host_earlier::EarlierHostBuild().design;
}

class EarlierWindow : public ViewsTest {
protected:
    EarlierWindow() : ViewsTest(EarlierDesign()) {}
};

TEST_F(EarlierWindow, LoadByAccessLevelAndLanguage)
{
    struct Case {
        const char* level;
        const char* caption;
        const char* version;
    } cases[] = {
        {"1", "Velkor HOST (CAN)", "Velkor Host    \r\nVersion 2.02"},
        {"0", "Custom", "Velkor Host Custom\r\nVersion 2.02"},
        {"2", "Velkor HOST (CAN) Engineering", "Velkor Host Eng\r\nVersion 2.02"},
        {"3", "Velkor HOST (CAN) PRODUCTION", "Velkor Host PRODUCTION\r\nVersion 2.02"},
        {"", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
        {"4", "Velkor_Host_CAN", "Velkor Host\r\nVersion 1.02\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        WardexCore w(link, config, EarlierDesign());
        config.access = c.level;
        w.Form_Load();
        EXPECT_EQ(w.model.Window.Text, c.caption);
        EXPECT_EQ(w.model.Version.Text, c.version);
        EXPECT_EQ(w.model.Window.Width, 3950);
        EXPECT_EQ(w.model.Window.Height, 7988);
        EXPECT_EQ(w.model.Runtime_mon_frame.Text, "         RUNTIME MONITOR");
    }
    config.language = "CHIN";
    core.Form_Load();
    EXPECT_EQ(m.Mode_frame.Caption, "模式选择");
    EXPECT_EQ(m.Runtime_mon_frame.Text, "        实时数据显示");
}

TEST_F(EarlierWindow, ModeScreenPutsFramesAtTwentyAndShowsTheFourRowFrame)
{
    core.Form_Load();
    struct Case {
        int16_t code;
        ui::PlacedControl* frame;
    } cases[] = {{ST_UPDATE_MODE, &m.Update_frame},
                 {ST_RUNTIME_MON_MODE, &m.Runtime_mon_frame},
                 {ST_EEPROM_XFER_MODE, &m.EE_xfer_frame},
                 {ST_VERIFY_BOOTLOAD_MODE, &m.FW_xfer_frame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        values.CommState = c.code;
        m.ModeChanged = kTrue;
        core.ShowModeScreen();
        EXPECT_EQ(c.frame->Left, 20);
        EXPECT_EQ(c.frame->Top, 3910);
        EXPECT_TRUE(c.frame->Visible);
    }
    // The runtime mode: the four rows keep their design texts, the window
    // grows to the frame's height and 4340.
    values.CommState = ST_CONNECTED;
    core.Runtime_mon_mode_Click();
    EXPECT_TRUE(m.Runtime_mon_frame.Visible);
    EXPECT_EQ(m.Runtime_mon_frame.Width, 3855);
    EXPECT_EQ(m.Window.Height, 7595);
    EXPECT_EQ(m.RT_D[0].Text, " ");  // the layout before 400 blanked them
}

TEST_F(EarlierWindow, PagingWithoutTheNumberColumn)
{
    struct Case {
        int rows;
        int clicks;  // "Next"
        int page, shownRows, frameHeight, windowHeight, buttonTop;
        bool prev, next;
    } cases[] = {
        {1, 0, 1, 1, 680, 5200, 3850, false, false},   {10, 0, 1, 10, 3830, 8350, 3850, false, false},
        {11, 0, 1, 10, 4230, 8700, 3850, false, true}, {11, 1, 2, 1, 1080, 5550, 700, true, false},
        {25, 1, 2, 10, 4230, 8700, 3850, true, true},  {25, 2, 3, 5, 2480, 6950, 2100, true, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.rows) + " rows, page " + std::to_string(c.page);
        Build(Ids(c.rows));
        for (int k = 0; k < c.clicks; ++k) core.CMD_Next_Click();
        EXPECT_EQ(values.CurrentPage, c.page) << what;
        EXPECT_EQ(VisibleRows(), c.shownRows) << what;
        EXPECT_EQ(m.Update_frame.Width, 3835) << what;
        EXPECT_EQ(m.Update_frame.Height, c.frameHeight) << what;
        EXPECT_EQ(m.Window.Height, c.windowHeight) << what;
        if (c.next || c.prev) {
            EXPECT_EQ(m.CMD_Next.Top, c.buttonTop) << what;
            EXPECT_EQ(m.CMD_Next.Left, 2710) << what;
        }
        EXPECT_EQ(m.CMD_Prev.Visible, c.prev) << what;
        EXPECT_EQ(m.CMD_Next.Visible, c.next) << what;
        for (size_t r = 0; r < size_t(c.rows); ++r) {
            if (!m.setupRows.value[r].Visible) continue;
            EXPECT_EQ(m.setupRows.name[r].Left, 120) << what;
            EXPECT_EQ(m.setupRows.value[r].Left, 2000) << what;
            EXPECT_EQ(m.setupRows.unit[r].Left, 2710) << what;
            EXPECT_FALSE(m.setupRows.number[r].Visible) << what;
        }
    }
}

// ---- The Qt form ------------------------------------------------------------

class EarlierForm : public LinkTest {
protected:
    std::unique_ptr<Wardex> w;
    void SetUp() override
    {
        LinkTest::SetUp();
        config.access = "2";
        w = std::make_unique<Wardex>(link, config, EarlierDesign());
        w->Load();
        w->model.Mode_frame.Visible = true;
        w->Sync();
    }
    // Visible controls whose right edge lies past the window's width.
    std::vector<std::string> PastTheRightEdge() const
    {
        std::vector<std::string> out;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(w.get()) || c->objectName().isEmpty()) continue;
            const int right = c->mapTo(w.get(), QPoint(c->width(), 0)).x();
            if (right > ui::Px(3950)) out.push_back(c->objectName().toStdString());
        }
        return out;
    }
};

TEST_F(EarlierForm, ControlsTheEarlierWindowDoesNotHave)
{
    for (const char* name : {"Frame3", "FirmwareText", "STM8_Ver", "code_checksum", "EE_checksum", "CustomerID",
                             "Runtime_mon_frame_old", "Runtime_Prev", "Runtime_Next"})
        EXPECT_EQ(w->findChild<QWidget*>(name), nullptr) << name;
    ASSERT_NE(w->Version, nullptr);
    EXPECT_EQ(w->Version->parentWidget(), w.get());
    EXPECT_EQ(w->Image1->parentWidget(), w.get());
    EXPECT_GT(w->type_n_version->y(), w->Version->y() + w->Version->height() - 1);
    // The four-row frame is the runtime frame.
    const char* const rows[4] = {"000 111 222 333", "444 555 666 777", "888 999 000 111", "222 333 444 555"};
    const char* const labels[4] = {"   1 - 4", "   5 - 8", "  9 - 12", "13 - 16"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w->RT_D[i]->parentWidget(), w->Runtime_mon_frame);
        EXPECT_EQ(w->RT_D[i]->text().toStdString(), rows[i]);
        EXPECT_EQ(w->RT_L[i]->text().toStdString(), labels[i]);
    }
    EXPECT_EQ(w->Option1->parentWidget()->objectName(), "Frame1");
    EXPECT_EQ(w->Option1->text().toStdString(), "Dec");
    EXPECT_EQ(w->Option2->text().toStdString(), "Hex");
    // A page of setup rows: no number column.
    SelectDrive();
    values.TotalSetupVariables = 3;
    for (int i = 0; i < 3; ++i) values.SetupValues[size_t(i)] = {i + 1, 100, 0, "5"};
    w->core.CopySetupTable();
    w->core.ShowSetupPage();
    w->Sync();
    EXPECT_NE(w->findChild<QWidget*>("Update_value(0)"), nullptr);
    EXPECT_EQ(w->findChild<QWidget*>("Parameter_number(0)"), nullptr);
}

TEST_F(EarlierForm, NothingReachesPastTheRightEdge)
{
    const int16_t modes[] = {ST_CONNECTED, ST_UPDATE_MODE, ST_RUNTIME_MON_MODE, ST_EEPROM_XFER_MODE,
                             ST_VERIFY_BOOTLOAD_MODE};
    WardexModel& m = w->model;
    for (int16_t code : modes) {
        SCOPED_TRACE(code);
        values.CommState = code;
        m.ModeChanged = kTrue;
        w->core.ShowModeScreen();
        // Every control a transfer or an upgrade shows in its frame.
        for (ui::PlacedControl* c :
             {&m.EE_save_textbox, static_cast<ui::PlacedControl*>(&m.EE_write_fileselect), &m.EE_xfer_button,
              static_cast<ui::PlacedControl*>(&m.FW_write_fileselect), &m.FW_xfer_button})
            c->Visible = true;
        w->Sync();
        EXPECT_EQ(PastTheRightEdge(), std::vector<std::string>{});
    }
}

}  // namespace
