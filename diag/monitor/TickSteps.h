// The shared steps of a receive tick. A build lists the ones it runs, in its
// order, beside steps of its own.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace diag {

// Hides the option buttons of controllers not detected (and the 70 A PM one).
void HideUndetectedOptions(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Up to 60 records into the pass's zero-filled array: first those a look
// between ticks held, then the adapter's for the rest (those pass through
// the rule of who was heard, MonitorState::heard).
void ReceiveFrames(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Empties the adapter's receive buffer and the frames a look held (the front
// of the same queue), none of them dispatched; the adapter's pass through
// the rule of who was heard first (connection::TakeAndClearQueue). Every
// clear of the monitor's goes through here.
void ClearReceived(MonitorContext& ctx);
// Clears the adapter's receive buffer unless the panel's last command failed.
void ClearUnlessSendFailed(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Clears the adapter's receive buffer after every receive.
void ClearAlways(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// With frames: the link is up, and each record runs through the dispatch
// table (MonitorState::dispatching tells where it stands in the adapter's
// order).
void DispatchFrames(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Without frames: counts toward link loss (the count saturates) and, for a
// build that counts time, notes the silence; once lost, runs the build's
// linkLost on every empty tick.
void HandleLinkLoss(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);

// The silence after which a build that counts time finds the link lost: its
// empty ticks and one more, at its tick's period.
constexpr int64_t LinkLossLimitNs(const MonitorTick& tick)
{
    return int64_t(tick.linkLossAfterTicks + 1) * tick.periodMs * 1'000'000;
}
// A look at the link between ticks, for a build whose own work keeps the tick
// from running (the output test's presses): the frames waiting in the
// adapter are taken into the hold (MonitorState::held, up to its bound)
// through the rule of who was heard, and left for the next tick to dispatch
// in order (no handler runs in the middle of the build's work). Frames taken,
// or waiting beyond the bound, mean the link is up; none counts as an empty
// receive by time. Returns whether the link counts as lost now (the next
// empty tick runs the build's linkLost). A build that does not count time
// finds it lost only by its count.
bool LinkLostNow(MonitorContext& ctx, const MonitorBuild& build);
// Runs the frames a look held through the dispatch table, in order, as the
// next tick would: for a build's own work that keeps the tick from running
// for long and needs what the frames say (the output test's close, between
// its rounds; never inside a press). The hold is empty after it.
void DispatchHeldFrames(MonitorContext& ctx, const MonitorBuild& build);
// Whether the build's watched controller (MonitorTick::watched) has gone
// unheard for longer than boundNs now, by when the adapter received its
// latest frame; one never heard has.
bool WatchedUnheardPast(const MonitorContext& ctx, int64_t boundNs);
// The same as far as the receives and looks can tell (a build that counts
// time): after a spell of neither (the program kept from running, frames
// perhaps still on their way), the silence counts from the first receive or
// look after it, not from the controller's last frame. For finding the
// machine lost; what may go to it rests on WatchedUnheardPast.
bool WatchedSilentPast(const MonitorContext& ctx, int64_t boundNs);
// Without frames: reads the adapter's error record and nothing more (builds
// that keep no link state).
void ReadErrorsOnEmptyTick(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Lets the window bring its widgets up to date.
void RefreshDisplay(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);

// Lines kept in the notice box while the link is lost.
inline constexpr std::size_t NoticeLines = 200;

}  // namespace diag
