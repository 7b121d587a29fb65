/*
 * Builds the debug frame as a Qt group box, placing each control in twips and binding it to its
 * field of the link's DebugFrameModel. Button clicks, the Pause box and the debug timer all go
 * through Run, which calls a handler on the HostLink and then copies the model back into the
 * controls with Sync. Edits in Update_page_box and the two check boxes flow back into the model.
 * On each sync, the model's Debug_timer_Enabled flag starts or stops the Qt timer.
 */
#include "host/link/protocol/DebugFrameWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "host/link/protocol/DebugFrame.h"

namespace host {
namespace {

// All check boxes share a fixed height of 255 twips; only their position and width vary.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width)
{
    auto* box = new QCheckBox(ui::Q(caption), parent);
    box->setObjectName(name);
    ui::PlaceTwips(box, left, top, width, 255);
    return box;
}

}  // namespace

DebugFrameWidget::DebugFrameWidget(HostLink& link, QWidget* parent) : QGroupBox(parent), link_(link)
{
    DebugFrameModel& m = link.debug;
    setObjectName("Debug_frame");
    setTitle(ui::Q(m.Debug_frame.Caption));
    // The group spans 9000 by 3000 twips from its parent's corner, and the controls below sit in
    // rows 360 twips apart, starting at top 240.
    ui::PlaceTwips(this, 0, 0, 9000, 3000);

    // Left column: traces; right column: buttons and state labels.
    Outgoing = ui::MakeTextBox(this, "Outgoing", 120, 240, 5400, 285);
    Hide_debug = new QRadioButton(ui::Q(m.Hide_debug.Caption), this);
    Hide_debug->setObjectName("Hide_debug");
    ui::PlaceTwips(Hide_debug, 5640, 240, 900, 255);
    debug_pause = MakeCheckBox(this, "debug_pause", m.debug_pause.Caption, 6600, 240, 1300);
    info_2 = ui::MakeTextBox(this, "info_2", 120, 600, 1700, 285);
    info_1 = ui::MakeTextBox(this, "info_1", 1900, 600, 1700, 285);
    Update_page_box = ui::MakeTextBox(this, "Update_page_box", 3700, 600, 600, 285);
    Output_OFF = ui::MakeButton(this, "Output_OFF", m.Output_OFF, 4400, 600, 1100, 285, binder_);
    Debug_command = ui::MakeTextBox(this, "Debug_command", 120, 960, 2600, 285);
    Debug_raw = ui::MakeTextBox(this, "Debug_raw", 2800, 960, 2700, 285);
    Pause = MakeCheckBox(this, "Pause", m.Pause.Caption, 5640, 600, 900);
    dbg_Resend = ui::MakeButton(this, "dbg_Resend", m.dbg_Resend, 5640, 960, 1000, 285, binder_);
    Connect_cb = ui::MakeButton(this, "Connect_cb", m.Connect_cb, 6720, 960, 1000, 285, binder_);
    Poll_cb = ui::MakeButton(this, "Poll_cb", m.Poll_cb, 7800, 960, 1000, 285, binder_);
    dbg_response = ui::MakeTextBox(this, "dbg_response", 120, 1320, 5400, 285);
    Debug_Stat = ui::MakeTextBox(this, "Debug_Stat", 120, 1680, 5400, 285);
    Identity = ui::MakeLabel(this, "Identity", ui::Q(m.Identity.Caption), 5640, 1320, 3200, 255);
    response_dbg = ui::MakeLabel(this, "response_dbg", ui::Q(m.response_dbg.Caption), 5640, 1680, 3200, 255);
    dbg_Field_change_lbl = ui::MakeLabel(this, "dbg_Field_change_lbl", {}, 120, 2040, 5400, 255);
    int_disp = ui::MakeLabel(this, "int_disp", {}, 5640, 2040, 1000, 255);
    RX_th = ui::MakeLabel(this, "RX_th", {}, 6720, 2040, 1000, 255);
    Label6 = ui::MakeLabel(this, "Label6", {}, 120, 2400, 5400, 255);

    Debug_timer = new QTimer(this);
    Debug_timer->setObjectName("Debug_timer");
    Debug_timer->setTimerType(Qt::PreciseTimer);
    Debug_timer->setInterval(m.Debug_timer_IntervalMs);
    // The timer's tick runs through Run like the buttons do, so any model change it makes is
    // shown.
    connect(Debug_timer, &QTimer::timeout, this, [this] { Run(&Debug_timer_Timer); });

    binder_.Bind(Outgoing, &m.Outgoing);
    binder_.Bind(info_2, &m.info_2);
    binder_.Bind(info_1, &m.info_1);
    binder_.Bind(Update_page_box, &m.Update_page_box);
    binder_.Bind(Debug_command, &m.Debug_command);
    binder_.Bind(Debug_raw, &m.Debug_raw);
    binder_.Bind(dbg_response, &m.dbg_response);
    binder_.Bind(Debug_Stat, &m.Debug_Stat);
    binder_.Bind(Identity, &m.Identity);
    binder_.Bind(response_dbg, &m.response_dbg);
    binder_.Bind(dbg_Field_change_lbl, &m.dbg_Field_change_lbl);
    binder_.Bind(int_disp, &m.int_disp);
    binder_.Bind(RX_th, &m.RX_th);
    binder_.Bind(Label6, &m.Label6);
    binder_.Bind(Hide_debug, &m.Hide_debug);
    // Applied on every sync: it sets the frame's visibility and writes both check states only when
    // they differ from the model. It also brings the timer into line with Debug_timer_Enabled
    // without restarting one that is already running.
    binder_.BindCustom([this] {
        DebugFrameModel& d = link_.debug;
        setVisible(d.Debug_frame.Visible);
        if (Pause->isChecked() != d.Pause.Value) Pause->setChecked(d.Pause.Value);
        if (debug_pause->isChecked() != d.debug_pause.Value) debug_pause->setChecked(d.debug_pause.Value);
        if (d.Debug_timer_Enabled && !Debug_timer->isActive()) Debug_timer->start();
        if (!d.Debug_timer_Enabled && Debug_timer->isActive()) Debug_timer->stop();
    });

    ui::FollowText(Update_page_box, &m.Update_page_box);
    // Hide_debug's model follows it through the main window, which acts on it.
    ui::FollowCheck(Pause, &m.Pause, [this] { Run(&Pause_Click); });
    ui::FollowCheck(debug_pause, &m.debug_pause);
    connect(Output_OFF, &QPushButton::clicked, this, [this] { Run(&Output_OFF_Click); });
    connect(dbg_Resend, &QPushButton::clicked, this, [this] {
        Run(&dbg_Resend_Click);
        // QTimer::start on a running timer restarts it. The sync in Run only starts an idle timer,
        // so without this call a running timer would not count its interval again from the click.
        Debug_timer->start();  // its 10 s restart
    });
    connect(Connect_cb, &QPushButton::clicked, this, [this] { Run(&Connect_cb_Click); });
    connect(Poll_cb, &QPushButton::clicked, this, [this] { Run(&Poll_cb_Click); });
    Sync();
}

void DebugFrameWidget::Run(void (*handler)(HostLink&))
{
    // The handler runs first and Sync second, so the controls show what the handler left in the
    // model.
    handler(link_);
    Sync();
}

void DebugFrameWidget::Sync()
{
    binder_.Sync();
}

}  // namespace host
