// Off frames not known to have reached the machine, in one place: every way
// out of a test (its stop, "DIAGNOSTIC OFF", Frame2 going away, the cycle
// test's start, a lost link, the window's close) leaves its Off frames here.
// This file holds their state and decides what goes again and what is said;
// the output test's sender (DiagCommands.h) sends them and notes each outcome.
//
// Whether the machine is heard is the scrubber controller's own frames'
// business (MonitorState::heard, the build's watched controller): another
// node's frames, and frames queued before a moment, say nothing of it.
//
// - A frame the adapter refused goes again on every sequencer tick, whatever
//   the mode (Timer5 keeps running while frames are kept), until taken.
// - An output is off once the scrubber controller's page that carries its
//   state, received after the Off frame (and after the frame has surely
//   left the adapter), shows it off: only then is a frame done.
// - A frame taken while the machine is heard is kept quietly until that page
//   comes. Heard after it but not across it at the controller's own pace (a
//   silence straddled it), or not heard within the link-loss limit (the
//   machine is lost), it may have gone into a deaf machine; the page showing
//   the output still on, the machine missed it: either way it becomes one of
//   the next kind.
// - A frame sent while the machine is not heard (a lost link), or one of the
//   above, goes again once the machine is heard, and on every tick after
//   until the page after it shows its output off, for at most
//   kTicksHeardBound ticks; given up with the pages still showing outputs
//   on, the program's end is unfinished until pages show them off. Before
//   anything goes again the pages are read, those the looks between ticks
//   hold for the monitor's tick too: one after it already showing its
//   output off, it is done and goes no more.
// - A step of an Off command that sets a value (the deck's [03 40 01] in the
//   brush's Off) switches nothing off: its output's page after it, whatever
//   it shows, settles it.
// - Text2 gets a line while frames are refused or wait for the pages, and
//   one when they are gone.
// - While a refused one is kept, Off commands go without their pauses.
// - The window's close tries until kCloseRetryMs after it began, then says
//   what is left and goes on trying behind its box.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "connection/ControllerHeard.h"
#include "diag/monitor/MonitorBuild.h"
#include "diag/monitor/MonitorContext.h"
#include "editions/output-test/OutputCheck.h"

namespace output_test {

// The lines Text2 gets about them.
inline constexpr const char* kOffNotYet = "Outputs not switched off yet: sending again";
inline constexpr const char* kOffWhenAnswers = "Outputs will be switched off when the machine answers";
inline constexpr const char* kOffDone = "Outputs switched off";
inline constexpr const char* kOffUnconfirmed =
    "Off commands sent again, but the machine still shows outputs on. Switch the machine off.";
// What the close says when frames are left.
inline constexpr const char* kCloseRefused =
    "The outputs are not switched off: the adapter refused their Off commands. Switch the machine off.";
inline constexpr const char* kCloseUnheard =
    "The outputs may still be on: the machine has not answered since the link was lost. Switch the machine off.";
inline constexpr const char* kCloseShownOn =
    "The outputs are still on: the machine's pages after their Off commands show them on. Switch the machine off.";
inline constexpr const char* kCloseTitle = "ERROR";

// The scrubber controller's frames: its pages and replies, node 29.
connection::ControllerFrames ScrubberControllerFrames();

// Ticks after the machine is heard again during which frames sent into a
// lost link go again while its pages still show outputs on.
inline constexpr int kTicksHeardBound = 25;
// The close's retry after its own Off commands: rounds kCloseRoundPauseMs
// apart until kCloseRetryMs after the close began.
inline constexpr int kCloseRoundPauseMs = 200;
inline constexpr int kCloseRetryMs = 2000;
inline constexpr int kCloseRounds = kCloseRetryMs / kCloseRoundPauseMs;
// What the adapter did with one diagnostic frame (an Off frame when `off`),
// `sent` the moment right after its transmit: an On frame taken while the
// machine is heard supersedes a kept frame of its code; an Off frame is kept
// (refused, as one to send until taken, even one that waited for the
// machine's pages; taken while the machine is heard, until it answers;
// taken while it is not heard, or while one of its code waits for the
// pages, until the pages show the outputs off). Also notes the valve's last
// value.
void NoteDiagFrame(OutputCheck& c, uint8_t code, uint8_t value, bool taken, bool off, connection::FrameMoment sent,
                   int64_t sentNs);

// An Off frame the adapter refused is kept: the adapter is refusing.
bool OffRefused(const OutputCheck& c);

// Whether the machine is heard, judged at every tick and every look: lost
// once the scrubber controller goes unheard past the link-loss limit (as far
// as the program's receives and looks can tell: after it was kept from
// running, counted from its first look), heard again only once it has been
// heard since and is within the limit now. Then the frames kept for its
// answer are settled by the pages read so far.
void JudgeMachine(diag::MonitorContext& ctx);
// Not lost, and the scrubber controller heard within the link-loss limit
// now: what an On frame needs.
bool MachineHeardNow(diag::MonitorContext& ctx);
// The machine is not heard from now on (the monitor's link loss too).
void MachineLost(diag::MonitorContext& ctx);
// A tick step after the monitor's link loss: JudgeMachine.
void WatchLink(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);
// A scrubber page dispatched: where it stands in the adapter's order, when
// it was received and what it says, by its page number (the pages that judge
// the outputs off must come after the Off frames).
void NotePage(diag::MonitorContext& ctx, const CanFrameRecord& frame);

// The frames a sequencer tick sends again, the first thing of the tick, once
// the frames waiting for the machine's pages have been settled (given up
// when the pages show the outputs off, or after the bound; then watched).
std::vector<PendingOffFrame> FramesToSendAgain(diag::MonitorContext& ctx);
// Appends the line that says how things stand, when that changed.
void SayPendingOff(OutputCheck& c);

// The window's close. A round of its retry sends: the first, every frame not
// yet handed to the adapter since the close began (pending from before it)
// but those waiting for the machine's answer; the later ones, the frames the
// adapter refused, and those waiting for the pages while the machine is
// heard. Behind the close's box: the same as the later rounds.
std::vector<PendingOffFrame> CloseRoundFrames(const OutputCheck& c, bool first);
std::vector<PendingOffFrame> FramesBehindCloseBox(const OutputCheck& c);
// At the close and behind its box: the frames kept and the watch settled by
// the pages read so far that came after them (no bound: the box stands until
// they are, or it is answered; behind it the monitor's tick reads them
// again).
void SettleByPagesRead(diag::MonitorContext& ctx);
// Frames are left for the machine to answer (kept until their output's page
// after them comes).
bool AnswersAwaited(const OutputCheck& c);
// How long the pages that carry the outputs' states may take to come while
// the machine is heard: each of its ten pages once.
int64_t PagesWaitNs(const diag::MonitorContext& ctx);
// When the last frame kept for the machine's answer has waited PagesWaitNs;
// unset while none is kept.
std::optional<int64_t> AnswersDueNs(diag::MonitorContext& ctx);
// What the close says about what is left: kCloseRefused, kCloseUnheard (some
// frame not confirmed), kOffUnconfirmed (pages after every frame left still
// showing its output on, each sent again; or the watch), kCloseShownOn (the
// same, some frame sent only once), or null when nothing is.
const char* LeftAtClose(const OutputCheck& c);
// The owner of the end marked unfinished while pages still show outputs on.
const void* WatchOwner(const OutputCheck& c);

}  // namespace output_test
