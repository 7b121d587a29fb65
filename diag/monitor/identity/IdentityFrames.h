// The controller's identity: the identity frames and the service replies the
// tick decodes itself, the version and co-processor queries it sends while
// they are unknown, and the keep-alive frame.
#pragma once

#include <string>

#include "diag/monitor/MonitorBuild.h"

namespace diag::identity {

// Frame handlings: each shows its frame, and either frame counts as the
// identity (GOT_VERSION 1).
void HandleIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x087
void HandleIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x097
// Their showing alone, for builds with a rule of their own for GOT_VERSION.
void ShowIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);
void ShowIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& frame);
// 0x081: the co-processor version it may carry into the co-processor boxes
// (the controller's frame), and its line in the panel's log (every frame).
void DecodeServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);
void LogServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);
// The log line of a service reply, with the prefix the build's replyPrefix says.
std::string ServiceReplyLine(const diag::MonitorContext& ctx, const CanFrameRecord& frame);

// Tick steps: the version request while no identity frame came, the
// co-processor request while its version is unknown (given up after 11).
void RequestIdentity(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);
void RequestCoProcessorVersion(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);
// Tick steps of the builds that ask without waiting for the link or a node:
// the version request on every tick while no identity frame came; the
// co-processor request to node 29 on the first 11 ticks, then "0.0" in
// STM8_Ver (no reply ends it early).
void RequestIdentityWhileUnknown(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);
void RequestCoProcessorFromStart(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);

// The requests themselves; each pauses after its transmit (the version
// request as long as the build says, the co-processor's 100 ms).
void SendVersionRequest(diag::MonitorContext& ctx, int pauseMs = 100);
void SendStm8VersionRequest(diag::MonitorContext& ctx, uint8_t node);

// Co-processor requests before a build that asks from the start gives up.
inline constexpr int16_t CoProcessorTries = 11;

// Forgets the identity and the co-processor version and empties their boxes.
void ForgetIdentity(diag::MonitorContext& ctx);

// The window's keep-alive timer, which a co-processor request stops for its
// transmit and pause.
inline constexpr const char* KeepAliveTimer = "Timer5";
// The keep-alive timer's tick: one frame and its log line.
void SendKeepAlive(diag::MonitorContext& ctx);

}  // namespace diag::identity