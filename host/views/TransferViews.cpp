/*
 * Builds the main window's transfer views over the window's link and model, and gives both
 * transfers the same working folder. It also answers the steps' calls back into the window: laying
 * out the mode screen, enabling the mode buttons and naming the program.
 */
#include "host/views/TransferViews.h"

#include <filesystem>
#include <system_error>

namespace host {

// Members are built in declaration order, so `stop` is built after the `transfer` it binds to.
TransferViews::TransferViews(WardexCore& window, SetupTransferOptions options)
    : transfer(window.link, window.model, this, options),
      firmware(window.link, window.model, this),
      stop(transfer, window.link),
      window_(window)
{
    transfer.SetWorkingFolder(window.workingFolder);
    firmware.SetWorkingFolder(window.workingFolder);
}

void TransferViews::ShowModeScreen()
{
    window_.model.ModeChanged = kTrue;
    window_.ShowModeScreen();
}

void TransferViews::SetModeButtonsEnabled(bool enabled)
{
    WardexModel& m = window_.model;
    for (ui::OptionButton* b : {&m.Update_mode, &m.Runtime_mon_mode, &m.EE_xfer_mode, &m.Reprogram_button})
        b->Enabled = enabled;
}

std::string TransferViews::ApplicationTitle() const
{
    // The program's name: its file name without the extension.
    std::error_code ec;
    // On Linux this link names the running executable. For example, `/usr/bin/tool.bin` gives
    // `tool`. If the link cannot be read, the window's caption is used instead.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? window_.model.Window.Text : self.stem().string();
}

void RegisterTransferStates(ProtocolEngine& engine, TransferViews& views)
{
    views.transfer.RegisterStates(engine);
    views.firmware.RegisterStates(engine);
}

}  // namespace host
