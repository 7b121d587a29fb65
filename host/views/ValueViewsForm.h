// The main window's widgets of the value entry and the error and hour-meter
// view: the keys, edits and focus changes of the Update_value boxes, the
// controls inside Error_HourMeter_mon_FRM and the handlers of its buttons and
// of "Read Error/ Hour Meters".
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "host/views/ValueViews.h"
#include "ui/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace host {

class Wardex;

// The entry's key code of a Qt key: Return and Enter are both Enter; every key
// without a code of its own (the arrows left and right among them) is 0.
int EntryKeyCodeOfQt(int qtKey);

class ValueViewsForm : public QObject {
public:
    ValueViewsForm(Wardex& window, ValueViews& views);

    // The error view's controls, named as the window design names them.
    QLabel* LBL_HourMeters;
    std::array<QLabel*, 5> unitLabels{};  // LBL_Years .. LBL_Seconds
    QLineEdit *Txt_Years, *Txt_Days, *Txt_Hours, *Txt_Minutes, *Txt_Seconds;
    QLabel *Label1_Colon, *Label2_colon, *LBL_Error_Codes, *Lbl_special;
    std::array<QLineEdit*, 8> Txt_error{};
    QPushButton *CMD_Save, *CMD_Exit;
    QRadioButton* Opt_Clear_Errors;

    // The folder of ErrorLog.log (the working folder).
    std::string workingFolder = ".";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Sync();
    void Watch();
    int RowOf(const QObject* box) const;
    void FocusChanged(QWidget* old, QWidget* now);
    void Apply();

    Wardex& window_;
    ValueViews& views_;
    ui::Binder binder_;
    std::vector<QPointer<QLineEdit>> watched_;
    QPointer<QWidget> swallowClick_;  // the control whose click a refused entry cancels
};

}  // namespace host
