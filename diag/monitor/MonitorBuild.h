// A monitor build as parts put together, grouped by concern: its receive tick
// (steps, dispatch table, link loss), the rules the shared rows read, its
// window (controls, captions, timers), its panel, its recorders' layouts and
// its life (load, own state, close). Every diagnostic build describes itself
// with one of these; the window and the core only run it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "can/AdapterRecords.h"
#include "connection/ControllerHeard.h"
#include "diag/monitor/MonitorContext.h"
#include "diag/monitor/MonitorWindowDesign.h"
#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "diag/monitor/heartbeat/PageRules.h"
#include "diag/monitor/recorders/RecordLayout.h"
#include "protocol/Protocol.h"

namespace diag {

struct MonitorWindowParts;
struct PanelProfile;

struct MonitorBuild;

// The records of one receive call: created zero-filled at the start of every
// tick (one more record than the call may fill).
struct TickPass {
    static constexpr int32_t Capacity = 60;
    CanFrameRecord frames[Capacity + 1] = {};
    // The frames of the pass: those held from a look between ticks, then what
    // the receive call returned (as it returned it, a failure included, when
    // none was held).
    int32_t received = 0;
    // Of them, those the adapter handed over in this tick: news that the
    // link is up since the last look.
    int32_t fresh = 0;
    // The frames the adapter had received before the pass's first.
    connection::FrameMoment first;
};

// One named step of a tick.
using StepFunction = void (*)(MonitorContext&, const MonitorBuild&, TickPass&);
struct TickStep {
    const char* name;
    StepFunction run;
};

// One line of the dispatch table. A line without a handling recognises its
// identifier and does nothing with it.
using FrameHandler = void (*)(MonitorContext&, const CanFrameRecord&);
struct DispatchEntry {
    uint32_t identifier;
    // The controller's frame: a standard-format data frame of the identifier
    // only (protocol::IsControllerFrame); an extended or remote frame with
    // the same number is another node's and reaches no handling.
    FrameHandler handle;
    // A log that lists the frames of the identifier as received, every
    // format (runs after the handling); may be unset.
    FrameHandler list = nullptr;
};

struct DispatchTable {
    // Compared in order, by the identifier's value.
    std::vector<DispatchEntry> entries;
    // Runs for every frame after its line (a build's per-frame step); may be unset.
    FrameHandler everyFrame = nullptr;

    const DispatchEntry* Find(uint32_t identifier) const
    {
        for (const DispatchEntry& e : entries)
            if (e.identifier == identifier) return &e;
        return nullptr;
    }
    void Run(MonitorContext& ctx, const CanFrameRecord& frame) const
    {
        if (const DispatchEntry* e = Find(frame.Identifier)) {
            if (e->handle && protocol::IsControllerFrame(frame)) e->handle(ctx, frame);
            if (e->list) e->list(ctx, frame);
        }
        if (everyFrame) everyFrame(ctx, frame);
    }
};

// What a link loss does on every empty tick past the limit: the notice line,
// the identity forgotten, the adapter's buffer emptied 60 times
// (ClearReceived).
void NoticeAndForgetIdentity(MonitorContext& ctx);

// The prefix of a service reply's log line: the program's language ("接受:"
// or "Receive:"), or the Chinese one in every edition.
enum class ReplyPrefix : uint8_t { ByLanguage, Chinese };

// The receive tick: its period, its steps in order, the table its dispatch
// step reads, and what a silent link and the version request do.
struct MonitorTick {
    int periodMs = 5;
    std::vector<TickStep> steps;
    DispatchTable dispatch;
    // Consecutive ticks without frames after which the link counts as lost
    // (it is lost on the next one).
    uint16_t linkLossAfterTicks = 50;
    // Lost as well once receives have found nothing for longer than those
    // ticks and one more at the period (LinkLossLimitNs), counted from the
    // last that found frames (after a spell without looks, from the first
    // that found none: LinkLossState::silentSinceNs), however seldom the tick
    // ran meanwhile (a build whose own work blocks the window); looks between
    // ticks (LinkLostNow) count too.
    bool linkLossByTime = false;
    // Run on every empty tick once the link counts as lost.
    void (*linkLost)(MonitorContext&) = NoticeAndForgetIdentity;
    // The controller whose frames the monitor's rule of who was heard
    // (MonitorState::heard) counts, for a build whose claims about the
    // machine rest on it; none by default (the frames are counted all the
    // same, so that a moment is a place in the adapter's order).
    connection::ControllerFrames watched;
    // The pause after each version request's transmit.
    int versionRequestPauseMs = 100;
};

// How the shared rows of the dispatch table read what they receive.
struct MonitorPages {
    // What the shared 0x080 row does with a heartbeat page (the defaults: the base's).
    heartbeat::PageRules heartbeat;
    // How the shared 0x001 and 0x041 rows set the switch states from a sniffed
    // command (the default: the base's).
    std::span<const crsepex::SniffRow> sniffer = crsepex::BaseSnifferRows();
    // The prefix of the service replies' log lines.
    ReplyPrefix replyPrefix = ReplyPrefix::ByLanguage;
};

// The window's life around the tick: its load, the build's own state, its
// option buttons and its close.
struct MonitorLife {
    // Runs at the end of the window's load; unset: nothing more.
    void (*load)(MonitorContext&) = nullptr;
    // Creates the build's own state (see BuildExtension); unset: none.
    std::unique_ptr<BuildExtension> (*extension)() = nullptr;
    // The selection handling of an option button other than the scrubber's,
    // by its objectName ("Sepex_select", "CR1_select", "CR2_select",
    // "PM70A_select"), when it becomes selected other than by the logic;
    // unset: the base's SepEx handling and none for the others.
    void (*optionSelected)(MonitorContext&, std::string_view option) = nullptr;
    // Run by the window's close before the adapter is closed; unset: nothing.
    void (*beforeClose)(MonitorContext&) = nullptr;
    // Run before the process is stopped (Ctrl+Z); unset: nothing.
    void (*beforeSuspend)(MonitorContext&) = nullptr;
};

struct MonitorBuild {
    const char* name = "";
    MonitorTick tick;
    MonitorPages pages;
    // The window: its controls, captions, place and timers.
    MonitorWindowDesign window;
    // The panel window's design and rules; null: the build has no panel.
    const PanelProfile* panel = nullptr;
    // The recorders' row tables and the rule that picks the scrubber layout.
    recorders::RecorderLayouts recorders;
    MonitorLife life;
};

// The keep-alive timer of the builds that have one: Timer5, every 50 ms from
// the load, its tick the given step.
BuildTimer KeepAliveTimerRow(void (*step)(MonitorContext&));

// Parts of the builds that keep no link state and ask from the start (the
// English communication-mode build, the runtime monitor):
// the tick: options, the identity query while unknown, the co-processor query
// from the start, receive, the build's clear step, dispatch, the empty tick
// (error record only), display refresh;
std::vector<TickStep> AskingFromTheStartTick(TickStep clear);
// the dispatch table: identity reply, CR page, 0x372 and 0x371 recognised only,
// the build's service-reply row (its handling and its log), the heartbeat page
// by the build's rules, the
// command sniffer on 0x001 and 0x041 (0x097 and 0x060 are passed over).
DispatchTable AskingFromTheStartDispatch(FrameHandler serviceReply, FrameHandler serviceLog = nullptr);

}  // namespace diag
