// The write mode's end after a download (or a write cut short): when it
// goes, when it goes again, and when it counts as delivered. The rule, in one
// place:
//
// - The end is a pair of frames, 10 ms apart; each frame the adapter took
//   keeps the moments around its transmit and when its transmit returned.
// - A frame of the controller is after an end frame only once the adapter
//   received it after that frame's moment and no earlier than
//   kLeavesAdapterNs after its transmit returned: an adapter's buffer may
//   hold the end frame that long, and what the controller sent meanwhile may
//   have come before the frame reached the bus (connection/ControllerHeard.h).
// - It is delivered only once the controller is heard across the latest end
//   frame at its own pace (its frames before it, those the adapter received
//   while it may still have been held, and its first after it no further
//   apart than its recent gaps allow, two receive ticks at least, the
//   link-loss time at most), with a frame of its own after the first end
//   frame taken and before the latest: one outage between two of its frames
//   then cannot swallow every copy.
// - Where none of its frames came after the first end frame and before the
//   latest, the pair goes again right after the controller's next frame
//   after the latest; else, not yet heard across, at most every kEndAgainMs
//   once the controller is heard after the try before. From the receive
//   ticks a pair goes one frame a tick, never with a pause and never into a
//   write under way.
// - The close and a suspend send it straight to the adapter and wait for it
//   (EndWaitNs at most, taking the adapter's frames themselves).
// - Not known delivered within EndWaitNs, or refused, the status says that
//   write mode may still be open; once delivered it says that write mode
//   ended.
#include "host/views/SetupTransfer.h"

#include <algorithm>

#include "connection/ProgramEnd.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "ui/Clock.h"
#include "ui/Seams.h"

namespace host {

namespace {

// The write mode's end sent again from the receive ticks, only once the
// controller was heard after the try before: a pair at most every
// kEndAgainMs, so that a refusing adapter costs the bus and the window a few
// frames a second, and an end the controller missed goes again within a third
// of a second of it being heard; the pair's two frames at least the step's
// pause apart, by the clock.
constexpr int kEndAgainMs = 300;
constexpr int kEndFramesApartMs = 10;

// The end is heard across only where the drive's frames around it are no
// further apart than its own pace allows, and at least two receive ticks.
constexpr int64_t kEndPaceFloorNs = int64_t(2) * kDispatchTickMs * 1'000'000;

const char* const kCrLf = "\r\n";

int64_t NowNs()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

}  // namespace

int64_t SetupTransfer::EndWaitNs() const
{
    // Two of the drive's pages with their margin: a pair goes out, the
    // drive's next frame sends it again where nothing of the drive came
    // between the end frames, and its frame after that decides.
    const std::optional<int64_t> pace = link_.values.heard.PaceBefore({UINT64_MAX});
    if (!pace) return kLinkLossNs;
    return std::clamp(2 * (*pace + *pace / 2), kLinkLossNs, 2 * kLinkLossNs);
}

bool SetupTransfer::EndHeardAcross() const
{
    const connection::ControllerHeard& heard = link_.values.heard;
    return endTaken_ && heard.HeardBetween(*firstEndTaken_, lastEndBefore_) &&
           heard.HeardAcrossAtPace(*endTaken_, kEndPaceFloorNs, kLinkLossNs);
}

SetupTransfer::EndStep SetupTransfer::JudgeEnd(int64_t nowNs) const
{
    if (EndHeardAcross()) return EndStep::Delivered;
    const connection::ControllerHeard& heard = link_.values.heard;
    if (!endTry_ || !heard.HeardSince(endTry_->moment)) return EndStep::Wait;
    // The drive's first frame after the latest try (once it can have left
    // the adapter). Nothing of the drive after the first end frame taken and
    // before the latest: once more at once, so that one outage between two
    // of its frames cannot swallow every copy. Else (the end not heard across
    // at its pace, or refused) at the pace.
    const bool atOnce = endTry_->taken && !heard.HeardBetween(*firstEndTaken_, lastEndBefore_);
    return atOnce || nowNs - endTry_->beganNs >= int64_t(kEndAgainMs) * 1'000'000 ? EndStep::Again : EndStep::Wait;
}

void SetupTransfer::NoteEndFrame(int taken, connection::FrameMoment before, int64_t sentNs)
{
    const connection::ConnectionState& c = link_.conn;
    // Frames still queued in the adapter now came before it, and so may
    // those it receives until the frame can have left it.
    endTry_->moment = connection::Sent(connection::MomentNow(link_.values.heard, link_.adapter, c), sentNs);
    if (taken <= 0) return;
    endTry_->taken = true;
    if (!firstEndTaken_) firstEndTaken_ = endTry_->moment;
    lastEndBefore_ = before;
    endTaken_ = endTry_->moment;
}

void SetupTransfer::SendWriteEnd(bool fromStep)
{
    if (!writeModeOpen_ || sendingEnd_) return;
    sendingEnd_ = true;
    const connection::ConnectionState& c = link_.conn;
    connection::ControllerHeard& heard = link_.values.heard;
    if (!endTry_) endSinceNs_ = NowNs();
    endTry_ = EndTry{{}, NowNs(), 0, 0, false};
    for (int k = 0; k < 2; ++k) {
        const connection::FrameMoment before = connection::MomentNow(heard, link_.adapter, c);
        int taken = 0;
        if (fromStep)
            taken = SendCommand(link_, CmdSetupWriteEnd);
        else
            for (const CanFrameRecord& f : writeEndFrames_)
                taken += link_.adapter.Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &f, 1) == 1;
        NoteEndFrame(taken, before, NowNs());
        ui::Pause(10);
    }
    sendingEnd_ = false;
}

// One frame of a pair from the receive ticks, straight to the adapter.
void SetupTransfer::SendEndFrame(int64_t nowNs)
{
    const connection::ConnectionState& c = link_.conn;
    const connection::FrameMoment before = connection::MomentNow(link_.values.heard, link_.adapter, c);
    int taken = 0;
    for (const CanFrameRecord& f : writeEndFrames_)
        taken += link_.adapter.Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &f, 1) == 1;
    NoteEndFrame(taken, before, NowNs());
    --endTry_->framesLeft;
    endTry_->nextFrameNs = nowNs + int64_t(kEndFramesApartMs) * 1'000'000;
}

void SetupTransfer::FollowWriteEnd(bool took)
{
    if (!writeModeOpen_ || sendingEnd_) return;
    const int64_t now = NowNs();
    if (!endTry_) {
        endSinceNs_ = now;
        endTry_ = EndTry{{}, now, 2, now, false};
    }
    // A pair under way: its next frame once 10 ms have passed, by the clock,
    // on whichever tick comes then.
    if (endTry_->framesLeft > 0) {
        if (now < endTry_->nextFrameNs) return;
        SendEndFrame(now);
        if (endTry_->framesLeft > 0) return;
    }
    // Judged as frames come: a tick that found none changes nothing of it
    // (and the link's loss, not a doubt, is what a silence shows).
    if (!took) return;
    const EndStep step = JudgeEnd(now);
    if (step == EndStep::Delivered) {
        WriteEndDelivered();
        return;
    }
    if (!endDoubtSaid_ && (!endTaken_ || now - endSinceNs_ > EndWaitNs())) SayEndInDoubt();
    if (step == EndStep::Again) {
        endTry_ = EndTry{endTry_->moment, now, 2, now, false};
        SendEndFrame(now);
    }
}

WriteModeLeft SetupTransfer::EndAndWait()
{
    SendWriteEnd(false);
    if (!endTaken_) return WriteModeLeft::Refused;
    if (!AwaitHeardAcrossTheEnd()) return WriteModeLeft::NotHeard;
    WriteEndDelivered();
    return WriteModeLeft::Closed;
}

bool SetupTransfer::AwaitHeardAcrossTheEnd()
{
    connection::ControllerHeard& heard = link_.values.heard;
    const connection::ConnectionState& c = link_.conn;
    const int64_t until = NowNs() + EndWaitNs();
    CanFrameRecord slots[kReceiveSlots];
    for (;;) {
        switch (JudgeEnd(NowNs())) {
        case EndStep::Delivered: return true;
        case EndStep::Again: SendWriteEnd(false); break;
        case EndStep::Wait: break;
        }
        if (NowNs() >= until) return false;
        const int32_t n = link_.adapter.Receive(c.AdapterDeviceType, 0, c.AdapterChannel, slots, kReceiveCapacity, 0);
        heard.Took(slots, std::clamp(n, 0, kReceiveCapacity), NowNs());
        if (n <= 0) ui::Pause(kDispatchTickMs);
    }
}

void SetupTransfer::WriteEndDelivered()
{
    writeModeOpen_ = false;
    endTry_.reset();
    endTaken_.reset();
    firstEndTaken_.reset();
    // A write confirmed whole whose end was all that was left: nothing is
    // undone any more (an earlier write's partial setup neither).
    const bool written = failed_ && failed_->written;
    if (written) {
        failed_.reset();
        connection::TakeBackEndUnfinished(this);
    } else if (failed_) {
        failed_->left = WriteModeLeft::Closed;
    }
    // The status says so after the success, and wherever it said that write
    // mode may still be open: after the write's own text (in place of the
    // doubt), or after whatever came since.
    endedLineOwed_ = (written && StatusIsTheEnds()) || endDoubtSaid_;
    endDoubtSaid_ = false;
    ShowEndedLine();
}

void SetupTransfer::ShowEndedLine()
{
    // The connect state's texts replace the status on every tick: the line
    // waits until the controller is connected again.
    if (!endedLineOwed_ || link_.values.CommState == ST_CONNECT) return;
    endedLineOwed_ = false;
    const bool own = StatusIsTheEnds();
    link_.SetStatus(endShown_ = (own ? endBase_ : link_.Status()) + kCrLf + T("Write mode ended", "写入模式已结束"));
}

bool SetupTransfer::StatusIsTheEnds() const
{
    // The link's loss shown over it during a silence is stale once the
    // controller is heard across the end.
    return link_.Status() == endShown_ || link_.Status() == DisconnectedText(link_.Chinese());
}

void SetupTransfer::SayEndInDoubt()
{
    endDoubtSaid_ = true;
    if (failed_) failed_->left = WriteModeLeft::Owed;
    const std::string line = T("Write mode may still be open", "控制器可能仍处于写入模式");
    const std::string base = link_.Status() == endShown_ ? doubtBase_ : link_.Status();
    link_.SetStatus(endShown_ = base + kCrLf + line);
}

void SetupTransfer::CloseWriteMode()
{
    writing_ = false;
    SendWriteEnd(true);
}

}  // namespace host
