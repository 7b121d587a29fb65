/*
 * Builds the CAN adapter connection dialog from the profile's captions and drives one connection
 * attempt through RunConnect. Form_Load resets the shared ConnectionState, selects the default
 * entries, then either connects at once or waits for OK, per the edition. Confirm_Click reads
 * every box into DialogSettings, runs the connection and dispatches on its outcome: a start calls
 * the profile's started hook and hides the dialog, a failure shows a box and lists the message,
 * then ends the program or keeps waiting. The waiting_ flag decides whether closing the dialog
 * ends the program.
 */
#include "connection/Form2.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "ui/Forms.h"
#include "ui/Seams.h"

namespace connection {

using ui::MakeLabel;
using ui::MakeTextBox;
using ui::Q;

namespace {
QComboBox* MakeCombo(QWidget* parent, const char* name, const std::vector<std::string>& items, int l, int t, int w,
                     int h)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const auto& item : items) c->addItem(Q(item));
    c->setEditable(false);
    ui::PlaceTwips(c, l, t, w, h);
    return c;
}
}  // namespace

Form2::Form2(CanAdapter& adapter, ConnectionState& conn, const Edition& edition)
    : QWidget(nullptr), adapter_(adapter), conn_(conn), edition_(edition)
{
    // Every widget text comes from the profile's captions; the hexadecimal boxes start at
    // acceptance 00000000, mask FFFFFFFF, timers 01 and 1C.
    const DialogCaptions& c = profile_.captions;
    setObjectName("Form2");
    setWindowTitle(Q(c.caption));
    setFixedSize(ui::Px(7830), ui::Px(3450));

    Frame2 = ui::MakeGroupBox(this, "Frame2", Q(c.frame2), 360, 240, 7335, 3135);
    Label9 = MakeLabel(Frame2, "Label9", Q(c.label9), 240, 390, 1095, 255);
    Combo1 = MakeCombo(Frame2, "Combo1", c.deviceTypes, 1440, 360, 1290, 300);
    Label10 = MakeLabel(Frame2, "Label10", Q(c.label10), 3000, 390, 1095, 255);
    Combo2 = MakeCombo(Frame2, "Combo2", c.channels, 4320, 360, 1185, 300);
    // Frame3, Text2, Text3 and Combo6 are wider than the layout (left edges
    // kept) so that the widest hexadecimal values and filter names show whole.
    Frame3 = ui::MakeGroupBox(Frame2, "Frame3", Q(c.frame3), 120, 840, 6855, 1335);
    Label1 = MakeLabel(Frame3, "Label1", Q(c.label1), 240, 360, 975, 255);
    Text2 = MakeTextBox(Frame3, "Text2", 1320, 360, 1050, 285);
    Text2->setText("00000000");
    Text2->setCursorPosition(0);
    Label2 = MakeLabel(Frame3, "Label2", Q(c.label2), 2400, 360, 975, 255);
    Text3 = MakeTextBox(Frame3, "Text3", 3360, 360, 1050, 285);
    Text3->setText("FFFFFFFF");
    Text3->setCursorPosition(0);
    Label8 = MakeLabel(Frame3, "Label8", Q(c.label8), 240, 840, 855, 255);
    Text5 = MakeTextBox(Frame3, "Text5", 1320, 840, 855, 285);
    Text5->setText("01");
    Text5->setCursorPosition(0);
    Label11 = MakeLabel(Frame3, "Label11", Q(c.label11), 2400, 840, 975, 255);
    Text6 = MakeTextBox(Frame3, "Text6", 3360, 840, 855, 285);
    Text6->setText("1C");
    Text6->setCursorPosition(0);
    Label12 = MakeLabel(Frame3, "Label12", Q(c.label12), 4680, 405, 615, 255);
    Combo6 = MakeCombo(Frame3, "Combo6", c.filters, 5280, 360, 1455, 300);
    Label13 = MakeLabel(Frame3, "Label13", Q(c.label13), 4680, 885, 615, 255);
    Combo7 = MakeCombo(Frame3, "Combo7", c.modes, 5280, 840, 1215, 300);
    List1 = new QListWidget(Frame2);
    List1->setObjectName("List1");
    ui::PlaceTwips(List1, 240, 2400, 3615, 600);
    Confirm = ui::MakeButton(Frame2, "Confirm", Q(c.confirm), 5640, 2400, 975, 375);

    connect(Combo1, &QComboBox::currentIndexChanged, this, &Form2::Combo1_Click);
    connect(Confirm, &QPushButton::clicked, this, &Form2::Confirm_Click);
}

void Form2::Form_Load()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    // DialogActivated 0 keeps Combo1_Click from acting until the window has been activated; device
    // type 4 matches Combo1 entry 1 selected below (1 + 3).
    conn_.DialogActivated = 0;
    conn_.AdapterDeviceType = 4;
    conn_.AdapterOpen = 0;
    conn_.AdapterChannel = 0;

    // Setting the index may also fire currentIndexChanged, which reaches Combo1_Click too and
    // returns at once for the same reason.
    Combo1->setCurrentIndex(1);
    Combo1_Click();  // does nothing: the dialog has not been activated
    Combo2->setCurrentIndex(0);
    Combo6->setCurrentIndex(0);
    Combo7->setCurrentIndex(0);

    conn_.ChineseTexts = edition_.chineseTexts ? 1 : 0;
    if (profile_.beforeConnect) profile_.beforeConnect(conn_);
    // An automatic start runs before afterLoad; waiting_ set here makes a later bad setting only
    // show its box and makes closing end the program.
    if (edition_.connectWhileLoading)
        Confirm_Click();
    else
        waiting_ = true;
    if (profile_.afterLoad) profile_.afterLoad(conn_);
}

bool Form2::event(QEvent* e)
{
    // Only from the first activation on do device-type changes by the user reach the connection
    // state.
    if (e->type() == QEvent::WindowActivate) conn_.DialogActivated = -1;
    return QWidget::event(e);
}

void Form2::Combo1_Click()
{
    if (conn_.DialogActivated != -1) return;
    // Entry 0 gives type 3, which has one channel: extra channel entries are removed and channel 0
    // is chosen. Entry 1 gives type 4, which gets its second channel entry back when only one is
    // listed.
    conn_.AdapterDeviceType = Combo1->currentIndex() + 3;
    if (conn_.AdapterDeviceType == 3) {
        while (Combo2->count() > 1) Combo2->removeItem(Combo2->count() - 1);
        conn_.AdapterChannel = 0;
        Combo2->setCurrentIndex(0);
    } else if (Combo2->count() < 2) {
        Combo2->addItem(Q(profile_.messages.secondChannel));
    }
}

DialogSettings Form2::Settings() const
{
    DialogSettings s;
    s.deviceEntry = Combo1->currentIndex();
    s.channelEntry = Combo2->currentIndex();
    s.acceptance = Text2->text().toStdString();
    s.mask = Text3->text().toStdString();
    s.timer0 = Text5->text().toStdString();
    s.timer1 = Text6->text().toStdString();
    s.filterEntry = Combo6->currentIndex();
    s.modeEntry = Combo7->currentIndex();
    return s;
}

void Form2::Confirm_Click()
{
    result_ = RunConnect(Settings(), adapter_, conn_, profile_);
    const ConnectResult& r = result_;
    switch (r.outcome) {
    case ConnectOutcome::ClosedInstead:
    case ConnectOutcome::NothingSelected: return;
    case ConnectOutcome::BadSetting:
        // Refused before anything was opened; the user can correct the text.
        ui::ShowMessage(r.message, r.title);
        // While waiting for OK the user just corrects the box; during an automatic start at load
        // nobody is at the dialog, so the message is listed and, per the profile, the program ends
        // or begins waiting.
        if (!waiting_) {
            List1->addItem(Q(r.message));
            if (profile_.failureEndsProgram) {
                hide();
                ui::EndProgram(1);
            } else {
                waiting_ = true;
            }
        }
        return;
    case ConnectOutcome::OpenFailed:
    case ConnectOutcome::InitFailed:
    case ConnectOutcome::StartFailed: Fail(r); return;
    case ConnectOutcome::Started: break;
    }
    // The started hook opens the program's first window before the dialog hides; waiting_ is
    // cleared so a later close no longer ends the program.
    if (profile_.started) profile_.started(conn_);
    waiting_ = false;
    hide();
}

void Form2::Fail(const ConnectResult& r)
{
    // The reason, when given, is shown under the message in the box, while the list gets the
    // message alone.
    const std::string text = r.reason.empty() ? r.message : r.message + "\n" + r.reason;
    ui::ShowMessage(text, r.title);
    if (profile_.failed) profile_.failed(r);
    List1->addItem(Q(r.message));
    if (profile_.failureEndsProgram) {
        hide();
        ui::EndProgram(1);
    } else {
        // The dialog stays for another attempt.
        waiting_ = true;
    }
}

void Form2::closeEvent(QCloseEvent* e)
{
    // The adapter is closed whether or not the dialog was waiting, before the close is accepted.
    CloseAdapterIfOpen(conn_, adapter_);
    e->accept();
    // Closing the dialog before a connection leaves no window the user can
    // reach (the monitor may exist hidden): end the program.
    if (waiting_) ui::EndProgram(0);
}

}  // namespace connection
