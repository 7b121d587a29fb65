// Copying a controller's setup EEPROM into a setup file and programming a
// setup file back: the handlers of the transfer panel and the engine's
// transfer states (800 to 865), registered into the engine's registry.
//
// A copy writes through SetupFileWriter: nothing appears under the new name
// before the last line, and every other end of the copy leaves no file. A
// download sends only the lines that the check read into memory, and every
// end after the write-mode request closes write mode again.
#pragma once

#include <string>
#include <vector>

#include "host/link/SetupFile.h"
#include "host/link/protocol/ProtocolEngine.h"
#include "host/views/TransferPanel.h"
#include "host/views/TransferWindow.h"

namespace host {

// What a build's setup write does around the lines: the check of the file's
// customer id, and the write-mode pair (begin before the first line, end
// after the last or when the write stops).
struct SetupTransferOptions {
    bool checksCustomerId = true;
    bool opensWriteMode = true;
};

class SetupTransfer {
public:
    SetupTransfer(HostLink& link, TransferPanel& panel, TransferWindowPart* window = nullptr,
                  SetupTransferOptions options = {});

    // The states 800, 805, 810, 850, 852, 855, 858, 860, 862 and 865.
    void RegisterStates(ProtocolEngine& engine);

    // The folder the file list shows and new files go to (never changed
    // while the window lives).
    void SetWorkingFolder(const std::string& folder);

    // Handlers of the panel's controls.
    void EE_read_button_Click();
    void EE_write_button_Click();
    void EE_save_textbox_Change();
    void EE_write_fileselect_Click(int index);
    void EE_write_fileselect_GotFocus();
    void EE_write_fileselect_Scroll(int top);
    void EE_xfer_button_Click();

    // The program ends (the main window's close, the safe stop): the engine
    // stops, a copy is abandoned (no file left), an open write mode closed,
    // and a write cut short says what the controller holds (TransferStop.h).
    // Safe to run more than once.
    void WindowClosing();

    std::string save_filename, save_pathfile;
    std::string write_filename, write_pathfile;
    std::string FileSaveforProduction;  // the file remembered at level "3"
    int SetupFileLineCount = 0;

    bool CopyOpen() const { return writer_.open(); }
    bool WriteModeOpen() const { return writeModeOpen_; }
    // From the file's check on until the last line is confirmed or the write
    // gives up: the lines the controller confirmed so far.
    bool Writing() const { return writing_; }
    int LinesConfirmed() const { return linesConfirmed_; }

private:
    std::string T(const char* english, const char* chinese) const;
    std::string Level() const;
    bool Production() const;  // numeric value of the access level is 3
    SetupIdentity ConnectedIdentity() const;
    std::string CurrentAddressText() const;
    void SetModeButtonsEnabled(bool enabled);
    void RefuseName();
    void CopyFailed(const SetupFileProblem& problem);
    void DownloadNotConfirmed(const std::string& text);
    void CloseWriteMode();
    void TransferEnded();
    void ArmWriteNow();

    StepEnd Read(ProtocolEngine& e, const std::string& reply);
    StepEnd Confirm(ProtocolEngine& e);
    StepEnd Verify(ProtocolEngine& e);
    StepEnd WriteSetup(ProtocolEngine& e);
    StepEnd Write(ProtocolEngine& e, const std::string& reply);

    HostLink& link_;
    TransferPanel& panel_;
    TransferWindowPart* window_;
    SetupTransferOptions options_;
    SetupFileWriter writer_;
    bool writeModeOpen_ = false;
    std::vector<CanFrameRecord> writeEndFrames_;  // the program's end sends them
    bool writing_ = false;
    int linesConfirmed_ = 0;
};

}  // namespace host
