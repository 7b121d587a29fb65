#include "editions/runtime-monitor/ServiceReply.h"

#include "diag/monitor/MonitorBuild.h"
#include "protocol/Protocol.h"
#include "ui/NumberText.h"

namespace runtime_monitor {

void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    if (d[1] != protocol::ServiceGroup || d[2] != protocol::ServiceCoprocessorVersion) return;
    // The gate is the node of the last heartbeat page, not the reply's own.
    const auto node = ui::text::ReadTypedByte(ctx.conn.Controller_Code);
    if (!node || !diag::heartbeat::IsScrubberNode(ctx.build.pages.heartbeat, *node)) return;
    // D3 and D4 as one unsigned number: a D3 of 128 or more stays positive.
    ctx.view.SetText("STM8_Ver", "1." + ui::text::DecimalText(unsigned(d[3]) * 256u + d[4]));
    ctx.state.coprocessor.GOT_STM8_VER = 1;
}

}  // namespace runtime_monitor
