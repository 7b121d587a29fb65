// The setup-transfer and firmware-file controls of the main window's form
// wired to their handlers: the option buttons, the name box, the action
// buttons and the two file lists (entries, selection, Click, GotFocus and
// Scroll), and the panel's focus request.
#pragma once

#include "host/views/TransferViews.h"
#include "host/views/Wardex.h"

namespace host {

void AttachTransferForm(Wardex& window, TransferViews& views);

}  // namespace host
