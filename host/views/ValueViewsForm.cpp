/*
 * Builds the error and hour-meter controls inside the main window's Error_HourMeter_mon_FRM and
 * connects the window's value boxes to the value entry. Key presses in a box pass through an event
 * filter to Update_value_KeyDown, and text changes go to Update_value_Change. When the focus moves
 * to another control of the window, Update_value_Validate runs. After each, Apply syncs the
 * window. When validation refuses an entry, the focus is put back in the box and the mouse release
 * on the newly focused control is swallowed.
 */
#include "host/views/ValueViewsForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

#include "host/views/Wardex.h"
#include "ui/Colours.h"

namespace host {

// Backtab counts as Tab; keys without a code give 0, which EntryKeyOfCode turns into Other.
int EntryKeyCodeOfQt(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Up: return 38;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Backspace: return 8;
    default: return 0;
    }
}

namespace {

QString ColourSheet(uint32_t backColor)
{
    const ui::Rgb rgb = ui::RgbOf(backColor);
    return QString("QLineEdit { background: rgb(%1, %2, %3); }").arg(rgb.red).arg(rgb.green).arg(rgb.blue);
}

}  // namespace

ValueViewsForm::ValueViewsForm(Wardex& window, ValueViews& views) : window_(window), views_(views)
{
    QGroupBox* f = window.Error_HourMeter_mon_FRM;
    f->setTitle(" Auxilary Reads");
    LBL_HourMeters = ui::MakeLabel(f, "LBL_HourMeters", "Hour Meters:", 120, 240, 1500, 255);
    const char* unitNames[5] = {"LBL_Years", "LBL_Days", "LBL_Hours", "LBL_Minutes", "LBL_Seconds"};
    const char* unitTexts[5] = {"Year(s)", "Day(s)", "Hr(s).", "Min(s).", "Sec(s)."};
    const char* boxNames[5] = {"Txt_Years", "Txt_Days", "Txt_Hours", "Txt_Minutes", "Txt_Seconds"};
    QLineEdit** boxes[5] = {&Txt_Years, &Txt_Days, &Txt_Hours, &Txt_Minutes, &Txt_Seconds};
    ErrorHourMeterView& v = views.window.view;
    const ui::TextBox* models[5] = {&v.Txt_Years, &v.Txt_Days, &v.Txt_Hours, &v.Txt_Minutes, &v.Txt_Seconds};
    // Boxes 800 twips apart: the hours box (k = 2) spans 1720 to 2320, so the colon labels at 2340
    // and 3140 fall between hours, minutes and seconds.
    for (int k = 0; k < 5; ++k) {
        unitLabels[size_t(k)] = ui::MakeLabel(f, unitNames[k], unitTexts[k], 120 + 800 * k, 540, 700, 255);
        *boxes[k] = ui::MakeTextBox(f, boxNames[k], 120 + 800 * k, 780, 600, 285);
        (*boxes[k])->setEnabled(false);
        binder_.Bind(*boxes[k], models[k]);
    }
    Label1_Colon = ui::MakeLabel(f, "Label1_Colon", ":", 2340, 780, 120, 285);
    Label2_colon = ui::MakeLabel(f, "Label2_colon", ":", 3140, 780, 120, 285);
    LBL_Error_Codes = ui::MakeLabel(f, "LBL_Error_Codes", "Error Codes ", 120, 1200, 1500, 255);
    Lbl_special =
        ui::MakeLabel(f, "Lbl_special", "(Red indicates the last error to arive in the buffer)", 120, 1440, 4000, 255);
    for (size_t k = 0; k < 8; ++k) {
        // Error rows 360 twips apart from 1740: the eighth (k = 7) sits at 4260, above the buttons
        // at 4740.
        Txt_error[k] = ui::MakeTextBox(f, QString("Txt_error%1").arg(k + 1), 120, 1740 + 360 * int(k), 4000, 285);
        Txt_error[k]->setEnabled(false);
        binder_.Bind(Txt_error[k], &v.Txt_error[k].box);
        // The style sheet is rebuilt only when the model's back colour changes; last starts empty,
        // so the first sync always applies it.
        binder_.BindCustom([w = Txt_error[k], m = &v.Txt_error[k], last = std::optional<uint32_t>()]() mutable {
            if (m->BackColor != last) w->setStyleSheet(ColourSheet(*(last = m->BackColor)));
        });
    }
    CMD_Save = ui::MakeButton(f, "CMD_Save", "Save", 120, 4740, 1000, 375);
    Opt_Clear_Errors = new QRadioButton(f);
    Opt_Clear_Errors->setObjectName("Opt_Clear_Errors");
    ui::PlaceTwips(Opt_Clear_Errors, 1300, 4780, 1600, 285);
    CMD_Exit = ui::MakeButton(f, "CMD_Exit", "Exit", 3100, 4740, 1000, 375);
    v.CMD_Save.Left = 120, v.CMD_Save.Top = 4740, v.CMD_Save.Width = 1000, v.CMD_Save.Height = 375;
    v.CMD_Exit.Left = 3100, v.CMD_Exit.Top = 4740, v.CMD_Exit.Width = 1000, v.CMD_Exit.Height = 375;
    binder_.Bind(CMD_Save, &v.CMD_Save);
    binder_.Bind(CMD_Exit, &v.CMD_Exit);
    binder_.Bind(Opt_Clear_Errors, &v.Opt_Clear_Errors);

    AuxWindow& aux = views.window;
    // Wraps a handler so the window is synced after it runs.
    auto run = [this](auto handler) {
        return [this, handler] {
            handler();
            Apply();
        };
    };
    ui::FollowOption(window.Opt_Auxilary_Read, &window.model.Opt_Auxilary_Read,
                     run([&aux] { Opt_Auxilary_Read_Click(aux); }));
    ui::FollowOption(Opt_Clear_Errors, &v.Opt_Clear_Errors, run([&aux] { Opt_Clear_Errors_Click(aux); }));
    connect(CMD_Exit, &QPushButton::clicked, this, run([&aux] { CMD_Exit_Click(aux); }));
    connect(CMD_Save, &QPushButton::clicked, this,
            run([this, &aux] { CMD_Save_Click(aux.view, workingFolder, aux.Window().config.Chinese()); }));
    // Focus changes are watched application-wide; FocusChanged drops those that do not concern a
    // value box of this window.
    connect(qApp, &QApplication::focusChanged, this, &ValueViewsForm::FocusChanged);
    // Joining the window's sync lets new value boxes be picked up as the page grows.
    window.AddSync([this] { Sync(); });
    Sync();
}

void ValueViewsForm::Apply()
{
    window_.Sync();
}

void ValueViewsForm::Sync()
{
    binder_.Sync();
    Watch();
}

// The value boxes are made as the page grows: each is watched once.
void ValueViewsForm::Watch()
{
    // watched_ grows in step with the window's boxes, so a box's index in it is its row.
    for (size_t i = watched_.size(); i < window_.Update_value.size(); ++i) {
        QLineEdit* box = window_.Update_value[i];
        watched_.push_back(box);
        box->installEventFilter(this);
        ui::FollowTextChanges(box, [this, box, row = int(i)](const std::string& text) {
            // The cursor is saved and restored because the sync that follows can reset the box
            // text, which moves the cursor to the start.
            const int cursor = box->cursorPosition();
            Update_value_Change(views_.entry, row, text);
            Apply();
            box->setCursorPosition(cursor);
        });
    }
}

int ValueViewsForm::RowOf(const QObject* box) const
{
    for (size_t i = 0; i < watched_.size(); ++i)
        if (watched_[i] == box) return int(i);
    return -1;
}

bool ValueViewsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first release after a refusal is swallowed; the filter then removes itself, and the
    // button is drawn up again.
    if (event->type() == QEvent::MouseButtonRelease && watched == swallowClick_) {
        // The click that tried to leave a refused entry does nothing.
        if (auto* b = qobject_cast<QAbstractButton*>(swallowClick_.data())) b->setDown(false);
        swallowClick_->removeEventFilter(this);
        swallowClick_.clear();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int row = RowOf(watched);
    if (row < 0) return QObject::eventFilter(watched, event);
    const int code = EntryKeyCodeOfQt(static_cast<QKeyEvent*>(event)->key());
    const EntryKey key = EntryKeyOfCode(code);
    Update_value_KeyDown(views_.entry, row, key);
    Apply();
    // Esc, Enter and the arrows up and down are the entry's own; the others go
    // on to the box.
    return key == EntryKey::Esc || key == EntryKey::Enter || key == EntryKey::Up || key == EntryKey::Down;
}

void ValueViewsForm::FocusChanged(QWidget* old, QWidget* now)
{
    // Validate only when the focus moves to another control of this window.
    const int row = RowOf(old);
    // Ignored when the old widget is not a watched box, when the focus goes nowhere or stays, or
    // when it moves to another window.
    if (row < 0 || !now || now == old || now->window() != &window_) return;
    if (!Update_value_Validate(views_.entry, row)) {
        Apply();
        return;
    }
    Apply();
    // On refusal the focus goes back to the box, and the click that moved it away is cancelled by
    // the filter.
    swallowClick_ = now;
    now->installEventFilter(this);
    old->setFocus();
}

}  // namespace host
