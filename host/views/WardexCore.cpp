/*
 * Turns user actions and link states into changes to the WardexModel that the Wardex window copies
 * into its widgets, and sends the matching controller commands through the HostLink. Form_Load
 * resets the model and the link values, then starts the engine timer and Timer2; each Timer2 tick
 * repaints when the link asked for it and pumps link events. Each mode click sets
 * link.values.CommState and ModeChanged, and ShowModeScreen turns that state into frame
 * visibility, bold mode buttons and status text. For the setup page, CopySetupTable first fills
 * setup.SetupRows and the parameter definitions from the controller's values, then ShowSetupPage
 * builds the rows and paging from them.
 */
#include "host/views/WardexCore.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "ui/Clock.h"
#include "ui/Files.h"
#include "ui/NumberText.h"

namespace host {

namespace {

// Added to the runtime frame height to give the window height in Runtime_mon_mode_Click; with the
// four-row frame, 3255 + 4340 = 7595.
constexpr int kRuntimeHeightExtra = 4340;
// Bounds of the RuntimeValues range that ShowModeScreen zeroes; elements outside it are left as
// they are.
constexpr int kRuntimeResetFirst = 1;
constexpr int kRuntimeResetLast = 210;
constexpr int kBuildPrevLeft = 60;

// Only sets visibility; the frame's position is left as it is.
void Park(ui::PlacedControl& frame, bool visible)
{
    frame.Visible = visible;
}

// Pads to two places for the debug timestamp: 7 gives "07", 12 gives "12".
std::string TwoDigits(int n)
{
    return (n < 10 ? "0" : "") + ui::text::DecimalText(n);
}

}  // namespace

// Builds a control array's objectName, e.g. ("Update_value", 9) gives "Update_value(9)";
// ShowModeScreen uses it as the focus target.
std::string ElementName(const char* array, int index)
{
    return std::string(array) + "(" + ui::text::DecimalText(index) + ")";
}

WardexModel::WardexModel()
{
    // Element 0 of each row array, as designed; later elements copy it.
    for (ListRows* rows : {&setupRows, &runtimeRows}) {
        rows->number.push_back({"4cha", true, 120, 360, 405, 240});
        rows->name.push_back({"18 characters pq18", true, 520, 360, 2025, 240});
        rows->value.push_back({"12345", true, 2600, 300, 585, 240});
        rows->unit.push_back({"7charpq", true, 3300, 360, 885, 240});
    }
    // One edited flag for the one designed row; ShowSetupPage grows this vector along with the
    // rows.
    Update_value_Edited.push_back(false);
    Reprogram_button.Visible = false;
    Mode_frame.Visible = false;
    // The two transfer frames start parked to the side; PlaceInMode later moves the chosen frame
    // to the shared mode position.
    EE_xfer_frame.Left = kParkedLeft;
    FW_xfer_frame.Left = kParkedLeft;
}

bool ReadUpdateParamFile(const std::string& folder, std::vector<UpdateParamRecord>& records)
{
    // Every record is reset to its default first, so records the file is too short to supply stay
    // empty.
    records.assign(size_t(kUpdateParamRecords), UpdateParamRecord{});
    const std::string path = (std::filesystem::path(folder) / kUpdateParamFile).string();
    int error = 0;
    const std::optional<std::string> bytes =
        ui::ReadRegularFile(path, size_t(kUpdateParamRecords) * size_t(kUpdateParamRecordSize), error);
    // Only a missing file (ENOENT) is created; any other read error returns false. The result of
    // creating the file is returned as whether it could be both made and closed.
    if (!bytes) {
        // Absent: created empty, as a random-access open does. A link, a
        // FIFO or a folder in its place is left as it is.
        if (error != ENOENT) return false;
        ui::OpenedFile made = ui::CreateNewFile(path);
        return made && made.Close();
    }
    // Only whole records are parsed; a trailing partial record is ignored.
    for (size_t k = 0; k < records.size() && (k + 1) * kUpdateParamRecordSize <= bytes->size(); ++k) {
        const char* record = bytes->data() + k * kUpdateParamRecordSize;
        const auto* b = reinterpret_cast<const unsigned char*>(record);
        UpdateParamRecord& r = records[k];
        // The number is 4 little-endian bytes taken as signed, e.g. bytes 01 02 00 00 give 513.
        r.number = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        // Name and unit are fixed-width fields at offsets 4 and 25, copied byte for byte, padding
        // included.
        r.name.assign(record + 4, 21);
        r.unit.assign(record + 25, 7);
    }
    return true;
}

const WardexDesign& HostCommunicatorDesign()
{
    // A function-local static, built once on first call and shared by every window that takes the
    // default design.
    static const WardexDesign design;
    return design;
}

bool LevelTexts(const std::string& level, std::string& caption, std::string& versionLine, const WardexDesign& design)
{
    // The first entry whose level matches wins; when none matches, false is returned and caption
    // and versionLine are left untouched.
    for (const LevelCaption& r : design.levels)
        if (level == r.level) {
            caption = r.caption;
            if (design.captionCarriesVersion) caption += " Ver: " + design.version;
            versionLine = r.versionPrefix;
            return true;
        }
    return false;
}

WardexCore::WardexCore(HostLink& l, const LinkConfig& c, const WardexDesign& d) : design(d), link(l), config(c)
{
    // The frame width change must be measured before the loop below overwrites
    // EE_xfer_frame.Width. Example: a design frameWidth of 5000 against a designed 5500 gives
    // -500, so the lists and the save box shrink by 500 and the two action buttons move 500 to the
    // left.
    model.Window.Width = d.width;
    // The frames take the design's width; what lies along their right edge
    // moves in with it.
    const int narrower = d.frameWidth - model.EE_xfer_frame.Width;
    for (ui::PlacedControl* f : {&model.EE_xfer_frame, &model.FW_xfer_frame, &model.Error_HourMeter_mon_FRM})
        f->Width = d.frameWidth;
    // The name box ends before the action button, which moves in too.
    for (ui::PlacedControl* c : {static_cast<ui::PlacedControl*>(&model.EE_write_fileselect), &model.ProgressBarDL,
                                 static_cast<ui::PlacedControl*>(&model.FW_write_fileselect), &model.EE_save_textbox})
        c->Width += narrower;
    for (ui::PlacedControl* c : {&model.EE_xfer_button, &model.FW_xfer_button}) c->Left += narrower;
    // Only element 0 is placed here; later setup rows copy it when the list grows.
    model.Update_frame.Width = d.setupColumns.frameWidth;
    // Row 0 as designed, in the design's columns.
    ListRows& rows = model.setupRows;
    rows.number[0].Left = d.setupColumns.numberLeft;
    rows.number[0].Visible = d.setupColumns.numberColumn;
    rows.name[0].Left = d.setupColumns.nameLeft;
    rows.value[0].Left = d.setupColumns.valueLeft;
    rows.unit[0].Left = d.setupColumns.unitLeft;
    if (!d.runtimeList) {
        // The four-row frame is the runtime frame, with its design texts.
        model.Runtime_mon_frame.Width = 3855;
        model.Runtime_mon_frame.Height = 3255;
        // This local array hides the outer rows reference inside this block.
        const char* const rows[4] = {"000 111 222 333", "444 555 666 777", "888 999 000 111", "222 333 444 555"};
        for (size_t i = 0; i < 4; ++i) model.RT_D[i].Text = rows[i];
    }
}

void WardexCore::PlaceInMode(ui::PlacedControl& frame) const
{
    // All mode frames share this spot, so only their visibility decides which one shows.
    frame.Left = design.modeFrameLeft;
    frame.Top = kModeFrameTop;
}

void WardexCore::Repaint()
{
    // Does nothing until a main window part is registered with the link.
    if (link.parts.mainWindow) link.parts.mainWindow->Repaint();
}

void WardexCore::Form_Load()
{
    WardexModel& m = model;
    LinkValues& v = link.values;
    // The engine timer is stopped while the state is reset, and restarted at the end of the load.
    if (link.parts.engineTimer) link.parts.engineTimer->Stop();
    m.Timer2.Enabled = false;
    m.EditUnlocked = kTrue;
    link.debug.Debug_frame.Visible = false;
    m.Window.Width = design.width;
    for (ui::TextBox* box : {&m.FirmwareText, &m.STM8_Ver, &m.CustomerID, &m.code_checksum, &m.EE_checksum})
        box->Text.clear();
    std::string caption, versionLine;
    // The window caption and version text change only when the configured access level appears in
    // the design's levels.
    if (LevelTexts(config.AccessLevel(), caption, versionLine, design)) {
        m.Window.Text = caption;
        m.Version.Text = versionLine + "\r\nVersion " + design.version;
    }
    m.Window.Height = kWardexLoadHeight;

    const bool cn = Chinese();
    m.Mode_frame.Caption = cn ? "模式选择" : "Select Mode";
    m.Update_mode.Caption = cn ? "参数设置" : "Setup";
    m.Runtime_mon_mode.Caption = cn ? "实时数据" : "Runtime";
    m.EE_xfer_mode.Caption = cn ? "参数传输" : "Setup Transfer";
    if (!cn) m.Reprogram_button.Caption = "Reprogram";
    m.Update_frame.Text =
        cn ? "参数名称                          数值     单位" : "Setup Variable              Value     Units";
    m.Runtime_mon_frame.Text = cn ? "        实时数据显示" : "         RUNTIME MONITOR";
    m.EE_xfer_frame.Text = cn ? "参数传输模式" : "Setup Transfer Mode";
    m.EE_write_button.Caption = cn ? "导入参数" : "Program";
    m.Frame2.Caption = cn ? "操作选择" : "Choose Operation";
    m.CMD_Prev.Text = cn ? "上一页" : "Previous";
    m.CMD_Next.Text = cn ? "下一页" : "Next";
    m.EE_read_button.Caption = cn ? "导出参数" : "Copy";
    if (cn) m.EE_xfer_button.Text = "现在就写";

    // Everything starts hidden, with no mode selected. The mode buttons are taken out of the tab
    // order.
    m.Mode_frame.Visible = false;
    v.FormClosing = kFalse;
    Park(m.Runtime_mon_frame, false);
    Park(m.EE_xfer_frame, false);
    m.WindowVisible = true;
    for (ui::OptionButton* b : {&m.Update_mode, &m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button}) {
        b->Value = false;
        b->TabStop = false;
    }
    v.TotalSetupVariables = 0;
    link.debug.Hide_debug.Value = false;
    for (ui::PlacedControl* f :
         {&m.Update_frame, &m.Runtime_mon_frame, &m.EE_xfer_frame, &m.FW_xfer_frame, &m.Error_HourMeter_mon_FRM})
        Park(*f, false);
    v.CommandPending = kFalse;
    // The reply state is reset before the timers start again, so no tick sees a reply left from
    // before the load.
    ResetReply(link, 0);
    if (link.parts.engineTimer) {
        link.parts.engineTimer->SetIntervalMs(kRepaintTickMs);
        link.parts.engineTimer->Start();
    }
    m.Timer2.IntervalMs = kRepaintTickMs;
    m.Timer2.Enabled = true;
    // Set so that the first ShowModeScreen call does the full redraw.
    m.ModeChanged = kTrue;
    // Runs last, so the other views' load steps see the state already reset.
    for (auto& step : loadSteps) step();
}

void WardexCore::Timer2_Timer()
{
    // However many requests came in since the last tick, this repaints at most once per tick.
    if (link.values.RepaintRequested) {
        Repaint();
        link.values.RepaintRequested = kFalse;
    }
    link.PumpEvents();
}

void WardexCore::Hide_debug_Click()
{
    // Only hides; clearing the option does not show the debug frame again.
    if (link.debug.Hide_debug.Value) link.debug.Debug_frame.Visible = false;
}

void WardexCore::Update_mode_Click()
{
    LinkValues& v = link.values;
    // Nothing uses the records: a file that cannot be made does not stop the mode.
    ReadUpdateParamFile(workingFolder, model.UpdateParamRecords);
    // Entering setup mode always starts again from controller page 1, with the reply counters
    // cleared, before CmdReadSetup is sent.
    v.update_page = "1";
    model.Previous_B.Visible = false;
    v.CommandPending = kFalse;
    v.ReadIndex = 0;
    v.HalfReplyCount = 0;
    SendCommand(link, CmdReadSetup);
    v.CommState = ST_UPDATE_POLL;
    model.ModeChanged = kTrue;
    // Runs with the new poll state and ModeChanged set, so the screen does its full change.
    ShowModeScreen();
    link.SetStatus(Chinese() ? "正在请求控制器的参数" : "Requesting Values from Controller");
    link.debug.Debug_raw.Text = "Requesting Values from Controller";
    link.SetTick(25);
    v.retry = 0;
}

void WardexCore::Runtime_mon_mode_Click()
{
    LinkValues& v = link.values;
    // The state and ModeChanged are set first, so that ShowModeScreen takes its runtime branch.
    v.CommState = ST_RUNTIME_MON_MODE;
    model.ModeChanged = kTrue;
    ShowModeScreen();
    // The height is set after ShowModeScreen, so it uses the runtime frame height of the current
    // design.
    model.Window.Height = model.Runtime_mon_frame.Height + kRuntimeHeightExtra;
    link.debug.Debug_raw.Text = "ST_RUNTIME_MON_MODE";
    v.retry = 0;
    v.CommandPending = kFalse;
    v.RuntimeIndex = 0;
    v.CurrentPage = 1;
    // Cleared together with RuntimeIndex and CurrentPage, before CmdReadRuntime is sent.
    model.RuntimeRowsLoaded = false;
    SendCommand(link, CmdReadRuntime);
}

void WardexCore::EE_xfer_mode_Click()
{
    link.values.CommState = ST_EEPROM_XFER_MODE;
    model.ModeChanged = kTrue;
    ShowModeScreen();
    link.values.retry = 0;
    link.debug.Debug_raw.Text = "ST_EEPROM_XFER_MODE";
}

void WardexCore::Reprogram_button_Click()
{
    // Only sets the state. ShowModeScreen is not called here, so the firmware frame appears on its
    // next run with this state.
    link.values.CommState = ST_VERIFY_BOOTLOAD_MODE;
    link.values.CommandPending = kFalse;
}

void WardexCore::ShowModeScreen()
{
    WardexModel& m = model;
    LinkValues& v = link.values;
    DebugFrameModel& dbg = link.debug;
    const int16_t code = v.CommState;
    const bool changed = m.ModeChanged != kFalse;
    auto debugState = [&dbg](const char* name) {
        dbg.Debug_Stat.Text = name;
        dbg.Label6.Caption = name;
    };
    auto normal = [](std::initializer_list<ui::OptionButton*> buttons) {
        for (ui::OptionButton* b : buttons) b->Bold = false;
    };

    // Any state other than runtime monitoring blanks the four runtime boxes and resets
    // RuntimeValues 1 to 210 to zero and "0".
    if (code != ST_RUNTIME_MON_MODE) {
        for (ui::TextBox& box : m.RT_D) box.Text = " ";
        for (int i = kRuntimeResetFirst; i <= kRuntimeResetLast; ++i) v.RuntimeValues[size_t(i)] = {0, "0"};
    }
    bool tail = true;
    switch (code) {
    case ST_UPDATE_MODE:
        PlaceInMode(m.Update_frame);
        m.Update_frame.Visible = true;
        link.SetStatus(SetupPageText());
        // When the mode has not changed, only the frame placement and status are refreshed. There
        // is then no repaint, and ModeChanged stays as it is.
        tail = changed;
        if (!changed) break;
        normal({&m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button});
        m.Update_mode.Bold = true;
        m.FW_xfer_frame.Visible = false;
        m.Reprogram_button.Value = false;
        // The focus goes to box 9 after "previous" when the page has ten
        // rows, else to box 0; a page without rows takes no focus.
        if (m.tt1 >= 0) {
            m.setupRows.value[0].Visible = true;
            // Previous_B_Click stores 9999 in box_focus. With tt1 = 14, the focus goes to
            // Update_value(9); with tt1 = 5, or after Next_B_Click's 1111, it goes to
            // Update_value(0).
            const bool nine = m.box_focus == 9999 && m.tt1 >= 9;
            m.Focus.control = ElementName("Update_value", nine ? 9 : 0);
        }
        m.Runtime_mon_frame.Visible = false;
        m.EE_xfer_frame.Visible = false;
        debugState("ST_UPDATE_MODE");
        break;
    case ST_RUNTIME_MON_MODE:
        tail = changed;
        if (!changed) break;
        m.Runtime_mon_mode.Bold = true;
        normal({&m.Update_mode, &m.EE_xfer_mode, &m.Reprogram_button});
        m.Update_frame.Visible = false;
        m.EE_xfer_frame.Visible = false;
        m.Reprogram_button.Value = false;
        debugState("ST_RUNTIME_MON_MODE");
        PlaceInMode(m.Runtime_mon_frame);
        // The four-row frame has no page build to show it.
        if (!design.runtimeList) m.Runtime_mon_frame.Visible = true;
        break;
    // Takes no action, but tail stays true, so the screen repaints and ModeChanged is cleared.
    case 720: break;
    case ST_EEPROM_XFER_MODE:
        link.SetStatus(Chinese() ? "控制器处于参数传递模式" : "Controller is in EEPROM Transfer Mode");
        tail = changed;
        if (!changed) break;
        m.EE_xfer_mode.Bold = true;
        m.EE_xfer_frame.Visible = true;
        normal({&m.Update_mode, &m.Runtime_mon_mode, &m.Reprogram_button});
        m.FW_xfer_frame.Visible = false;
        m.Reprogram_button.Value = false;
        m.Update_frame.Visible = false;
        m.Runtime_mon_frame.Visible = false;
        debugState("ST_EEPROM_XFER_MODE");
        PlaceInMode(m.EE_xfer_frame);
        // A new transfer starts with no operation chosen: the save box, file list and button are
        // hidden, and the three choices are cleared and enabled.
        m.EE_save_textbox.Visible = m.EE_write_fileselect.Visible = m.EE_xfer_button.Visible = false;
        for (ui::OptionButton* b : {&m.EE_write_button, &m.EE_read_button, &m.Reprogram_button, &m.Opt_Auxilary_Read})
            b->Value = false;
        for (ui::OptionButton* b : {&m.EE_read_button, &m.EE_write_button, &m.Opt_Auxilary_Read}) b->Enabled = true;
        m.ProgressBarValue = 0;
        break;
    case ST_VERIFY_BOOTLOAD_MODE:
    case ST_ENTER_BOOTLOAD_MODE:
    case ST_BOOTLOAD_ACK_WAIT:
    case 915:
    case ST_FW_WRITE_INIT:
        tail = changed;
        if (!changed) break;
        PlaceInMode(m.FW_xfer_frame);
        m.FW_xfer_frame.Visible = true;
        // The firmware frame shows with its button and file list hidden, and Reprogram_button is
        // checked.
        m.FW_xfer_button.Visible = m.FW_write_fileselect.Visible = false;
        m.Reprogram_button.Bold = true;
        m.Reprogram_button.Value = true;
        m.EE_xfer_frame.Visible = false;
        m.Runtime_mon_frame.Visible = false;
        m.Update_frame.Visible = false;
        normal({&m.EE_xfer_mode, &m.Runtime_mon_mode, &m.Update_mode});
        break;
    default:
        // Unknown states hide every frame on each call. The tail still runs: a repaint, then
        // ModeChanged is cleared.
        m.EE_xfer_frame.Visible = false;
        m.Runtime_mon_frame.Visible = false;
        m.Update_frame.Visible = false;
        normal({&m.EE_xfer_mode, &m.Reprogram_button, &m.Runtime_mon_mode, &m.Update_mode});
        break;
    }
    // The other views' steps run on every call, before the repaint, and get the state code and
    // whether the mode changed.
    for (auto& step : modeScreenSteps) step(code, changed);
    if (!tail) return;
    Repaint();
    m.ModeChanged = kFalse;
}

bool WardexCore::CopySetupTable()
{
    LinkValues& v = link.values;
    ConfigValues& cfg = Configuration();
    // The row count stays zero while the table is rebuilt and is set only at the end. The function
    // always returns true.
    setup.SetupRowCount = 0;
    if (v.update_page == "1") model.Previous_B.Visible = false;
    // Capped at kSetupRecords, so a larger reported total cannot index past the table.
    const int count = std::min<int>(v.TotalSetupVariables, kSetupRecords);
    for (int i = 0; i < count; ++i) {
        const SetupValueRecord& in = v.SetupValues[size_t(i)];
        ParamRecord& row = setup.SetupRows[size_t(i)];
        row.ParamId = in.id;
        // For id 1100, the table keeps setup.ControllerLockCode instead of the controller's text.
        row.ValueText = in.id == 1100 ? setup.ControllerLockCode : in.valueText;
        row.MinValue = in.min;
        row.MaxValue = in.max;
        cfg.ParamNumbers[size_t(i)] = in.id;
        // A number without a definition stays in the table but gets no row.
        ParamRecord* def = cfg.ParamDefs.Find(in.id);
        if (!def) continue;
        // The lock characters are not shown.
        def->ValueText = ParamDefinitions::IsLockCodeId(in.id) ? ""
                         : in.id >= 176 && in.id <= 181
                             ? ui::text::DecimalText((long long)ui::text::ReadLeadingWholeNumber(row.ValueText) + 150)
                             : row.ValueText;
        def->MinValue = in.min;
        def->MaxValue = in.max;
        // Records the table position, which links the definition back to its controller row.
        def->ControllerIndex = i;
    }
    setup.SetupRowCount = count;
    return true;
}

void WardexCore::ShowSetupPage()
{
    WardexModel& m = model;
    LinkValues& v = link.values;
    ConfigValues& cfg = Configuration();
    int j = 0;
    for (int i = 0; i < setup.SetupRowCount; ++i) {
        const int32_t id = cfg.ParamNumbers[size_t(i)];
        const ParamRecord* def = cfg.ParamDefs.Find(id);
        // VisibleParamMap is filled densely: j counts only ids that have a definition not marked
        // "Y".
        if (def && def->HideMark != "Y") setup.VisibleParamMap[size_t(j++)] = id;
    }
    setup.RowIds.clear();
    const std::string level = config.AccessLevel();
    // Levels "0" and "1" list only the visible ids, and level "2" lists every defined id. Any
    // other level leaves RowIds empty, giving tt1 = -1 and no rows.
    if (level == "0" || level == "1") {
        setup.RowIds.assign(setup.VisibleParamMap.begin(), setup.VisibleParamMap.begin() + j);
    } else if (level == "2") {
        for (int i = 0; i < setup.SetupRowCount; ++i)
            if (cfg.ParamDefs.Find(cfg.ParamNumbers[size_t(i)])) setup.RowIds.push_back(cfg.ParamNumbers[size_t(i)]);
    }
    // Level "3" runs the production download instead: its page has no rows.
    m.tt1 = int16_t(int(setup.RowIds.size()) - 1);
    const int rows = m.tt1 + 1;
    setupList.EnsureRows(rows);
    if (int(m.Update_value_Edited.size()) < rows) m.Update_value_Edited.resize(size_t(rows), false);
    for (int i = 0; i < rows; ++i) {
        // Every id in RowIds was found in ParamDefs above, so the lookup is not null here.
        const ParamRecord& d = *cfg.ParamDefs.Find(setup.RowIds[size_t(i)]);
        m.setupRows.name[size_t(i)].Text = d.ParamName;
        m.setupRows.unit[size_t(i)].Text = d.ParamUnit;
        m.setupRows.number[size_t(i)].Text = ui::text::DecimalText(i + 1) + ".";
        ui::PlacedControl& box = m.setupRows.value[size_t(i)];
        box.Enabled = true;
        box.Text = d.ValueText;
        // Showing the controller's value again clears its edited mark.
        m.Update_value_Edited[size_t(i)] = false;
    }
    setupList.HideRows(m.tt1);
    v.PageCount = PageCountOf(rows);
    v.CurrentPage = 1;
    setupList.BuildFirstPage(m.tt1, kBuildPrevLeft);
    m.ModeChanged = kTrue;
    link.SetStatus(SetupPageText());
    if (!link.debug.Hide_debug.Value) {
        const ui::LocalDateTime now = ui::CurrentClock().Now();
        // Appends the time of the build to the debug response, e.g. "< 09:05:07 >".
        link.debug.dbg_response.Text +=
            "< " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(int(now.second)) + " >";
    }
}

std::string WardexCore::SetupPageText() const
{
    const LinkValues& v = link.values;
    // The row count passed is tt1 + 1, the number of rows on the setup page.
    return PageStatusText(config.Chinese(), v.CurrentPage, v.PageCount, model.tt1 + 1, PageTextForm::Next);
}

std::string WardexCore::RowName(int row) const
{
    // Gives "" for an index outside the rows, or for a row whose definition is not found.
    if (row < 0 || size_t(row) >= setup.RowIds.size()) return "";
    const ParamRecord* d = Configuration().ParamDefs.Find(setup.RowIds[size_t(row)]);
    return d ? d->ParamName : "";
}

void WardexCore::Page(ListLayout& list, PageStep step)
{
    LinkValues& v = link.values;
    // SteppedPage computes the new page from the current page and the page count. The status
    // wording follows the direction of the step.
    v.CurrentPage = SteppedPage(step, v.CurrentPage, v.PageCount);
    const bool previous = step == PageStep::Previous || step == PageStep::RuntimePrevious;
    link.SetStatus(PageStatusText(Chinese(), v.CurrentPage, v.PageCount, model.tt1 + 1,
                                  previous ? PageTextForm::Previous : PageTextForm::Next));
    list.ShowPage(v.CurrentPage, v.PageCount, model.tt1);
}

void WardexCore::CMD_Next_Click()
{
    Page(setupList, PageStep::Next);
}
void WardexCore::CMD_Prev_Click()
{
    Page(setupList, PageStep::Previous);
}
void WardexCore::Runtime_Next_Click()
{
    Page(runtimeList, PageStep::RuntimeNext);
}
void WardexCore::Runtime_Prev_Click()
{
    Page(runtimeList, PageStep::RuntimePrevious);
}

void WardexCore::ControllerPage(int step, int16_t focus)
{
    LinkValues& v = link.values;
    link.SetStatus("Requesting Values from Controller");
    // The page text is read as a number and the step is added, with a floor of 1: on page "1", the
    // previous step stays on "1".
    long long page = (long long)ui::text::ReadLeadingWholeNumber(v.update_page) + step;
    // No controller reports its number of pages: "next" has no upper bound.
    if (page < 1) page = 1;
    v.update_page = ui::text::DecimalText(page);
    SendCommand(link, CmdReadSetup);
    v.CommState = ST_UPDATE_POLL;
    // Stored for ShowModeScreen, which uses it to choose the focus box once the requested page is
    // shown.
    model.box_focus = focus;
}

void WardexCore::Previous_B_Click()
{
    ControllerPage(-1, 9999);
}
void WardexCore::Next_B_Click()
{
    ControllerPage(+1, 1111);
}

}  // namespace host
