// Copying a controller's setup EEPROM into a setup file and programming a
// setup file back: the handlers of the transfer panel and the engine's
// transfer states (800 to 865), registered into the engine's registry.
//
// A copy writes through SetupFileWriter: nothing appears under the new name
// before the last line, and every other end of the copy leaves no file. A
// download sends only the lines that the check read into memory, and every
// end after the write-mode request closes write mode again: its end stays
// owed until a transmit of it is taken while the controller is heard. Every
// end of a write without its last line confirmed goes through WriteFailed
// (or, at the program's end, WindowClosing), which says what the controller
// holds (TransferStop.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/link/SetupFile.h"
#include "host/link/protocol/ProtocolEngine.h"
#include "host/views/TransferPanel.h"
#include "host/views/TransferStop.h"
#include "host/views/TransferWindow.h"

namespace host {

// What a build's setup write does around the lines: the check of the file's
// customer id, and the write-mode pair (begin before the first line, end
// after the last or when the write stops).
struct SetupTransferOptions {
    bool checksCustomerId = true;
    bool opensWriteMode = true;
};

// Why a download ended without success (SetupTransfer.cpp).
struct DownloadFailure;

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
    // and a write cut short says what the controller holds (TransferStop.h);
    // so does a write that failed before while its end is still owed and
    // cannot be taken now. Safe to run more than once.
    void WindowClosing();
    // A receive tick took frames: a write mode's end still owed goes out.
    void ControllerHeard();
    // The program is about to be suspended (Ctrl+Z): a write under way stops
    // where it is, its end goes out and what the controller holds is said;
    // after the continue the engine's next step gives the panel back, and no
    // line goes out by itself.
    void Suspending();

    std::string save_filename, save_pathfile;
    std::string write_filename, write_pathfile;
    std::string FileSaveforProduction;  // the file remembered at level "3"
    int SetupFileLineCount = 0;

    bool CopyOpen() const { return writer_.open(); }
    // From the write-mode request until a transmit of its end was taken while
    // the controller was heard.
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
    // A download ends without success: the status text, then why (the box's
    // language and English) through WriteFailed.
    void DownloadNotConfirmed(const DownloadFailure& why);
    PartialSetup HeldLines() const;
    // Every line went out and `linesNotHeld` names none the drive does not
    // hold: the drive may hold the whole file.
    bool MayHoldAll(bool linesNotHeld = false) const;
    // A write stopped where it is (the program's end, a suspend).
    WriteEnding Interrupted(WriteModeLeft left) const;
    bool ControllerIsHeard() const;
    // Sends the write mode's end pair while it is owed, from an engine step
    // as any request, else (a receive tick, the program's end) straight to
    // the adapter; it is no longer owed once the adapter took a frame of it
    // while the controller was heard.
    void SendWriteEnd(bool fromStep);
    void CloseWriteMode();
    // The one way a write ends without its last line confirmed: why (the
    // box's language and English), whether the controller's lines are
    // counted (not where `why` names the lines in doubt), and whether `why`
    // names lines the drive does not hold (else, once every line went out, it
    // may hold the whole file).
    void WriteFailed(const std::string& english, const std::string& chinese, bool counted = true,
                     bool linesNotHeld = false);
    void TransferEnded();
    void ArmWriteNow();
    // The write step after a suspend stopped the write.
    StepEnd WriteStopped();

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
    std::vector<CanFrameRecord> writeEndFrames_;  // built when the write began
    bool sendingEnd_ = false;
    bool endRefused_ = false;  // the adapter took none of the last end pair
    bool writing_ = false;
    int linesConfirmed_ = 0;
    int linesSent_ = 0;       // the last may be on its way
    bool stopWrite_ = false;  // a suspend stopped the write; its step ends it
    // The line a copy waited for when the link was first judged lost; -1:
    // not lost since the copy began.
    int linkLostAtLine_ = -1;
    // The write that failed last, or was written whole with its end not
    // taken: said again at the program's end while its end is still owed.
    std::optional<WriteEnding> failed_;
};

}  // namespace host
