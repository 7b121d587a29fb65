/*
 * Builds the monitor window from the build's row table, binds each widget to its MonitorModel
 * member, and runs the monitor's timers. The constructor's order matters: rows are made, then
 * named widgets are looked up, options hooked, timers made, area controls added and hooks bound,
 * and last Form_Load starts the timers and loads the core. Timer1 drives the core's tick, and
 * widgets follow the model only when Sync runs, either directly or throttled by SyncAtDisplayRate.
 * One window exists per process; TheForm1 makes it on first use from the build given earlier to
 * UseMonitorBuild, and the panel window Form3 is made lazily and synced alongside.
 */
#include "diag/monitor/Form1.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>
#include <type_traits>

#include "connection/ProgramEnd.h"
#include "diag/monitor/MonitorWindowParts.h"
#include "diag/monitor/recorders/Recorders.h"
#include "diag/panel/Form3.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/ProcessWindow.h"
#include "ui/Seams.h"

namespace diag {

using ui::MakeGroupBox;
using ui::MakeLabel;
using ui::MakeMultiLineBox;
using ui::MakeTextBox;
using ui::Q;

namespace {
// Holds the process's single monitor window: Make creates it, and Reset destroys it.
ui::ProcessWindow<Form1> g_form1;

// An option button, its model and its name, for its selection handling.
struct O {
    QRadioButton* w;
    ui::OptionButton* m;
    const char* name;
};
// Set by UseMonitorBuild; TheForm1 will not create the window while this is null.
const diag::MonitorBuild* g_build = nullptr;

QTimer* MakeTimer(QObject* parent, const char* name, int interval)
{
    auto* t = new QTimer(parent);
    t->setObjectName(name);
    // A precise timer keeps short periods such as the base build's 5 ms tick close to their
    // interval.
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
    // One widget per row, made and bound in order; a row's parent comes before it.
    std::map<std::string, QWidget*> made{{"", this}};
    for (const WindowRow& row : build.window.rows) {
        const auto parent = made.find(row.parent);
        if (parent == made.end())
            throw std::invalid_argument("window row " + row.name + " sits in " + row.parent +
                                        ", made by no row before it");
        made[row.name] = MakeRow(row, parent->second);
    }
    // Must follow the rows, because findChild looks up widgets they made. A member whose name no
    // row made stays null.
    TakeNamedControls();
    FollowOptions();
    MakeTimers();
    AddAreaControls();
    BindHooks();
    Form_Load();
}

void Form1::FollowOptions()
{
    MonitorModel& m = core.m;
    const O options[] = {
        {Sepex_select, &m.Sepex_select, "Sepex_select"}, {CR1_select, &m.CR1_select, "CR1_select"},
        {CR2_select, &m.CR2_select, "CR2_select"},       {Scrubber_select, &m.Scrubber_select, "Scrubber_select"},
        {PM70A_select, &m.PM70A_select, "PM70A_select"},
    };
    // The scrubber option always uses the core's own selection. The loop below skips it even when
    // the build supplies optionSelected.
    ui::FollowOption(Scrubber_select, &m.Scrubber_select, [this] {
        core.SelectScrubber();
        Sync();
    });
    if (core.Build().life.optionSelected) {
        for (const O& o : options) {
            if (o.m == &m.Scrubber_select) continue;
            // Each remaining option passes its name to the build's handler. Without that handler,
            // only SepEx gets one, and CR1, CR2 and PM70A are left unhandled.
            ui::FollowOption(o.w, o.m, [this, name = o.name] {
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
}

void Form1::MakeTimers()
{
    // Only Timer1 is connected here. Its interval comes from the build's tick period, while Timers
    // 2 to 4 have fixed periods.
    Timer1 = MakeTimer(this, "Timer1", core.Build().tick.periodMs);
    Timer2 = MakeTimer(this, "Timer2", 50);
    Timer3 = MakeTimer(this, "Timer3", 50);
    Timer4 = MakeTimer(this, "Timer4", 200);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    for (const diag::BuildTimer& row : core.Build().window.timers) {
        QTimer* t = MakeTimer(this, row.name, row.periodMs);
        // The lambda keeps a reference to the row inside the build's timer list, so the build must
        // outlive the window.
        connect(t, &QTimer::timeout, this, [this, &row] {
            // A row without a step still syncs. syncEachTick forces a full sync; otherwise the
            // display-rate throttle decides.
            if (row.step) row.step(core.Context());
            if (row.syncEachTick)
                Sync();
            else
                SyncAtDisplayRate();
        });
        // buildTimers_ keeps the order of window.timers, and Form_Load and BuildTimer rely on that
        // index pairing.
        buildTimers_.push_back(t);
    }
}

void Form1::AddAreaControls()
{
    const MonitorBuild& build = core.Build();
    const MonitorWindowDesign& design = build.window;
    // Carries the window, binder, model and the already-found group boxes into the area builders.
    // It must come after TakeNamedControls, or those pointers are null.
    MonitorWindowParts parts{this, binder, core.m};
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
    // Set only after the recorder controls exist, so the scrubber and CR/SepEx builders see no
    // recorders, while the build's addControls does.
    parts.recorders = recorderControls.logic.get();
    if (design.addControls) design.addControls(parts);
    // Overrides run after every control exists, so they can reach controls added by addControls
    // too.
    ApplyOverrides(design);
    if (design.caption)
        binder.BindCustom([this, title = std::string("\x01")]() mutable {
            const std::string* now = core.Build().window.caption(core.Context());
            if (now && *now != title) setWindowTitle(Q(title = *now));
        });
}

void Form1::BindHooks()
{
    auto& hooks = core.hooks;
    // form3() dereferences the build's panel, so the panel hooks are set only when one exists.
    if (core.Build().panel) {
        hooks.ApplyPanelLayout = [this] { form3().ApplyPanelLayout(); };
        hooks.PanelCommandLog = [this]() -> ui::TextBox& { return form3().core.m.Text1; };
        hooks.AppendPanelLog = [this](const std::string& line) {
            AppendCommandLogLine(core.hooks.PanelCommandLog(), line);
            form3().Sync();
        };
    }
    hooks.RefreshDisplay = [this] { SyncAtDisplayRate(); };
    // A name that matches no build timer is ignored.
    hooks.SwitchTimer = [this](std::string_view name, bool on) {
        if (QTimer* t = BuildTimer(name)) {
            if (on)
                t->start();
            else
                t->stop();
        }
    };
}

Form1::~Form1() = default;

QWidget* Form1::MakeRow(const WindowRow& row, QWidget* parent)
{
    MonitorModel& m = core.m;
    const TwipsPlace& p = row.place;
    const QString name = Q(row.name);
    // T is picked by the member pointer passed in, which is used only as a type tag. A TextBox row
    // whose model variant holds a TextBox is looked up by the row's name. Otherwise a member
    // pointer of type T is used, and any other model gives null, so the widget stays unbound.
    auto model = [&]<class T>(T MonitorModel::*) -> T* {
        if constexpr (std::is_same_v<T, ui::TextBox>)
            if (std::holds_alternative<ui::TextBox>(row.model)) return m.Box(row.name);
        const auto* member = std::get_if<T MonitorModel::*>(&row.model);
        return member ? &(m.**member) : nullptr;
    };
    switch (row.kind) {
    case ControlKind::Label:
    case ControlKind::Dot: {
        QLabel* l = MakeLabel(parent, name, Q(row.caption), p.left, p.top, p.width, p.height);
        if (row.kind == ControlKind::Dot) l->setAlignment(Qt::AlignCenter);
        // A row's own caption is written into the model before binding, so the first sync does not
        // replace it with the model's older caption.
        if (ui::Label* caption = model(&MonitorModel::Label9)) {
            if (!row.caption.empty()) caption->Caption = row.caption;
            binder.Bind(l, caption);
        }
        return l;
    }
    case ControlKind::TextBox:
    case ControlKind::ReadOnlyBox: {
        QLineEdit* e =
            MakeTextBox(parent, name, p.left, p.top, p.width, p.height, row.kind == ControlKind::ReadOnlyBox);
        // Read-only boxes get red text, like the STM8_Ver box.
        if (row.kind == ControlKind::ReadOnlyBox) {
            QPalette palette = e->palette();
            palette.setColor(QPalette::Text, Qt::red);
            e->setPalette(palette);
        }
        if (ui::TextBox* box = model(&MonitorModel::Text1)) binder.Bind(e, box);
        return e;
    }
    case ControlKind::MultiLineBox: {
        QPlainTextEdit* e = MakeMultiLineBox(parent, name, p.left, p.top, p.width, p.height);
        if (ui::TextBox* box = model(&MonitorModel::Text1)) binder.Bind(e, box);
        return e;
    }
    case ControlKind::Button: return ui::MakeButton(parent, name, Q(row.caption), p.left, p.top, p.width, p.height);
    case ControlKind::PanelButton: {
        QPushButton* b = ui::MakeButton(parent, name, Q(row.caption), p.left, p.top, p.width, p.height);
        if (const ui::TextBox* shown = model(&MonitorModel::Text1))
            binder.BindCustom([b, shown, vis = -1, en = -1]() mutable {
                if (int(shown->Visible) != vis) b->setVisible((vis = shown->Visible));
                if (int(shown->Enabled) != en) b->setEnabled((en = shown->Enabled));
            });
        connect(b, &QPushButton::clicked, this, &Form1::Control_Panel_Click);
        return b;
    }
    case ControlKind::GroupBox: {
        ui::GroupBox* g = model(&MonitorModel::Frame5);
        // A bound group takes its caption from the model, and an unbound one from the row.
        QGroupBox* w = MakeGroupBox(parent, name, Q(g ? g->Caption : row.caption), p.left, p.top, p.width, p.height);
        if (g) {
            // A running recorder keeps its group box on screen (recorders::GroupOnScreen).
            binder.Bind(w, g, [this, g] { return recorders::GroupOnScreen(core.m, *g); });
            // Recorded by row name so that GroupModel can find the model when overrides are
            // applied.
            groupModels_[row.name] = g;
        }
        return w;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setObjectName(name);
        ui::PlaceTwips(list, p.left, p.top, p.width, p.height);
        // Entries are only ever added, so the widget follows the model's new ones.
        if (const ui::ListBox* entries = m.List(row.name))
            binder.BindCustom([list, entries] {
                if (list->count() == int(entries->List.size())) return;
                list->clear();
                for (const std::string& entry : entries->List) list->addItem(ui::Q(entry));
                list->scrollToBottom();
            });
        return list;
    }
    case ControlKind::OptionButton: {
        ui::OptionButton* o = model(&MonitorModel::Sepex_select);
        auto* w = new QRadioButton(Q(o ? o->Caption : row.caption), parent);
        w->setObjectName(name);
        ui::PlaceTwips(w, p.left, p.top, p.width, p.height);
        if (o) binder.Bind(w, o);
        return w;
    }
    }
    // Reached only for a kind the switch does not handle.
    return nullptr;
}

void Form1::TakeNamedControls()
{
    // findChild searches all descendants by object name, and leaves the member null when nothing
    // matches.
    auto take = [this]<class W>(W*& member, const char* name) { member = findChild<W*>(name); };
    take(Text1, "Text1");
    take(Label124, "Label124");
    take(Label3, "Label3");
    take(Label9, "Label9");
    take(Label5, "Label5");
    take(Label4, "Label4");
    take(Label6, "Label6");
    take(Label7, "Label7");
    take(Label8, "Label8");
    take(Label10, "Label10");
    take(Controller_ID, "Controller_ID");
    take(Total_Parameter, "Total_Parameter");
    take(Firmware_Major, "Firmware_Major");
    take(Firmware_Minor, "Firmware_Minor");
    take(Firmware_Minor_Minor, "Firmware_Minor_Minor");
    take(Code_Checksum, "Code_Checksum");
    take(EE_Checksum, "EE_Checksum");
    take(STM8_Major, "STM8_Major");
    take(STM8_Minor, "STM8_Minor");
    take(Control_Panel, "Control_Panel");
    take(SC_performance_frame, "SC_performance_frame");
    take(SC_HB_runtime_frame, "SC_HB_runtime_frame");
    take(Sepex_performance_frame, "Sepex_performance_frame");
    take(Sepex_HB_runtime_frame, "Sepex_HB_runtime_frame");
    take(Capture1, "Capture1");
    take(Frame5, "Frame5");
    take(CR1_HB_runtime_frame, "CR1_HB_runtime_frame");
    take(CR2_HB_runtime_frame, "CR2_HB_runtime_frame");
    take(Frame1, "Frame1");
    take(Debugframe, "Debugframe");
    take(Controller_select, "Controller_select");
    take(Command1, "Command1");
    take(Command4, "Command4");
    take(Text3, "Text3");
    take(Text5, "Text5");
    take(Text16, "Text16");
    take(Text6, "Text6");
    take(Text7, "Text7");
    take(Text21, "Text21");
    take(Sepex_select, "Sepex_select");
    take(CR1_select, "CR1_select");
    take(CR2_select, "CR2_select");
    take(Scrubber_select, "Scrubber_select");
    take(PM70A_select, "PM70A_select");
}

// Gives the label model behind a widget name, so that overrides can change captions that syncs
// would otherwise rewrite.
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
    // Example: "SC3120Label(7)" gives index text "7" and then label 7, if that index reads as a
    // byte and is below the array's size. Anything else gives null.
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
        // An override naming no existing widget is skipped.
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
            // A zero width or height keeps the current size. For example, place {100, 200, 0, 0}
            // only moves the widget.
            w->setGeometry(ui::Px(p.left), ui::Px(p.top), p.width ? ui::Px(p.width) : w->width(),
                           p.height ? ui::Px(p.height) : w->height());
        }
    }
}

void Form1::Form_Load()
{
    // Starts from all timers stopped. Only Timer1 and build timers marked fromLoad start, and
    // Timers 2 to 4 stay stopped.
    for (QTimer* t : {Timer1, Timer2, Timer3, Timer4}) t->stop();
    for (QTimer* t : buildTimers_) t->stop();
    Timer1->start();
    const auto& timers = core.Build().window.timers;
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (timers[i].fromLoad) buildTimers_[i]->start();
    // This default place is used when the build gives none.
    const TwipsPlace place = core.Build().window.place.value_or(TwipsPlace{200, 100, 20990, 10800});
    setGeometry(ui::Px(place.left), ui::Px(place.top), ui::Px(place.width), ui::Px(place.height));
    // The core loads before the first Sync, so the window opens showing the loaded model.
    core.Load();
    Sync();
}

void Form1::Sync()
{
    // Records when the widgets last followed the model; SyncAtDisplayRate measures from this.
    lastSyncNs_ = ui::CurrentClock().MonotonicNanoseconds();
    binder.Sync();
    // Syncs the panel only if it already exists; Sync never creates it.
    if (form3_) form3_->Sync();
}

Form3& Form1::form3()
{
    // Created on first use, bound to the text of scrubber receive item 43, with the build's panel.
    // Calling this needs a build whose panel is set.
    if (!form3_) form3_ = std::make_unique<Form3>(core.m.scrubber.SC_Receive_Data_T[43].Text, *core.Build().panel);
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
    // -1 means the panel is open, so a press while open closes it and stores 0. Hiding also
    // disables the panel and stops its Timer1.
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
    // The build's beforeClose hook runs while the adapter is still open.
    if (core.Build().life.beforeClose) core.Build().life.beforeClose(core.Context());
    connection::CloseAdapterIfOpen(core.conn, core.adapter);
}

void Form1::BeforeSuspend()
{
    if (core.Build().life.beforeSuspend) core.Build().life.beforeSuspend(core.Context());
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Outputs are switched off and the adapter closed before the build timers stop. Then
    // EndProgram ends the process with the connection's end status.
    StopOutputsAndAdapter();
    for (QTimer* t : buildTimers_) t->stop();
    event->accept();
    // Outputs the close could not switch off end the program unfinished.
    ui::EndProgram(connection::EndStatus());
}

Form1& TheForm1()
{
    if (!g_form1) {
        // Throws logic_error if called before UseMonitorBuild. DiagProgram's beforeConnect gives
        // the build first.
        if (!g_build) throw std::logic_error("the monitor window was touched before its build was given");
        g_form1.Make(connection::Adapter(), connection::Conn(), *g_build);
    }
    return *g_form1;
}

void UseMonitorBuild(const diag::MonitorBuild& build)
{
    // Only stores the pointer, so a window that already exists keeps its build. The build must
    // outlive any window made from it.
    g_build = &build;
}

bool Form1Loaded()
{
    // Reports whether the window exists, without creating it.
    return bool(g_form1);
}

void ResetForm1ForTesting()
{
    // Destroys the window, so the next TheForm1 builds a fresh one from the current build.
    g_form1.Reset();
}

}  // namespace diag
