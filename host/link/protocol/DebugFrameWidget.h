// The debug frame as a Qt group box: one named member per control. The main
// window places it and hides it; the texts come from the link's model.
#pragma once

#include <QGroupBox>

#include "host/link/protocol/LinkSeams.h"
#include "ui/Forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace host {

class DebugFrameWidget : public QGroupBox {
public:
    DebugFrameWidget(HostLink& link, QWidget* parent = nullptr);

    // Copies the model's texts into the controls.
    void Sync();

    QLineEdit* Outgoing;
    QRadioButton* Hide_debug;
    QCheckBox* debug_pause;
    QLineEdit* info_2;
    QLineEdit* info_1;
    QLineEdit* Update_page_box;
    QPushButton* Output_OFF;
    QLineEdit* Debug_command;
    QTimer* Debug_timer;
    QLineEdit* Debug_raw;
    QCheckBox* Pause;
    QPushButton* dbg_Resend;
    QPushButton* Connect_cb;
    QPushButton* Poll_cb;
    QLineEdit* dbg_response;
    QLineEdit* Debug_Stat;
    QLabel* Identity;
    QLabel* response_dbg;
    QLabel* dbg_Field_change_lbl;
    QLabel* int_disp;
    QLabel* RX_th;
    QLabel* Label6;

private:
    void Run(void (*handler)(HostLink&));
    HostLink& link_;
    ui::Binder binder_;
};

}  // namespace host
