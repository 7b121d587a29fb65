// The host commands: one table of what each command puts on the bus for each
// controller family, and the pure builder of a command's frames.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"
#include "host/link/protocol/LinkValues.h"

namespace host {

enum Command : int16_t {
    CmdIdentify = 0,
    CmdReadSetup = 1,
    CmdWriteSetup = 2,
    CmdReadRuntime = 3,
    CmdReadError = 6,
    CmdEnterBootload = 7,
    CmdBootloadGo = 8,
    CmdEepromReadFirst = 9,
    CmdEepromReadNext = 10,
    CmdEepromReadAgain = 11,
    CmdEepromWriteLine = 14,
    CmdFirmwareLine = 15,
    CmdReadHourMeters = 16,
    CmdClearErrors = 17,
    CmdSetupWriteBegin = 18,
    CmdSetupWriteEnd = 19,
    CmdService15 = 20,
};

// Where a data byte of a request comes from.
enum class ByteSource : uint8_t {
    Constant,
    Node,  // NodeText
    Code,  // ControllerCodeText
    ReadIndex,
    RuntimeIndex,
    ErrorIndex,
    UpdateParamIndex,
    ValueHigh,  // the value a write carries
    ValueLow,
    EepromAddress,  // EepromLineCounter * 16
};

struct DataByte {
    ByteSource source = ByteSource::Constant;
    uint8_t constant = 0;
};

// One family's layout of a command: no layout (nothing on the bus), or one
// frame at the base plus offset with the listed data bytes.
struct FrameLayout {
    bool present = false;
    uint32_t offset = 0;
    std::vector<DataByte> data;
};

struct CommandRow {
    int16_t number;
    const char* name;
    FrameLayout drive;
    FrameLayout cr;
    int tickMs;  // engine tick set before the transmit; 0 leaves it unchanged
};

using CommandTable = std::vector<CommandRow>;

// Rows for the commands 0..20 (numbers without a row have no layout): the
// host communicator's table.
const CommandTable& CommandRows();
const CommandRow* FindCommand(int16_t command, const CommandTable& rows = CommandRows());
// A build's table from another: the given commands keep their row and name
// but lose both layouts and their tick, so they put nothing on the bus.
CommandTable WithoutFrames(const CommandTable& rows, std::initializer_list<int16_t> commands);

// The frames of one command for the selected family.
struct CommandFrames {
    std::vector<CanFrameRecord> frames;  // empty: nothing goes on the bus
    bool valueOutOfRange = false;        // a byte would not fit: nothing sent
    int tickMs = 0;                      // 0: unchanged
    std::string debugStat;               // the line-write text of command 14
};

CommandFrames BuildCommandFrames(int16_t command, const LinkValues& values, const CommandTable& rows = CommandRows());

// "< " seconds "  " command " > ".
std::string PollTraceText(int seconds, int16_t command);

}  // namespace host
