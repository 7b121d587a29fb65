#include "diag/monitor/TickSteps.h"

#include <cstdint>

#include "diag/monitor/identity/IdentityFrames.h"
#include "ui/Clock.h"
#include "ui/Model.h"

namespace diag {

void HideUndetectedOptions(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    const DetectionState& d = ctx.state.detected;
    MonitorModel& m = ctx.view;
    if (!d.CR1_Detected) m.CR1_select.Visible = false;
    if (!d.CR2_Detected) m.CR2_select.Visible = false;
    if (!d.Sepex_Detected) m.Sepex_select.Visible = false;
    if (!d.SC_Detected) m.Scrubber_select.Visible = false;
    m.PM70A_select.Visible = false;
}

void ReceiveFrames(MonitorContext& ctx, const MonitorBuild&, TickPass& pass)
{
    pass.received = ctx.adapter.Receive(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, pass.frames,
                                        TickPass::Capacity, 100);
}

void ClearUnlessSendFailed(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    if (ctx.conn.SendFailed == 0) ctx.adapter.ClearBuffer(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel);
}

void ClearAlways(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    ctx.adapter.ClearBuffer(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel);
}

namespace {

int64_t Now()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

// A receive or look that found frames new: a silence counts from here.
void Heard(LinkLossState& link)
{
    link.silentSinceNs = link.lastLookNs = Now();
    link.lastLookHeard = true;
}

// A receive or look that found nothing new, for a build that counts time;
// true once the silence (LinkLossState::silentSinceNs) has lasted longer
// than the build's limit.
bool SilentTooLong(LinkLossState& link, const MonitorTick& tick)
{
    if (!tick.linkLossByTime) return false;
    const int64_t now = Now();
    const bool afterAGap = !link.lastLookNs || now - *link.lastLookNs > 2 * int64_t(tick.periodMs) * 1'000'000;
    if (!link.silentSinceNs || (link.lastLookHeard && afterAGap)) link.silentSinceNs = now;
    link.lastLookNs = now;
    link.lastLookHeard = false;
    return now - *link.silentSinceNs > LinkLossLimitNs(tick);
}

}  // namespace

void DispatchFrames(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass)
{
    if (pass.received <= 0) return;
    LinkLossState& link = ctx.state.link;
    link.no_data = 0;
    link.no_data_count = 0;
    if (build.tick.linkLossByTime) {
        // Frames a look between ticks has seen waiting are no news: the
        // silence counts from when they came.
        if (pass.received > link.waitingSeen)
            Heard(link);
        else
            SilentTooLong(link, build.tick);
        // What is still waiting now is old by the next look.
        link.waitingSeen = ctx.adapter.GetReceiveNum(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel);
    }
    const int32_t count = pass.received > TickPass::Capacity ? TickPass::Capacity : pass.received;
    for (int32_t i = 0; i < count; ++i) build.tick.dispatch.Run(ctx, pass.frames[i]);
}

void HandleLinkLoss(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass)
{
    if (pass.received > 0) return;
    LinkLossState& link = ctx.state.link;
    CanErrorRecord err{};
    ctx.adapter.ReadErrInfo(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &err);
    if (link.no_data_count < UINT16_MAX) ++link.no_data_count;
    link.waitingSeen = 0;
    // Both are asked: the silence's time is noted on every empty tick.
    const bool tooLong = SilentTooLong(link, build.tick);
    if (link.no_data_count > build.tick.linkLossAfterTicks || tooLong) link.no_data = 1;
    if (link.no_data != 1) return;
    if (build.tick.linkLost) build.tick.linkLost(ctx);
}

bool LinkLostNow(MonitorContext& ctx, const MonitorBuild& build)
{
    LinkLossState& link = ctx.state.link;
    if (link.no_data == 1) return true;
    if (!build.tick.linkLossByTime) return false;
    const int32_t waiting = ctx.adapter.GetReceiveNum(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel);
    const bool heard = waiting > link.waitingSeen;
    link.waitingSeen = waiting > 0 ? waiting : 0;
    if (heard) {
        Heard(link);
        return false;
    }
    if (!SilentTooLong(link, build.tick)) return false;
    link.no_data = 1;
    return true;
}

void NoticeAndForgetIdentity(MonitorContext& ctx)
{
    ui::AppendBounded(ctx.view.Text3, "接收: 无数据\r\n", NoticeLines);
    identity::ForgetIdentity(ctx);
    for (int i = 0; i < 60; ++i) ctx.adapter.ClearBuffer(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel);
}

void ReadErrorsOnEmptyTick(MonitorContext& ctx, const MonitorBuild&, TickPass& pass)
{
    if (pass.received > 0) return;
    CanErrorRecord err{};
    ctx.adapter.ReadErrInfo(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &err);
}

void RefreshDisplay(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    if (ctx.hooks.RefreshDisplay) ctx.hooks.RefreshDisplay();
}

}  // namespace diag
