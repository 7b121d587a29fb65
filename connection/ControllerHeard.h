// Whether one controller has been heard since a moment: the one rule behind
// every claim that the machine did something (outputs switched off, write
// mode ended). Only the controller's own frames count (its identifiers and,
// where its frames carry one, its node byte), and only frames the adapter
// received after the moment: frames still queued in the adapter when the
// command went are from before it, however late they are taken.
//
// The order of the adapter's queue tells before from after, not the frames'
// stamps: an adapter stamps by its own clock, which the PC cannot read.
// Every frame the program takes from the adapter passes through Took() in the
// order taken, and every clear of the adapter's queue through Cleared(); a
// moment is the count of frames the adapter had received by then (those
// taken or cleared, and those still queued). A clear that drops frames not
// yet counted, or a take not passed here, only makes frames after a moment
// look older: the rule errs towards "not heard", never the other way.
//
// The link's own displays ("Link Lost", "CAN Disconnected", the empty
// ticks) follow their own counts, any node's frames included; this rule is
// for the claims only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "can/AdapterRecords.h"

namespace connection {

class CanAdapter;
struct ConnectionState;

// The frames that are one controller's own: standard-format data frames of
// its identifiers, and the node byte its frames carry in D0 (-1: any D0).
struct ControllerFrames {
    std::vector<uint32_t> identifiers;
    int node = -1;
    bool Own(const CanFrameRecord& frame) const;
    bool operator==(const ControllerFrames&) const = default;
};

// A moment among the frames the adapter receives: how many it had received
// before it.
struct FrameMoment {
    uint64_t before = 0;
};

// A frame handed to the adapter may go on the bus this long after its
// transmit returned (an adapter's buffer holds it meanwhile): only frames the
// adapter received later than that can be answers to it. An adapter that
// holds frames longer is beyond what the program can judge.
inline constexpr int64_t kLeavesAdapterNs = 10'000'000;

// A command handed to the adapter, as its answers are judged: a frame counts
// as after it once the adapter received it after `moment` (the moment right
// after the transmit) and no earlier than `leftByNs` (when the command has
// surely left the adapter). A plain moment counts every frame after it.
struct SentMoment {
    FrameMoment moment;
    int64_t leftByNs = INT64_MIN;
    SentMoment() = default;
    SentMoment(FrameMoment m) : moment(m) {}  // NOLINT: a plain moment is a command that left at once
    SentMoment(FrameMoment m, int64_t leftBy) : moment(m), leftByNs(leftBy) {}
};
// The command transmitted at sentNs (monotonic, when the transmit returned)
// with the moment right after it.
inline SentMoment Sent(FrameMoment moment, int64_t sentNs)
{
    return {moment, sentNs + kLeavesAdapterNs};
}

class ControllerHeard {
public:
    explicit ControllerHeard(ControllerFrames controller = {});

    // The controller whose frames count; another than before forgets what
    // was heard of the earlier one (the count of frames goes on).
    void Follow(ControllerFrames controller);
    const ControllerFrames& Controller() const { return controller_; }

    // Frames taken from the adapter, in the order taken, at takenNs
    // (monotonic). Every look that takes frames passes here, one that found
    // none too (count 0): a frame without the adapter's stamp came no
    // earlier than the look before the one that took it.
    void Took(const CanFrameRecord* frames, int32_t count, int64_t takenNs);
    // The adapter's queue was cleared; `queued` is what it held just before,
    // as far as known (a negative count counts none).
    void Cleared(int32_t queued);
    // Now, with `queued` frames still waiting in the adapter.
    FrameMoment Moment(int32_t queued) const;

    // A frame of the controller that the adapter received after the moment
    // (after the command, for a SentMoment) has been taken.
    bool HeardSince(const SentMoment& moment) const;
    // Heard since the moment, and talking across it: from its last frame
    // before the moment to its first after took no longer than boundNs (by
    // the adapter's stamps where it gives them, else by when they were
    // taken). A controller not heard before the moment, or whose frame
    // before it is no longer remembered, was not talking across it.
    bool HeardAcross(FrameMoment moment, int64_t boundNs) const;
    // Its pace before the moment: the largest gap between two of its frames
    // among the last kPaceGaps it sent before its last frame before the
    // moment (measured as HeardAcross measures); unset while fewer than two
    // of its frames before the moment are remembered.
    std::optional<int64_t> PaceBefore(FrameMoment moment) const;
    // Heard across the moment at its own pace: its frames from its last
    // before the moment to its first after the command (a SentMoment's: the
    // frames received while the command may still have been in the adapter
    // lie between) no further apart than its pace before the moment allows
    // (with half of it again as a margin, floorNs at least) and no further
    // than limitNs; limitNs alone while its pace is not known (fewer than two
    // frames of it before the moment).
    bool HeardAcrossAtPace(const SentMoment& moment, int64_t floorNs, int64_t limitNs) const;
    // A frame of its own that the adapter received after `from` (after the
    // command, for a SentMoment) and before `to` has been taken (one no
    // longer remembered does not count).
    bool HeardBetween(const SentMoment& from, FrameMoment to) const;
    // The earliest the adapter can have received the frame that stood at
    // `at` in its order (MonitorState::dispatching), if it is one of the
    // controller's own still remembered: by the adapter's stamp carried over
    // to the PC's clock where it gives one (by the least its clock can be
    // behind, as the looks before the takes tell: the smallest lag seen
    // would make it later than it may have come), else the look before the
    // one that took it.
    std::optional<int64_t> ReceivedNoEarlierThan(FrameMoment at) const;
    // Whether a frame at `at` in the adapter's order, received no earlier
    // than receivedNs, counts as after the command.
    static bool CountsAfter(FrameMoment at, int64_t receivedNs, const SentMoment& command)
    {
        return at.before >= command.moment.before && receivedNs >= command.leftByNs;
    }
    // When the adapter received the controller's latest frame, on the
    // monotonic clock; unset before any. Where the adapter stamps frames, the
    // stamp carried over to the PC's clock by the smallest lag seen between
    // a stamp and its take lately (so that frames taken late, after the
    // program was kept from running, are as old as they are); else when it
    // was taken.
    std::optional<int64_t> LastHeardNs() const;

    // Own frames remembered for HeardAcross.
    static constexpr std::size_t kRemembered = 256;
    // Gaps that make its pace.
    static constexpr std::size_t kPaceGaps = 8;

private:
    struct Heard {
        uint64_t seq = 0;
        int64_t atNs = 0;  // received, as far as known (LastHeardNs)
        int64_t stampNs = 0;
        bool stamped = false;
        int64_t takenNs = 0;
        int64_t earliestNs = 0;  // received no earlier (ReceivedNoEarlierThan)
        uint32_t epoch = 0;      // the adapter's clock restarts seen before it
    };
    // The stamp of a frame on a continuous scale, its wraps and an
    // adapter's restart seen.
    int64_t Unwrapped(uint32_t stamp);
    int64_t NoteLag(int64_t takenNs, int64_t stampNs);
    // The least the adapter's clock can be behind the PC's, as far as the
    // looks before the takes tell (NoteLag's windows); unset before any.
    std::optional<int64_t> NoteLeastLag(int64_t stampNs);
    const Heard* Latest() const;
    // The i-th of the remembered own frames, oldest first.
    const Heard& Remembered(uint64_t i) const;
    uint64_t RememberedCount() const;
    // The first remembered own frame after the moment; RememberedCount()
    // when none is.
    uint64_t FirstAfter(FrameMoment moment) const;
    // The first that counts as after the command (at or after FirstAfter of
    // its moment).
    uint64_t FirstAfter(const SentMoment& command) const;
    // The pace before the remembered frame `after` (PaceBefore).
    std::optional<int64_t> PaceBeforeFrame(uint64_t after) const;
    static int64_t Gap(const Heard& before, const Heard& after);

    ControllerFrames controller_;
    uint64_t counted_ = 0;  // frames taken or cleared
    std::optional<int64_t> lastLookNs_;
    std::array<Heard, kRemembered> heard_{};
    uint64_t ownCount_ = 0;  // own frames ever taken (heard_ keeps the latest)
    // Stamps: the last raw stamp, the wraps seen, and the smallest lag (take
    // minus stamp) in this window and the one before, windows kLagWindowNs
    // long, so that an adapter's clock that drifts from the PC's is followed.
    static constexpr int64_t kLagWindowNs = 10'000'000'000;
    std::optional<uint32_t> lastStamp_;
    int64_t wraps_ = 0;
    uint32_t epoch_ = 0;
    int64_t windowStartNs_ = 0;
    std::optional<int64_t> lagNow_, lagBefore_;
    // And the largest (the look before the take minus the stamp): a frame
    // came no earlier than the look before the take that took it.
    std::optional<int64_t> leastLagNow_, leastLagBefore_;
};

// The frames waiting in the adapter now (none when it cannot tell).
int32_t QueuedFrames(CanAdapter& adapter, const ConnectionState& conn);
// The moment now, with the adapter's queue as it stands.
FrameMoment MomentNow(const ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn);
// Clears the adapter's queue, counting what it held.
void ClearQueue(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn);
// Up to `asked` of the frames waiting in the adapter into `into` (room for
// asked + 1 records, zero-filled here), taken through `heard` at nowNs;
// returns how many it took.
int32_t TakeQueued(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn, CanFrameRecord* into,
                   int32_t asked, int64_t nowNs);
// At most this many waiting frames are taken by TakeAndClearQueue.
inline constexpr int32_t kClearTakesAtMost = 4096;
// Clears the adapter's queue as ClearQueue does, none of it read by the
// program; what waits is taken through `heard` first (kClearTakesAtMost at
// most, at nowNs), so that who sent it counts as heard: a silence is never
// made of frames the program threw away; only what comes between that take
// and the clear is counted unseen.
void TakeAndClearQueue(ControllerHeard& heard, CanAdapter& adapter, const ConnectionState& conn, int64_t nowNs);

}  // namespace connection
