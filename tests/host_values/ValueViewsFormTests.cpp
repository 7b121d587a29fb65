// The main window's value boxes and error view as widgets (offscreen): keys,
// a refused entry holding the focus against a page button, the view's
// controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "host/link/DetectionValues.h"
#include "host/views/ValueViewsForm.h"
#include "host/views/Wardex.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/host_values/BoxRecorder.h"

using namespace host;

namespace {

class ValueForm : public LinkTest {
protected:
    // Working folder under the system temp directory; SetUp creates it and TearDown removes it
    // with everything in it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "host_value_form";
    std::unique_ptr<Wardex> w;
    std::unique_ptr<ValueViews> views;
    std::unique_ptr<ValueViewsForm> form;
    // Collects the message boxes the form shows, so the refused-entry test can count them and read
    // their titles.
    BoxRecorder boxes;

    void SetUp() override
    {
        LinkTest::SetUp();
        std::filesystem::create_directories(dir);
        // The access level is set to "2" both in the link's config and in Configuration() before
        // the window is built.
        config.access = "2";
        Configuration().AccessLevel = "2";
        // Parameter definitions 1 to 20 get names fitted to kNameWidth before Load reads them.
        for (int id = 1; id <= 20; ++id)
            Configuration().ParamDefs.Find(id)->ParamName = FixedWidthText("Name" + std::to_string(id), kNameWidth);
        w = std::make_unique<Wardex>(link, config);
        w->core.workingFolder = dir.string();
        w->Load();
        views = std::make_unique<ValueViews>(w->core, Configuration());
        form = std::make_unique<ValueViewsForm>(*w, *views);
        SelectDrive();
        // Eleven setup rows: row i has id i+1 and text 120+i, so row 0's box starts as "120", the
        // text that Esc and a refused entry bring back.
        values.TotalSetupVariables = 11;
        for (int i = 0; i < 11; ++i) values.SetupValues[size_t(i)] = {i + 1, 1000, 0, std::to_string(120 + i)};
        // The table is copied into the core before the page is shown from it.
        w->core.CopySetupTable();
        w->core.ShowSetupPage();
        // The update frame and window are marked visible and then Sync pushes the model onto the
        // widgets. The window is made active so that focus and key clicks reach the boxes.
        w->model.Update_frame.Visible = true;
        w->model.WindowVisible = true;
        w->Sync();
        QApplication::setActiveWindow(w.get());
    }
    void TearDown() override
    {
        // The form was built over *w and *views, so it is destroyed before them.
        form.reset();
        views.reset();
        w.reset();
        std::filesystem::remove_all(dir);
    }
    QLineEdit* Box(int row) { return w->Update_value[size_t(row)]; }
};

TEST_F(ValueForm, FirstKeyReplacesAndEscRestores)
{
    Box(0)->setFocus();
    // The first key in a box replaces its text rather than appending to it: "120" becomes "7", and
    // the edited flag is set.
    QTest::keyClick(Box(0), Qt::Key_7);
    EXPECT_EQ(Box(0)->text(), "7");
    EXPECT_TRUE(w->model.Update_value_Edited[0]);
    QTest::keyClick(Box(0), Qt::Key_Escape);
    EXPECT_EQ(Box(0)->text(), "120");
    EXPECT_FALSE(w->model.Update_value_Edited[0]);
    // The right arrow is a key like any other: the box is emptied.
    QTest::keyClick(Box(0), Qt::Key_Right);
    EXPECT_EQ(Box(0)->text(), "");
    // Enter and Return both map to entry key code 13; other keys such as Left map to 0.
    EXPECT_EQ(EntryKeyCodeOfQt(Qt::Key_Enter), 13);
    EXPECT_EQ(EntryKeyCodeOfQt(Qt::Key_Return), 13);
    EXPECT_EQ(EntryKeyCodeOfQt(Qt::Key_Left), 0);
}

TEST_F(ValueForm, ARefusedEntryKeepsTheFocusAndTheClickDoesNothing)
{
    ASSERT_TRUE(w->CMD_Next->isVisible());
    Box(0)->setFocus();
    // "5000" is refused when Next is clicked. One "Invalid Entry" box is shown, the page stays 1,
    // the box is restored to "120" and keeps the focus.
    QTest::keyClicks(Box(0), "5000");
    QTest::mouseClick(w->CMD_Next, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Invalid Entry");
    EXPECT_EQ(values.CurrentPage, 1);  // the page did not turn
    EXPECT_EQ(Box(0)->text(), "120");
    EXPECT_EQ(QApplication::focusWidget(), Box(0));
    // A valid entry lets the next click through.
    QTest::keyClicks(Box(0), "7");
    QTest::mouseClick(w->CMD_Next, Qt::LeftButton);
    EXPECT_EQ(values.CurrentPage, 2);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ValueForm, ErrorViewControls)
{
    ErrorViewFill fill;
    fill.errorTexts = {"0x4E - Brush Short-Circuit Protection", " ", " ", " ", " ", " ", " ", " "};
    // newestBox 1 is the first text box, Txt_error[0] (object name Txt_error1), and that is the
    // one drawn red.
    fill.newestBox = 1;
    fill.hourMeters = 86400;
    // 86400 hour-meter units break down to Days "1" and a width-padded Years "  0".
    fill.parts = BreakDownHourMeter(86400);
    views->window.ShowErrorView(fill);
    w->Sync();
    EXPECT_EQ(form->Txt_error[0]->objectName(), "Txt_error1");
    EXPECT_EQ(form->Txt_error[0]->text(), "0x4E - Brush Short-Circuit Protection");
    EXPECT_TRUE(form->Txt_error[0]->styleSheet().contains("rgb(255, 0, 0)"));
    EXPECT_EQ(form->Txt_Days->text(), "1");
    EXPECT_EQ(form->Txt_Years->text(), "  0");
    EXPECT_FALSE(form->CMD_Save->isVisibleTo(w->Error_HourMeter_mon_FRM));
    EXPECT_TRUE(w->Error_HourMeter_mon_FRM->isVisibleTo(w.get()));
    // Exit puts the link state back to ST_CONNECT and hides the error frame.
    QTest::mouseClick(form->CMD_Exit, Qt::LeftButton);
    EXPECT_EQ(values.CommState, ST_CONNECT);
    EXPECT_FALSE(w->Error_HourMeter_mon_FRM->isVisibleTo(w.get()));
}

}  // namespace
