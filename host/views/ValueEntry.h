// Value entry on the setup page: the keys of the value boxes, the edited
// mark, the validation of an edited value (limits by access level, the
// database narrowing, the offset kinds, the lock-code form) and the hand-over
// of an accepted value to the controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/link/ConfigValues.h"
#include "host/link/LockCodeStates.h"
#include "host/link/protocol/LinkSeams.h"
#include "host/views/WardexCore.h"

namespace host {

// Everything the value entry reads and changes: the main window (its setup
// rows, edited flags, row ids, focus and edit lock), the definitions and the
// lock write handed to the lock states.
struct ValueEntryContext {
    WardexCore& w;
    ConfigValues& config;
    LockCodeSession& lock;
};

// The master lock code of this installation (HOST_MASTER_LOCK_CODE), if any.
std::optional<std::string> MasterLockCode();

// The keys of a value box.
enum class EntryKey { Esc, Shift, Tab, Up, Enter, Down, Delete, Backspace, Other };
// By key code: 27 Esc, 16 Shift, 9 Tab, 38 Up, 13 Enter, 40 Down, 46 Delete,
// 8 Backspace; every other code (the left and right arrows too) is Other.
EntryKey EntryKeyOfCode(int keyCode);

// The text of box row changes (typed or set from code): it is marked edited.
void Update_value_Change(ValueEntryContext& c, int row, const std::string& text);
// A key pressed in box row, before the box handles it; Other empties an
// unedited box first, so the first key replaces the shown value.
void Update_value_KeyDown(ValueEntryContext& c, int row, EntryKey key);
// The focus is about to leave box row for another control of the main
// window: true keeps it there (the entry was refused).
bool Update_value_Validate(ValueEntryContext& c, int row);

// Box row shows again the value its row showed before the edit, unmarked
// (a lock row shows nothing).
void RestoreEntry(ValueEntryContext& c, int row);

// Validates box row and, when valid, sends it; true when a refused entry
// keeps the focus in the box.
bool Validate_field1(ValueEntryContext& c, int row);

// The outcome of the checks of one edited text, without any effect.
enum class EntryVerdict { Valid, Empty, NotNumeric, BelowMinimum, AboveMaximum, GoodLock, BadLock };
struct EntryCheck {
    EntryVerdict verdict = EntryVerdict::Valid;
    int32_t workValue = 0;  // the whole number typed (Valid)
    int32_t minimum = 0;    // the limits the refusal names
    int32_t maximum = 0;
};
// Narrows def's limits to the database limits at levels "0" and "1" (the
// narrowing stays in def).
EntryCheck CheckEntry(const std::string& level, int32_t kind, const std::string& text, ParamRecord& def);
// The reason word of a verdict ("EMPTY", "NOT NUMERIC", ...).
std::string ReasonText(EntryVerdict v);
// The status text of a refused entry; nullopt at levels where it stays.
std::optional<std::string> RefusalStatusText(const std::string& level, bool chinese, const ParamRecord& def,
                                             EntryVerdict v);

// Sends the accepted value of row, or hands a lock code to the lock states.
void SendSetupValue(ValueEntryContext& c, int row, int32_t workValue);

}  // namespace host
