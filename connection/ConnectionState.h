// Process-wide connection state and the two values through which the monitor
// and the panel cooperate. One instance per process, all on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "can/AdapterRecords.h"

namespace connection {

struct ConnectionState {
    int32_t AdapterDeviceType = 0;  // 3 "USB_CAN", 4 "USB_CAN2"
    uint8_t AdapterOpen = 0;        // 1 while the program holds the adapter open
    int32_t AdapterChannel = 0;     // 0 or 1
    int16_t DialogActivated = 0;    // -1 once the dialog has been activated
    int16_t ChineseTexts = 0;       // 1 Chinese texts, 0 English
    std::string Controller_Code;    // decimal node of the last heartbeat page
    int16_t SendFailed = 0;         // 1 while the panel's last command transmit failed
    // The channel set-up the dialog filled at its last OK; a program that
    // reopens the adapter later initialises it with this record unchanged.
    CanInitRecord InitRecord{};
};

ConnectionState& Conn();
// Back to the process-start values (tests).
void ResetConnectionStateForTesting();

}  // namespace connection
