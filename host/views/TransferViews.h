// The setup transfers and the firmware-upgrade dialogue on the main window:
// their handlers over the window's panels, the window's part in them (the
// mode screen and the mode buttons), and their engine states.
#pragma once

#include <string>

#include "host/views/FirmwareUpgrade.h"
#include "host/views/SetupTransfer.h"
#include "host/views/TransferStop.h"
#include "host/views/WardexCore.h"

namespace host {

class TransferViews : public TransferWindowPart {
public:
    explicit TransferViews(WardexCore& window, SetupTransferOptions options = {});

    SetupTransfer transfer;
    FirmwareUpgrade firmware;
    TransferStop stop;  // the program's safe stop while the window lives

    void ShowModeScreen() override;
    void SetModeButtonsEnabled(bool enabled) override;
    std::string ApplicationTitle() const override;

private:
    WardexCore& window_;
};

// The transfer states (800 to 865) and the firmware-upgrade states (900 to 945).
void RegisterTransferStates(ProtocolEngine& engine, TransferViews& views);

}  // namespace host
