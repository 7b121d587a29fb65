// What one program's connection dialog does differently: its design texts,
// the texts it shows in one language, how it reads its hexadecimal boxes,
// what a successful start opens and what a failure does. The dialog itself
// (Form2) knows no tool; each program's start-up hands it a profile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace connection {

struct ConnectionState;
struct ConnectResult;

// The dialog's design texts.
struct DialogCaptions {
    std::string caption = "CAN_USB Setting";
    std::string frame2 = "Device Setting";
    std::string label9 = "Device Type:";
    std::vector<std::string> deviceTypes = {"USB_CAN", "USB_CAN2"};
    std::string label10 = "CAN Channel:";
    std::vector<std::string> channels = {"Channel1", "Channel2"};
    std::string frame3 = "Initialization of CAN Settings";
    std::string label1 = "Acceptance:";
    std::string label2 = "Mask:";
    std::string label8 = "Timer0:";
    std::string label11 = "Timer1:";
    std::string label12 = "Filter:";
    std::vector<std::string> filters = {"Accept All", "Standard Only", "Extended Only"};
    std::string label13 = "Mode:";
    std::vector<std::string> modes = {"Normal", "Listen Only", "Loopback"};
    std::string confirm = "OK";
};

// The texts the dialog shows or lists while it runs, in one language.
struct DialogMessages {
    std::string openFailed, initFailed, startFailed;
    std::string failureTitle;   // empty: the box has no title of its own
    std::string secondChannel;  // entry the channel list gets back for "USB_CAN2"
    // A box whose text does not fit its field: acceptance, mask, timer 0, timer 1.
    std::string fieldTooLarge[4];
};

// The suite's shared dialog texts, Chinese or English.
DialogMessages SharedDialogMessages(bool chinese);

// The dialog's design texts in Chinese (frames, labels and lists; the device
// types and "OK" as in English), for the builds whose dialog was designed so.
DialogCaptions ChineseDialogCaptions();

// Reads one hexadecimal box for a field `bits` wide (32 or 8) into `value`;
// false when the text does not fit the field.
using HexFieldRule = std::function<bool(const std::string& text, int bits, uint32_t& value)>;

// Today's reading: blanks skipped, hexadecimal digits up to the first other
// character, no digit reads 0; a value wider than the field does not fit.
bool ReadUnsignedHexField(const std::string& text, int bits, uint32_t& value);

struct DialogProfile {
    DialogCaptions captions;
    DialogMessages messages = SharedDialogMessages(false);
    HexFieldRule readHexField = ReadUnsignedHexField;

    // Whether a failed start ends the program (after the box and the list
    // entry, the dialog hidden) or leaves the dialog open for another try.
    bool failureEndsProgram = true;
    // Whether the dialog, being the program's first window, is shown when its
    // load ends after a successful automatic start too (it then stays on
    // screen beside the window the start opened); otherwise only while it
    // waits for OK.
    bool shownAfterAutomaticStart = false;
    // Whether a failed channel start leaves the adapter open (AdapterOpen 1,
    // so the next OK only closes it) instead of closing it.
    bool keepsAdapterAfterFailedStart = false;

    // Load, once the connection state and the language are set and before the
    // automatic connection (or the wait for OK).
    std::function<void(const ConnectionState&)> beforeConnect;
    // Load, last step.
    std::function<void(const ConnectionState&)> afterLoad;
    // The channel has started: open the program's first window. The dialog
    // hides itself afterwards.
    std::function<void(const ConnectionState&)> started;
    // A step failed: runs after the user has closed the box and before the
    // text is listed.
    std::function<void(const ConnectResult&)> failed;
};

}  // namespace connection
