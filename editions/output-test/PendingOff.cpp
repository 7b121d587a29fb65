#include "editions/output-test/PendingOff.h"

#include <algorithm>

#include "connection/ProgramEnd.h"
#include "diag/monitor/TickSteps.h"
#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"

namespace output_test {

using connection::FrameMoment;
using diag::MonitorContext;

namespace {

using Said = PendingOff::Said;

// The Output Information boxes that read "1" while an output the output
// test drives is on: brush, vacuum, squeegee and brush deck moving, pump,
// horn (the valve for customer 28), brake.
constexpr const char* kRunningBoxes[] = {"Text29", "Text33", "Text36", "Text39", "Text45", "Text48", "Text52"};

int64_t LimitNs(const MonitorContext& ctx)
{
    return diag::LinkLossLimitNs(ctx.build.tick);
}

FrameMoment Now(MonitorContext& ctx)
{
    return connection::MomentNow(ctx.state.heard, ctx.adapter, ctx.conn);
}

// Whether the boxes show every output off, read from a page image made whole
// of pages received after `since` (one from before, or the boxes blanked at
// a link loss, cannot tell).
bool PagesShowOutputsOff(MonitorContext& ctx, FrameMoment since)
{
    for (const auto& page : Own(ctx).check.pages)
        if (!page || page->before < since.before) return false;
    for (const char* name : kRunningBoxes)
        if (Own(ctx).OutputInformation(name)->Text != "0") return false;
    return true;
}

bool Is(const PendingOffFrame& f, Kept kept)
{
    return f.kept == kept;
}
bool Any(const OutputCheck& c, Kept kept)
{
    const auto& frames = c.pendingOff.frames;
    return std::any_of(frames.begin(), frames.end(), [kept](const PendingOffFrame& f) { return f.kept == kept; });
}

// The latest moment of the frames waiting for the pages: pages after it
// answer them all.
FrameMoment LatestWaiting(const PendingOff& p)
{
    FrameMoment latest;
    for (const PendingOffFrame& f : p.frames)
        if (Is(f, Kept::Pages)) latest.before = std::max(latest.before, f.moment.before);
    return latest;
}

void AppendLine(OutputCheck& c, const char* line)
{
    // "Exit Diagnostic Mode" ends without a line break.
    if (!c.test_error_message.empty() && !c.test_error_message.ends_with("\r\n")) c.test_error_message += "\r\n";
    c.test_error_message += line;
    c.test_error_message += "\r\n";
}

// Pages received since the watch began show every output off: the end is
// finished again.
void EndWatchWhenPagesShowOff(MonitorContext& ctx)
{
    PendingOff& p = Own(ctx).check.pendingOff;
    if (!p.watching || !PagesShowOutputsOff(ctx, p.watchedSince)) return;
    p.watching = false;
    connection::TakeBackEndUnfinished(WatchOwner(Own(ctx).check));
}

// Frames sent into a lost link, once the machine has been heard again: given
// up when pages received after them show the outputs off (a tick after they
// went again at the earliest), or after the bound; given up with the pages
// still showing outputs on, the end is unfinished and the pages are watched.
void SettleWaiting(MonitorContext& ctx, PendingOff& p)
{
    if (p.ticksHeard < 2) return;
    const bool off = PagesShowOutputsOff(ctx, LatestWaiting(p));
    if (!off && p.ticksHeard <= kTicksHeardBound) return;
    std::erase_if(p.frames, [](const PendingOffFrame& f) { return Is(f, Kept::Pages); });
    if (off) return;
    if (!p.watching) connection::MarkEndUnfinished(WatchOwner(Own(ctx).check));
    p.watching = true;
    p.watchedSince = Now(ctx);
}

// The frames kept for the machine's answer: heard across their moment, done;
// heard after it but not across it, or the machine lost, they wait for the
// pages. Across: the scrubber controller's frames before and after the frame
// no further apart than its own pace allows (two ticks at least) nor than the
// link-loss limit, so that an outage shorter than the limit that swallowed
// the frame is seen.
void SettleAnswers(MonitorContext& ctx)
{
    OutputCheck& c = Own(ctx).check;
    const connection::ControllerHeard& heard = ctx.state.heard;
    const int64_t limit = LimitNs(ctx);
    const int64_t twoTicks = int64_t(2) * ctx.build.tick.periodMs * 1'000'000;
    std::erase_if(c.pendingOff.frames, [&](const PendingOffFrame& f) {
        return Is(f, Kept::Answer) && heard.HeardAcrossAtPace(f.moment, twoTicks, limit);
    });
    for (PendingOffFrame& f : c.pendingOff.frames)
        if (Is(f, Kept::Answer) && (c.linkDown || heard.HeardSince(f.moment))) f.kept = Kept::Pages;
}

}  // namespace

connection::ControllerFrames ScrubberControllerFrames()
{
    return {{protocol::IdHeartbeatPage, protocol::IdServiceReply, protocol::IdIdentityReply, protocol::IdIdentityExtra},
            protocol::NodeScrubber};
}

void NoteDiagFrame(OutputCheck& c, uint8_t code, uint8_t value, bool taken, bool off, FrameMoment sent)
{
    // The valve's 0 counts only when the machine hears it: ValveOffIfOn
    // then still sends its own, kept until the machine is heard.
    if (taken && code == protocol::DiagOutputValve && (value != 0 || !c.linkDown)) c.lastValveValue = value;
    auto& frames = c.pendingOff.frames;
    const auto it = std::find_if(frames.begin(), frames.end(), [code](const auto& f) { return f.code == code; });
    if (!off) {
        // An On frame of a command the machine heard supersedes what was
        // kept of its code.
        if (taken && !c.linkDown && IsOnFrame(value) && it != frames.end()) frames.erase(it);
        return;
    }
    // Refused, it was not taken whatever it waited for: it goes again until
    // the adapter takes it. Taken while the machine is not heard, or while
    // one of its code waits for the pages, it waits for them (for pages
    // after the first that went); else for the machine's answer.
    const bool waiting = it != frames.end() && Is(*it, Kept::Pages);
    PendingOffFrame kept{code, value, Kept::Refused, sent, c.closed};
    if (taken) kept.kept = waiting || c.linkDown ? Kept::Pages : Kept::Answer;
    if (taken && waiting) kept.moment = it->moment;
    if (it != frames.end())
        *it = kept;
    else
        frames.push_back(kept);
}

bool OffRefused(const OutputCheck& c)
{
    return Any(c, Kept::Refused);
}

void MachineLost(MonitorContext& ctx)
{
    OutputCheck& c = Own(ctx).check;
    if (!c.linkDown) c.lostAt = Now(ctx);
    c.linkDown = true;
    c.linkLostSinceTick = true;
    c.pendingOff.ticksHeard = 0;
}

void JudgeMachine(MonitorContext& ctx)
{
    OutputCheck& c = Own(ctx).check;
    if (!c.linkDown && diag::WatchedSilentPast(ctx, LimitNs(ctx)))
        MachineLost(ctx);
    else if (c.linkDown && !diag::WatchedUnheardPast(ctx, LimitNs(ctx)) && ctx.state.heard.HeardSince(c.lostAt))
        c.linkDown = false;
    SettleAnswers(ctx);
}

bool MachineHeardNow(MonitorContext& ctx)
{
    return !Own(ctx).check.linkDown && !diag::WatchedUnheardPast(ctx, LimitNs(ctx));
}

void WatchLink(MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass&)
{
    JudgeMachine(ctx);
}

void NotePage(MonitorContext& ctx, const CanFrameRecord& frame)
{
    const int page = frame.Payload[1];
    if (frame.Payload[0] != protocol::NodeScrubber || page < 1 || page > 10) return;
    Own(ctx).check.pages[std::size_t(page - 1)] = ctx.state.dispatching;
}

std::vector<PendingOffFrame> FramesToSendAgain(MonitorContext& ctx)
{
    OutputCheck& c = Own(ctx).check;
    PendingOff& p = c.pendingOff;
    if (!Any(c, Kept::Pages))
        p.ticksHeard = 0;
    else if (!c.linkDown) {
        ++p.ticksHeard;
        SettleWaiting(ctx, p);
    }
    EndWatchWhenPagesShowOff(ctx);
    std::vector<PendingOffFrame> out;
    for (const PendingOffFrame& f : p.frames)
        if (Is(f, Kept::Refused) || (Is(f, Kept::Pages) && !c.linkDown)) out.push_back(f);  // not into the silence
    return out;
}

void SayPendingOff(OutputCheck& c)
{
    PendingOff& p = c.pendingOff;
    Said now = Said::Nothing;
    if (Any(c, Kept::Pages))
        now = Said::WhenAnswers;
    else if (Any(c, Kept::Refused))
        now = Said::NotYet;
    else if (!p.frames.empty())
        return;  // only frames the machine is yet to answer: what was said stands
    else if (p.watching)
        now = Said::StillOn;
    if (now == p.said) return;
    switch (now) {
    case Said::Nothing: AppendLine(c, kOffDone); break;
    case Said::NotYet: AppendLine(c, kOffNotYet); break;
    case Said::WhenAnswers: AppendLine(c, kOffWhenAnswers); break;
    case Said::StillOn: AppendLine(c, kOffUnconfirmed); break;
    }
    p.said = now;
}

std::vector<PendingOffFrame> CloseRoundFrames(const OutputCheck& c, bool first)
{
    std::vector<PendingOffFrame> out;
    for (const PendingOffFrame& f : c.pendingOff.frames) {
        if (Is(f, Kept::Answer)) continue;  // taken by a machine that was heard: its answer is awaited
        if (first ? !f.sentInClose : Is(f, Kept::Refused) || !c.linkDown) out.push_back(f);
    }
    return out;
}

std::vector<PendingOffFrame> FramesBehindCloseBox(const OutputCheck& c)
{
    return CloseRoundFrames(c, false);
}

void SettleByPagesRead(MonitorContext& ctx)
{
    PendingOff& p = Own(ctx).check.pendingOff;
    if (Any(Own(ctx).check, Kept::Pages) && PagesShowOutputsOff(ctx, LatestWaiting(p)))
        std::erase_if(p.frames, [](const PendingOffFrame& f) { return Is(f, Kept::Pages); });
    EndWatchWhenPagesShowOff(ctx);
}

bool AnswersAwaited(const OutputCheck& c)
{
    return Any(c, Kept::Answer);
}

const char* LeftAtClose(const OutputCheck& c)
{
    const auto& frames = c.pendingOff.frames;
    if (frames.empty()) return c.pendingOff.watching ? kOffUnconfirmed : nullptr;
    return OffRefused(c) ? kCloseRefused : kCloseUnheard;
}

const void* WatchOwner(const OutputCheck& c)
{
    return &c.pendingOff;
}

}  // namespace output_test
