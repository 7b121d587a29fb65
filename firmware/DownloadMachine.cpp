#include "firmware/DownloadMachine.h"

#include "firmware/StatusLines.h"
#include "protocol/Bootloader.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"

namespace firmware {

namespace {
double Now()
{
    return ui::CurrentClock().MonotonicSeconds();
}
}  // namespace

DownloadMachine::DownloadMachine(DownloadState& state, const FirmwareImage& image, DownloadBoxes& boxes,
                                 BootloaderLink& link)
    : s_(state), image_(image), boxes_(boxes), link_(link)
{
}

std::string DownloadMachine::Line(int n) const
{
    return StatusLine(n, s_, image_.HexLength, boxes_.Text5.Text);
}

void DownloadMachine::Step()
{
    // A stop click handled while window events ran ends the step: the
    // download is over and nothing more is sent or written.
    if (!s_.Downloading) return;
    if (processEvents) processEvents();
    if (!s_.Downloading) return;
    link_.IAP_Can_Receive();
    // A device silent for too long ends the download in this step.
    if (s_.Downloading && !s_.CanFault && DeviceStopped()) {
        if (link_.deviceLost) link_.deviceLost();
        boxes_.AppendStatus(StoppedLine(s_));
        EnterState(s_, iap::Failed);
    }
    boxes_.Text6.Text = ui::text::DecimalText(s_.IapState);
    if (!s_.Downloading) return;
    if (setInterval) setInterval(5);
    if (s_.CanFault) return;
    Perform();
}

bool AwaitsDevice(const DownloadState& s)
{
    switch (s.IapState) {
    case iap::HandOver:
    case iap::WaitBootloader:
    case iap::EnterDownload:
    case iap::ReadVersion:
    case iap::Prepare:
    case iap::StartAddress:
    case iap::ByteSum:
    case iap::ByteCount:
    case iap::DataPhase:
    case iap::PageCheck:
    case iap::DataEnd: return true;
    case iap::FinalCheck: return !s.FinalCheckPassed && !s.FinalCheckFailed;
    default: return false;
    }
}

bool DownloadMachine::DeviceStopped()
{
    DownloadState& s = s_;
    if (!AwaitsDevice(s)) {
        s.SilentSteps = 0;
        return false;
    }
    // The receive routine sets SilentSteps to 0 on the device's frame, and
    // the step that reads it may still move on: the state of the step after
    // it is the one left waiting for an answer.
    if (s.SilentSteps < INT16_MAX) ++s.SilentSteps;
    if (s.SilentSteps == 2) s.SilentSince = s.IapState;
    return s.SilentSteps > DeviceSilenceSteps;
}

void DownloadMachine::Perform()
{
    DownloadState& s = s_;
    switch (s.IapState) {
    case iap::WaitModel:
        if (!s.ModelMatched) {
            boxes_.ReplaceStatus(Line(1));
        } else {
            EnterState(s, iap::HandOver);
            s.HandOverAcked = false;
            s.HandOverDone = false;
            Append(2);
        }
        break;
    case iap::HandOver:
        if (s.HandOverDone) {
            // The echo and the bootloader's first status came in one read.
            EnterState(s, iap::ReadVersion);
            s.VersionAccepted = false;
            Append(3);
            Append(4);
        } else if (s.HandOverAcked) {
            EnterState(s, iap::WaitBootloader);
            s.HandOverDone = false;
            Append(3);
        } else {
            Send(req::EnterSelected);
        }
        break;
    case iap::WaitBootloader:
        if (s.HandOverDone) {
            EnterState(s, iap::ReadVersion);
            s.VersionAccepted = false;
            Append(4);
        }
        break;
    case iap::Probe:
        if (!s.DeviceFound) {
            Send(req::Probe);
            boxes_.ReplaceStatus(Line(s.DownloadMode == ModeForcedController ? 5 : 6));
        } else {
            Append(7);
            if (s.DownloadMode == ModeForcedController) {
                EnterState(s, iap::EnterDownload);
                s.DownloadEntered = false;
            } else {
                EnterState(s, iap::ReadVersion);
                s.VersionAccepted = false;
            }
        }
        break;
    case iap::EnterDownload:
        if (!s.DownloadEntered) {
            Send(req::EnterDownload);
            Append(8);
        } else {
            EnterState(s, iap::ReadVersion);
            Append(9);
        }
        break;
    case iap::ReadVersion:
    case iap::Prepare:
    case iap::StartAddress:
    case iap::ByteSum: RequestStep(); break;
    case iap::ByteCount:
        if (!s.ByteCountAcked) {
            Send(req::ByteCount);
        } else {
            EnterState(s, iap::DataPhase);
            DataStart();
        }
        break;
    case iap::DataPhase: DataPhase(); break;
    case iap::PageCheck: PageCheck(); break;
    case iap::DataEnd:
        UpdateElapsed();
        if (!s.DataEndAcked)
            Send(req::DataEnd);
        else
            DataEnd();
        break;
    case iap::FinalCheck: FinalCheck(); break;
    case iap::Finished:
    case iap::Failed: Stop(); break;
    default: break;
    }
}

namespace {
// The states between the version request and the byte count: each sends its
// request until its acknowledgement is recorded, then clears the next state's
// flag and writes its line (controller, panel; 0: none).
struct RequestRow {
    int16_t state;
    bool DownloadState::*waitsFor;
    int16_t request;
    int16_t next;
    bool DownloadState::*clears;
    int line, panelLine;
    bool developerOnly;
};
constexpr RequestRow kRequestRows[] = {
    {iap::ReadVersion, &DownloadState::VersionAccepted, req::ReadVersion, iap::Prepare, &DownloadState::PrepareAcked,
     10, 11, false},
    {iap::Prepare, &DownloadState::PrepareAcked, req::Prepare, iap::StartAddress, &DownloadState::StartAddressAcked, 12,
     13, false},
    {iap::StartAddress, &DownloadState::StartAddressAcked, req::StartAddress, iap::ByteSum,
     &DownloadState::ByteSumAcked, 14, 14, true},
    {iap::ByteSum, &DownloadState::ByteSumAcked, req::ByteSum, iap::ByteCount, &DownloadState::ByteCountAcked, 15, 15,
     true},
};
}  // namespace

void DownloadMachine::RequestStep()
{
    for (const RequestRow& r : kRequestRows) {
        if (r.state != s_.IapState) continue;
        if (!(s_.*r.waitsFor)) {
            Send(r.request);
            return;
        }
        EnterState(s_, r.next);
        s_.*r.clears = false;
        if (!r.developerOnly || developerEdition) Append(s_.DownloadMode == ModeForcedPanel ? r.panelLine : r.line);
        return;
    }
}

void DownloadMachine::UpdateElapsed()
{
    boxes_.Text5.Text = ElapsedText(Now() - s_.DownloadStartTime);
}

void DownloadMachine::DataStart()
{
    DownloadState& s = s_;
    Append(16);
    s.StatusBase = boxes_.Status.Text;
    s.DownloadStartTime = Now();
    s.LastChunkBytes = 0;
    s.ChunkWaitTicks = 0;
    s.ChunkPosition = 0;
    s.PageNumber = 1;
    s.PageCheckDone = true;
    s.ChunkRepeat = false;
    s.ChunkSent = false;
    s.PageCheckTries = 0;
    s.PageFailures = 0;
    // The first page's sum by the one page rule: its bytes up to HexLength.
    s.PageSum = ImagePageSum(image_, 0, s.PageBytes);
}

void DownloadMachine::DataPhase()
{
    DownloadState& s = s_;
    UpdateElapsed();
    boxes_.ReplaceStatus(s.StatusBase + Line(17));
    if (image_.HexLength > 0) boxes_.ProgressBar1 = double(s.ChunkPosition) * 100.0 / double(image_.HexLength);
    // Bootloaders without page checks (the direct class and the other class)
    // never wait for a verdict.
    if (!PageChecks()) s.PageCheckDone = true;
    if (!s.PageCheckDone) return;

    ChunkFrame* frames[4] = {&s.ChunkFrame1, &s.ChunkFrame2, &s.ChunkFrame3, &s.ChunkFrame4};
    for (int k = 0; k < protocol::BootChunkBytes; ++k) {
        const int64_t at = int64_t(s.ChunkPosition) + k;
        (*frames[k / 8])[size_t(k % 8)] = at < image_.HexLength ? image_.FwImage[size_t(at)] : uint8_t(0xFF);
    }
    if (s.ChunkWaitTicks < INT16_MAX) ++s.ChunkWaitTicks;
    // A bootloader without page checks cannot tell a repeat from the next
    // chunk: it gets every chunk once, and a chunk it never acknowledges ends
    // the download through the silence limit. A page-checking one gets the
    // repeat as set B, and its page check recovers a doubled chunk.
    if (s.ChunkWaitTicks > ChunkWaitLimit && PageChecks()) s.ChunkSent = false;
    if (s.ChunkSent) return;
    const bool setB = PageChecks() && s.ChunkRepeat;
    const int16_t first = setB ? req::DataSetB1 : req::DataSetA1;
    for (int i = 0; i < protocol::BootChunkFrames; ++i) link_.IAP_Can_Send(int16_t(first + i), frames[i]->data());
    if (PageChecks()) s.ChunkRepeat = true;
    s.ChunkSent = true;
    s.ChunkWaitTicks = 0;
}

void DownloadMachine::PageCheck()
{
    DownloadState& s = s_;
    if (s.PageCheckDue) {
        Send(req::PageCheck);
        s.PageCheckDue = false;
    }
    if (++s.PageCheckTicks > PageCheckTicksLimit) {
        ++s.PageCheckTries;
        s.PageCheckDue = true;
        s.PageCheckTicks = 0;
    }
    if (s.PageCheckTries >= PageCheckTriesLimit) {
        // Given up: the page is sent again from its start and checked again.
        EnterState(s, iap::DataPhase);
        s.PageCheckTries = 0;
        s.PageCheckDone = true;
        link_.RejectPage();
    }
}

void DownloadMachine::DataEnd()
{
    DownloadState& s = s_;
    if (PageChecks()) {
        EnterState(s, iap::PageCheck);
        s.PageCheckTicks = 0;
        s.PageCheckTries = 0;
    } else {
        EnterState(s, iap::FinalCheck);
    }
    s.FinalCheckPassed = false;
    s.FinalCheckFailed = false;
    Append(18);
    s.StatusBase = boxes_.Status.Text;
    s.DataEndTime = Now();
}

void DownloadMachine::FinalCheck()
{
    DownloadState& s = s_;
    if (!s.Asked) {
        // Only the answers to a check asked for after the data end count.
        s.FinalCheckPassed = false;
        s.FinalCheckFailed = false;
        Send(req::FinalCheck);
        return;
    }
    if (!s.FinalCheckPassed) {
        if (!s.FinalCheckFailed) {
            Send(req::FinalCheck);
        } else {
            // The device did not verify the image: a failed download.
            EnterState(s, iap::Failed);
            boxes_.ReplaceStatus(s.StatusBase + Line(19));
        }
        return;
    }
    if (imageVerified) imageVerified();
    if (s.DownloadMode == ModeSelectiveController && s.Downloading && cycleTest && cycleTest()) {
        if (Now() - s.DataEndTime > CyclePauseSeconds) {
            EnterState(s, iap::WaitModel);
            if (s.CycleCount < INT32_MAX) ++s.CycleCount;
            s.ModelMatched = false;
            s.HandOverAcked = false;
            s.HandOverDone = false;
            s.CanFault = false;
            boxes_.Text7.Text = ui::text::DecimalText(s.CycleCount);
            if (rearmTimer) rearmTimer();
        }
    } else {
        EnterState(s, iap::Finished);
    }
    boxes_.ReplaceStatus(s.StatusBase + Line(20));
    Append(21);
}

void DownloadMachine::Stop()
{
    const bool failed = s_.IapState == iap::Failed;
    link_.EndDownload();
    if (failed) boxes_.ProgressBar1 = 0;
}

}  // namespace firmware
