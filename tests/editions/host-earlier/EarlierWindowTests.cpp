// The earlier build's main window: its narrower layout without the identity
// frame and the number column, the four-row runtime frame and the mode area
// at 20 (its load by level and its paging run in the main window's tests'
// table of builds).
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

// Captions by level, the width and the paging geometry are in the main
// window's tests' table of builds.
TEST_F(EarlierWindow, FourRowFrameCaptionByLanguage)
{
    core.Form_Load();
    EXPECT_EQ(m.Window.Height, 7988);
    EXPECT_EQ(m.Runtime_mon_frame.Text, "         RUNTIME MONITOR");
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
