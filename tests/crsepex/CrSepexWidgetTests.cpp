/*
 * Tests the CR/Sepex monitor widgets of Form1. Frames go into the form's core through Dispatch,
 * and Sync then copies that model into line edits, which are found by object name. Other checks
 * cover layout: each box's parent group box and position, whether every control fits inside its
 * group box without overlapping another, and which group boxes are visible once Sepex pages have
 * arrived. The fixture builds the form over a fake adapter and a connection state.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace diag;

namespace {

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

class CrSepexWidgetTest : public ::testing::Test {
protected:
    // fake and conn are declared before form, so they are built before it and destroyed after it.
    CrSepexWidgetTest() : form(fake, conn, diag::BaseMonitorBuild()) {}

    QLineEdit* Box(const char* name) const
    {
        // findChild searches all descendants by objectName. A missing box records a non-fatal
        // failure naming it and returns null, so callers skip it instead of dereferencing it.
        auto* w = form.findChild<QLineEdit*>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }

    FakeAdapter fake;
    connection::ConnectionState conn;
    Form1 form;
};

TEST_F(CrSepexWidgetTest, BoxesShowTheModelAfterSync)
{
    auto& core = form.core;
    // Dispatch only updates the core's model; the line edits change only when form.Sync() runs.
    core.Dispatch(Frame(0x080, {28, 0, 0, 1, 0x85, 0x21, 2, 100}));
    core.Dispatch(Frame(0x080, {28, 0, 0, 2, 3, 232, 0, 20}));
    core.Dispatch(Frame(0x340, {0, 0x0A, 3, 2, 0, 5, 0, 5}));
    core.Dispatch(Frame(0x340, {2, 0xFF, 0, 4, 0, 0, 100, 0}));
    core.Dispatch(Frame(0x060, {0, 0, 0, 10, 0, 255, 3, 0x0D}));
    form.Sync();

    const std::pair<const char*, const char*> expected[] = {
        {"Text28(0)", "0 X 85"}, {"Text28(3)", "2.58"},       {"Text28(4)", "1000"},   {"Text22", "70"},
        {"Text27", "2.58"},      {"error_flag(7)", "1"},      {"Input_flag1(0)", "1"}, {"Text9", "A"},
        {"Text10", "3"},         {"Text8(7)", "1.2"},         {"Text13", "FF"},        {"Text18(14)", "65.1"},
        {"Peak_timer", "10"},    {"SC_input_flag21(3)", "1"}, {"Text17", "1C"},
    };
    for (const auto& [name, text] : expected) {
        // A box that was not found has already been reported by Box, so its text check is skipped.
        if (QLineEdit* w = Box(name)) {
            EXPECT_EQ(text, w->text().toStdString()) << name;
        }
    }

    // Each box sits in its group box at its place.
    struct Place {
        const char* name;
        QGroupBox* parent;
        int left, top;
    };
    // Places are given in unscaled units and converted by ui::Px. For example, Text18(19) has a
    // top of 300 + 360 * 21 = 7860 before scaling.
    const Place places[] = {
        {"Text28(0)", form.Sepex_HB_runtime_frame, 1620, 1200},
        {"Text17", form.Sepex_HB_runtime_frame, 1620, 360},
        {"error_flag(0)", form.Sepex_HB_runtime_frame, 7320, 360},
        {"Text22", form.Sepex_performance_frame, 3600, 600},
        {"Text9", form.CR1_HB_runtime_frame, 1560, 300},
        {"Text18(19)", form.CR2_HB_runtime_frame, 1560, 300 + 360 * 21},
        {"Peak_timer", form.Frame1, 1680, 300},
    };
    for (const Place& p : places) {
        QLineEdit* w = Box(p.name);
        if (!w) continue;
        EXPECT_EQ(p.parent, w->parentWidget()) << p.name;
        // Positions are compared with pos(), which is relative to the parent group box checked
        // just above.
        EXPECT_EQ(QPoint(ui::Px(p.left), ui::Px(p.top)), w->pos()) << p.name;
    }
}

TEST_F(CrSepexWidgetTest, ControlsFitTheirGroupBoxAndDoNotOverlap)
{
    for (QGroupBox* g : {form.CR1_HB_runtime_frame, form.CR2_HB_runtime_frame, form.Sepex_HB_runtime_frame,
                         form.Sepex_performance_frame, form.Frame1}) {
        std::vector<QWidget*> controls;
        for (QObject* o : g->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Only line edits, labels and nested group boxes count; other child objects are left
            // out of the fit and overlap checks.
            if (w && (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)))
                controls.push_back(w);
        }
        ASSERT_FALSE(controls.empty()) << g->objectName().toStdString();
        // The bounds are in the group box's own coordinates, because a child's geometry is
        // relative to its parent.
        const QRect inside(0, 0, g->width(), g->height());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const QRect r = controls[i]->geometry();
            EXPECT_TRUE(inside.contains(r)) << controls[i]->objectName().toStdString();
            // Starting j at i + 1 checks each pair of controls exactly once.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(r.intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
            }
        }
    }
}

TEST_F(CrSepexWidgetTest, SepexPagesShowTheSepexGroupsOnly)
{
    auto& core = form.core;
    core.Dispatch(Frame(0x340, {0, 1, 0, 1, 12, 34, 56, 78}));
    const std::array<std::array<uint8_t, 4>, 5> pages = {std::array<uint8_t, 4>{0x85, 0x21, 2, 100},
                                                         {3, 232, 0, 20},
                                                         {0, 200, 0, 20},
                                                         {6, 64, 100, 40},
                                                         {200, 190, 180, 170}};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto& d = pages[p];
        // The fourth byte carries the page number p + 1, which runs from 1 to 5.
        core.Dispatch(Frame(0x080, {28, 0, 0, uint8_t(p + 1), d[0], d[1], d[2], d[3]}));
    }
    form.Sync();
    // isVisibleTo(&form) judges visibility relative to the form, so these checks hold even though
    // the form itself is never shown.
    ASSERT_TRUE(form.Sepex_HB_runtime_frame->isVisibleTo(&form));
    ASSERT_FALSE(form.CR1_HB_runtime_frame->isVisibleTo(&form));
    ASSERT_TRUE(form.Sepex_performance_frame->isVisibleTo(&form));
    ASSERT_FALSE(form.SC_HB_runtime_frame->isVisibleTo(&form));
    ASSERT_FALSE(form.Frame1->isVisibleTo(&form));
}

}  // namespace
