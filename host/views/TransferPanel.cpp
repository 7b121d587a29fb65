#include "host/views/TransferPanel.h"

namespace host {

void TransferPanel::ArmTransferButton(const std::string& caption, const std::string& accessLevel)
{
    EE_xfer_button.Text = caption;
    EE_xfer_button.Enabled = true;
    EE_xfer_button.Visible = true;
    if (accessLevel == "3") TransferFocus.control = "EE_xfer_button";
    ++frameRepaints;
}

void TransferPanel::ShowNameBox()
{
    EE_write_fileselect.Visible = false;
    // The box keeps its own width, clear of the action button beside it.
    EE_save_textbox.Top = kTransferFieldTop;
    EE_save_textbox.Left = kTransferFieldLeft;
    EE_save_textbox.Text.clear();
    EE_save_textbox.Visible = true;
    EE_save_textbox.Enabled = true;
    // What the user types next is the name.
    TransferFocus.control = "EE_save_textbox";
    ++frameRepaints;
}

void TransferPanel::ShowFileList()
{
    EE_save_textbox.Visible = false;
    FileListBox& list = EE_write_fileselect;
    // The list ends where the name box does, clear of the action button
    // beside it: a file's name and the list's scroll bar are never under it.
    list.Top = kTransferFieldTop;
    list.Left = kTransferFieldLeft;
    list.Width = EE_save_textbox.Width;
    list.Enabled = true;
    list.BackColor = ui::kWhite;
    list.ForeColor = ui::kBlack;
    list.Show();
}

void TransferPanel::SetOptionsEnabled(bool enabled)
{
    for (ui::OptionButton* b : {&EE_read_button, &EE_write_button, &Opt_Auxilary_Read}) b->Enabled = enabled;
}

}  // namespace host
