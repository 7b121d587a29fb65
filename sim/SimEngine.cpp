#include "sim/SimEngine.h"

#include <algorithm>
#include <cstdio>

namespace sim {

SimEngine::SimEngine(SimOptions options, SimIdentity identity) : options_(std::move(options)), identity_(identity)
{
    if (options_.badPage >= 0 && options_.badPage <= 255) pendingBadPage_ = uint8_t(options_.badPage);
    pendingCrBadIndex_ = options_.crBadIndex;
    for (const SimOutputFault& f : options_.faults) outputs_.SetFault(f.output, f.kind);
}

void SimEngine::RestartClock()
{
    nextRoundMs_ = 0;
    silentUntilMs_ = -1;
    deafUntilMs_ = -1;
}

void SimEngine::SilenceFor(double nowMs, double ms)
{
    silentUntilMs_ = ms > 0 ? nowMs + ms : -1;
}

bool SimEngine::Silent(double nowMs) const
{
    if (nowMs < silentUntilMs_) return true;
    if (options_.silentAfterS >= 0) {
        const double from = options_.silentAfterS * 1000.0;
        const double to = from + options_.silentForS * 1000.0;
        if (nowMs >= from && nowMs < to) return true;
    }
    return false;
}

bool SimEngine::Deaf(double nowMs) const
{
    return nowMs < deafUntilMs_ || (options_.deafWhileSilent && Silent(nowMs));
}

void SimEngine::ArmMiss(const CanFrameRecord& frame, double ms, bool pageFirst)
{
    miss_ = MissTrap{frame, ms, pageFirst};
}

bool SimEngine::SpringMiss(const CanFrameRecord& frame, double nowMs, connection::CanAdapter& bus)
{
    if (!miss_ || frame.IsExtended || frame.IsRemote) return false;
    const CanFrameRecord& want = miss_->frame;
    if (frame.Identifier != want.Identifier || frame.PayloadLength != want.PayloadLength) return false;
    const int length = std::min<int>(want.PayloadLength, 8);
    if (!std::equal(want.Payload, want.Payload + length, frame.Payload)) return false;

    const MissTrap trap = *miss_;
    miss_.reset();
    // The page leaves as the frame comes, before the machine drops off the
    // bus; a machine that may not send now sends none.
    const bool paged =
        trap.pageFirst && options_.scrubber && !Silent(nowMs) && !(broadcastsPaused && broadcastsPaused());
    if (paged) SendScrubberPage(nowMs, bus);
    // A longer silence already under way is not cut short.
    silentUntilMs_ = std::max(silentUntilMs_, nowMs + trap.ms);
    deafUntilMs_ = std::max(deafUntilMs_, nowMs + trap.ms);
    if (onMissed) {
        char buf[80];
        int at = std::snprintf(buf, sizeof buf, "%smissed %03X", paged ? "paged and " : "", unsigned(frame.Identifier));
        for (int i = 0; i < length; ++i)
            at += std::snprintf(buf + at, sizeof buf - size_t(at), " %02X", unsigned(frame.Payload[i]));
        std::snprintf(buf + at, sizeof buf - size_t(at), ", silent and deaf for %.0f ms", trap.ms);
        onMissed(buf);
    }
    return true;
}

bool SimEngine::Send(const CanFrameRecord& f, connection::CanAdapter& bus)
{
    if (bus.Transmit(SimDeviceType, SimDeviceIndex, SimChannel, &f, 1) == -1) {
        ++failures_;
        return false;
    }
    ++sent_;
    return true;
}

void SimEngine::Step(double nowMs, connection::CanAdapter& bus)
{
    constexpr int32_t capacity = 60;
    CanFrameRecord frames[capacity];
    // Bounded so a flooded bus cannot keep the broadcasts from going out.
    for (int batch = 0; batch < 100; ++batch) {
        for (auto& f : frames) f = CanFrameRecord{};
        const int32_t n = bus.Receive(SimDeviceType, SimDeviceIndex, SimChannel, frames, capacity, 0);
        if (n <= 0) break;
        const int32_t taken = n > capacity ? capacity : n;
        for (int32_t i = 0; i < taken; ++i) Receive(frames[i], nowMs, bus);
        if (taken < capacity) break;
    }
    host_.Flush(nowMs, [&](const CanFrameRecord& f) { Send(f, bus); });
    if (everyMs_ > 0 && nowMs >= nextEveryMs_) {
        Send(every_, bus);
        nextEveryMs_ += everyMs_;
        if (nextEveryMs_ <= nowMs) nextEveryMs_ = nowMs + everyMs_;
    }
    outputs_.Step(nowMs, options_.diagTimeoutMs);
    if (broadcastsPaused && broadcastsPaused()) return;

    if (options_.loadFramesPerSecond > 0) {
        // Load mode: as many rounds as keep the frame rate, checked every step.
        const int perRound = FramesPerRound();
        if (perRound == 0) return;
        if (loadStartMs_ < 0) loadStartMs_ = nowMs;
        const double due = (nowMs - loadStartMs_) * options_.loadFramesPerSecond / 1000.0;
        // After a stall, go on from now rather than catching up in one burst.
        if (due - loadFramesSent_ > options_.loadFramesPerSecond / 10.0) loadFramesSent_ = due - perRound;
        while (loadFramesSent_ + perRound <= due) {
            if (!Silent(nowMs)) SendRound(nowMs, bus);
            loadFramesSent_ += perRound;
        }
        return;
    }
    if (nowMs < nextRoundMs_) return;
    const double interval = options_.pageIntervalMs > 0 ? options_.pageIntervalMs : 10;
    if (!Silent(nowMs)) SendRound(nowMs, bus);
    nextRoundMs_ += interval;
    // A machine that fell behind (a stalled thread, a long silence) picks up
    // the rhythm again instead of sending the missed rounds in a burst.
    if (nextRoundMs_ <= nowMs) nextRoundMs_ = nowMs + interval;
}

void SimEngine::Receive(const CanFrameRecord& frame, double nowMs, connection::CanAdapter& bus)
{
    ++received_;
    if (onReceived) onReceived(nowMs, frame);
    // A deaf machine has dropped off the bus: what is sent to it is lost.
    if (Deaf(nowMs)) return;
    if (SpringMiss(frame, nowMs, bus)) return;
    // The outputs hear their commands also while the machine is silent:
    // silence stops what it sends, not what it hears.
    if (frame.Identifier == protocol::IdDiagCommand && !frame.IsExtended) {
        if (!broadcastsPaused || !broadcastsPaused()) outputs_.Receive(frame, nowMs);
        return;
    }
    if (Silent(nowMs) || frame.IsRemote) return;
    if (intercept && intercept(frame, nowMs, bus)) return;

    const uint8_t node = options_.node;
    if (frame.Identifier == IdCmdIdentify) {
        if (!options_.answerRequests) return;
        Send(IdentityReplyFrame(node, identity_), bus);
        Send(IdentityExtraFrame(node, options_.customerId, identity_), bus);
    } else if (IsCoprocessorRequest(frame, node)) {
        if (options_.answerRequests) Send(ServiceReplyFrame(node, identity_.coprocessorVersion), bus);
    } else if (host_.Receive(frame, nowMs, options_, identity_, [&](const CanFrameRecord& f) { Send(f, bus); })) {
        // a host request: answered (or not) by the controllers' host side
    } else if (IsEchoedCommand(frame, node)) {
        Send(CommandEchoFrame(frame), bus);
    }
}

int SimEngine::FramesPerRound() const
{
    return int(options_.scrubber) + int(options_.sepex) + int(options_.cr1) + int(options_.cr2) + int(options_.debug);
}

void SimEngine::SendScrubberPage(double nowMs, connection::CanAdapter& bus)
{
    CanFrameRecord page = ScrubberPageFrame(options_.node, scrubberPage_, nowMs, options_.customerId);
    outputs_.OverlayPage(scrubberPage_, page.Payload + 2);
    Send(page, bus);
    scrubberPage_ = scrubberPage_ % ScrubberPages + 1;
}

void SimEngine::SendRound(double nowMs, connection::CanAdapter& bus)
{
    if (pendingBadPage_) {
        Send(BadScrubberPageFrame(options_.node, *pendingBadPage_), bus);
        pendingBadPage_.reset();
    }
    if (options_.scrubber) SendScrubberPage(nowMs, bus);
    if (options_.sepex) {
        Send(SepexPageFrame(sepexPage_, nowMs), bus);
        sepexPage_ = sepexPage_ % SepexPages + 1;
    }
    if (options_.cr1) {
        Send(CrPageFrame(host_.Cr1Node(), cr1Page_, nowMs), bus);
        cr1Page_ = cr1Page_ % CrPages + 1;
    }
    if (options_.cr2) {
        Send(CrPageFrame(Cr2Index, cr2Page_, nowMs), bus);
        cr2Page_ = cr2Page_ % CrPages + 1;
    }
    if (pendingCrBadIndex_) {
        Send(CrPageFrame(CrBadIndex, 1, nowMs), bus);
        pendingCrBadIndex_ = false;
    }
    if (options_.debug) Send(PropelDebugFrame(nowMs), bus);
}

}  // namespace sim
