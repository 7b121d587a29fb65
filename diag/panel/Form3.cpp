/*
 * Builds the panel window from the profile's control table, wiring each button, label and box to
 * its model control in PanelCore. Binder callbacks, run by Sync, copy model changes back into the
 * widgets. Every click or Enter goes to the core and is followed by Sync, so the widgets show the
 * changed model. The 500 ms timer drives the heartbeat tick, and closing the window hands off to
 * the core's unload.
 */
#include "diag/panel/Form3.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace diag {

namespace {

// Push button whose caption wraps onto a second line when it is wider than
// the button, as the long captions of this panel need.
class WrapButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // The caption is taken out of the style option so the style draws only the button face;
        // the text is then drawn separately with wrapping.
        const QString caption = opt.text;
        opt.text.clear();
        p.drawControl(QStyle::CE_PushButton, opt);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // Leaves a margin of 3 pixels on each side and 1 pixel at top and bottom inside the
        // button.
        const QRect area = rect().adjusted(3, 1, -3, -1);
        // A single word wider than the button breaks where it must.
        const bool oneLongWord = !caption.contains(' ') && fontMetrics().horizontalAdvance(caption) > area.width();
        p.drawText(area, Qt::AlignCenter | (oneLongWord ? Qt::TextWrapAnywhere : Qt::TextWordWrap), caption);
    }
};

void Place(QWidget* w, const ui::PlacedControl& c)
{
    ui::PlaceTwips(w, c.Left, c.Top, c.Width, c.Height);
}

}  // namespace

Form3::Form3(const std::string& customerId, const PanelProfile& profile, QWidget* parent)
    : QWidget(parent), core(profile), customerId_(customerId)
{
    setWindowTitle(kPanelTitle);
    resize(ui::Px(12540), ui::Px(7965));
    move(ui::Px(7500), ui::Px(1905));

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &Form3::Form3_Timer1_Timer);

    const QFont font = ui::ArialFont(9.75);
    for (const PanelControlRow& info : PanelControls()) {
        // Controls the profile lacks are never created and get no entry in controls.
        if (!profile.Has(info.name)) continue;
        ui::PlacedControl* model = &(core.m.*info.member);
        const QString name = info.name;
        QWidget* w = nullptr;
        switch (info.kind) {
        case PanelControlKind::Button: {
            auto* b = new WrapButton(ui::Q(model->Text), this);
            b->setObjectName(name);
            b->setFont(font);
            // The heartbeat button toggles the timer instead of sending a command; every other
            // button sends through ClickCommand with the current customer id text.
            if (name == "Hearbeat_to_MC")
                connect(b, &QPushButton::clicked, this, &Form3::Hearbeat_to_MC_Click);
            else
                connect(b, &QPushButton::clicked, this, [this, n = std::string(info.name)] {
                    core.ClickCommand(n, customerId_);
                    Sync();
                });
            // The callbacks call setText only when the text differs, so Sync leaves unchanged
            // widgets alone.
            binder.BindCustom([b, model] {
                if (b->text() != ui::Q(model->Text)) b->setText(ui::Q(model->Text));
            });
            w = b;
            break;
        }
        case PanelControlKind::Label:
        case PanelControlKind::SmallLabel: {
            auto* l =
                ui::MakeLabel(this, name, ui::Q(model->Text), model->Left, model->Top, model->Width, model->Height);
            l->setFont(info.kind == PanelControlKind::Label ? font : ui::ArialFont(6));
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            binder.BindCustom([l, model] {
                if (l->text() != ui::Q(model->Text)) l->setText(ui::Q(model->Text));
            });
            w = l;
            break;
        }
        case PanelControlKind::TextBox: {
            auto* e = ui::MakeTextBox(this, name, model->Left, model->Top, model->Width, model->Height);
            e->setFont(font);
            e->setText(ui::Q(model->Text));
            // What the user types is the box's text; Enter hands it to the logic.
            connect(e, &QLineEdit::textChanged, this, [model](const QString& t) { model->Text = ui::S(t); });
            // Only the boxes listed in kSettingRows get an Enter handler.
            for (const PanelSettingRow& setting : PanelCore::kSettingRows) {
                if (info.member != setting.box) continue;
                connect(e, &QLineEdit::returnPressed, this, [this, keyPress = setting.keyPress] {
                    (core.*keyPress)(13);
                    Sync();
                });
            }
            binder.BindCustom([e, model] {
                if (e->text() != ui::Q(model->Text)) e->setText(ui::Q(model->Text));
            });
            w = e;
            break;
        }
        }
        Place(w, *model);
        // The callback remembers the last applied Top and visibility. It re-places the widget only
        // when Top changes, so a change of Left, Width or Height alone is not applied.
        binder.BindCustom([w, model, vis = int(model->Visible), top = model->Top]() mutable {
            if (model->Top != top) Place(w, *model), top = model->Top;
            if (int(model->Visible) != vis) w->setVisible((vis = model->Visible));
        });
        // A model that is hidden at creation starts hidden, because the callback acts only on
        // later changes from the captured value.
        if (!model->Visible) w->setVisible(false);
        controls[info.name] = w;
    }

    // The command log lies over its title label; the heartbeat log shows its
    // newest lines.
    Text2 = ui::MakeMultiLineBox(this, "Text2", 8640, 2880, 3735, 975);
    Text2->setReadOnly(true);
    Text1 = ui::MakeMultiLineBox(this, "Text1", 3840, 6120, 4695, 615);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1->setReadOnly(true);
    binder.Bind(Text1, &core.m.Text1, false);
    binder.Bind(Text2, &core.m.Text2, true);
    Sync();
    // Otherwise the timer waits for the heartbeat button.
    if (profile.heartbeatFromCreation) Timer1->start();
}

Form3::~Form3() = default;

void Form3::AppendCommandLog(const std::string& text)
{
    core.AppendCommandLog(text);
    Sync();
}

void Form3::ApplyPanelLayout()
{
    // Runs for every stored page; the monitor copies the result into the
    // widgets once per tick (Form1::Sync).
    core.ApplyPanelLayout(customerId_);
}

void Form3::Form3_Timer1_Timer()
{
    core.HeartbeatTick();
    Sync();
}

void Form3::Hearbeat_to_MC_Click()
{
    // The core decides from whether the timer is running now: a running timer is stopped, a
    // stopped one is started.
    if (core.Hearbeat_to_MC_Click(Timer1->isActive()))
        Timer1->start();
    else
        Timer1->stop();
}

void Form3::closeEvent(QCloseEvent* event)
{
    // The close is always accepted; the core's unload then closes the adapter and ends the
    // program.
    event->accept();
    core.Form3_Form_Unload();
}

}  // namespace diag
