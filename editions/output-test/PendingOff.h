// Off frames not known to have reached the machine, in one place: every way
// out of a test (its stop, "DIAGNOSTIC OFF", Frame2 going away, the cycle
// test's start, a lost link, the window's close) leaves its Off frames here.
// This file holds their state and decides what goes again and what is said;
// the output test's sender (DiagCommands.h) sends them and notes each outcome.
//
// - A frame the adapter refused goes again on every sequencer tick, whatever
//   the mode (Timer5 keeps running while frames are pending), until taken.
// - A frame sent while the machine is not heard (a lost link) is kept even
//   when taken: it goes again once the machine is heard, and on every tick
//   after until the machine's pages show its outputs off, for at most
//   kTicksHeardBound ticks.
// - Text2 gets a line while frames are pending and one when they are gone.
// - While a refused one is pending, Off commands go without their pauses.
// - The window's close tries until kCloseRetryMs after it began, then says
//   what is left and goes on trying behind its box.
#pragma once

#include <cstdint>
#include <vector>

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
inline constexpr const char* kCloseTitle = "ERROR";

// Ticks after the machine is heard again during which frames sent into a
// lost link go again while its pages still show outputs on.
inline constexpr int kTicksHeardBound = 25;
// The close's retry after its own Off commands: rounds kCloseRoundPauseMs
// apart until kCloseRetryMs after the close began.
inline constexpr int kCloseRoundPauseMs = 200;
inline constexpr int kCloseRetryMs = 2000;
inline constexpr int kCloseRounds = kCloseRetryMs / kCloseRoundPauseMs;
// What the adapter did with one diagnostic frame (an Off frame when `off`):
// a frame taken while the machine is heard supersedes a pending one of its
// code; an Off frame refused, or taken while the machine is not heard, is
// kept (refused, as one to send until taken, even one that waited for the
// machine's pages). Also notes the valve's last value.
void NoteDiagFrame(OutputCheck& c, uint8_t code, uint8_t value, bool taken, bool off);

// An Off frame the adapter refused is pending: the adapter is refusing.
bool OffRefused(const OutputCheck& c);

// The frames a sequencer tick sends again, the first thing of the tick, once
// the frames waiting for the machine's pages have been settled (given up
// when the pages show the outputs off, or after the bound).
std::vector<PendingOffFrame> FramesToSendAgain(diag::MonitorContext& ctx);
// Appends the line that says how things stand, when that changed.
void SayPendingOff(OutputCheck& c);

// The machine is not heard: the monitor found the link lost (its tick's
// link-loss reset, or its look between the sequencer's presses).
void MachineLost(OutputCheck& c);
// A tick step after the monitor's link loss: frames mean the machine is heard.
void WatchLink(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass& pass);

// The window's close. A round of its retry sends: the first, every frame not
// yet handed to the adapter since the close began (pending from before it);
// the later ones, the frames the adapter refused (a frame sent into a lost
// link goes once). Behind the close's box: the refused ones, and those sent
// into a lost link once the machine is heard.
std::vector<PendingOffFrame> CloseRoundFrames(const OutputCheck& c, bool first);
std::vector<PendingOffFrame> FramesBehindCloseBox(const OutputCheck& c);
// After a round: frames taken by a machine that is heard are done (its pages
// are not read any more). Returns whether there is nothing more to try now:
// nothing left, or only frames waiting for a machine that is not heard.
bool CloseRoundOver(OutputCheck& c);
// What the close says about the frames left: kCloseRefused, kCloseUnheard,
// or null when none is left.
const char* LeftAtClose(const OutputCheck& c);

}  // namespace output_test
