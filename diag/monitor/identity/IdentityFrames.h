// The controller's identity: the identity frames and the service replies the
// tick decodes itself, the version and co-processor queries it sends while
// they are unknown, and the keep-alive frame.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace diag::identity {

// Frame handlings.
void HandleIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x087
void HandleIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x097
void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);   // 0x081

// Tick steps: the version request while no identity frame came, the
// co-processor request while its version is unknown (given up after 11).
void RequestIdentity(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);
void RequestCoProcessorVersion(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);

// The requests themselves; each pauses 100 ms after its transmit.
void SendVersionRequest(diag::MonitorContext& ctx);
void SendStm8VersionRequest(diag::MonitorContext& ctx);

// Forgets the identity and the co-processor version and empties their boxes.
void ForgetIdentity(diag::MonitorContext& ctx);

// The keep-alive timer's tick: one frame and its log line.
void SendKeepAlive(diag::MonitorContext& ctx);

}  // namespace diag::identity