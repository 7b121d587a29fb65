// What the setup-transfer and firmware-upgrade steps need of the main window
// besides their panels: the mode screen and the mode buttons.
#pragma once

#include <string>

namespace host {

class TransferWindowPart {
public:
    virtual ~TransferWindowPart() = default;
    // ModeChanged := True, then the mode screen is laid out again.
    virtual void ShowModeScreen() = 0;
    // Update_mode, Runtime_mon_mode, EE_xfer_mode and Reprogram_button.
    virtual void SetModeButtonsEnabled(bool enabled) = 0;
    // The program's title (the title of the production's last box).
    virtual std::string ApplicationTitle() const = 0;
};

}  // namespace host
