// The protocol engine's connection and setup-variable states: ST_CONNECT,
// ST_CONNECTED, 150, ST_UPDATE_POLL, ST_REENTER_UPDATE, ST_UPDATE_MODE and
// ST_UPDATE_REPLY_WAIT, over the main window's logic.
#pragma once

#include <string>

#include "host/link/protocol/ProtocolEngine.h"
#include "host/views/WardexCore.h"

namespace host {

void RegisterSetupStates(ProtocolEngine& engine, WardexCore& window);

// A setup read that starts again from variable 0 (after a refused or
// timed-out write): the next ST_UPDATE_POLL request asks for variable 0.
void RestartSetupRead(LinkValues& values);

// The reason text of a refused write for the refusal code (hexadecimal text
// of the reply's refusal byte).
std::string RefusalReason(const std::string& code, const WardexCore& window);

// The production level's setup download, as "Program" starts it: the mode
// buttons hidden, "Program" selected, the panel and its file list shown, and
// the engine on ST_EEPROM_WRITE_INIT.
void StartProductionProgram(WardexCore& window);

}  // namespace host
