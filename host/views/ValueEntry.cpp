/*
 * Turns keys, edits and focus changes in the setup page's value boxes into refusals, unlocks,
 * lock-code writes or setup writes to the controller. Key and change handlers mark a row edited.
 * Validate_field1 acts only on edited rows. While editing is locked it reads the text as an
 * unlocking code; otherwise it judges the text with CheckEntry, then either sends it through
 * SendSetupValue or shows a refusal and restores the row. A sent or restored row loses its edited
 * mark, so leaving the box later does nothing.
 */
#include "host/views/ValueEntry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "host/link/BoxTitle.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/WordConversion.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

std::optional<std::string> MasterLockCode()
{
    // Read on every call, so a change to the environment takes effect at the next unlock attempt;
    // an unset or empty variable means there is no master code.
    const char* code = std::getenv("HOST_MASTER_LOCK_CODE");
    if (!code || !*code) return std::nullopt;
    return std::string(code);
}

EntryKey EntryKeyOfCode(int keyCode)
{
    switch (keyCode) {
    case 27: return EntryKey::Esc;
    case 16: return EntryKey::Shift;
    case 9: return EntryKey::Tab;
    case 38: return EntryKey::Up;
    case 13: return EntryKey::Enter;
    case 40: return EntryKey::Down;
    case 46: return EntryKey::Delete;
    case 8: return EntryKey::Backspace;
    default: return EntryKey::Other;
    }
}

namespace {

// A row is usable only when it indexes all three parallel containers: setup rows, row ids and
// edited flags. Box, Edited and RowId index them unchecked, so every public entry point tests this
// first.
bool ValidRow(const ValueEntryContext& c, int row)
{
    const WardexModel& m = c.w.model;
    return row >= 0 && row < m.setupRows.Count() && size_t(row) < c.w.setup.RowIds.size() &&
           size_t(row) < m.Update_value_Edited.size();
}

ui::PlacedControl& Box(ValueEntryContext& c, int row)
{
    return c.w.model.setupRows.value[size_t(row)];
}

std::vector<bool>::reference Edited(ValueEntryContext& c, int row)
{
    return c.w.model.Update_value_Edited[size_t(row)];
}

int32_t RowId(const ValueEntryContext& c, int row)
{
    return c.w.setup.RowIds[size_t(row)];
}

// Only a request: the window's sync looks the control up by this name, focuses it if visible and
// enabled, then clears the request.
void FocusTo(ValueEntryContext& c, int row)
{
    c.w.model.Focus.control = ElementName("Update_value", row);
}

// The rows of the page on screen.
bool OnShownPage(const ValueEntryContext& c, int row)
{
    // Ten rows per page, pages counted from 1, anything below 1 treated as 1. Page 3 gives rows 20
    // to 29, capped at tt1, so with tt1 = 24 only rows 20 to 24 count; a negative row is never on
    // a page.
    const int first = (std::max(c.w.link.values.CurrentPage, 1) - 1) * 10;
    return row >= first && row <= std::min(first + 9, int(c.w.model.tt1));
}

bool LevelHasLimits(const std::string& level)
{
    return level == "0" || level == "1" || level == "2";
}

bool OffsetKind(int32_t kind)
{
    // Kinds 176 to 181 inclusive are compared with their limits after 150 is taken off the typed
    // value.
    return kind >= 176 && kind <= 181;
}

void ClearDebugLabel(HostLink& link)
{
    if (!link.debug.Hide_debug.Value) link.debug.dbg_Field_change_lbl.Caption.clear();
}

// The box gets back the value its row showed before the edit, unmarked: its
// definition's shown text (the lock rows show nothing).
void Restore(ValueEntryContext& c, int row)
{
    const ParamRecord* def = c.config.ParamDefs.Find(RowId(c, row));
    Box(c, row).Text = def && !ParamDefinitions::IsLockCodeId(RowId(c, row)) ? def->ValueText : "";
    Edited(c, row) = false;
}

bool LockForm(const std::string& text)
{
    // Exactly four ASCII letters or digits; the cast keeps bytes above 127 from reaching the tests
    // as negative chars.
    if (text.size() != 4) return false;
    for (char ch : text) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

bool SameCode(const std::string& a, const std::string& b)
{
    // Compared ignoring case, so "ab12" matches "AB12"; different lengths, or two empty strings,
    // never match.
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

// The first word of a name with its blank, or its first 9 characters.
std::string ShortName(const std::string& name)
{
    const size_t blank = name.find(' ');
    if (blank != std::string::npos) return name.substr(0, blank + 1);
    return FixedWidthText(name, 9);
}

std::string UnrecognizedText(int32_t id, bool chinese)
{
    const std::string n = ui::text::DecimalText(id);
    return chinese ? "参数代码 " + n + "\r\n 无法识别 " : "Setup ID Code " + n + "\r\n Was Not Recognized ";
}

// With editing locked, an entry is an unlocking code: the controller's code
// or the master code, in any case. Neither is ever shown.
bool TryUnlock(ValueEntryContext& c, int row)
{
    const std::string typed = Box(c, row).Text;
    Restore(c, row);
    const std::optional<std::string> master = MasterLockCode();
    // The typed text must have the lock form before either code is compared.
    const bool match =
        LockForm(typed) && (SameCode(typed, c.w.setup.ControllerLockCode) || (master && SameCode(typed, *master)));
    if (!match) {
        ui::AskMessage("Wrong lock code", DefaultBoxTitle(), ui::BoxStyle{});
    } else {
        c.w.model.EditUnlocked = kTrue;
        for (ui::PlacedControl& box : c.w.model.setupRows.value) box.Enabled = true;
    }
    // Both outcomes return the link to update mode, and false lets the focus move on even after a
    // wrong code.
    c.w.link.values.CommState = ST_UPDATE_MODE;
    return false;
}

}  // namespace

EntryCheck CheckEntry(const std::string& level, int32_t kind, const std::string& text, ParamRecord& def)
{
    EntryCheck out;
    out.minimum = def.MinValue;
    out.maximum = def.MaxValue;
    if (text.empty()) {
        out.verdict = EntryVerdict::Empty;
        return out;
    }
    const std::optional<double> number = ui::text::ReadEnteredNumber(text);
    // A lock-code row is judged by its form alone, even when the text also reads as a number such
    // as "1234".
    if (!number || ParamDefinitions::IsLockCodeId(kind)) {
        if (!ParamDefinitions::IsLockCodeId(kind))
            out.verdict = EntryVerdict::NotNumeric;
        else
            out.verdict = LockForm(text) ? EntryVerdict::GoodLock : EntryVerdict::BadLock;
        return out;
    }
    // Database limits only narrow inward. With MinValue 0, MaxValue 100, DbMin 10 and DbMax 200,
    // MinValue becomes 10 and MaxValue stays 100, since 200 is not below 100. The change is
    // written into def, so it lasts for later checks.
    const bool narrow = level == "0" || level == "1";
    if (narrow) {
        if (def.DbMin > def.MinValue && def.DbMin <= def.MaxValue) def.MinValue = def.DbMin;
        if (def.DbMax < def.MaxValue && def.DbMax >= def.MinValue) def.MaxValue = def.DbMax;
    }
    out.minimum = def.MinValue;
    out.maximum = def.MaxValue;
    const std::optional<int32_t> whole = ui::text::RoundToInt32(*number);
    // Levels "0", "1" and "2" compare with the limits; other levels accept any whole 32-bit
    // number.
    const bool checked = narrow || level == "2";
    if (!whole) {
        // Beyond 32 bits: out of range on its side, at every level.
        out.verdict = *number < 0 ? EntryVerdict::BelowMinimum : EntryVerdict::AboveMaximum;
        return out;
    }
    out.workValue = *whole;
    if (!checked) return out;
    // For an offset kind, typing 160 compares 10 with the limits while workValue stays 160; the
    // 64-bit subtraction cannot overflow near the 32-bit minimum.
    const long long value = OffsetKind(kind) ? (long long)*whole - 150 : *whole;
    if (value < def.MinValue) out.verdict = EntryVerdict::BelowMinimum;
    if (value > def.MaxValue) out.verdict = EntryVerdict::AboveMaximum;
    return out;
}

std::string ReasonText(EntryVerdict v)
{
    switch (v) {
    case EntryVerdict::Empty: return "EMPTY";
    case EntryVerdict::NotNumeric: return "NOT NUMERIC";
    case EntryVerdict::BelowMinimum: return "数值低于下限";
    case EntryVerdict::AboveMaximum: return "数值超过上限";
    case EntryVerdict::GoodLock: return "GOOD LOCK";
    case EntryVerdict::BadLock: return "BAD LOCK";
    case EntryVerdict::Valid: break;
    }
    return "";
}

std::optional<std::string> RefusalStatusText(const std::string& level, bool chinese, const ParamRecord& def,
                                             EntryVerdict v)
{
    // Outside levels "0" to "2" no status is built, so the previous status stays and is what the
    // refusal box shows.
    if (!LevelHasLimits(level)) return std::nullopt;
    using ui::text::DecimalText;
    const std::string range = DecimalText(def.MinValue) + " - " + DecimalText(def.MaxValue);
    if (chinese) return ShortName(def.ParamName) + "\r\n" + ReasonText(v) + "\r\n请输入" + range + " 之间的数 ";
    return FixedWidthText(def.ParamName, kNameWidth) + "\r\nEnter " + range;
}

void RestoreEntry(ValueEntryContext& c, int row)
{
    if (ValidRow(c, row)) Restore(c, row);
}

void Update_value_Change(ValueEntryContext& c, int row, const std::string& text)
{
    if (!ValidRow(c, row)) return;
    Box(c, row).Text = text;
    Edited(c, row) = true;
}

void Update_value_KeyDown(ValueEntryContext& c, int row, EntryKey key)
{
    if (!ValidRow(c, row)) return;
    HostLink& link = c.w.link;
    c.w.model.validate_index = int16_t(row);
    switch (key) {
    case EntryKey::Esc:
        Restore(c, row);
        FocusTo(c, row);
        return;
    case EntryKey::Shift:
    case EntryKey::Tab: ClearDebugLabel(link); return;
    case EntryKey::Up:
        ClearDebugLabel(link);
        // A refused entry keeps the focus here. Otherwise the focus moves to the row above only
        // when that row is on the shown page, so Up on row 0 or on a page's first row goes
        // nowhere.
        if (Validate_field1(c, row)) return;
        ClearDebugLabel(link);
        if (OnShownPage(c, row - 1)) FocusTo(c, row - 1);
        return;
    case EntryKey::Enter:
    case EntryKey::Down:
        if (Validate_field1(c, row)) return;
        ClearDebugLabel(link);
        return;
    case EntryKey::Delete:
    // Deleting edits the shown value rather than replacing it, so the text is not cleared.
    case EntryKey::Backspace: Edited(c, row) = true; return;
    case EntryKey::Other:
        // Only the first key of an edit clears the box; later keys add to what is typed.
        if (!Edited(c, row)) Box(c, row).Text.clear();
        Edited(c, row) = true;
        if (!link.debug.Hide_debug.Value) link.debug.dbg_Field_change_lbl.Caption += " +";
        return;
    }
}

bool Update_value_Validate(ValueEntryContext& c, int row)
{
    c.w.link.values.CommandPending = kFalse;
    return Validate_field1(c, row);
}

bool Validate_field1(ValueEntryContext& c, int row)
{
    if (!ValidRow(c, row) || !Edited(c, row)) return false;
    // While editing is locked, any edited row is read as an unlocking code.
    if (c.w.model.EditUnlocked == kFalse) return TryUnlock(c, row);

    HostLink& link = c.w.link;
    const std::string level = c.w.config.AccessLevel();
    const bool chinese = c.w.config.Chinese();
    const int32_t id = RowId(c, row);
    ParamRecord* def = c.config.ParamDefs.Find(id);
    if (!def) {
        // A row without a parameter: nothing can be checked or sent.
        link.SetStatus(UnrecognizedText(id, chinese));
        Box(c, row).Text.clear();
        Edited(c, row) = false;
        return false;
    }
    ui::PlacedControl& box = Box(c, row);
    const EntryCheck check = CheckEntry(level, id, box.Text, *def);
    switch (check.verdict) {
    case EntryVerdict::Valid:
        box.Text = ui::text::DecimalText(check.workValue);
        SendSetupValue(c, row, check.workValue);
        return false;
    case EntryVerdict::GoodLock:
        // LockForm has already ensured four characters. The send with 0 takes SendSetupValue's
        // lock-code path, which hands these characters to the lock states.
        for (size_t k = 0; k < 4; ++k) c.lock.write.chars[k] = uint8_t(box.Text[k]);
        Edited(c, row) = false;
        SendSetupValue(c, row, 0);
        return false;
    case EntryVerdict::BadLock:
        ui::AskMessage("Bad lock code\r\nShould be 4 numeric code or letter", DefaultBoxTitle(), ui::BoxStyle{});
        box.Text = c.w.setup.ControllerLockCode;
        Edited(c, row) = false;
        return false;
    default: break;
    }
    if (auto status = RefusalStatusText(level, chinese, *def, check.verdict)) link.SetStatus(*status);
    // The engine timer is paused while the modal refusal box is open and started again once the
    // box closes.
    LinkTimer* timer = link.parts.engineTimer;
    if (timer) timer->Stop();
    ui::AskMessage(link.Status(), chinese ? "无效输入" : "Invalid Entry",
                   ui::BoxStyle{ui::BoxButtons::Ok, ui::BoxIcon::Critical, false});
    if (timer) timer->Start();
    Restore(c, row);
    FocusTo(c, row);
    // The timer is restarted with a 100 ms interval, whatever interval it had before.
    if (timer) {
        timer->Stop();
        timer->SetIntervalMs(100);
        timer->Start();
    }
    return true;
}

void SendSetupValue(ValueEntryContext& c, int row, int32_t workValue)
{
    if (!ValidRow(c, row)) return;
    HostLink& link = c.w.link;
    LinkValues& v = link.values;
    const bool chinese = c.w.config.Chinese();
    const int32_t id = RowId(c, row);
    const ParamRecord* def = c.config.ParamDefs.Find(id);
    if (id == 0 || !def) {
        link.SetStatus(UnrecognizedText(id, chinese));
        return;
    }
    if (ParamDefinitions::IsLockCodeId(id)) {
        const LockIndexes found = FindLockIndexes(v);
        // The status names the missing variable's kind, and the box is emptied and unmarked.
        if (found.missingKind) {
            // Without all four variables no character is written.
            link.SetStatus(UnrecognizedText(*found.missingKind, chinese));
            Box(c, row).Text.clear();
            Edited(c, row) = false;
            return;
        }
        // Index, row and name are left for the lock states, which the new CommState hands control
        // to. The edited mark is not cleared here; the GoodLock branch of Validate_field1 clears
        // it before calling.
        c.lock.write.index = found.index;
        c.lock.write.row = row;
        c.lock.write.rowName = def->ParamName;
        ResetReply(link, 0);
        v.CommState = ST_UPDATE_LOCK0;
        return;
    }
    const SetupValueConversion converted = ConvertSetupValue(id, 99, workValue);
    ResetReply(link, 0);
    // Only at levels "0" to "2" are the controller index and on-screen row set; at other levels
    // UpdateParamIndex keeps its earlier value.
    if (LevelHasLimits(c.w.config.AccessLevel())) {
        v.UpdateParamIndex = def->ControllerIndex;
        c.w.model.onscreen_index = int16_t(row);
    }
    // The converted value goes out as its high and low bytes in one write command, after which the
    // link waits for the reply.
    v.UpdateValueHigh = converted.bytes.high;
    v.UpdateValueLow = converted.bytes.low;
    SendCommand(link, CmdWriteSetup);
    v.CommState = ST_UPDATE_REPLY_WAIT;
    // Sent once: leaving the box does not send it again.
    Edited(c, row) = false;
}

}  // namespace host
