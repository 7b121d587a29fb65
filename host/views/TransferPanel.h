// The setup-transfer panel of the main window (frame EE_xfer_frame): the
// operation options, the new file's name box, the setup-file list and the one
// action button whose caption says what it does. Plain models; the main
// window's form applies them to its widgets.
#pragma once

#include <string>

#include "host/views/FileListBox.h"
#include "ui/Model.h"

namespace host {

// Where the name box and the file list stand when shown (twips); only one of
// them is visible at a time. Each ends before the action button, which stands
// beside it at the right (the list is drawn that narrow once shown).
inline constexpr int kTransferFieldTop = 1560;
inline constexpr int kTransferFieldLeft = 100;
inline constexpr int kTransferFieldWidth = 4085;

// The controls as designed: the frame hidden (the mode layout places it),
// positions inside the frame.
struct TransferPanel {
    ui::PlacedControl EE_xfer_frame{"Setup Transfer Mode", false, 0, 0, 4265, 3300};
    ui::GroupBox Frame2{"Choose Operation "};
    ui::OptionButton EE_read_button{"Copy"};
    ui::OptionButton EE_write_button{"Program"};
    ui::OptionButton Opt_Auxilary_Read{"Read Error/ Hour Meters"};
    ui::PlacedControl EE_save_textbox{"", false, kTransferFieldLeft, kTransferFieldTop, 2500, 285};
    FileListBox EE_write_fileselect{"*.stu", kTransferFieldLeft, kTransferFieldTop, kTransferFieldWidth, 1215};
    ui::PlacedControl EE_xfer_button{"", false, 2800, kTransferFieldTop, 1300, 375};
    ui::PlacedControl ProgressBarDL{"", true, 100, 2900, 4085, 255};  // nothing draws in it

    // The control that is to take the keyboard focus ("EE_xfer_button",
    // "EE_save_textbox"); the form moves it and clears the request.
    ui::FocusRequest TransferFocus;
    int frameRepaints = 0;

    // The action button gets the caption, is enabled and shown; at the
    // production level it also takes the keyboard focus (Enter starts the
    // operation). The frame is repainted.
    void ArmTransferButton(const std::string& caption, const std::string& accessLevel);
    // The name box placed, emptied, shown and given the keyboard focus (the
    // file list hidden), or the file list placed and shown, read again (the
    // name box hidden); both as wide as the name box, clear of the action
    // button.
    void ShowNameBox();
    void ShowFileList();
    // The three options, enabled or not.
    void SetOptionsEnabled(bool enabled);
};

}  // namespace host
