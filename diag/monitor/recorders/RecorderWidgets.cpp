#include "diag/monitor/recorders/RecorderWidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "diag/monitor/MonitorWindowParts.h"
#include "ui/Clock.h"

namespace diag {

using ui::MakeButton;
using ui::MakeLabel;
using ui::MakeTextBox;
using ui::Q;

namespace {

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, ui::CheckBox& model, int left, int top, int width,
                        int height, ui::Binder& binder)
{
    auto* w = new QCheckBox(Q(model.Caption), parent);
    w->setObjectName(name);
    ui::PlaceTwips(w, left, top, width, height);
    ui::FollowCheck(w, &model);
    binder.BindCustom([w, &model] {
        if (w->isChecked() != model.Value) w->setChecked(model.Value);
        if (w->isEnabled() != model.Enabled) w->setEnabled(model.Enabled);
        if (w->isHidden() == model.Visible) w->setVisible(model.Visible);
    });
    return w;
}

// The recorders' buttons are all of one size.
QPushButton* MakeRecorderButton(QWidget* parent, const char* name, const ui::Button& model, int left, int top,
                                ui::Binder& binder)
{
    return MakeButton(parent, name, model, left, top, 975, 375, binder);
}

// A text box the user may type into: what is typed goes into the model at
// once, so a row records the text the box shows. The widget is only written
// when the model holds another text, which leaves the cursor alone while the
// user types.
void BindEditableBox(QLineEdit* w, ui::TextBox& model, ui::Binder& binder)
{
    ui::FollowText(w, &model);
    binder.BindCustom([w, &model, vis = -1, en = -1]() mutable {
        const QString text = Q(model.Text);
        if (w->text() != text) w->setText(text);
        if (int(model.Visible) != vis) w->setVisible((vis = model.Visible));
        if (int(model.Enabled) != en) w->setEnabled((en = model.Enabled));
    });
}

}  // namespace

void BuildRecorderControls(const MonitorWindowParts& f, RecorderControls& c)
{
    recorders::RecorderView& v = f.m.recorders;
    ui::Binder& b = f.binder;

    const recorders::RecorderLayouts& layouts =
        f.recorderLayouts ? *f.recorderLayouts : recorders::BaseRecorderLayouts();
    c.logic = std::make_unique<recorders::Recorders>(f.m, layouts);
    recorders::Recorders& logic = *c.logic;
    const std::function<void()> sync = f.sync ? f.sync : [] {};
    const std::function<void()> syncAtDisplayRate = f.syncAtDisplayRate ? f.syncAtDisplayRate : sync;
    // A loop's passes do not wait for the next event (the cycle test writes a
    // row every 9999 passes). Every few passes the pending events run, then a
    // short pause keeps the loop from spinning a core: a sleep costs a core
    // far more than a pass, so one per pass would cost more than the loop.
    logic.LetEventsRun = [syncAtDisplayRate, passes = 0]() mutable {
        if (++passes < recorders::PassesPerEventStep) return;
        passes = 0;
        syncAtDisplayRate();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ui::CurrentClock().SleepFor(recorders::EventStepPauseNs);
    };
    logic.SetTimer4Enabled = [timer4 = f.Timer4](bool on) {
        if (!timer4) return;
        if (on)
            timer4->start();
        else
            timer4->stop();
    };

    // Scrubber test recorder, below the performance values.
    QWidget* pf = f.SC_performance_frame;
    c.sc_save_to_file = MakeCheckBox(pf, "sc_save_to_file", v.sc_save_to_file, 120, 8760, 1335, 255, b);
    if (layouts.periodBox) {
        MakeLabel(pf, "SC3120Label(149)", "Save Time Interval ", 1560, 8790, 1575, 255);
        c.Save_Time_Interval = MakeTextBox(pf, "Save_Time_Interval", 3240, 8730, 735, 285);
        MakeLabel(pf, "SC3120Label(150)", "Sec", 4080, 8790, 495, 255);
        ui::FollowText(c.Save_Time_Interval, &v.Save_Time_Interval);
        b.BindCustom([w = c.Save_Time_Interval, &v, en = -1, locked = -1]() mutable {
            const QString text = Q(v.Save_Time_Interval.Text);
            if (w->text() != text) w->setText(text);
            if (int(v.Save_Time_Interval.Enabled) != en) w->setEnabled((en = v.Save_Time_Interval.Enabled));
            if (int(v.Save_Time_Interval_Locked) != locked) w->setReadOnly((locked = v.Save_Time_Interval_Locked));
        });
    }
    c.SC_Start_RT = MakeRecorderButton(pf, "SC_Start_RT", v.SC_Start_RT, 360, 9060, b);
    c.SC_Stop_RT = MakeRecorderButton(pf, "SC_Stop_RT", v.SC_Stop_RT, 1800, 9060, b);
    QObject::connect(c.SC_Start_RT, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.SC_Start_RT_Click();
        sync();
    });
    QObject::connect(c.SC_Stop_RT, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.SC_Stop_RT_Click();
        sync();
    });

    // SepEx capture.
    QWidget* cap = f.Capture1;
    c.Start_Capture = MakeRecorderButton(cap, "Start_Capture", v.Start_Capture, 240, 360, b);
    c.Stop_Capture = MakeRecorderButton(cap, "Stop_Capture", v.Stop_Capture, 1440, 360, b);
    c.Save_to_file_3 = MakeCheckBox(cap, "Save_to_file_3", v.Save_to_file_3, 240, 840, 1455, 255, b);
    QObject::connect(c.Start_Capture, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.Start_Capture_Click();
        sync();
    });
    QObject::connect(c.Stop_Capture, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.Stop_Capture_Click();
        sync();
    });

    // Cycle test.
    QWidget* f5 = f.Frame5;
    c.Command33 = MakeRecorderButton(f5, "Command33", v.Command33, 240, 360, b);
    c.Command34 = MakeRecorderButton(f5, "Command34", v.Command34, 1440, 360, b);
    c.Save_to_file_2 = MakeCheckBox(f5, "Save_to_file_2", v.Save_to_file_2, 240, 840, 1455, 255, b);
    MakeLabel(f5, "Label_Tested_Time", "Tested Time:", 3480, 300, 1215, 255);
    c.Text14 = MakeTextBox(f5, "Text14", 4800, 240, 1095, 375);
    MakeLabel(f5, "Label_Min", "Min", 6000, 300, 495, 255);
    MakeLabel(f5, "Label_Tested_Cycles", "Tested Cycles:", 3480, 780, 1215, 255);
    c.Text15 = MakeTextBox(f5, "Text15", 4800, 720, 1095, 375);
    BindEditableBox(c.Text14, v.Text14, b);
    BindEditableBox(c.Text15, v.Text15, b);
    QObject::connect(c.Command33, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.Command33_Click();
        sync();
    });
    QObject::connect(c.Command34, &QPushButton::clicked, f.window, [sync, &logic] {
        logic.Command34_Click();
        sync();
    });
}

}  // namespace diag
