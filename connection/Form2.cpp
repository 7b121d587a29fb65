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

#include "connection/Edition.h"
#include "diag/monitor/Form1.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using ui::MakeLabel;
using ui::MakeTextBox;
using ui::Q;

namespace {
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int l, int t, int w, int h)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setEditable(false);
    ui::PlaceTwips(c, l, t, w, h);
    return c;
}
} // namespace

Form2::Form2(CanAdapter& adapter, ConnectionState& conn, const std::string& programFileName)
    : QWidget(nullptr), adapter_(adapter), conn_(conn), programFileName_(programFileName)
{
    setObjectName("Form2");
    setWindowTitle("CAN_USB Setting");
    setFixedSize(ui::Px(7830), ui::Px(3450));

    Frame2 = ui::MakeGroupBox(this, "Frame2", "Device Setting", 360, 240, 7335, 3135);
    Label9 = MakeLabel(Frame2, "Label9", "Device Type:", 240, 390, 1095, 255);
    Combo1 = MakeCombo(Frame2, "Combo1", {"USB_CAN", "USB_CAN2"}, 1440, 360, 1290, 300);
    Label10 = MakeLabel(Frame2, "Label10", "CAN Channel:", 3000, 390, 1095, 255);
    Combo2 = MakeCombo(Frame2, "Combo2", {"Channel1", "Channel2"}, 4320, 360, 1185, 300);
    Frame3 = ui::MakeGroupBox(Frame2, "Frame3", "Initialization of CAN Settings", 120, 840, 6615, 1335);
    Label1 = MakeLabel(Frame3, "Label1", "Acceptance:", 240, 360, 975, 255);
    Text2 = MakeTextBox(Frame3, "Text2", 1320, 360, 855, 285);
    Text2->setText("00000000");
    Text2->setCursorPosition(0);
    Label2 = MakeLabel(Frame3, "Label2", "Mask:", 2400, 360, 975, 255);
    Text3 = MakeTextBox(Frame3, "Text3", 3360, 360, 855, 285);
    Text3->setText("FFFFFFFF");
    Text3->setCursorPosition(0);
    Label8 = MakeLabel(Frame3, "Label8", "Timer0:", 240, 840, 855, 255);
    Text5 = MakeTextBox(Frame3, "Text5", 1320, 840, 855, 285);
    Text5->setText("01");
    Text5->setCursorPosition(0);
    Label11 = MakeLabel(Frame3, "Label11", "Timer1:", 2400, 840, 975, 255);
    Text6 = MakeTextBox(Frame3, "Text6", 3360, 840, 855, 285);
    Text6->setText("1C");
    Text6->setCursorPosition(0);
    Label12 = MakeLabel(Frame3, "Label12", "Filter:", 4680, 405, 615, 255);
    Combo6 = MakeCombo(Frame3, "Combo6", {"Accept All", "Standard Only", "Extended Only"}, 5280, 360, 1215, 300);
    Label13 = MakeLabel(Frame3, "Label13", "Mode:", 4680, 885, 615, 255);
    Combo7 = MakeCombo(Frame3, "Combo7", {"Normal", "Listen Only", "Loopback"}, 5280, 840, 1215, 300);
    List1 = new QListWidget(Frame2);
    List1->setObjectName("List1");
    ui::PlaceTwips(List1, 240, 2400, 3615, 600);
    Confirm = ui::MakeButton(Frame2, "Confirm", "OK", 5640, 2400, 975, 375);

    connect(Combo1, &QComboBox::currentIndexChanged, this, &Form2::Combo1_Click);
    connect(Confirm, &QPushButton::clicked, this, &Form2::Confirm_Click);
}

void Form2::Form_Load()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    conn_.DialogActivated = 0;
    conn_.AdapterDeviceType = 4;
    conn_.AdapterOpen = 0;
    conn_.AdapterChannel = 0;

    Combo1->setCurrentIndex(1);
    Combo1_Click();  // does nothing: the dialog has not been activated
    Combo2->setCurrentIndex(0);
    Combo6->setCurrentIndex(0);
    Combo7->setCurrentIndex(0);

    const Edition e = EditionFor(programFileName_);
    const std::string suffix = EditionSuffix(programFileName_);
    conn_.ChineseTexts = suffix == " ENG" ? 0 : 1;
    if (suffix == " COM") {
        conn_.ChineseTexts = 0;
        auto& m = TheForm1().core.m;
        m.Control_Panel.Visible = true;
        m.Control_Panel.Enabled = true;
        TheForm1().Sync();
    }
    if (e.connectWhileLoading) {
        Confirm_Click();
    } else {
        conn_.ChineseTexts = 0;
        auto& m = TheForm1().core.m;
        m.Control_Panel.Visible = true;
        m.Control_Panel.Enabled = true;
        TheForm1().Sync();
        waiting_ = true;
    }
    if (conn_.ChineseTexts == 0 && Form1Loaded()) {
        auto& m = TheForm1().core.m;
        m.Label9.Caption = "Controller Ver";
        m.Label6.Caption = "Code Checksum";
        m.Label7.Caption = "EEPROM Checksum";
        m.Label8.Caption = "STM8 Ver";
        TheForm1().Sync();
    } else if (conn_.ChineseTexts == 0) {
        // The monitor is not loaded yet only when the connection failed and the
        // program is ending; touching it would load it for nothing.
    }
}

bool Form2::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) conn_.DialogActivated = -1;
    return QWidget::event(e);
}

void Form2::Combo1_Click()
{
    if (conn_.DialogActivated != -1) return;
    conn_.AdapterDeviceType = Combo1->currentIndex() + 3;
    if (conn_.AdapterDeviceType == 3) {
        while (Combo2->count() > 1) Combo2->removeItem(Combo2->count() - 1);
        conn_.AdapterChannel = 0;
        Combo2->setCurrentIndex(0);
    } else if (Combo2->count() < 2) {
        Combo2->addItem(Q(SecondChannelText(conn_.ChineseTexts == 1)));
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
    const ConnectResult r = RunConnect(Settings(), adapter_, conn_);
    switch (r.outcome) {
    case ConnectOutcome::ClosedInstead:
    case ConnectOutcome::NothingSelected:
        return;
    case ConnectOutcome::BadSetting:
        // Refused before anything was opened; the user can correct the text.
        ui::ShowMessage(r.message, r.title);
        if (!waiting_) {
            List1->addItem(Q(r.message));
            hide();
            ui::EndProgram(1);
        }
        return;
    case ConnectOutcome::OpenFailed:
    case ConnectOutcome::InitFailed:
    case ConnectOutcome::StartFailed:
        Fail(r);
        return;
    case ConnectOutcome::Started:
        break;
    }
    Form1& monitor = TheForm1();
    monitor.core.m.Text1.Text = conn_.ChineseTexts == 1 ? "启动CAN成功" : "CAN Startup Successfully";
    monitor.Sync();
    monitor.show();
    waiting_ = false;
    hide();
}

void Form2::Fail(const ConnectResult& r)
{
    const std::string text = r.reason.empty() ? r.message : r.message + "\n" + r.reason;
    ui::ShowMessage(text, r.title);
    if (r.outcome == ConnectOutcome::StartFailed && Form1Loaded()) TheForm1().hide();
    List1->addItem(Q(r.message));
    hide();
    ui::EndProgram(1);
}

void Form2::closeEvent(QCloseEvent* e)
{
    if (conn_.AdapterOpen == 1) {
        conn_.AdapterOpen = 0;
        adapter_.CloseDevice(conn_.AdapterDeviceType, 0);
    }
    e->accept();
    // Closing the dialog before a connection leaves no window the user can
    // reach (the monitor may exist hidden): end the program.
    if (waiting_) ui::EndProgram(0);
}
