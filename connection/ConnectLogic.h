// The connection dialog's OK action without the dialog: reads the settings,
// opens, initialises and starts the adapter channel.
#pragma once

#include <string>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/DialogProfile.h"

namespace connection {

struct DialogSettings {
    int deviceEntry = 1;                  // Combo1: 0 "USB_CAN", 1 "USB_CAN2"; -1 none
    int channelEntry = 0;                 // Combo2; -1 none
    std::string acceptance = "00000000";  // Text2
    std::string mask = "FFFFFFFF";        // Text3
    std::string timer0 = "01";            // Text5
    std::string timer1 = "1C";            // Text6
    int filterEntry = 0;                  // Combo6
    int modeEntry = 0;                    // Combo7
};

enum class ConnectOutcome {
    ClosedInstead,    // the adapter was open: it was closed and nothing else done
    NothingSelected,  // a device or channel list had no selection
    BadSetting,       // a hexadecimal text does not fit its field; nothing opened
    OpenFailed,
    InitFailed,
    StartFailed,
    Started,
};

struct ConnectResult {
    ConnectOutcome outcome = ConnectOutcome::NothingSelected;
    std::string message;  // the failure text for the box and the list
    std::string title;    // the box's title
    std::string reason;   // why the library could not be reached, when known
};

// Builds the init record with the profile's reading rule; false (with the
// profile's message set) when a text does not fit.
bool BuildInitRecord(const DialogSettings& s, CanInitRecord& record, std::string& message,
                     const DialogProfile& profile);
// The same with the shared texts in the given language and today's reading.
bool BuildInitRecord(const DialogSettings& s, CanInitRecord& record, std::string& message, bool chinese);

// The OK action with the profile's texts and reading rule.
ConnectResult RunConnect(const DialogSettings& s, CanAdapter& adapter, ConnectionState& conn,
                         const DialogProfile& profile);
// The same with the shared texts in the language ChineseTexts selects.
ConnectResult RunConnect(const DialogSettings& s, CanAdapter& adapter, ConnectionState& conn);

}  // namespace connection
