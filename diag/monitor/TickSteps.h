// The shared steps of a receive tick. A build lists the ones it runs, in its
// order, beside steps of its own.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace diag {

// Hides the option buttons of controllers not detected (and the 70 A PM one).
void HideUndetectedOptions(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Up to 60 records into the pass's zero-filled array.
void ReceiveFrames(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Clears the adapter's receive buffer unless the panel's last command failed.
void ClearUnlessSendFailed(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Clears the adapter's receive buffer after every receive.
void ClearAlways(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// With frames: the link is up, and each record runs through the dispatch table.
void DispatchFrames(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Without frames: counts toward link loss (the count saturates); once lost,
// runs the build's linkLost on every empty tick.
void HandleLinkLoss(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Without frames: reads the adapter's error record and nothing more (builds
// that keep no link state).
void ReadErrorsOnEmptyTick(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);
// Lets the window bring its widgets up to date.
void RefreshDisplay(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass);

// Lines kept in the notice box while the link is lost.
inline constexpr std::size_t NoticeLines = 200;

}  // namespace diag
