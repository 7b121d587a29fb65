/*
 * Builds the firmware download window in Qt and ties it to the window-independent core. Widgets
 * are placed in twips and bound to the core's models by binder_; clicks, typed text, the model
 * combo box and the check box feed back into core. Each Timer signal of HQ_Timer1 runs one step of
 * core.machine, after which Sync copies the models into the widgets, less often during a download.
 * A single window lives in g_iap and is made on first use by TheIAP. Form_Load loads the core for
 * a program file and sizes the window for its edition; closing the window unloads the core and
 * ends the program.
 */
#include "firmware/IAP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <memory>

#include "connection/ProgramInfo.h"
#include "ui/Clock.h"
#include "ui/ProcessWindow.h"
#include "ui/Seams.h"

namespace firmware {

using ui::MakeLabel;
using ui::Q;

namespace {

// What the window's frame takes of its outer size (twips): the borders and
// the caption bar.
constexpr int FrameWidthTwips = 120, FrameHeightTwips = 510;

// One window per process: TheIAP makes it on first use, and IAPMade tells whether it exists
// without making it.
ui::ProcessWindow<IAP> g_iap;

// "Txt File(*.hex)|*.hex|" -> "Txt File(*.hex)": the description carries the pattern.
QString QtFilter(const std::string& filter)
{
    // Without a '|', find gives npos and substr keeps the whole string.
    return Q(filter.substr(0, filter.find('|')));
}

}  // namespace

IAP& TheIAP()
{
    if (!g_iap) g_iap.Make();
    return *g_iap;
}
bool IAPMade()
{
    return bool(g_iap);
}
void ResetIAPForTesting()
{
    g_iap.Reset();
}

IAP::IAP() : QWidget(nullptr)
{
    setObjectName("IAP");
    // The design size applies until Form_Load picks the size for the edition.
    setFixedSize(ui::Px(DesignClientWidth), ui::Px(DesignClientHeight));

    Label1 = MakeLabel(this, "Label1", "", 120, 120, 5000, 255);
    LoadFilePath = ui::MakeTextBox(this, "LoadFilePath", 120, 420, 5700, 315);
    Command11 = ui::MakeButton(this, "Command11", "...", 5880, 420, 495, 315);
    Welcome = ui::MakeMultiLineBox(this, "Welcome", 120, 840, 6255, 2415);
    Status = ui::MakeMultiLineBox(this, "Status", 120, 3360, 6255, 2295);
    Welcome->setReadOnly(true);
    Status->setReadOnly(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ui::PlaceTwips(ProgressBar1, 120, 5760, 6255, 255);
    Start_Load = ui::MakeButton(this, "Start_Load", "", 120, 6120, 3075, 495);
    Soft_Load = ui::MakeButton(this, "Soft_Load", "", 3300, 6120, 3075, 495);
    Panel_Force_Load = ui::MakeButton(this, "Panel_Force_Load", "", 120, 6720, 3075, 495);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    for (const ModelRow& m : kModels) Combo1->addItem(m.text);
    // No entry is selected at first; NoInsert keeps typed text out of the list.
    Combo1->setCurrentIndex(-1);
    ui::PlaceTwips(Combo1, 3300, 6780, 3075, 315);

    Frame1 = ui::MakeGroupBox(this, "Frame1", "PC to Controller", 6600, 120, 5055, 6735);
    Label10 = MakeLabel(Frame1, "Label10", "Command to /replay from Controller：", 120, 240, 4800, 255);
    Text1 = ui::MakeMultiLineBox(Frame1, "Text1", 120, 480, 4800, 1935);
    Label9 = MakeLabel(Frame1, "Label9", "Heartbeat data from Controller：", 120, 2520, 4800, 255);
    Text2 = ui::MakeMultiLineBox(Frame1, "Text2", 120, 2760, 4800, 1095);
    Text1->setReadOnly(true);
    Text2->setReadOnly(true);
    Label2 = MakeLabel(Frame1, "Label2", "Hex File Size：", 120, 3990, 1455, 255);
    lab_HexLenght = MakeLabel(Frame1, "lab_HexLenght", "", 1680, 3990, 2000, 255);
    struct Row {
        QLabel** label;
        const char* labelName;
        const char* caption;
        QLineEdit** box;
        const char* boxName;
        QLabel** unit;
        const char* unitName;
        const char* unitCaption;
    };
    const Row rows[] = {
        {&Label4, "Label4", "Receive buffer:", &Text3, "Text3", &Label8, "Label8", "Bytes"},
        {&Label5, "Label5", "Received :", &Text4, "Text4", &Label7, "Label7", "Bytes"},
        {&Label3, "Label3", "Download time:", &Text5, "Text5", &Label6, "Label6", "Seconds"},
        {&Label11, "Label11", "IAP State:", &Text6, "Text6", nullptr, nullptr, nullptr},
        {&Label12, "Label12", "Cycles:", &Text7, "Text7", nullptr, nullptr, nullptr},
    };
    // Rows go down 420 twips apart from 4380; the last two rows have no unit label.
    int top = 4380;
    for (const Row& r : rows) {
        *r.label = MakeLabel(Frame1, r.labelName, r.caption, 120, top + 30, 1455, 255);
        *r.box = ui::MakeTextBox(Frame1, r.boxName, 1680, top, 1215, 285);
        if (r.unit) *r.unit = MakeLabel(Frame1, r.unitName, r.unitCaption, 3000, top + 30, 900, 255);
        top += 420;
    }
    Check1 = new QCheckBox("Cycle Test", Frame1);
    Check1->setObjectName("Check1");
    // After the five rows, top is 6480, so top - 420 puts the box on the Cycles row (6060) in the
    // unit column.
    ui::PlaceTwips(Check1, 3000, top - 420, 1695, 285);

    // Models to widgets.
    binder_.Bind(Label1, &core.Label1);
    binder_.Bind(LoadFilePath, &core.LoadFilePath);
    binder_.Bind(Welcome, &core.Welcome, false);
    binder_.Bind(Status, &core.boxes.Status);
    binder_.Bind(Text1, &core.boxes.Text1);
    binder_.Bind(Text2, &core.boxes.Text2);
    binder_.Bind(Text3, &core.boxes.Text3);
    binder_.Bind(Text4, &core.boxes.Text4);
    binder_.Bind(Text5, &core.boxes.Text5);
    binder_.Bind(Text6, &core.boxes.Text6);
    binder_.Bind(Text7, &core.boxes.Text7);
    binder_.Bind(lab_HexLenght, &core.boxes.lab_HexLenght);
    // last starts at -1 so the first Sync always sets the bar; after that, setValue runs only when
    // the rounded value changes (42.6 and 43.2 both give 43).
    binder_.BindCustom([this, last = -1]() mutable {
        const int v = int(std::lround(core.boxes.ProgressBar1));
        if (v != last) ProgressBar1->setValue((last = v));
    });
    QPushButton* buttons[3] = {Start_Load, Soft_Load, Panel_Force_Load};
    // Index b follows the array order, which core.Button and core.Click share for the three start
    // buttons.
    for (int16_t b = 0; b < 3; ++b) {
        binder_.Bind(buttons[b], &core.Button(b));
        connect(buttons[b], &QPushButton::clicked, this, [this, b] { core.Click(b); });
    }

    // Widgets to models.
    ui::FollowText(LoadFilePath, &core.LoadFilePath);
    ui::FollowCheck(Check1, &core.Check1);
    connect(Combo1, &QComboBox::currentIndexChanged, this, &IAP::Combo1_Click);
    connect(Combo1, &QComboBox::editTextChanged, this, &IAP::Combo1_Click);
    connect(Command11, &QPushButton::clicked, this, &IAP::Command11_Click);

    // The timer and the refreshes.
    HQ_Timer1.setObjectName("HQ_Timer1");
    core.setTimerInterval = [this](int ms) { HQ_Timer1.SetInterval(ms); };
    core.setTimerEnabled = [this](bool on) { HQ_Timer1.SetEnabled(on); };
    core.refresh = [this] { Sync(); };
    // The machine and the link let window events run straight through the application, not through
    // the timer's event pump.
    const auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    core.machine.processEvents = pump;
    core.link.processEvents = pump;
    connect(&HQ_Timer1, &HQ_Timer::Timer, this, &IAP::OnTimer);

    openFileDialog = [this](const std::string& title, const std::string& folder, const std::string& filter) {
        return ui::S(QFileDialog::getOpenFileName(this, Q(title), Q(folder), QtFilter(filter)));
    };
}

void IAP::Form_Load(const std::string& programFileName)
{
    core.Load(programFileName);
    setWindowTitle(Q(core.Caption));
    // The small sizes include the frame, so the frame's twips are taken off to get the client
    // size.
    if (!core.edition.fullWindow)
        setFixedSize(ui::Px(SmallWindowWidth - FrameWidthTwips), ui::Px(SmallWindowHeight - FrameHeightTwips));
    else
        setFixedSize(ui::Px(DesignClientWidth), ui::Px(DesignClientHeight));
    // Signals are blocked so setting the index and text does not run Combo1_Click and pass a model
    // choice to the core.
    Combo1->blockSignals(true);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(Q(core.Combo1Text));
    Combo1->blockSignals(false);
    Sync();
}

void IAP::Sync()
{
    binder_.Sync();
    // The time of this sync is what OnTimer compares against RefreshMilliseconds.
    lastSync_ = ui::CurrentClock().MonotonicMilliseconds();
}

void IAP::OnTimer()
{
    core.machine.Step();
    // The widgets follow at most every 100 ms, so a 5 ms step never waits
    // for text layout; the end of a download syncs them at once.
    const double now = ui::CurrentClock().MonotonicMilliseconds();
    if (!core.state.Downloading || now - lastSync_ >= RefreshMilliseconds) Sync();
}

void IAP::Combo1_Click()
{
    // Typed text that names an entry selects it; any other text leaves the model.
    int index = Combo1->currentIndex();
    // itemText(-1) is empty, so any typed text leads to findText, which gives -1 when no entry
    // matches.
    if (Combo1->currentText() != Combo1->itemText(index)) index = Combo1->findText(Combo1->currentText());
    core.ModelChosen(index);
}

void IAP::Command11_Click()
{
    const std::string folder = connection::ProgramFolder();
    // Without a dialog hook, or when the user cancels, an empty name goes to FileChosen.
    const std::string name = openFileDialog ? openFileDialog(core.DialogTitle, folder, core.DialogFilter) : "";
    core.FileChosen(name);
    // Afterwards the current directory is the program folder, whether or not a file was chosen.
    QDir::setCurrent(Q(folder));
    Sync();
}

void IAP::closeEvent(QCloseEvent* e)
{
    // The core is unloaded before the close is accepted; ui::EndProgram then ends the whole
    // program with the connection's status.
    core.Unload();
    e->accept();
    ui::EndProgram(connection::EndStatus());
}

}  // namespace firmware
