// Connection dialog: the start-up dialog "CAN_USB Setting". It knows no tool: the program's
// edition brings the dialog profile (texts, reading rule, what a successful
// start opens, what a failure does).
#pragma once

#include <QWidget>

#include "connection/ConnectLogic.h"
#include "connection/Edition.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace connection {

class Form2 : public QWidget {
    Q_OBJECT
public:
    Form2(CanAdapter& adapter, ConnectionState& conn, const Edition& edition);

    QGroupBox *Frame2 = nullptr, *Frame3 = nullptr;
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label1 = nullptr, *Label2 = nullptr, *Label8 = nullptr,
           *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo6 = nullptr, *Combo7 = nullptr;
    QLineEdit *Text2 = nullptr, *Text3 = nullptr, *Text5 = nullptr, *Text6 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Confirm = nullptr;

    // Runs the load; the caller shows the dialog afterwards when
    // ShownAfterLoad() says so.
    void Form_Load();
    bool WaitsForUser() const { return waiting_; }
    // Whether the start-up shows the dialog once its load is over.
    bool ShownAfterLoad() const
    {
        return waiting_ || (profile_.shownAfterAutomaticStart && result_.outcome == ConnectOutcome::Started);
    }

    DialogSettings Settings() const;
    // How the last OK ended: started, or which step failed and with what text.
    const ConnectResult& Result() const { return result_; }

public slots:
    void Combo1_Click();
    void Confirm_Click();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Fail(const ConnectResult& r);

    CanAdapter& adapter_;
    ConnectionState& conn_;
    const Edition edition_;
    const DialogProfile& profile_ = edition_.dialog;
    ConnectResult result_;
    bool waiting_ = false;
};

}  // namespace connection
