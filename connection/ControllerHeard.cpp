#include "connection/ControllerHeard.h"

#include <algorithm>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "protocol/Protocol.h"

namespace connection {

namespace {

// The adapter's stamps count tenths of a millisecond.
constexpr int64_t kStampNs = 100'000;
constexpr int64_t kStampRange = int64_t(1) << 32;

}  // namespace

bool ControllerFrames::Own(const CanFrameRecord& frame) const
{
    if (!protocol::IsControllerFrame(frame)) return false;
    if (std::find(identifiers.begin(), identifiers.end(), frame.Identifier) == identifiers.end()) return false;
    return node < 0 || (frame.PayloadLength >= 1 && frame.Payload[0] == node);
}

ControllerHeard::ControllerHeard(ControllerFrames controller) : controller_(std::move(controller)) {}

void ControllerHeard::Follow(ControllerFrames controller)
{
    if (controller == controller_) return;
    controller_ = std::move(controller);
    ownCount_ = 0;
}

int64_t ControllerHeard::Unwrapped(uint32_t stamp)
{
    if (lastStamp_ && stamp < *lastStamp_) {
        if (*lastStamp_ - stamp > kStampRange / 2) {
            ++wraps_;
        } else {
            // The adapter's clock started again: what was learnt of its lag
            // no longer holds, nor do gaps across the restart.
            lagNow_.reset();
            lagBefore_.reset();
            leastLagNow_.reset();
            leastLagBefore_.reset();
            ++epoch_;
        }
    }
    lastStamp_ = stamp;
    return (wraps_ * kStampRange + int64_t(stamp)) * kStampNs;
}

int64_t ControllerHeard::NoteLag(int64_t takenNs, int64_t stampNs)
{
    if (!lagNow_ || takenNs - windowStartNs_ >= kLagWindowNs) {
        if (lagNow_) {
            lagBefore_ = lagNow_;
            leastLagBefore_ = leastLagNow_;
        }
        lagNow_.reset();
        leastLagNow_.reset();
        windowStartNs_ = takenNs;
    }
    const int64_t lag = takenNs - stampNs;
    lagNow_ = lagNow_ ? std::min(*lagNow_, lag) : lag;
    return lagBefore_ ? std::min(*lagNow_, *lagBefore_) : *lagNow_;
}

std::optional<int64_t> ControllerHeard::NoteLeastLag(int64_t stampNs)
{
    // It came no earlier than the look before this take: the adapter's
    // clock is at least that far behind the PC's.
    if (lastLookNs_) {
        const int64_t lag = *lastLookNs_ - stampNs;
        leastLagNow_ = leastLagNow_ ? std::max(*leastLagNow_, lag) : lag;
    }
    if (!leastLagNow_) return leastLagBefore_;
    return leastLagBefore_ ? std::max(*leastLagNow_, *leastLagBefore_) : leastLagNow_;
}

void ControllerHeard::Took(const CanFrameRecord* frames, int32_t count, int64_t takenNs)
{
    for (int32_t i = 0; i < count; ++i) {
        const CanFrameRecord& f = frames[i];
        ++counted_;
        // Unstamped, it may have waited since the look before this one
        // (before any, since whenever).
        Heard h{counted_, takenNs, 0, false, takenNs, lastLookNs_.value_or(INT64_MIN), epoch_};
        if (f.ReceiveTimeValid) {
            h.stamped = true;
            h.stampNs = Unwrapped(f.ReceiveTime);
            const int64_t lag = NoteLag(takenNs, h.stampNs);
            h.atNs = std::min(takenNs, h.stampNs + lag);
            // The smallest lag carries its stamp over to when it came at the
            // latest; the least the adapter's clock can be behind, to when
            // it came at the earliest (never later than the latest).
            const std::optional<int64_t> least = NoteLeastLag(h.stampNs);
            if (least) h.earliestNs = std::min(h.atNs, h.stampNs + std::min(*least, lag));
        }
        if (!controller_.Own(f)) continue;
        heard_[ownCount_ % kRemembered] = h;
        ++ownCount_;
    }
    lastLookNs_ = takenNs;
}

void ControllerHeard::Cleared(int32_t queued)
{
    if (queued > 0) counted_ += uint64_t(queued);
}

FrameMoment ControllerHeard::Moment(int32_t queued) const
{
    return {counted_ + uint64_t(std::max(queued, 0))};
}

const ControllerHeard::Heard* ControllerHeard::Latest() const
{
    return ownCount_ ? &heard_[(ownCount_ - 1) % kRemembered] : nullptr;
}

bool ControllerHeard::HeardSince(const SentMoment& moment) const
{
    return FirstAfter(moment) < RememberedCount();
}

uint64_t ControllerHeard::RememberedCount() const
{
    return std::min<uint64_t>(ownCount_, kRemembered);
}

const ControllerHeard::Heard& ControllerHeard::Remembered(uint64_t i) const
{
    return heard_[(ownCount_ - RememberedCount() + i) % kRemembered];
}

uint64_t ControllerHeard::FirstAfter(FrameMoment moment) const
{
    // The remembered frames are in the order taken: their counts rise.
    uint64_t low = 0, high = RememberedCount();
    while (low < high) {
        const uint64_t mid = low + (high - low) / 2;
        if (Remembered(mid).seq > moment.before)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

uint64_t ControllerHeard::FirstAfter(const SentMoment& command) const
{
    // Taken in order, their earliest times rise but for a stamp's jitter: a
    // few steps at most.
    uint64_t i = FirstAfter(command.moment);
    while (i < RememberedCount() && Remembered(i).earliestNs < command.leftByNs) ++i;
    return i;
}

// By the adapter's stamps where both frames have them on one run of its
// clock, else by when they were taken.
int64_t ControllerHeard::Gap(const Heard& before, const Heard& after)
{
    const bool byStamps = after.stamped && before.stamped && after.epoch == before.epoch;
    return byStamps ? after.stampNs - before.stampNs : after.takenNs - before.takenNs;
}

bool ControllerHeard::HeardAcross(FrameMoment moment, int64_t boundNs) const
{
    const uint64_t i = FirstAfter(moment);
    // Not heard since, or nothing of it before the moment is known.
    if (i == RememberedCount() || i == 0) return false;
    return Gap(Remembered(i - 1), Remembered(i)) <= boundNs;
}

std::optional<int64_t> ControllerHeard::PaceBefore(FrameMoment moment) const
{
    return PaceBeforeFrame(FirstAfter(moment));
}

std::optional<int64_t> ControllerHeard::PaceBeforeFrame(uint64_t after) const
{
    if (after < 2) return std::nullopt;
    const uint64_t first = after > kPaceGaps ? after - 1 - kPaceGaps : 0;
    int64_t pace = 0;
    for (uint64_t k = first; k + 1 < after; ++k) pace = std::max(pace, Gap(Remembered(k), Remembered(k + 1)));
    return pace;
}

bool ControllerHeard::HeardAcrossAtPace(const SentMoment& moment, int64_t floorNs, int64_t limitNs) const
{
    const uint64_t first = FirstAfter(moment.moment), after = FirstAfter(moment);
    if (after == RememberedCount() || first == 0) return false;
    const std::optional<int64_t> pace = PaceBeforeFrame(first);
    const int64_t bound = pace ? std::min(std::max(*pace + *pace / 2, floorNs), limitNs) : limitNs;
    for (uint64_t k = first; k <= after; ++k)
        if (Gap(Remembered(k - 1), Remembered(k)) > bound) return false;
    return true;
}

bool ControllerHeard::HeardBetween(const SentMoment& from, FrameMoment to) const
{
    const uint64_t i = FirstAfter(from);
    return i < RememberedCount() && Remembered(i).seq <= to.before;
}

std::optional<int64_t> ControllerHeard::ReceivedNoEarlierThan(FrameMoment at) const
{
    const uint64_t i = FirstAfter(at);
    if (i == RememberedCount() || Remembered(i).seq != at.before + 1) return std::nullopt;
    return Remembered(i).earliestNs;
}

std::optional<int64_t> ControllerHeard::LastHeardNs() const
{
    const Heard* latest = Latest();
    if (!latest) return std::nullopt;
    return latest->atNs;
}

int32_t QueuedFrames(CanAdapter& adapter, const ConnectionState& conn)
{
    return std::max(adapter.GetReceiveNum(conn.AdapterDeviceType, 0, conn.AdapterChannel), 0);
}

FrameMoment MomentNow(const ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn)
{
    return heard.Moment(QueuedFrames(adapter, conn));
}

void ClearQueue(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn)
{
    heard.Cleared(QueuedFrames(adapter, conn));
    adapter.ClearBuffer(conn.AdapterDeviceType, 0, conn.AdapterChannel);
}

int32_t TakeQueued(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn, CanFrameRecord* into,
                   int32_t asked, int64_t nowNs)
{
    std::fill(into, into + asked + 1, CanFrameRecord{});
    const int32_t got = adapter.Receive(conn.AdapterDeviceType, 0, conn.AdapterChannel, into, asked, 0);
    const int32_t taken = std::clamp(got, 0, asked);
    heard.Took(into, taken, nowNs);
    return taken;
}

void TakeAndClearQueue(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn, int64_t nowNs)
{
    constexpr int32_t kBatch = 60;
    CanFrameRecord frames[kBatch + 1];
    // Asked once where nothing waits, as ClearQueue asks.
    int32_t waiting = QueuedFrames(adapter, conn);
    for (int32_t taken = 0; waiting > 0 && taken < kClearTakesAtMost;) {
        const int32_t asked = std::min(waiting, kBatch);
        const int32_t got = TakeQueued(heard, adapter, conn, frames, asked, nowNs);
        taken += got;
        waiting = QueuedFrames(adapter, conn);
        if (got < asked) break;
    }
    heard.Cleared(waiting);
    adapter.ClearBuffer(conn.AdapterDeviceType, 0, conn.AdapterChannel);
}

}  // namespace connection
