#include "editions/output-test/PendingOff.h"

#include <algorithm>

#include "connection/ProgramEnd.h"
#include "diag/monitor/TickSteps.h"
#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "ui/Clock.h"

namespace output_test {

using connection::FrameMoment;
using diag::MonitorContext;

namespace {

using Said = PendingOff::Said;

// Where the scrubber controller's pages carry each output's state: the
// element of its page image (element i travels in page i / 6 + 1, byte
// D(2 + i % 6)) and the bits that read 1 while the output is on (the
// actuators' direction: any value above 0).
struct Carrier {
    uint8_t code;
    uint8_t element;
    uint8_t mask;
};
constexpr Carrier kCarriers[] = {
    {protocol::DiagOutputPump, 5, 0x08},            // "AUX2 ON"
    {protocol::DiagOutputValve, 6, 0x04},           // "VALVE ON"
    {protocol::DiagOutputVacuum, 5, 0x02},          // "VACUUM ON"
    {protocol::DiagOutputBrushPressure, 27, 0xFF},  // the scrub deck's direction
    {protocol::DiagOutputBrush, 5, 0x01},           // "BRUSH ON"
    {protocol::DiagOutputSqueegee, 28, 0xFF},       // the squeegee's direction
    {protocol::DiagOutputBrake, 4, 0x80},           // "BRAKE ON"
    {protocol::DiagOutputAlarm, 6, 0x08},           // "ALARM ON"
};

const Carrier* CarrierOf(uint8_t code)
{
    for (const Carrier& k : kCarriers)
        if (k.code == code) return &k;
    return nullptr;
}

int64_t LimitNs(const MonitorContext& ctx)
{
    return diag::LinkLossLimitNs(ctx.build.tick);
}

FrameMoment Now(MonitorContext& ctx)
{
    return connection::MomentNow(ctx.state.heard, ctx.adapter, ctx.conn);
}

// What the page that carries the output's state says of it, if one received
// after the command has come.
enum class PageSays { Nothing, Off, On };
PageSays CarrierAfter(const OutputCheck& c, const Carrier& k, const connection::SentMoment& since)
{
    const auto& page = c.pages[k.element / 6];
    if (!page || !connection::ControllerHeard::CountsAfter(page->at, page->receivedNs, since)) return PageSays::Nothing;
    return page->elements[k.element % 6] & k.mask ? PageSays::On : PageSays::Off;
}

// What the pages after a kept frame say of it: Off once its output's page
// after it shows the output off; On while it shows it on. A step of an Off
// command that sets a value (the deck's [03 40 01] as the brush's Off raises
// it) switches nothing off: its output's page after it, whatever it shows,
// is the machine's word on it (took it, or the output is off), and going
// again would switch nothing off either.
PageSays KeptFrameSays(const OutputCheck& c, const Carrier& k, const PendingOffFrame& f)
{
    const PageSays says = CarrierAfter(c, k, f.Sent());
    return says == PageSays::On && IsOnFrame(f.value) ? PageSays::Off : says;
}

// Every output's page received after `since` shows it off.
bool PagesShowOutputsOff(const OutputCheck& c, const connection::SentMoment& since)
{
    return std::all_of(std::begin(kCarriers), std::end(kCarriers),
                       [&](const Carrier& k) { return CarrierAfter(c, k, since) == PageSays::Off; });
}

// A scrubber page at `at` in the adapter's order becomes its number's latest,
// unless one as late is noted already (a held page noted before its
// dispatch).
void NotePageAt(MonitorContext& ctx, const CanFrameRecord& frame, FrameMoment at)
{
    const int page = frame.Payload[1];
    if (frame.Payload[0] != protocol::NodeScrubber || page < 1 || page > 10 || frame.PayloadLength < 8) return;
    std::optional<OutputCheck::PageSeen>& slot = Own(ctx).check.pages[std::size_t(page - 1)];
    if (slot && slot->at.before >= at.before) return;
    OutputCheck::PageSeen seen{at, ctx.state.heard.ReceivedNoEarlierThan(at).value_or(INT64_MIN), {}};
    std::copy_n(frame.Payload + 2, seen.elements.size(), seen.elements.begin());
    slot = seen;
}

// The pages that the looks between ticks took and hold for the next receive
// tick (a test's presses and pauses keep it from running): they are the
// machine's word as much as dispatched ones, so what they show counts before
// anything is judged or sent again.
void NoteHeldPages(MonitorContext& ctx)
{
    const diag::HeldFrames& held = ctx.state.held;
    for (std::size_t i = 0; i < held.frames.size(); ++i) {
        const CanFrameRecord& f = held.frames[i];
        if (f.Identifier == protocol::IdHeartbeatPage && protocol::IsControllerFrame(f))
            NotePageAt(ctx, f, {held.first.before + uint64_t(i)});
    }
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

void AppendLine(OutputCheck& c, const char* line)
{
    // "Exit Diagnostic Mode" ends without a line break.
    if (!c.test_error_message.empty() && !c.test_error_message.ends_with("\r\n")) c.test_error_message += "\r\n";
    c.test_error_message += line;
    c.test_error_message += "\r\n";
}

// Pages received since the watch began show every output off: the end is
// finished again.
void EndWatchWhenPagesShowOff(OutputCheck& c)
{
    PendingOff& p = c.pendingOff;
    if (!p.watching || !PagesShowOutputsOff(c, p.watchedSince)) return;
    p.watching = false;
    connection::TakeBackEndUnfinished(WatchOwner(c));
}

// The frames kept for the pages whose output's page after them shows it off
// are done (one whose output no page carries: once the pages after it, all
// of them, show every output off).
void SettleByPages(OutputCheck& c)
{
    std::erase_if(c.pendingOff.frames, [&c](const PendingOffFrame& f) {
        if (!Is(f, Kept::Pages)) return false;
        const Carrier* k = CarrierOf(f.code);
        return k ? KeptFrameSays(c, *k, f) == PageSays::Off : PagesShowOutputsOff(c, f.Sent());
    });
}

// Frames kept for the pages, once the machine has been heard again: done
// when their output's page after them shows it off (before they would go
// again, too), given up after the bound; given up with a page
// still showing an output on, the end is unfinished and the pages are
// watched.
void SettleWaiting(MonitorContext& ctx, PendingOff& p)
{
    OutputCheck& c = Own(ctx).check;
    SettleByPages(c);
    if (!Any(c, Kept::Pages) || p.ticksHeard <= kTicksHeardBound) return;
    std::erase_if(p.frames, [](const PendingOffFrame& f) { return Is(f, Kept::Pages); });
    if (!p.watching) connection::MarkEndUnfinished(WatchOwner(c));
    p.watching = true;
    p.watchedSince = connection::Sent(Now(ctx), ui::CurrentClock().MonotonicNanoseconds());
}

// The frames kept for the machine's answer: its page after one that carries
// the output's state shows it off, done; shows it on, the frame goes again
// at the sequencer's pace until one shows it off. The scrubber controller's
// frames around it decide how soon it goes again: heard after it but not
// across it at its own pace (its frames before and after no further apart
// than its pace allows, two ticks at least, nor than the link-loss limit:
// a silence may have swallowed it), or the machine lost, it goes again as
// soon as the machine is heard. (An output whose state no page carried
// would be done once heard across.)
void SettleAnswers(MonitorContext& ctx)
{
    NoteHeldPages(ctx);
    OutputCheck& c = Own(ctx).check;
    const connection::ControllerHeard& heard = ctx.state.heard;
    const int64_t limit = LimitNs(ctx);
    const int64_t twoTicks = int64_t(2) * ctx.build.tick.periodMs * 1'000'000;
    std::erase_if(c.pendingOff.frames, [&](PendingOffFrame& f) {
        if (!Is(f, Kept::Answer)) return false;
        const Carrier* k = CarrierOf(f.code);
        if (!k) return heard.HeardAcrossAtPace(f.Sent(), twoTicks, limit);
        switch (KeptFrameSays(c, *k, f)) {
        case PageSays::Off: return true;
        case PageSays::On:
            f.kept = Kept::Pages;
            f.shownOn = true;
            return false;
        case PageSays::Nothing: break;
        }
        // Judged once, as soon as the controller is heard after it.
        if (f.heardAcross || c.linkDown) {
            if (c.linkDown) f.kept = Kept::Pages;
        } else if (heard.HeardSince(f.Sent())) {
            f.heardAcross = heard.HeardAcrossAtPace(f.Sent(), twoTicks, limit);
            if (!f.heardAcross) f.kept = Kept::Pages;
        }
        return false;
    });
}

}  // namespace

connection::ControllerFrames ScrubberControllerFrames()
{
    return {{protocol::IdHeartbeatPage, protocol::IdServiceReply, protocol::IdIdentityReply, protocol::IdIdentityExtra},
            protocol::NodeScrubber};
}

void NoteDiagFrame(OutputCheck& c, uint8_t code, uint8_t value, bool taken, bool off, FrameMoment sent, int64_t sentNs)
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
    PendingOffFrame kept{code, value, Kept::Refused, sent, sentNs, c.closed};
    kept.wentAgain = it != frames.end() && it->value == value;
    if (taken) kept.kept = waiting || c.linkDown ? Kept::Pages : Kept::Answer;
    if (taken && waiting) {
        kept.moment = it->moment;
        kept.sentNs = it->sentNs;
        kept.shownOn = it->shownOn;
    }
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
    NotePageAt(ctx, frame, ctx.state.dispatching);
}

std::vector<PendingOffFrame> FramesToSendAgain(MonitorContext& ctx)
{
    NoteHeldPages(ctx);
    OutputCheck& c = Own(ctx).check;
    PendingOff& p = c.pendingOff;
    if (!Any(c, Kept::Pages))
        p.ticksHeard = 0;
    else if (!c.linkDown) {
        ++p.ticksHeard;
        SettleWaiting(ctx, p);
    }
    EndWatchWhenPagesShowOff(c);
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
    SettleAnswers(ctx);
    SettleByPages(Own(ctx).check);
    EndWatchWhenPagesShowOff(Own(ctx).check);
}

bool AnswersAwaited(const OutputCheck& c)
{
    return Any(c, Kept::Answer);
}

const char* LeftAtClose(const OutputCheck& c)
{
    const auto& frames = c.pendingOff.frames;
    if (frames.empty()) return c.pendingOff.watching ? kOffUnconfirmed : nullptr;
    if (OffRefused(c)) return kCloseRefused;
    // Every one left answered by a page that still showed its output on:
    // sent again, or only once (its page came after the close stopped
    // sending).
    const bool shownOn = std::all_of(frames.begin(), frames.end(), [](const PendingOffFrame& f) { return f.shownOn; });
    if (!shownOn) return kCloseUnheard;
    const bool again = std::all_of(frames.begin(), frames.end(), [](const PendingOffFrame& f) { return f.wentAgain; });
    return again ? kOffUnconfirmed : kCloseShownOn;
}

int64_t PagesWaitNs(const MonitorContext& ctx)
{
    // Ten pages, none further apart than the link-loss limit while the
    // machine is heard; the last received when the Off frame has surely left
    // the adapter, and taken within a tick.
    return 10 * LimitNs(ctx) + connection::kLeavesAdapterNs + int64_t(ctx.build.tick.periodMs) * 1'000'000;
}

std::optional<int64_t> AnswersDueNs(MonitorContext& ctx)
{
    std::optional<int64_t> due;
    for (const PendingOffFrame& f : Own(ctx).check.pendingOff.frames)
        if (Is(f, Kept::Answer)) due = std::max(due.value_or(INT64_MIN), f.sentNs + PagesWaitNs(ctx));
    return due;
}

const void* WatchOwner(const OutputCheck& c)
{
    return &c.pendingOff;
}

}  // namespace output_test
