#include "editions/output-test/PendingOff.h"

#include <algorithm>

#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"

namespace output_test {

using diag::MonitorContext;

namespace {

using Said = PendingOff::Said;

// The Output Information boxes that read "1" while an output the output
// test drives is on: brush, vacuum, squeegee and brush deck moving, pump,
// horn (the valve for customer 28), brake.
constexpr const char* kRunningBoxes[] = {"Text29", "Text33", "Text36", "Text39", "Text45", "Text48", "Text52"};

bool PagesShowOutputsOff(MonitorContext& ctx)
{
    for (const char* name : kRunningBoxes)
        if (Own(ctx).OutputInformation(name)->Text != "0") return false;  // on, or not read since the link came back
    return true;
}

bool Waiting(const PendingOffFrame& f)
{
    return f.untilPagesShowOff;
}

void AppendLine(OutputCheck& c, const char* line)
{
    // "Exit Diagnostic Mode" ends without a line break.
    if (!c.test_error_message.empty() && !c.test_error_message.ends_with("\r\n")) c.test_error_message += "\r\n";
    c.test_error_message += line;
    c.test_error_message += "\r\n";
}

// Frames sent into a lost link, once the machine has been heard again: given
// up when its pages show the outputs off (a tick after they went again, so
// that the pages are the machine's answer), or after the bound.
void SettleWaiting(MonitorContext& ctx, PendingOff& p)
{
    if (p.ticksHeard < 2) return;
    const bool off = PagesShowOutputsOff(ctx);
    if (!off && p.ticksHeard <= kTicksHeardBound) return;
    p.unconfirmed = !off;
    std::erase_if(p.frames, Waiting);
}

}  // namespace

void NoteDiagFrame(OutputCheck& c, uint8_t code, uint8_t value, bool taken, bool off)
{
    // The valve's 0 counts only when the machine hears it: ValveOffIfOn
    // then still sends its own, kept until the machine is heard.
    if (taken && code == protocol::DiagOutputValve && (value != 0 || !c.linkDown)) c.lastValveValue = value;
    auto& frames = c.pendingOff.frames;
    const auto it = std::find_if(frames.begin(), frames.end(), [code](const auto& f) { return f.code == code; });
    const bool waiting = it != frames.end() && it->untilPagesShowOff;
    if (taken && !c.linkDown && !(off && waiting)) {
        // Reached the machine, or superseded by a command it heard.
        if (it != frames.end()) frames.erase(it);
        return;
    }
    if (!off) return;
    // Refused, it was not taken whatever it waited for: it goes again until
    // the adapter takes it. Taken while the machine is not heard, or while it
    // waits for the pages, it waits for them.
    const PendingOffFrame kept{code, value, taken && (waiting || c.linkDown), c.closed};
    if (it != frames.end())
        *it = kept;
    else
        frames.push_back(kept);
}

bool OffRefused(const OutputCheck& c)
{
    const auto& frames = c.pendingOff.frames;
    return std::any_of(frames.begin(), frames.end(), [](const PendingOffFrame& f) { return !Waiting(f); });
}

std::vector<PendingOffFrame> FramesToSendAgain(MonitorContext& ctx)
{
    OutputCheck& c = Own(ctx).check;
    PendingOff& p = c.pendingOff;
    if (std::none_of(p.frames.begin(), p.frames.end(), Waiting))
        p.ticksHeard = 0;
    else if (!c.linkDown) {
        ++p.ticksHeard;
        SettleWaiting(ctx, p);
    }
    std::vector<PendingOffFrame> out;
    for (const PendingOffFrame& f : p.frames)
        if (!(f.untilPagesShowOff && c.linkDown)) out.push_back(f);  // not into the silence
    return out;
}

void SayPendingOff(OutputCheck& c)
{
    PendingOff& p = c.pendingOff;
    const Said now = p.frames.empty()                                         ? Said::Nothing
                     : std::any_of(p.frames.begin(), p.frames.end(), Waiting) ? Said::WhenAnswers
                                                                              : Said::NotYet;
    if (now == p.said) return;
    if (now == Said::Nothing)
        AppendLine(c, p.unconfirmed ? kOffUnconfirmed : kOffDone);
    else
        AppendLine(c, now == Said::NotYet ? kOffNotYet : kOffWhenAnswers);
    p.said = now;
    p.unconfirmed = false;
}

void MachineLost(OutputCheck& c)
{
    c.linkDown = true;
    c.linkLostSinceTick = true;
    c.pendingOff.ticksHeard = 0;
}

void WatchLink(MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass& pass)
{
    if (pass.received > 0) Own(ctx).check.linkDown = false;
}

std::vector<PendingOffFrame> CloseRoundFrames(const OutputCheck& c, bool first)
{
    std::vector<PendingOffFrame> out;
    for (const PendingOffFrame& f : c.pendingOff.frames)
        if (first ? !f.sentInClose : !Waiting(f)) out.push_back(f);
    return out;
}

std::vector<PendingOffFrame> FramesBehindCloseBox(const OutputCheck& c)
{
    std::vector<PendingOffFrame> out;
    for (const PendingOffFrame& f : c.pendingOff.frames)
        if (!Waiting(f) || !c.linkDown) out.push_back(f);
    return out;
}

bool CloseRoundOver(OutputCheck& c)
{
    auto& frames = c.pendingOff.frames;
    if (!c.linkDown) std::erase_if(frames, Waiting);
    return std::all_of(frames.begin(), frames.end(), Waiting);
}

const char* LeftAtClose(const OutputCheck& c)
{
    const auto& frames = c.pendingOff.frames;
    if (frames.empty()) return nullptr;
    return std::all_of(frames.begin(), frames.end(), Waiting) ? kCloseUnheard : kCloseRefused;
}

}  // namespace output_test
