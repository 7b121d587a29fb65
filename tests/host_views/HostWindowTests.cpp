// The main window's controls changed without typing or clicking, as a screen
// reader or an automation tool changes them through the accessibility
// interface or a program through the widgets' setters: the window acts on
// them as on the user's own.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "host/link/protocol/EngineStates.h"
#include "host/views/TransferForm.h"
#include "host/views/TransferViews.h"
#include "host/views/Wardex.h"
#include "tests/host_protocol/LinkFixture.h"

namespace {

void ToggleThroughAccessibility(QAbstractButton* b)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

void ReplaceThroughAccessibility(QLineEdit* box, const QString& text)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->editableTextInterface(), nullptr);
    a->editableTextInterface()->replaceText(0, int(box->text().size()), text);
}

class HostWindow : public LinkTest {
protected:
    host::Wardex w{link, config};
    host::TransferViews views{w.core};

    void SetUp() override
    {
        LinkTest::SetUp();
        host::AttachTransferForm(w, views);
        w.Sync();
    }
};

TEST_F(HostWindow, ModeOptionsSelectedWithoutAClickActAsClicked)
{
    struct Row {
        const char* how;
        std::function<void(QRadioButton*)> select;
        QRadioButton* option;
        const ui::OptionButton* model;
        int16_t state;  // the state its click handler enters
    };
    const auto toggle = [](QRadioButton* b) { ToggleThroughAccessibility(b); };
    const auto setChecked = [](QRadioButton* b) { b->setChecked(true); };
    const auto click = [](QRadioButton* b) { b->click(); };
    const Row rows[] = {
        {"accessibility toggle", toggle, w.Runtime_mon_mode, &w.model.Runtime_mon_mode, host::ST_RUNTIME_MON_MODE},
        {"setChecked", setChecked, w.Update_mode, &w.model.Update_mode, host::ST_UPDATE_POLL},
        {"accessibility toggle", toggle, w.Runtime_mon_mode, &w.model.Runtime_mon_mode, host::ST_RUNTIME_MON_MODE},
        // A click on the option already selected runs its handler again.
        {"click on the selected option", click, w.Runtime_mon_mode, &w.model.Runtime_mon_mode,
         host::ST_RUNTIME_MON_MODE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        values.CommState = host::ST_CONNECTED;
        r.select(r.option);
        EXPECT_EQ(values.CommState, r.state);
        EXPECT_TRUE(r.option->isChecked());
        for (const ui::OptionButton* m : {&w.model.Update_mode, &w.model.Runtime_mon_mode})
            EXPECT_EQ(m->Value, m == r.model);
    }
}

// "Copy" chosen and a file name given without typing: the panel has the name.
TEST_F(HostWindow, SetupFileNameSetWithoutTypingReachesThePanel)
{
    values.CommState = host::ST_CONNECTED;
    ToggleThroughAccessibility(w.EE_read_button);
    EXPECT_EQ(values.CommState, host::ST_EEPROM_READ_INIT);
    EXPECT_TRUE(w.model.EE_read_button.Value);
    ASSERT_TRUE(w.model.EE_save_textbox.Visible);

    ReplaceThroughAccessibility(w.EE_save_textbox, "drive");
    EXPECT_EQ(w.model.EE_save_textbox.Text, "drive");
    w.EE_save_textbox->setText("drive 2");
    EXPECT_EQ(w.model.EE_save_textbox.Text, "drive 2");
    // The logic's own text goes to the box and stays the model's.
    w.model.EE_save_textbox.Text = "from the logic";
    w.Sync();
    EXPECT_EQ(ui::S(w.EE_save_textbox->text()), "from the logic");
    EXPECT_EQ(w.model.EE_save_textbox.Text, "from the logic");
}

}  // namespace
