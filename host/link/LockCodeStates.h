// The lock-code states: one setup-value write per character of an accepted
// lock code, each waiting for the controller's acceptance, in the order 0..3,
// then back to the setup page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/link/ConfigValues.h"
#include "host/link/protocol/ProtocolEngine.h"

namespace host {

// One accepted lock code: what each of the four writes carries, and the row
// it was typed in.
struct LockCodeWrite {
    std::array<uint8_t, 4> chars{};  // character codes, first character first
    std::array<int32_t, 4> index{};  // controller index of the variable of kind 1070 + 10 * N
    int row = 0;                     // the setup page row the code was typed in
    std::string rowName;             // that row's variable name (21 characters)
};

// The controller indexes of the four lock variables (kLockCodeIds) in the
// received setup table, or the id of the first one missing.
struct LockIndexes {
    std::array<int32_t, 4> index{};
    std::optional<int32_t> missingKind;
};
LockIndexes FindLockIndexes(const LinkValues& v);

// What the lock states need of the setup page.
struct LockCodePage {
    // The row's box shows the value it showed before the edit, unmarked,
    // with the focus, repainted.
    std::function<void(int row)> restoreRow;
    // The row's box is emptied and unmarked (the typed code leaves the box).
    std::function<void(int row)> clearRow;
    std::function<void()> repaintUpdateFrame;
    // The refused write's variable name for reason "22" (the row's name).
    std::function<std::string(int row)> rowName;
    std::function<std::string()> accessLevel;
    // The setup read starts again from variable 0.
    std::function<void()> restartRead;
};

// The lock write in progress and the page it came from; held by whoever
// registers the states, for as long as the engine runs.
struct LockCodeSession {
    LockCodeWrite write;
    LockCodePage page;
};

// The reason text of a refused write, from its refusal code (English unless
// a Chinese form exists and chinese is set).
std::string LockRefusalReason(const std::string& code, int32_t paramIndex, const std::string& rowName, bool chinese);

// The timeout texts of a setup-value write that got no verdict.
std::string WriteTimeoutNoReplyText(bool chinese);
std::string WriteTimeoutOtherCodeText(const std::string& code, const std::string& rxByte3, bool chinese);

// Registers 230..237 into the engine; session must outlive the engine.
void RegisterLockCodeStates(ProtocolEngine& engine, LockCodeSession& session);

}  // namespace host
