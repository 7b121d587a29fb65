// The firmware-file controls of the reprogram mode (frame FW_xfer_frame): the
// list of firmware files and the button that takes the chosen one. Plain
// models; the main window's form applies them.
#pragma once

#include "host/views/FileListBox.h"
#include "ui/Model.h"

namespace host {

// The controls as designed: the frame hidden (the mode layout places it),
// positions inside the frame.
struct FirmwarePanel {
    ui::PlacedControl FW_xfer_frame{"CHOOSE FILE FOR UPGRADE", false, 0, 0, 4265, 2400};
    FileListBox FW_write_fileselect{"*.HEX", 100, 300, 4085, 1400};
    ui::PlacedControl FW_xfer_button{"Program", false, 2800, 1800, 1300, 375};
    int frameRepaints = 0;
};

}  // namespace host
