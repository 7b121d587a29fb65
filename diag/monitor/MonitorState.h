// What the monitor keeps between ticks, one struct per concern, so a build
// that has no co-processor query, no link-loss counting or no panel simply
// leaves that struct alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "can/AdapterRecords.h"
#include "connection/ControllerHeard.h"
#include "diag/monitor/crsepex/CrSepexView.h"
#include "diag/monitor/scrubber/ScrubberView.h"

namespace diag {

// The identity query: the version request runs while no identity frame came.
struct IdentityQueryState {
    int GOT_VERSION = 0;
};

// The co-processor version query and its retries.
struct CoProcessorQueryState {
    int16_t GOT_STM8_VER = 0;
    int16_t get_stm8_ver_retry = 0;
    int stm8_ver_major = 0;
    uint16_t stm8_ver_minor = 0;  // the co-processor version, D3 * 256 + D4
};

// Link-loss counting over ticks without frames.
struct LinkLossState {
    int no_data = 0;
    uint16_t no_data_count = 0;
    // For a build that counts the silence's time too (MonitorTick::
    // linkLossByTime), in monotonic nanoseconds: when the silence began as
    // far as receives and looks between ticks can tell, the last of them
    // that found frames new; but where nothing looked for longer than two
    // ticks before the first that found none (the window was blocked, and
    // frames may still be on their way), that one. Unset before any look.
    std::optional<int64_t> silentSinceNs;
    // The last receive or look, and whether it found frames new.
    std::optional<int64_t> lastLookNs;
    bool lastLookHeard = false;
    // The first receive or look after a spell of more than two ticks without
    // either (the program was kept from running).
    std::optional<int64_t> lookingSinceNs;
};

// Frames a look between ticks took from the adapter, for the next tick to
// dispatch before any the adapter still holds: the front of the adapter's
// queue, already read (and already passed through MonitorState::heard).
struct HeldFrames {
    // At most this many are held; beyond it they stay in the adapter.
    static constexpr std::size_t kBound = 4096;
    std::vector<CanFrameRecord> frames;
    // The frames the adapter had received before the first held one.
    connection::FrameMoment first;
    void Clear() { frames.clear(); }
};

// Controllers heard so far.
struct DetectionState {
    int CR1_Detected = 0, CR2_Detected = 0, SC_Detected = 0;
    int16_t Sepex_Detected = 0;
};

// Whether the "Panel" button may open the panel (-1 once a scrubber page came).
struct PanelGateState {
    int16_t Control_Panel_Allowed = 0;
};

struct MonitorState {
    // Counts receive ticks; decoders use it to tell "earlier in this tick".
    uint64_t TickNumber = 0;

    // Who has been heard since when, by every frame taken from the adapter
    // and every clear of its queue: the build's watched controller
    // (MonitorTick::watched) is the one whose frames count.
    connection::ControllerHeard heard;
    HeldFrames held;
    // Where the frame being dispatched stands in the adapter's order: the
    // frames the adapter had received before it. A handler tells a frame
    // received after a moment by `dispatching.before >= moment.before`.
    connection::FrameMoment dispatching;

    IdentityQueryState identity;
    CoProcessorQueryState coprocessor;
    LinkLossState link;
    DetectionState detected;
    PanelGateState panel;
    ScrubberState scrubber;
    CrSepexState crsepex;
};

}  // namespace diag
