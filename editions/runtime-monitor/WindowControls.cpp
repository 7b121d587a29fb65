/*
 * Adds the fifth error-flag box and its "EEPROM ERR" label to the scrubber runtime group. The box
 * is centred and set in Arial 9, and it is bound through the window's binder to the model's
 * sc_error_flag1[4]. The label, at the same height, uses Arial 6.75.
 */
#include "editions/runtime-monitor/WindowControls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "diag/monitor/MonitorWindowParts.h"

namespace runtime_monitor {

void AddWindowControls(diag::MonitorWindowParts& f)
{
    QWidget* runtime = f.SC_HB_runtime_frame;
    QLineEdit* box = ui::MakeTextBox(runtime, "sc_error_flag1(4)", 13680, 8880, 800, 270, true);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(ui::ArialFont(9));
    f.binder.Bind(box, &f.m.scrubber.sc_error_flag1[4]);
    // Label 149 is free: this window has no period box.
    QLabel* label = ui::MakeLabel(runtime, "SC3120Label(149)", "EEPROM ERR", 12600, 8880, 1095, 255);
    label->setFont(ui::ArialFont(6.75));
}

}  // namespace runtime_monitor
