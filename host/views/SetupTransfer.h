// Copying a controller's setup EEPROM into a setup file and programming a
// setup file back: the handlers of the transfer panel and the engine's
// transfer states (800 to 865), registered into the engine's registry.
//
// A copy writes through SetupFileWriter: nothing appears under the new name
// before the last line, and every other end of the copy leaves no file. A
// download sends only the lines that the check read into memory, and every
// end after the write-mode request closes write mode again: its end counts as
// delivered only once the controller is heard across a transmit of it at its
// own pace (its frames before and after no further apart than its recent
// gaps allow, by the link's `heard` rule), with a frame of its own between
// two end frames the adapter took, so that one outage between two of its
// frames cannot swallow every copy: where none came between the frames of
// the first pair, the pair goes again right after the controller's next
// frame. A frame counts as after an end frame only once that can have left
// the adapter (kLeavesAdapterNs after its transmit returned); the whole rule
// is in WriteModeEnd.cpp. Until then it is owed, and goes again from the
// receive ticks (a pair at a bounded pace, no pause) once the controller is
// heard after a try it missed or the adapter refused. Every end of a write
// without its last line confirmed goes through WriteFailed (or, at the
// program's end, WindowClosing), which says what the controller holds
// (TransferStop.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connection/ControllerHeard.h"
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
    // stops, a copy is abandoned (no file left), an open write mode's end
    // goes out and the close waits (EndWaitNs at most, taking the adapter's
    // frames itself) for the controller to be heard across it, and
    // a write cut short says what the controller holds (TransferStop.h); so
    // does a write (failed, or written whole) whose end could not be
    // confirmed. Safe to run more than once.
    void WindowClosing();
    // After every receive tick (`took`: it took frames): a pair's next frame
    // of the write mode's end goes when due; after one that took frames, an
    // end not yet known delivered is judged and goes again where it is owed
    // (never into a write under way, never with a pause).
    void AfterReceive(bool took);
    // The program is about to be suspended (Ctrl+Z): a write under way stops
    // where it is, an open write mode's end goes out and is waited for as at
    // the close, and what the controller holds is said; after the continue
    // the engine's next step gives the panel back, and no line goes out by
    // itself.
    void Suspending();

    std::string save_filename, save_pathfile;
    std::string write_filename, write_pathfile;
    std::string FileSaveforProduction;  // the file remembered at level "3"
    int SetupFileLineCount = 0;

    bool CopyOpen() const { return writer_.open(); }
    // From the write-mode request until the controller was heard across a
    // transmit of its end.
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
    bool DriveHeardLately() const;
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

    // The write mode's end (WriteModeEnd.cpp): its pairs, its tries and the
    // moments around its frames, the judgement that it was delivered, the
    // waits, the doubt and the ended line.
    // Sends the write mode's end pair while it is open, from an engine step
    // as any request, else (the program's end, a suspend) straight to the
    // adapter; two, 10 ms apart. Notes the moments around each frame taken.
    void SendWriteEnd(bool fromStep);
    void CloseWriteMode();
    // The moments around an end frame the adapter took (taken > 0) or
    // refused: `before` its transmit, and now, with sentNs when its transmit
    // returned (what the adapter receives until kLeavesAdapterNs after it is
    // not after the frame).
    void NoteEndFrame(int taken, connection::FrameMoment before, int64_t sentNs);
    // Delivered: a frame of the controller came after the first end frame
    // taken (once it can have left the adapter) and before the transmit of
    // the latest, and it is heard across the latest at its own pace (within
    // the link-loss time while its pace is not known).
    bool EndHeardAcross() const;
    // What the end asks now: delivered; once more (the controller heard
    // after the latest try: at once where none of its frames came between
    // the end frames, else at the pace kEndAgainMs); or to wait.
    enum class EndStep : uint8_t { Delivered, Again, Wait };
    EndStep JudgeEnd(int64_t nowNs) const;
    // How long the end may take to be heard across before it is in doubt,
    // and the close's wait: two of the controller's paces with their margin,
    // between the link-loss time and twice it.
    int64_t EndWaitNs() const;
    // From the receive ticks: the end judged delivered, missed or refused;
    // owed, it goes again, one frame a tick, the two of a pair at least
    // 10 ms apart.
    void FollowWriteEnd(bool took);
    void SendEndFrame(int64_t nowNs);
    // The end sent now and the controller waited for as the close does:
    // Closed when heard across it, else Refused (no frame of it ever taken)
    // or NotHeard.
    WriteModeLeft EndAndWait();
    // Takes the adapter's frames itself (no event loop runs at exit), sending
    // the end again as JudgeEnd asks, until it is heard across, EndWaitNs at
    // most: whether it was.
    bool AwaitHeardAcrossTheEnd();
    void WriteEndDelivered();
    // The status's "Write mode ended" where it is owed.
    void ShowEndedLine();
    // The status shows the write's ending as the end left it (or the link's
    // loss over it).
    bool StatusIsTheEnds() const;
    // The end not known delivered within EndWaitNs, or refused: the
    // status says write mode may still be open, and so will the close.
    void SayEndInDoubt();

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
    // The latest sending of the end pair: its last frame as its answers are
    // judged (the moment after its transmit, and when that returned), when
    // it began, the frames of a pair from the receive ticks still to go (the
    // next not before nextFrameNs), and whether the adapter took a frame of
    // it.
    struct EndTry {
        connection::SentMoment moment;
        int64_t beganNs = 0;
        int framesLeft = 0;
        int64_t nextFrameNs = 0;
        bool taken = false;
    };
    std::optional<EndTry> endTry_;
    // The end frames the adapter took since the write ended (of any try):
    // the first as its answers are judged, the moment just before the
    // latest's transmit, and the latest as its answers are judged; unset:
    // none taken.
    std::optional<connection::SentMoment> firstEndTaken_;
    connection::FrameMoment lastEndBefore_;
    std::optional<connection::SentMoment> endTaken_;
    int64_t endSinceNs_ = 0;      // when the first try of this end began
    bool endDoubtSaid_ = false;   // a box or the status said write mode may still be open
    bool endSaid_ = false;        // the write's ending was said (its box)
    bool endedLineOwed_ = false;  // the status is to say that write mode ended
    // The status texts of the write's end: what it said (the success or
    // the failure), what a doubt follows ("Successful Sending of New EEPROM
    // Data"), and the text last shown, which the end's later lines replace.
    std::string endBase_, doubtBase_, endShown_;
    bool writing_ = false;
    int linesConfirmed_ = 0;
    int linesSent_ = 0;       // the last may be on its way
    bool stopWrite_ = false;  // a suspend stopped the write; its step ends it
    // The line a copy waited for when the link was first judged lost; -1:
    // not lost since the copy began.
    int linkLostAtLine_ = -1;
    // The write that failed last, or was written whole with its end not yet
    // known delivered: said (again) at the program's end while its end is
    // not known delivered.
    std::optional<WriteEnding> failed_;
};

}  // namespace host
