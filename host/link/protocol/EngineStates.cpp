/*
 * Holds the engine's state codes paired with their names in one table, built on first use and kept
 * for the program's run, and looks up a name by its code.
 */
#include "host/link/protocol/EngineStates.h"

namespace host {

const std::vector<EngineStateName>& EngineStates()
{
    // Code 150 is listed with an empty name, so EngineStateNameOf(150) gives "" rather than
    // nullptr. This keeps a known code without a name apart from an unknown code.
    static const std::vector<EngineStateName> states = {
        {ST_CONNECT, "ST_CONNECT"},
        {ST_CONNECTED, "ST_CONNECTED"},
        {ST_150, ""},
        {ST_UPDATE_POLL, "ST_UPDATE_POLL"},
        {ST_REENTER_UPDATE, "ST_REENTER_UPDATE"},
        {ST_UPDATE_MODE, "ST_UPDATE_MODE"},
        {ST_UPDATE_REPLY_WAIT, "ST_UPDATE_REPLY_WAIT"},
        {ST_UPDATE_LOCK0, "ST_UPDATE_LOCK0"},
        {ST_UPDATE_LOCK0_WAIT, "ST_UPDATE_LOCK0_WAIT"},
        {ST_UPDATE_LOCK1, "ST_UPDATE_LOCK1"},
        {ST_UPDATE_LOCK1_WAIT, "ST_UPDATE_LOCK1_WAIT"},
        {ST_UPDATE_LOCK2, "ST_UPDATE_LOCK2"},
        {ST_UPDATE_LOCK2_WAIT, "ST_UPDATE_LOCK2_WAIT"},
        {ST_UPDATE_LOCK3, "ST_UPDATE_LOCK3"},
        {ST_UPDATE_LOCK3_WAIT, "ST_UPDATE_LOCK3_WAIT"},
        {ST_RUNTIME_MON_MODE, "ST_RUNTIME_MON_MODE"},
        {ST_ERROR_DUMP_MODE, "ST_ERROR_DUMP_MODE"},
        {ST_DISPLAY_ERRORS, "ST_DISPLAY_ERRORS"},
        {ST_WAIT_ERROR_CLEAR, "ST_WAIT_ERROR_CLEAR"},
        {ST_IO_MON_INIT, "ST_IO_MON_INIT"},
        {ST_WAIT_IO_MON, "ST_WAIT_IO_MON"},
        {ST_EEPROM_XFER_MODE, "ST_EEPROM_XFER_MODE"},
        {ST_EEPROM_READ_INIT, "ST_EEPROM_READ_INIT"},
        {ST_EEPROM_READ, "ST_EEPROM_READ"},
        {ST_EEPROM_WRITE_INIT, "ST_EEPROM_WRITE_INIT"},
        {ST_EEPROM_WRITE_CONFIRM, "ST_EEPROM_WRITE_CONFIRM"},
        {ST_VERIFY_CONTROL_EE, "ST_VERIFY_CONTROL_EE"},
        {ST_EE_WRITE_WAIT, "ST_EE_WRITE_WAIT"},
        {ST_VERIFY_EE_FILE, "ST_VERIFY_EE_FILE"},
        {ST_EEPROM_WRITE_SETUP, "ST_EEPROM_WRITE_SETUP"},
        {ST_EEPROM_WRITE, "ST_EEPROM_WRITE"},
        {ST_VERIFY_BOOTLOAD_MODE, "ST_VERIFY_BOOTLOAD_MODE"},
        {ST_ENTER_BOOTLOAD_MODE, "ST_ENTER_BOOTLOAD_MODE"},
        {ST_BOOTLOAD_ACK_WAIT, "ST_BOOTLOAD_ACK_WAIT"},
        {ST_FW_WRITE_WAIT, "ST_FW_WRITE_WAIT"},
        {ST_FIRMWARE_FILE_READ, "ST_FIRMWARE_FILE_READ"},
        {ST_FIRMWARE_XON_WAIT, "ST_FIRMWARE_XON_WAIT"},
        {ST_FW_WRITE_CONFIRM, "ST_FW_WRITE_CONFIRM"},
        {ST_FW_WRITE_CONFIRM2, "ST_FW_WRITE_CONFIRM2"},
        {ST_FW_WRITE_INIT, "ST_FW_WRITE_INIT"},
    };
    // The returned reference stays valid because the table is a function-local static.
    return states;
}

const char* EngineStateNameOf(int16_t code)
{
    // A linear scan in code order: 805 gives "ST_EEPROM_READ_INIT", while 806, which falls between
    // listed codes, gives nullptr.
    for (const EngineStateName& s : EngineStates())
        if (s.code == code) return s.name;
    // Callers must check for nullptr before using the result as a string.
    return nullptr;
}

}  // namespace host
