// The firmware download window "IAP": the user picks a HEX file and a model
// and starts one of the three downloads; the developer edition shows the
// panel with the traces, counters and the cycle test.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "connection/ProgramEnd.h"
#include "firmware/HQ_Timer.h"
#include "firmware/IapCore.h"
#include "ui/Forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace firmware {

class IAP : public QWidget {
    Q_OBJECT
public:
    IAP();

    IapCore core;
    HQ_Timer HQ_Timer1;

    QLabel* Label1 = nullptr;
    QLineEdit* LoadFilePath = nullptr;
    QPushButton* Command11 = nullptr;
    QPlainTextEdit *Welcome = nullptr, *Status = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton *Start_Load = nullptr, *Soft_Load = nullptr, *Panel_Force_Load = nullptr;
    QComboBox* Combo1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel *Label10 = nullptr, *Label9 = nullptr, *Label2 = nullptr, *lab_HexLenght = nullptr, *Label4 = nullptr,
           *Label8 = nullptr, *Label5 = nullptr, *Label7 = nullptr, *Label3 = nullptr, *Label6 = nullptr,
           *Label11 = nullptr, *Label12 = nullptr;
    QPlainTextEdit *Text1 = nullptr, *Text2 = nullptr;
    QLineEdit *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr;
    QCheckBox* Check1 = nullptr;

    // Form_Load with the program's file name.
    void Form_Load(const std::string& programFileName);
    // The widgets take the models' values.
    void Sync();

    // The open-file dialog: (title, folder, filter) -> chosen name, empty
    // when cancelled. Tests replace it.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> openFileDialog;

    // The longest the widgets lag behind their models during a download.
    static constexpr double RefreshMilliseconds = 100;

public slots:
    void Command11_Click();
    void Combo1_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void OnTimer();

    ui::Binder binder_;
    double lastSync_ = -1e18;
    // The download window owns the program's life: its close is the program's,
    // and a download cut short at exit (a lost display) is said as at a close.
    connection::OwnsProgramEnd programEnd_{[this] { close(); }, [this] { core.Unload(); }};
};

// The window of this run, made on first use.
IAP& TheIAP();
bool IAPMade();
void ResetIAPForTesting();

}  // namespace firmware
