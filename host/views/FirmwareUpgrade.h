// The firmware-upgrade dialogue of the reprogram mode: three confirmations,
// the choice of a firmware file ("*.hex") and the bootloader request with its
// wait. The request has no frame of its own, so nothing asks the controller
// to leave its application, and the dialogue ends in the wait's timeout.
#pragma once

#include <string>

#include "host/link/protocol/ProtocolEngine.h"
#include "host/views/FirmwarePanel.h"
#include "host/views/TransferWindow.h"

namespace host {

class FirmwareUpgrade {
public:
    FirmwareUpgrade(HostLink& link, FirmwarePanel& panel, TransferWindowPart* window = nullptr);

    // The states 900, 945, 920, 940, 905 and 910.
    void RegisterStates(ProtocolEngine& engine);
    void SetWorkingFolder(const std::string& folder);

    // The file list's Click and Scroll events and the action button.
    void FW_write_fileselect_Click(int index);
    void FW_write_fileselect_Scroll(int top);
    void FW_xfer_button_Click();

    std::string firmware_pathfile;  // the chosen file's name as the list shows it

private:
    void ArmUpgradeButton();
    StepEnd Verify(ProtocolEngine& e);
    StepEnd Confirm2(ProtocolEngine& e);
    StepEnd Enter(ProtocolEngine& e);
    StepEnd AckWait(ProtocolEngine& e, const std::string& reply);

    HostLink& link_;
    FirmwarePanel& panel_;
    TransferWindowPart* window_;
};

}  // namespace host
