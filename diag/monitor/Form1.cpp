#include "diag/monitor/Form1.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "diag/monitor/MonitorWindowParts.h"
#include "diag/monitor/recorders/Recorders.h"
#include "connection/ProgramEnd.h"
#include "diag/panel/Form3.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/ProcessWindow.h"
#include "ui/Seams.h"

namespace diag {

namespace {
// Width of the firmware version boxes in twips: "255" whole.
constexpr int VersionBoxWidth = 360;
}  // namespace

using ui::MakeGroupBox;
using ui::MakeLabel;
using ui::MakeMultiLineBox;
using ui::MakeTextBox;
using ui::Q;

namespace {
ui::ProcessWindow<Form1> g_form1;
const diag::MonitorBuild* g_build = nullptr;

QTimer* MakeTimer(QObject* parent, const char* name, int interval)
{
    auto* t = new QTimer(parent);
    t->setObjectName(name);
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(interval);
    return t;
}
}  // namespace

Form1::Form1(connection::CanAdapter& adapter, connection::ConnectionState& conn, const diag::MonitorBuild& build)
    : QWidget(nullptr), core(adapter, conn, build)
{
    setObjectName("Form1");
    setWindowTitle("Ombril ZQMT3120 Runtime Tool V1.5 Aug.27 2020");
    auto& m = core.m;

    const MonitorWindowDesign& design = build.window;
    // The identity row's boxes and labels; none of a name the design leaves out.
    auto textBox = [&](const char* name, ui::TextBox* model, int l, int t, int w, int h) -> QLineEdit* {
        if (!design.Has(name)) return nullptr;
        QLineEdit* e = MakeTextBox(this, name, l, t, w, h);
        binder.Bind(e, model);
        return e;
    };
    auto label = [&](const char* name, ui::Label* model, int l, int t, int w, int h) -> QLabel* {
        if (!design.Has(name)) return nullptr;
        QLabel* e = MakeLabel(this, name, "", l, t, w, h);
        binder.Bind(e, model);
        return e;
    };
    auto dot = [&](const char* name, int l, int t, int w, int h) -> QLabel* {
        if (!design.Has(name)) return nullptr;
        return MakeLabel(this, name, ".", l, t, w, h);
    };

    if (design.Has("Text1")) {
        Text1 = MakeMultiLineBox(this, "Text1", 240, 120, 2895, 495);
        binder.Bind(Text1, &m.Text1);
    }
    Label124 = label("Label124", &m.Label124, 3240, 120, 1455, 255);
    Controller_ID = textBox("Controller_ID", &m.Controller_ID, 4680, 120, 885, 285);
    Label3 = label("Label3", &m.Label3, 3240, 480, 1455, 255);
    Total_Parameter = textBox("Total_Parameter", &m.Total_Parameter, 4680, 480, 885, 285);
    Label9 = label("Label9", &m.Label9, 5640, 195, 1455, 255);
    // The version reads major.minor.minor-minor. The boxes are wider than the
    // layout's 300 so that "255" shows whole (left edges kept); each "." label
    // starts at the right edge of the box before it and reaches the next box,
    // with its dot centred in the gap.
    Firmware_Major = textBox("Firmware_Major", &m.Firmware_Major, 7080, 120, VersionBoxWidth, 285);
    Label5 = dot("Label5", 7080 + VersionBoxWidth, 120, 7560 - 7080 - VersionBoxWidth, 285);
    if (Label5) Label5->setAlignment(Qt::AlignCenter);
    Firmware_Minor = textBox("Firmware_Minor", &m.Firmware_Minor, 7560, 120, VersionBoxWidth, 285);
    Label4 = dot("Label4", 7560 + VersionBoxWidth, 120, 8040 - 7560 - VersionBoxWidth, 285);
    if (Label4) Label4->setAlignment(Qt::AlignCenter);
    Firmware_Minor_Minor = textBox("Firmware_Minor_Minor", &m.Firmware_Minor_Minor, 8040, 120, VersionBoxWidth, 285);
    Label6 = label("Label6", &m.Label6, 8640, 195, 1455, 255);
    Code_Checksum = textBox("Code_Checksum", &m.Code_Checksum, 10200, 120, 735, 285);
    // Wider than the layout's 1455, up to the box beside it, for "EEPROM Checksum".
    Label7 = label("Label7", &m.Label7, 11400, 195, 1545, 255);
    EE_Checksum = textBox("EE_Checksum", &m.EE_Checksum, 12960, 120, 735, 285);
    Label8 = label("Label8", &m.Label8, 14160, 195, 855, 255);
    STM8_Major = textBox("STM8_Major", &m.STM8_Major, 15120, 120, 255, 285);
    Label10 = dot("Label10", 15380, 195, 100, 255);
    STM8_Minor = textBox("STM8_Minor", &m.STM8_Minor, 15480, 120, 255 + 300, 285);

    if (design.Has("Control_Panel")) {
        Control_Panel = ui::MakeButton(this, "Control_Panel", "Panel", 16920, 120, 1095, 375);
        binder.BindCustom([this, vis = -1, en = -1]() mutable {
            const auto& b = core.m.Control_Panel;
            if (int(b.Visible) != vis) Control_Panel->setVisible((vis = b.Visible));
            if (int(b.Enabled) != en) Control_Panel->setEnabled((en = b.Enabled));
        });
        connect(Control_Panel, &QPushButton::clicked, this, &Form1::Control_Panel_Click);
    }

    struct G {
        QGroupBox** w;
        ui::GroupBox* m;
        const char* name;
        int l, t, wd, h;
    };
    const G groups[] = {
        {&SC_performance_frame, &m.SC_performance_frame, "SC_performance_frame", 80, 840, 5535, 9495},
        {&SC_HB_runtime_frame, &m.SC_HB_runtime_frame, "SC_HB_runtime_frame", 5640, 600, 14535, 9855},
        {&Sepex_performance_frame, &m.Sepex_performance_frame, "Sepex_performance_frame", 120, 960, 7455, 8895},
        {&Sepex_HB_runtime_frame, &m.Sepex_HB_runtime_frame, "Sepex_HB_runtime_frame", 7800, 720, 8415, 9855},
        {&Frame5, &m.Frame5, "Frame5", 120, 8640, 6855, 1575},
        {&CR1_HB_runtime_frame, &m.CR1_HB_runtime_frame, "CR1_HB_runtime_frame", 16320, 720, 2655, 8295},
        {&CR2_HB_runtime_frame, &m.CR2_HB_runtime_frame, "CR2_HB_runtime_frame", 13320, 720, 2655, 8295},
        {&Frame1, &m.Frame1, "Frame1", 14640, 2760, 5415, 2535},
        {&Debugframe, &m.Debugframe, "Debugframe", 9480, 1800, 5055, 3135},
        {&Controller_select, &m.Controller_select, "Controller_select", 6480, 6120, 4095, 1335},
    };
    // A running recorder keeps its group box on screen (recorders::GroupOnScreen).
    auto onScreen = [this](const ui::GroupBox* g) {
        return [this, g] { return recorders::GroupOnScreen(core.m, *g); };
    };
    for (const G& g : groups) {
        if (!design.Has(g.name)) continue;
        *g.w = MakeGroupBox(this, g.name, Q(g.m->Caption), g.l, g.t, g.wd, g.h);
        binder.Bind(*g.w, g.m, onScreen(g.m));
        groupModels_[g.name] = g.m;
    }
    Capture1 = MakeGroupBox(Sepex_HB_runtime_frame, "Capture1", Q(m.Capture1.Caption), 120, 8400, 4095, 1335);
    binder.Bind(Capture1, &m.Capture1, onScreen(&m.Capture1));
    groupModels_["Capture1"] = &m.Capture1;

    // Debug box contents: never shown.
    if (design.Has("Command1")) Command1 = ui::MakeButton(Debugframe, "Command1", "Connect", 120, 2640, 975, 375);
    if (design.Has("Command4"))
        Command4 = ui::MakeButton(Debugframe, "Command4", "Disconnect", 1200, 2640, 975, 375);
    struct D {
        QPlainTextEdit** w;
        ui::TextBox* m;
        const char* name;
        const char* caption;
        int l, t;
    };
    const D debugs[] = {
        {&Text3, &m.Text3, "Text3", "Receive from CR1", 120, 480},
        {&Text5, &m.Text5, "Text5", "Receive from CR2", 1740, 480},
        {&Text16, &m.Text16, "Text16", "Receive from Motor", 3360, 480},
        {&Text6, &m.Text6, "Text6", "Hear Beat to CR1", 120, 1560},
        {&Text7, &m.Text7, "Text7", "Hear Beat to CR2", 1740, 1560},
        {&Text21, &m.Text21, "Text21", "Hear Beat to Motor", 3360, 1560},
    };
    for (const D& d : debugs) {
        if (!design.Has(d.name)) continue;
        MakeLabel(Debugframe, QString(d.name) + "_label", d.caption, d.l, d.t - 240, 1575, 255);
        *d.w = MakeMultiLineBox(Debugframe, d.name, d.l, d.t, 1575, 735);
        binder.Bind(*d.w, d.m);
    }

    struct O {
        QRadioButton** w;
        ui::OptionButton* m;
        const char* name;
        int l, t;
    };
    const O options[] = {
        {&Sepex_select, &m.Sepex_select, "Sepex_select", 120, 240},
        {&CR1_select, &m.CR1_select, "CR1_select", 120, 600},
        {&CR2_select, &m.CR2_select, "CR2_select", 120, 960},
        {&Scrubber_select, &m.Scrubber_select, "Scrubber_select", 2160, 240},
        {&PM70A_select, &m.PM70A_select, "PM70A_select", 2160, 720},
    };
    for (const O& o : options) {
        *o.w = new QRadioButton(Q(o.m->Caption), Controller_select);
        (*o.w)->setObjectName(o.name);
        ui::PlaceTwips(*o.w, o.l, o.t, 1935, 255);
        binder.Bind(*o.w, o.m);
    }
    ui::FollowOption(Scrubber_select, &m.Scrubber_select, [this] {
        core.SelectScrubber();
        Sync();
    });
    if (build.life.optionSelected) {
        for (const O& o : options) {
            if (o.m == &m.Scrubber_select) continue;
            ui::FollowOption(*o.w, o.m, [this, name = o.name] {
                core.Build().life.optionSelected(core.Context(), name);
                Sync();
            });
        }
    } else {
        ui::FollowOption(Sepex_select, &m.Sepex_select, [this] {
            core.SelectSepex();
            Sync();
        });
    }

    Timer1 = MakeTimer(this, "Timer1", build.tick.periodMs);
    Timer2 = MakeTimer(this, "Timer2", 50);
    Timer3 = MakeTimer(this, "Timer3", 50);
    Timer4 = MakeTimer(this, "Timer4", 200);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    for (const diag::BuildTimer& row : design.timers) {
        QTimer* t = MakeTimer(this, row.name, row.periodMs);
        connect(t, &QTimer::timeout, this, [this, &row] {
            if (row.step) row.step(core.Context());
            if (row.syncEachTick)
                Sync();
            else
                SyncAtDisplayRate();
        });
        buildTimers_.push_back(t);
    }

    MonitorWindowParts parts{this, binder, m};
    parts.SC_performance_frame = SC_performance_frame;
    parts.SC_HB_runtime_frame = SC_HB_runtime_frame;
    parts.Sepex_performance_frame = Sepex_performance_frame;
    parts.Sepex_HB_runtime_frame = Sepex_HB_runtime_frame;
    parts.Capture1 = Capture1;
    parts.Frame5 = Frame5;
    parts.CR1_HB_runtime_frame = CR1_HB_runtime_frame;
    parts.CR2_HB_runtime_frame = CR2_HB_runtime_frame;
    parts.Frame1 = Frame1;
    parts.Timer4 = Timer4;
    parts.sync = [this] { Sync(); };
    parts.syncAtDisplayRate = [this] { SyncAtDisplayRate(); };
    parts.recorderLayouts = &build.recorders;
    parts.design = &design;
    parts.extension = core.Context().extension;
    parts.context = &core.Context();
    BuildScrubberControls(parts, scrubberControls);
    BuildCrSepexControls(parts, crsepexControls);
    BuildRecorderControls(parts, recorderControls);
    parts.recorders = recorderControls.logic.get();
    if (design.addControls) design.addControls(parts);
    ApplyOverrides(design);
    if (design.caption)
        binder.BindCustom([this, title = std::string("\x01")]() mutable {
            const std::string* now = core.Build().window.caption(core.Context());
            if (now && *now != title) setWindowTitle(Q(title = *now));
        });

    auto& hooks = core.hooks;
    if (build.panel) {
        hooks.ApplyPanelLayout = [this] { form3().ApplyPanelLayout(); };
        hooks.PanelCommandLog = [this]() -> ui::TextBox& { return form3().core.m.Text1; };
        hooks.AppendPanelLog = [this](const std::string& line) {
            AppendCommandLogLine(core.hooks.PanelCommandLog(), line);
            form3().Sync();
        };
    }
    hooks.RefreshDisplay = [this] { SyncAtDisplayRate(); };
    hooks.SwitchTimer = [this](std::string_view name, bool on) {
        if (QTimer* t = BuildTimer(name)) {
            if (on)
                t->start();
            else
                t->stop();
        }
    };

    Form_Load();
}

Form1::~Form1() = default;

ui::Label* Form1::CaptionModel(const std::string& name)
{
    auto& m = core.m;
    struct Own {
        const char* name;
        ui::Label MonitorModel::*label;
    };
    static constexpr Own own[] = {
        {"Label124", &MonitorModel::Label124}, {"Label3", &MonitorModel::Label3}, {"Label9", &MonitorModel::Label9},
        {"Label6", &MonitorModel::Label6},     {"Label7", &MonitorModel::Label7}, {"Label8", &MonitorModel::Label8},
    };
    for (const Own& o : own)
        if (name == o.name) return &(m.*o.label);
    if (name == "Label1") return &m.scrubber.Label1;
    if (name == "Label2") return &m.scrubber.Label2;
    const std::string prefix = "SC3120Label(";
    if (name.starts_with(prefix) && name.ends_with(")")) {
        const std::string index = name.substr(prefix.size(), name.size() - prefix.size() - 1);
        const auto i = ui::text::ReadTypedByte(index);
        if (i && *i < m.scrubber.SC3120Label.size()) return &m.scrubber.SC3120Label[*i];
    }
    return nullptr;
}

ui::GroupBox* Form1::GroupModel(const std::string& name)
{
    const auto it = groupModels_.find(name);
    return it == groupModels_.end() ? nullptr : it->second;
}

void Form1::ApplyOverrides(const MonitorWindowDesign& design)
{
    for (const ControlOverride& o : design.overrides) {
        QWidget* w = findChild<QWidget*>(QString::fromStdString(o.name));
        if (!w) continue;
        ui::GroupBox* group = GroupModel(o.name);
        if (o.caption) {
            // A label or group box with a model keeps the caption through every sync.
            if (ui::Label* model = CaptionModel(o.name)) model->Caption = *o.caption;
            if (group) group->Caption = *o.caption;
            if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(*o.caption));
            if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(*o.caption));
        }
        if (o.visible) {
            if (group) group->Visible = *o.visible;
            w->setVisible(*o.visible);
        }
        if (o.place) {
            const TwipsPlace& p = *o.place;
            w->setGeometry(ui::Px(p.left), ui::Px(p.top), p.width ? ui::Px(p.width) : w->width(),
                           p.height ? ui::Px(p.height) : w->height());
        }
    }
}

void Form1::Form_Load()
{
    for (QTimer* t : {Timer1, Timer2, Timer3, Timer4}) t->stop();
    for (QTimer* t : buildTimers_) t->stop();
    Timer1->start();
    const auto& timers = core.Build().window.timers;
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (timers[i].fromLoad) buildTimers_[i]->start();
    const TwipsPlace place = core.Build().window.place.value_or(TwipsPlace{200, 100, 20990, 10800});
    setGeometry(ui::Px(place.left), ui::Px(place.top), ui::Px(place.width), ui::Px(place.height));
    core.Load();
    Sync();
}

void Form1::Sync()
{
    lastSyncNs_ = ui::CurrentClock().MonotonicNanoseconds();
    binder.Sync();
    if (form3_) form3_->Sync();
}

Form3& Form1::form3()
{
    if (!form3_)
        form3_ = std::make_unique<Form3>(core.m.scrubber.SC_Receive_Data_T[43].Text, *core.Build().panel);
    return *form3_;
}

void Form1::Timer1_Timer()
{
    core.Tick();  // its last step refreshes the display
}

void Form1::SyncAtDisplayRate()
{
    // The model (what recorders and other windows read) changes on every
    // tick; the widgets follow at a rate the eye can read, so a busy bus does
    // not repaint the window 200 times a second.
    if (ui::CurrentClock().MonotonicNanoseconds() - lastSyncNs_ >= DisplayRefreshNs) Sync();
}

QTimer* Form1::BuildTimer(std::string_view name) const
{
    for (QTimer* t : buildTimers_)
        if (t->objectName() == QLatin1String(name.data(), qsizetype(name.size()))) return t;
    return nullptr;
}

void Form1::Control_Panel_Click()
{
    Form3& panel = form3();
    auto hide = [&] {
        panel.hide();
        panel.setEnabled(false);
        panel.Timer1->stop();
    };
    if (Control_Panel_Pressed == -1) {
        Control_Panel_Pressed = 0;
        hide();
        return;
    }
    // The toggle follows what it shows: before a scrubber controller has been
    // heard the panel cannot open, and the press leaves the toggle off.
    if (core.state.panel.Control_Panel_Allowed == -1) {
        Control_Panel_Pressed = -1;
        panel.show();
        panel.setEnabled(true);
        panel.Timer1->start();
    } else {
        hide();
    }
}

void Form1::StopOutputsAndAdapter()
{
    if (core.Build().life.beforeClose) core.Build().life.beforeClose(core.Context());
    connection::CloseAdapterIfOpen(core.conn, core.adapter);
}

void Form1::closeEvent(QCloseEvent* event)
{
    StopOutputsAndAdapter();
    for (QTimer* t : buildTimers_) t->stop();
    event->accept();
    ui::EndProgram(0);
}

Form1& TheForm1()
{
    if (!g_form1) {
        if (!g_build) throw std::logic_error("the monitor window was touched before its build was given");
        g_form1.Make(connection::Adapter(), connection::Conn(), *g_build);
    }
    return *g_form1;
}

void UseMonitorBuild(const diag::MonitorBuild& build)
{
    g_build = &build;
}

bool Form1Loaded()
{
    return bool(g_form1);
}

void ResetForm1ForTesting()
{
    g_form1.Reset();
}

}  // namespace diag
