#include "diag/monitor/TickSteps.h"

#include <algorithm>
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

namespace {

int64_t Now()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

}  // namespace

void ReceiveFrames(MonitorContext& ctx, const MonitorBuild&, TickPass& pass)
{
    HeldFrames& held = ctx.state.held;
    const int32_t fromHold = int32_t(std::min<std::size_t>(held.frames.size(), TickPass::Capacity));
    pass.first = fromHold > 0 ? held.first : ctx.state.heard.Moment(0);
    std::copy_n(held.frames.begin(), fromHold, pass.frames);
    held.frames.erase(held.frames.begin(), held.frames.begin() + fromHold);
    held.first.before += uint64_t(fromHold);
    const int32_t room = TickPass::Capacity - fromHold;
    if (room == 0) {
        pass.received = fromHold;
        return;
    }
    const int32_t got =
        ctx.adapter.Receive(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, pass.frames + fromHold, room, 100);
    pass.fresh = std::clamp(got, 0, room);
    ctx.state.heard.Took(pass.frames + fromHold, pass.fresh, Now());
    pass.received = fromHold > 0 ? fromHold + pass.fresh : got;
}

void ClearReceived(MonitorContext& ctx)
{
    ctx.state.held.Clear();
    connection::TakeAndClearQueue(ctx.state.heard, ctx.adapter, ctx.conn, Now());
}

void ClearUnlessSendFailed(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    if (ctx.conn.SendFailed == 0) ClearReceived(ctx);
}

void ClearAlways(MonitorContext& ctx, const MonitorBuild&, TickPass&)
{
    ClearReceived(ctx);
}

namespace {

// A receive or look that found frames new: a silence counts from here.
// Whether nothing received or looked for longer than two ticks before now:
// the program was kept from running, and frames may still be on their way.
// A silence as far as the program can tell begins again at such a look
// (LinkLossState::lookingSinceNs).
bool AfterAGap(LinkLossState& link, const MonitorTick& tick, int64_t now)
{
    const bool gap = !link.lastLookNs || now - *link.lastLookNs > 2 * int64_t(tick.periodMs) * 1'000'000;
    if (gap) link.lookingSinceNs = now;
    return gap;
}

void Heard(LinkLossState& link, const MonitorTick& tick)
{
    const int64_t now = Now();
    AfterAGap(link, tick, now);
    link.silentSinceNs = link.lastLookNs = now;
    link.lastLookHeard = true;
}

// A receive or look that found nothing new, for a build that counts time;
// true once the silence (LinkLossState::silentSinceNs) has lasted longer
// than the build's limit.
bool SilentTooLong(LinkLossState& link, const MonitorTick& tick)
{
    if (!tick.linkLossByTime) return false;
    const int64_t now = Now();
    const bool afterAGap = AfterAGap(link, tick, now);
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
        // Frames a look between ticks held are no news: the silence counts
        // from the look that took them.
        if (pass.fresh > 0)
            Heard(link, build.tick);
        else
            SilentTooLong(link, build.tick);
    }
    const int32_t count = pass.received > TickPass::Capacity ? TickPass::Capacity : pass.received;
    for (int32_t i = 0; i < count; ++i) {
        ctx.state.dispatching = {pass.first.before + uint64_t(i)};
        build.tick.dispatch.Run(ctx, pass.frames[i]);
    }
}

void HandleLinkLoss(MonitorContext& ctx, const MonitorBuild& build, TickPass& pass)
{
    if (pass.received > 0) return;
    LinkLossState& link = ctx.state.link;
    CanErrorRecord err{};
    ctx.adapter.ReadErrInfo(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &err);
    if (link.no_data_count < UINT16_MAX) ++link.no_data_count;
    // Both are asked: the silence's time is noted on every empty tick.
    const bool tooLong = SilentTooLong(link, build.tick);
    if (link.no_data_count > build.tick.linkLossAfterTicks || tooLong) link.no_data = 1;
    if (link.no_data != 1) return;
    if (build.tick.linkLost) build.tick.linkLost(ctx);
}

namespace {

// The frames waiting in the adapter into the hold, as many as it has room
// for; returns whether any were waiting.
bool TakeWaiting(MonitorContext& ctx)
{
    const int32_t waiting = connection::QueuedFrames(ctx.adapter, ctx.conn);
    if (waiting <= 0) return false;
    HeldFrames& held = ctx.state.held;
    const int32_t room = int32_t(HeldFrames::kBound - std::min(held.frames.size(), HeldFrames::kBound));
    const int32_t asked = std::min(waiting, room);
    if (asked == 0) return true;
    if (held.frames.empty()) held.first = ctx.state.heard.Moment(0);
    const std::size_t at = held.frames.size();
    // One record more than asked for, as the tick's array has.
    held.frames.resize(at + std::size_t(asked) + 1);
    const int32_t kept =
        connection::TakeQueued(ctx.state.heard, ctx.adapter, ctx.conn, held.frames.data() + at, asked, Now());
    held.frames.resize(at + std::size_t(kept));
    return true;
}

}  // namespace

bool LinkLostNow(MonitorContext& ctx, const MonitorBuild& build)
{
    LinkLossState& link = ctx.state.link;
    const bool heard = TakeWaiting(ctx);
    if (!build.tick.linkLossByTime) return link.no_data == 1;
    if (heard) {
        Heard(link, build.tick);
    } else if (link.no_data != 1 && SilentTooLong(link, build.tick)) {
        link.no_data = 1;
    }
    return link.no_data == 1;
}

void DispatchHeldFrames(MonitorContext& ctx, const MonitorBuild& build)
{
    std::vector<CanFrameRecord> frames;
    frames.swap(ctx.state.held.frames);
    const connection::FrameMoment first = ctx.state.held.first;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ctx.state.dispatching = {first.before + uint64_t(i)};
        build.tick.dispatch.Run(ctx, frames[i]);
    }
}

bool WatchedUnheardPast(const MonitorContext& ctx, int64_t boundNs)
{
    const std::optional<int64_t> last = ctx.state.heard.LastHeardNs();
    return !last || Now() - *last > boundNs;
}

bool WatchedSilentPast(const MonitorContext& ctx, int64_t boundNs)
{
    const std::optional<int64_t> last = ctx.state.heard.LastHeardNs();
    if (!last) return true;
    const int64_t from = std::max(*last, ctx.state.link.lookingSinceNs.value_or(*last));
    return Now() - from > boundNs;
}

void NoticeAndForgetIdentity(MonitorContext& ctx)
{
    ui::AppendBounded(ctx.view.Text3, "接收: 无数据\r\n", NoticeLines);
    identity::ForgetIdentity(ctx);
    for (int i = 0; i < 60; ++i) ClearReceived(ctx);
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
