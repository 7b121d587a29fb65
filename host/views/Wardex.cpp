/*
 * Builds the main window's Qt widgets at twip positions and binds each to a field of the window
 * model. Sync then pushes model changes onto the widgets: text, place, visibility, enabled state,
 * focus requests and timer settings. Buttons and options are wired through Run, which calls a
 * WardexCore handler and then syncs. The setup and runtime rows are created lazily by SyncRows as
 * the model's row lists grow. The window registers itself and its repaint timer in the link's
 * parts, removes them on destruction, and on close runs its unload steps before MainWindowUnload.
 */
#include "host/views/Wardex.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "host/link/protocol/DebugFrame.h"

namespace host {

namespace {

QRadioButton* MakeOption(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* b = new QRadioButton(parent);
    b->setObjectName(name);
    ui::PlaceTwips(b, left, top, width, height);
    return b;
}

// The list is placed once from the model here; later changes reach it through its placed binding,
// which also handles visibility and enabled state.
QListWidget* MakeFileList(QWidget* parent, const char* name, const ui::PlacedControl& m)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    ui::PlaceTwips(l, m.Left, m.Top, m.Width, m.Height);
    l->setStyleSheet("QListWidget { background: white; color: black; }");
    return l;
}

// Each property is pushed only when it differs from the last applied record, or always on the
// first call; the caller keeps last up to date.
void ApplyPlace(QWidget* w, const ui::PlacedControl& m, ui::PlacedControl& last, bool first)
{
    if (first || m.Left != last.Left || m.Top != last.Top || m.Width != last.Width || m.Height != last.Height)
        ui::PlaceTwips(w, m.Left, m.Top, m.Width, m.Height);
    if (first || m.Visible != last.Visible) w->setVisible(m.Visible);
    if (first || m.Enabled != last.Enabled) w->setEnabled(m.Enabled);
}

QFont RowFont()
{
    return ui::ArialFont(9, true);
}

}  // namespace

Wardex::Wardex(HostLink& link, const LinkConfig& config, const WardexDesign& design)
    : core(link, config, design), model(core.model), link_(link), repaintTimer_(core.model.Timer2, [this] { Sync(); })
{
    setObjectName("Wardex");
    setFont(ui::ArialFont());
    // Frames as wide as the design's; the right-hand column inside them ends
    // 60 twips before the frame's edge.
    const int fw = design.frameWidth;
    // Worked through: fw 4320 gives 4320 - 2160 - 60 = 2100, capped to 1995; fw 4000 gives 1780.
    const int rightColumn = std::min(1995, fw - 2160 - 60);

    // With the identity frame, the customer, firmware and checksum boxes sit inside Frame3, a flat
    // group without a border.
    if (design.identityFrame) {
        Frame3 = ui::MakeGroupBox(this, "Frame3", {}, 60, 0, fw, 1680);
        Frame3->setFlat(true);
        Frame3->setStyleSheet("QGroupBox#Frame3 { border: none; }");
        CustomerID = ui::MakeTextBox(Frame3, "CustomerID", 60, 60, 1995, 285, true);
        Version = ui::MakeMultiLineBox(Frame3, "Version", 60, 405, 1995, 660);
        Image1 = ui::MakeLabel(Frame3, "Image1", {}, 2160, 60, 2040, 1005);
        FirmwareText = ui::MakeTextBox(Frame3, "FirmwareText", 60, 1125, 1995, 285, true);
        STM8_Ver = ui::MakeTextBox(Frame3, "STM8_Ver", 2160, 1125, 2040, 285, true);
        code_checksum = ui::MakeMultiLineBox(Frame3, "code_checksum", 60, 1410, 1995, 270);
        EE_checksum = ui::MakeMultiLineBox(Frame3, "EE_checksum", 2160, 1410, 2040, 270);
        for (QPlainTextEdit* box : {code_checksum, EE_checksum}) {
            box->setReadOnly(true);
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->setFrameShape(QFrame::NoFrame);
        }
    } else {
        // Version and the picture lie on the window at its top.
        Version = ui::MakeMultiLineBox(this, "Version", 60, 60, 1995, 660);
        // Without the identity frame the picture takes the right column's width.
        Image1 = ui::MakeLabel(this, "Image1", {}, 2160, 60, rightColumn, 1005);
    }
    Version->setReadOnly(true);
    Version->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Image1->setFrameShape(QFrame::Box);
    type_n_version = ui::MakeTextBox(this, "type_n_version", 60, 1740, fw, 315, true);

    Mode_frame = ui::MakeGroupBox(this, "Mode_frame", {}, 60, 2100, fw, 840);
    Update_mode = MakeOption(Mode_frame, "Update_mode", 120, 240, 1995, 285);
    Runtime_mon_mode = MakeOption(Mode_frame, "Runtime_mon_mode", 2160, 240, rightColumn, 285);
    EE_xfer_mode = MakeOption(Mode_frame, "EE_xfer_mode", 120, 525, 1995, 285);
    Reprogram_button = MakeOption(Mode_frame, "Reprogram_button", 2160, 525, rightColumn, 285);
    StatusLabel = ui::MakeLabel(this, "Status", {}, 60, 2985, fw, 900);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StatusLabel->setFrameShape(QFrame::Panel);
    StatusLabel->setFrameShadow(QFrame::Sunken);

    // Update_frame takes its first place from the model, while the frames and buttons made below
    // start at zero size; each is bound to its model field further down.
    const ui::PlacedControl& uf = model.Update_frame;
    Update_frame = ui::MakeGroupBox(this, "Update_frame", {}, uf.Left, uf.Top, uf.Width, uf.Height);
    CMD_Prev = ui::MakeButton(Update_frame, "CMD_Prev", {}, 0, 0, 0, 0);
    CMD_Next = ui::MakeButton(Update_frame, "CMD_Next", {}, 0, 0, 0, 0);
    Previous_B = ui::MakeButton(Update_frame, "Previous_B", {}, 0, 0, 0, 0);
    Next_B = ui::MakeButton(Update_frame, "Next_B", {}, 0, 0, 0, 0);
    Runtime_mon_frame = ui::MakeGroupBox(this, "Runtime_mon_frame", {}, 0, 0, 0, 0);
    if (design.runtimeList) {
        Runtime_Prev = ui::MakeButton(Runtime_mon_frame, "Runtime_Prev", {}, 0, 0, 0, 0);
        Runtime_Next = ui::MakeButton(Runtime_mon_frame, "Runtime_Next", {}, 0, 0, 0, 0);
    }

    EE_xfer_frame = ui::MakeGroupBox(this, "EE_xfer_frame", {}, 0, 0, 0, 0);
    // Frame2 is 180 twips narrower than the frame width and its options 285 narrower again: fw
    // 4320 gives 4140 and 3855.
    const int frame2Width = fw - 180;
    Frame2 = ui::MakeGroupBox(EE_xfer_frame, "Frame2", {}, 100, 240, frame2Width, 1200);
    Opt_Auxilary_Read = MakeOption(Frame2, "Opt_Auxilary_Read", 120, 240, frame2Width - 285, 285);
    EE_write_button = MakeOption(Frame2, "EE_write_button", 120, 525, frame2Width - 285, 285);
    EE_read_button = MakeOption(Frame2, "EE_read_button", 120, 810, frame2Width - 285, 285);
    EE_save_textbox = ui::MakeTextBox(EE_xfer_frame, "EE_save_textbox", 0, 0, 0, 0);
    EE_xfer_button = ui::MakeButton(EE_xfer_frame, "EE_xfer_button", {}, 0, 0, 0, 0);
    EE_write_fileselect = MakeFileList(EE_xfer_frame, "EE_write_fileselect", model.EE_write_fileselect);
    ProgressBarDL = ui::MakeLabel(EE_xfer_frame, "ProgressBarDL", {}, 0, 0, 0, 0);
    ProgressBarDL->setFrameShape(QFrame::Box);

    FW_xfer_frame = ui::MakeGroupBox(this, "FW_xfer_frame", {}, 0, 0, 0, 0);
    FW_xfer_button = ui::MakeButton(FW_xfer_frame, "FW_xfer_button", {}, 0, 0, 0, 0);
    FW_write_fileselect = MakeFileList(FW_xfer_frame, "FW_write_fileselect", model.FW_write_fileselect);
    Error_HourMeter_mon_FRM = ui::MakeGroupBox(this, "Error_HourMeter_mon_FRM", {}, 0, 0, 0, 0);
    // The error view lies over the mode buttons and the status, which it
    // hides while it is shown (the buttons are disabled then).
    Error_HourMeter_mon_FRM->setAutoFillBackground(true);

    // The four-row frame: never shown beside the runtime list, the runtime
    // frame itself without it.
    QGroupBox* fourRows = Runtime_mon_frame;
    // With the runtime list, the four rows go into Runtime_mon_frame_old; otherwise into
    // Runtime_mon_frame itself.
    if (design.runtimeList)
        fourRows = Runtime_mon_frame_old = ui::MakeGroupBox(this, "Runtime_mon_frame_old", {}, 0, 0, 0, 0);
    // Rows 300 twips apart from top 300: RT_L4 and RT_D4 (i = 3) sit at 1200, above Frame1 at
    // 1500.
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        RT_L[size_t(i)] = ui::MakeLabel(fourRows, ui::Q("RT_L" + n), {}, 120, 300 + 300 * i, 700, 255);
        RT_D[size_t(i)] = ui::MakeTextBox(fourRows, ui::Q("RT_D" + n), 900, 300 + 300 * i, 2835, 255);
    }
    Frame1 = ui::MakeGroupBox(fourRows, "Frame1", {}, 120, 1500, 2000, 400);
    Option1 = MakeOption(Frame1, "Option1", 60, 120, 800, 255);
    Option2 = MakeOption(Frame1, "Option2", 960, 120, 800, 255);

    Debug_frame = new DebugFrameWidget(link, this);
    Debug_frame->setObjectName("Debug_frame");
    Debug_frame->move(ui::Px(kParkedLeft), 0);

    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setTimerType(Qt::PreciseTimer);
    // Each timeout runs Timer2_Timer on the core and then syncs the widgets.
    connect(Timer2, &QTimer::timeout, this, [this] { Run(&WardexCore::Timer2_Timer); });

    // Bindings.
    binder_.Bind(Version, &model.Version, false);
    if (design.identityFrame) {
        binder_.Bind(CustomerID, &model.CustomerID);
        binder_.Bind(FirmwareText, &model.FirmwareText);
        binder_.Bind(STM8_Ver, &model.STM8_Ver);
        binder_.Bind(code_checksum, &model.code_checksum, false);
        binder_.Bind(EE_checksum, &model.EE_checksum, false);
    }
    binder_.Bind(type_n_version, &model.type_n_version);
    binder_.Bind(Mode_frame, &model.Mode_frame);
    binder_.Bind(Update_mode, &model.Update_mode);
    binder_.Bind(Runtime_mon_mode, &model.Runtime_mon_mode);
    binder_.Bind(EE_xfer_mode, &model.EE_xfer_mode);
    binder_.Bind(Reprogram_button, &model.Reprogram_button);
    binder_.Bind(StatusLabel, &model.Status);
    binder_.Bind(Update_frame, &model.Update_frame);
    binder_.Bind(CMD_Prev, &model.CMD_Prev);
    binder_.Bind(CMD_Next, &model.CMD_Next);
    binder_.Bind(Previous_B, &model.Previous_B);
    binder_.Bind(Next_B, &model.Next_B);
    binder_.Bind(Runtime_mon_frame, &model.Runtime_mon_frame);
    if (design.runtimeList) {
        binder_.Bind(Runtime_Prev, &model.Runtime_Prev);
        binder_.Bind(Runtime_Next, &model.Runtime_Next);
        binder_.Bind(Runtime_mon_frame_old, &model.Runtime_mon_frame_old);
    }
    binder_.Bind(EE_xfer_frame, &model.EE_xfer_frame);
    binder_.Bind(Frame2, &model.Frame2);
    binder_.Bind(Opt_Auxilary_Read, &model.Opt_Auxilary_Read);
    binder_.Bind(EE_write_button, &model.EE_write_button);
    binder_.Bind(EE_read_button, &model.EE_read_button);
    binder_.Bind(EE_save_textbox, &model.EE_save_textbox);
    binder_.Bind(EE_xfer_button, &model.EE_xfer_button);
    // A per-widget binding that keeps its own last-applied copy; first makes the first sync apply
    // everything.
    auto placed = [this](QWidget* w, const ui::PlacedControl* m) {
        binder_.BindCustom([w, m, last = ui::PlacedControl{}, first = true]() mutable {
            ApplyPlace(w, *m, last, first);
            first = false;
            last = *m;
        });
    };
    placed(EE_write_fileselect, &model.EE_write_fileselect);
    placed(ProgressBarDL, &model.ProgressBarDL);
    binder_.Bind(FW_xfer_frame, &model.FW_xfer_frame);
    binder_.Bind(FW_xfer_button, &model.FW_xfer_button);
    placed(FW_write_fileselect, &model.FW_write_fileselect);
    binder_.Bind(Error_HourMeter_mon_FRM, &model.Error_HourMeter_mon_FRM);
    for (size_t i = 0; i < 4; ++i) {
        binder_.Bind(RT_D[i], &model.RT_D[i]);
        binder_.Bind(RT_L[i], &model.RT_L[i]);
    }
    binder_.Bind(Option1, &model.Option1);
    binder_.Bind(Option2, &model.Option2);
    // Rows are created and updated on every sync. Runtime rows are synced only when the design has
    // a runtime list, and then always with their number column.
    binder_.BindCustom([this] {
        static const char* const setupNames[4] = {"Parameter_number", "Parameter", "Update_value", "Unit"};
        static const char* const runtimeNames[4] = {"Runtime_number", "Runtime_name", "Runtime_value", "Runtime_Unit"};
        SyncRows(model.setupRows, Update_frame, setupNames, Parameter_number, Parameter, Update_value, Unit,
                 setupShown_, core.design.setupColumns.numberColumn);
        if (core.design.runtimeList)
            SyncRows(model.runtimeRows, Runtime_mon_frame, runtimeNames, Runtime_number, Runtime_name, Runtime_value,
                     Runtime_Unit, runtimeShown_, true);
    });
    // The window: caption, size, shown or hidden, enabled; the focus request.
    binder_.BindCustom([this, caption = std::string("\x01"), size = std::array<int, 2>{-1, -1}]() mutable {
        const ui::PlacedControl& w = model.Window;
        if (w.Text != caption) setWindowTitle(ui::Q(caption = w.Text));
        if (std::array<int, 2>{w.Width, w.Height} != size) {
            size = {w.Width, w.Height};
            setFixedSize(ui::Px(w.Width), ui::Px(w.Height));
        }
        if (model.WindowVisible != isVisible()) setVisible(model.WindowVisible);
        if (model.WindowEnabled != isEnabled()) setEnabled(model.WindowEnabled);
        // A focus request is served only if the named child is visible and enabled, and it is
        // cleared either way, so a request that cannot be served is dropped rather than retried.
        if (!model.Focus.control.empty()) {
            if (auto* target = findChild<QWidget*>(ui::Q(model.Focus.control)))
                if (target->isVisible() && target->isEnabled()) target->setFocus();
            model.Focus.control.clear();
        }
    });
    binder_.BindCustom([this] {
        // Interval and running state of the Qt timer follow model.Timer2 on each sync, and the
        // debug frame syncs along with the window.
        if (Timer2->interval() != model.Timer2.IntervalMs) Timer2->setInterval(model.Timer2.IntervalMs);
        if (model.Timer2.Enabled != Timer2->isActive()) model.Timer2.Enabled ? Timer2->start() : Timer2->stop();
        Debug_frame->Sync();
    });

    // Choosing a mode option first makes it the only selected mode in the model, then runs its
    // handler, which syncs.
    auto mode = [this](QRadioButton* b, ui::OptionButton& m, void (WardexCore::*handler)()) {
        ui::FollowOption(b, &m, [this, &m, handler] {
            SelectMode(m);
            Run(handler);
        });
    };
    mode(Update_mode, model.Update_mode, &WardexCore::Update_mode_Click);
    mode(Runtime_mon_mode, model.Runtime_mon_mode, &WardexCore::Runtime_mon_mode_Click);
    mode(EE_xfer_mode, model.EE_xfer_mode, &WardexCore::EE_xfer_mode_Click);
    mode(Reprogram_button, model.Reprogram_button, &WardexCore::Reprogram_button_Click);
    auto click = [this](QPushButton* b, void (WardexCore::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Run(handler); });
    };
    click(CMD_Prev, &WardexCore::CMD_Prev_Click);
    click(CMD_Next, &WardexCore::CMD_Next_Click);
    if (design.runtimeList) {
        click(Runtime_Prev, &WardexCore::Runtime_Prev_Click);
        click(Runtime_Next, &WardexCore::Runtime_Next_Click);
    }
    click(Previous_B, &WardexCore::Previous_B_Click);
    click(Next_B, &WardexCore::Next_B_Click);
    // The debug frame's hide option runs Hide_debug_Click through Run like the other controls.
    ui::FollowOption(Debug_frame->Hide_debug, &link.debug.Hide_debug, [this] { Run(&WardexCore::Hide_debug_Click); });

    // Registered last, after every widget and binding exists; the destructor removes each pointer
    // only if it still points at this window.
    link.parts.mainWindow = this;
    link.parts.repaintTimer = &repaintTimer_;
    Sync();
}

Wardex::~Wardex()
{
    if (link_.parts.mainWindow == this) link_.parts.mainWindow = nullptr;
    if (link_.parts.repaintTimer == &repaintTimer_) link_.parts.repaintTimer = nullptr;
}

// Widgets are only ever added, never removed: the first loop creates the missing rows, and the
// second pushes each row's model onto its widgets.
void Wardex::SyncRows(ListRows& rows, QGroupBox* frame, const char* const names[4], std::vector<QLabel*>& number,
                      std::vector<QLabel*>& name, std::vector<QLineEdit*>& value, std::vector<QLabel*>& unit,
                      std::vector<std::array<ui::PlacedControl, 4>>& shown, bool withNumber)
{
    const int count = rows.Count();
    while (int(name.size()) < count) {
        const int i = int(name.size());
        // Created in the order name, unit, value box, number.
        name.push_back(ui::MakeLabel(frame, ui::Q(ElementName(names[1], i)), {}, 0, 0, 0, 0));
        unit.push_back(ui::MakeLabel(frame, ui::Q(ElementName(names[3], i)), {}, 0, 0, 0, 0));
        value.push_back(ui::MakeTextBox(frame, ui::Q(ElementName(names[2], i)), 0, 0, 0, 0));
        // Without a number column the number slot stays null and is skipped everywhere below.
        number.push_back(withNumber ? ui::MakeLabel(frame, ui::Q(ElementName(names[0], i)), {}, 0, 0, 0, 0) : nullptr);
        for (QWidget* w : std::initializer_list<QWidget*>{name.back(), unit.back(), value.back(), number.back()})
            if (w) w->setFont(RowFont());
        shown.push_back({});
        const size_t k = size_t(i);
        std::array<QWidget*, 4> ws{number[k], name[k], value[k], unit[k]};
        std::array<const ui::PlacedControl*, 4> ms{&rows.number[k], &rows.name[k], &rows.value[k], &rows.unit[k]};
        // The creation pass places the widgets but leaves shown[k] at its empty default, so the
        // second loop sees Width 0 and sets the texts too.
        for (size_t c = 0; c < 4; ++c)
            if (ws[c]) ApplyPlace(ws[c], *ms[c], shown[k][c], true);
    }
    for (size_t k = 0; k < size_t(count); ++k) {
        std::array<QWidget*, 4> ws{number[k], name[k], value[k], unit[k]};
        std::array<const ui::PlacedControl*, 4> ms{&rows.number[k], &rows.name[k], &rows.value[k], &rows.unit[k]};
        for (size_t c = 0; c < 4; ++c) {
            if (!ws[c]) continue;
            ui::PlacedControl& last = shown[k][c];
            const ui::PlacedControl& m = *ms[c];
            // A record with Width 0 counts as never applied: text and every place property are
            // pushed again.
            const bool fresh = last.Width == 0;
            if (fresh || m.Text != last.Text) {
                // Setting a value box's text moves its cursor to the start, so callers that keep
                // the cursor must restore it after a sync.
                if (c == 2)
                    value[k]->setText(ui::Q(m.Text)), value[k]->setCursorPosition(0);
                else
                    static_cast<QLabel*>(ws[c])->setText(ui::Q(m.Text));
            }
            ApplyPlace(ws[c], m, last, fresh);
            last = m;
        }
    }
}

void Wardex::Load()
{
    // Form_Load runs only on the first call.
    if (loaded_) return;
    loaded_ = true;
    core.Form_Load();
    // Synced after Form_Load so its model changes show at once.
    Sync();
}

void Wardex::Sync()
{
    binder_.Sync();
}

void Wardex::AddSync(std::function<void()> sync)
{
    binder_.BindCustom(std::move(sync));
}

// Every handler run through here is followed by a full sync of the bindings.
void Wardex::Run(void (WardexCore::*handler)())
{
    (core.*handler)();
    Sync();
}

void Wardex::SelectMode(ui::OptionButton& selected)
{
    // Exactly one of the four mode options is left set.
    for (ui::OptionButton* b :
         {&model.Update_mode, &model.Runtime_mon_mode, &model.EE_xfer_mode, &model.Reprogram_button})
        b->Value = b == &selected;
}

void Wardex::Repaint()
{
    Sync();
    // Syncs first, so the immediate repaint draws the current model.
    repaint();
}

void Wardex::TakeModeButtonsOutOfTabOrder()
{
    // Only the first two mode options lose their tab stop.
    model.Update_mode.TabStop = false;
    model.Runtime_mon_mode.TabStop = false;
}

void Wardex::SetStatus(const std::string& text)
{
    // Status text reaches the widget at once, not on the next sync.
    model.Status.Caption = text;
    Sync();
}

void Wardex::SetTypeNVersion(const std::string& text)
{
    model.type_n_version.Text = text;
    Sync();
}

void Wardex::closeEvent(QCloseEvent* e)
{
    // The close is always accepted. The unload steps run only when FormClosing is not set, while
    // MainWindowUnload runs in both cases.
    e->accept();
    if (!link_.values.FormClosing)
        for (const auto& step : unloadSteps) step();
    MainWindowUnload(link_);
}

}  // namespace host
