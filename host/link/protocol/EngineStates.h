// The codes and names of the protocol engine's states.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

enum EngineState : int16_t {
    ST_CONNECT = 100,
    ST_CONNECTED = 101,
    ST_150 = 150,  // no name: no operation sets it
    ST_UPDATE_POLL = 200,
    ST_REENTER_UPDATE = 205,
    ST_UPDATE_MODE = 210,
    ST_UPDATE_REPLY_WAIT = 220,
    ST_UPDATE_LOCK0 = 230,
    ST_UPDATE_LOCK0_WAIT = 231,
    ST_UPDATE_LOCK1 = 232,
    ST_UPDATE_LOCK1_WAIT = 233,
    ST_UPDATE_LOCK2 = 234,
    ST_UPDATE_LOCK2_WAIT = 235,
    ST_UPDATE_LOCK3 = 236,
    ST_UPDATE_LOCK3_WAIT = 237,
    ST_RUNTIME_MON_MODE = 400,
    ST_ERROR_DUMP_MODE = 500,
    ST_DISPLAY_ERRORS = 501,
    ST_WAIT_ERROR_CLEAR = 520,
    ST_IO_MON_INIT = 600,
    ST_WAIT_IO_MON = 605,
    ST_EEPROM_XFER_MODE = 800,
    ST_EEPROM_READ_INIT = 805,
    ST_EEPROM_READ = 810,
    ST_EEPROM_WRITE_INIT = 850,
    ST_EEPROM_WRITE_CONFIRM = 852,
    ST_VERIFY_CONTROL_EE = 855,
    ST_EE_WRITE_WAIT = 858,
    ST_VERIFY_EE_FILE = 860,
    ST_EEPROM_WRITE_SETUP = 862,
    ST_EEPROM_WRITE = 865,
    ST_VERIFY_BOOTLOAD_MODE = 900,
    ST_ENTER_BOOTLOAD_MODE = 905,
    ST_BOOTLOAD_ACK_WAIT = 910,
    ST_FW_WRITE_WAIT = 920,
    ST_FIRMWARE_FILE_READ = 925,
    ST_FIRMWARE_XON_WAIT = 930,
    ST_FW_WRITE_CONFIRM = 935,
    ST_FW_WRITE_CONFIRM2 = 940,
    ST_FW_WRITE_INIT = 945,
};

struct EngineStateName {
    int16_t code;
    const char* name;  // empty for 150
};

// Every state the engine knows, in code order.
const std::vector<EngineStateName>& EngineStates();
// The state's name, or nullptr for a code without a state.
const char* EngineStateNameOf(int16_t code);

}  // namespace host
