// Controller detection and connection: the detection window's tick, which
// lists the announcing controllers and takes a connect reply, and its three
// connect buttons. Plain logic over the window's model, the link values and
// the main window's identity area.
#pragma once

#include <functional>
#include <string>

#include "can/AdapterRecords.h"
#include "host/link/CanInitLoad.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

// The main window's controls that the detection writes: identity texts, the
// status, and the mode frame with its buttons.
struct IdentityArea {
    ui::Label Status{"Status"};
    ui::TextBox type_n_version;
    ui::TextBox CustomerID;
    ui::TextBox FirmwareText{"STM32 Ver:"};
    ui::TextBox STM8_Ver{"STM8 Ver:"};
    ui::TextBox code_checksum{"Code Checksum\r\n:"};
    ui::TextBox EE_checksum{"EE Checksum\r\n:"};
    ui::GroupBox Mode_frame{"Select Mode"};
    ui::OptionButton Update_mode{"Setup"};
    ui::OptionButton Runtime_mon_mode{"Runtime"};
    ui::OptionButton EE_xfer_mode{"Setup Transfer "};
    ui::OptionButton Reprogram_button{"Reprogram", false};
    bool WindowVisible = false;
    bool WindowEnabled = true;
};

// The main window as the detection sees it.
class ConnectedWindowPart {
public:
    virtual ~ConnectedWindowPart() = default;
    virtual IdentityArea& Identity() = 0;
    // Copies the area into the window (and shows it when WindowVisible).
    virtual void Apply() = 0;
};

// What a build's detection does besides listing the controllers and taking
// a connect reply.
struct DetectionProfile {
    // The drive's connect button also asks the co-processor for its version
    // (50 ms pauses around that request).
    bool queriesCoProcessor = true;
    // The customer-id frame and co-processor versions are read, and a connect
    // writes the identity texts (checksums, firmware, co-processor, customer).
    bool readsIdentity = true;
};

// What the detection works on. mainWindow loads the main window on its first
// call (its load step shows it).
struct DetectionContext {
    CanInitModel& window;
    HostLink& link;
    std::function<ConnectedWindowPart*()> mainWindow;
    DetectionProfile profile{};
};

// The detection tick takes at most this many frames per receive.
inline constexpr int kDetectionCapacity = 60;

// Texts of the detection (English, or Chinese for "CHIN").
std::string DriveListedText(bool chinese);
std::string Cr1ListedText(int nodeByte, bool chinese);
std::string Cr2ListedText(bool chinese);
std::string ConnectedText(int node, bool chinese);  // node 1 or 2: CR1 / CR2
std::string DriveConnectedText(const std::string& code, bool chinese);
std::string CustomerName(int id);
// "Code Checksum:0x" and the two bytes with two hexadecimal digits each.
std::string ChecksumText(const char* prefix, uint8_t high, uint8_t low);
// The connect button's top in row `row`.
inline int ConnectButtonTop(int row)
{
    return 260 + 720 * row;
}

// The connect buttons: each shows Text2, selects its controller and sends its
// connect request (the drive's with its co-processor query, 50 ms pauses).
void DC_Connect_Click(DetectionContext& ctx);
void CR1_Connect_Click(DetectionContext& ctx);
void CR2_Connect_Click(DetectionContext& ctx);

// One detection tick (Timer1, 10 ms); every tick ends with the link's
// `afterReceive` part (on an empty one, before the link's loss is shown).
void DetectionTick(DetectionContext& ctx);
// One received frame of the detection tick.
void DetectFrame(DetectionContext& ctx, const CanFrameRecord& frame);

// Back to detection: the detection tick runs, the dispatch tick stops (when
// that is not so already). Connect replies are taken again.
void RestartDetection(HostLink& link);

}  // namespace host
