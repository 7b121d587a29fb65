// The output test of the output-test build: diagnostic mode on and off, the
// six test starters, the sequencer tick on Timer5, the stop that switches a
// running test's outputs off, and the close step.
#pragma once

#include <span>

#include "diag/monitor/MonitorContext.h"
#include "editions/output-test/OutputCheck.h"

namespace output_test {

// "DIAGNOSTIC ON" (Command2).
void DiagnosticOn(diag::MonitorContext& ctx);
// "DIAGNOSTIC OFF" (Hearbeat_to_MC): stops a running test, then leaves the mode.
void DiagnosticOff(diag::MonitorContext& ctx);

struct Starter {
    const char* name;
    const char* caption;  // "&&" shows as one "&"
    TestStep step;
    int left, top, width;  // twips inside Frame2, 615 high
};
// The six test buttons.
std::span<const Starter> Starters();
// A starter's click: acts only when its guard holds.
void StartTest(diag::MonitorContext& ctx, TestStep step);

// A step other than 0 or any start flag set.
bool TestRunning(const OutputCheck& check);
// Presses the Off work of every group switched on, the valve back to 0,
// clears the step, counters and start flags, and appends the reason and
// CR LF to the message when given. Sets no result flag.
void StopTest(diag::MonitorContext& ctx, const char* reason);

// Timer5's tick (DiagnosticSequencer): first a look at the link, then the
// kept Off frames again (PendingOff.h), then, in the mode only, the tick
// frame and the step.
void SequencerTick(diag::MonitorContext& ctx);

// Called before Frame2 is hidden or disabled: in diagnostic mode it leaves the
// mode as "DIAGNOSTIC OFF" does, since nothing brings the frame back.
void BeforeFrame2Goes(diag::MonitorContext& ctx);

// The window's close, before the adapter is closed: the five Off commands
// (their On frame only while the scrubber controller is heard), the valve
// back to 0, the kept Off frames again until kCloseRetryMs after the close
// began and the machine's answers (its pages) looked for until then, or
// until the pages answering its last frames can have come; then the error
// output and a
// box say what is not confirmed (connection::SayEndUnfinished: the
// program's end is unfinished from then on), and the frames go on being sent
// behind the box until it is answered or they are confirmed, when the end is
// finished again and the box goes by itself. The state cleared.
void CloseStep(diag::MonitorContext& ctx);

// Before the process is stopped (Ctrl+Z): nothing may run on while it
// cannot be seen or stopped, so a running test is stopped and the mode left
// as "DIAGNOSTIC OFF" does; the machine's pages that answer those Off frames
// are waited for (PagesWaitNs at most), and what is not confirmed is said
// on the error output (the frames go on once the process goes on).
// After the close, nothing.
void BeforeSuspend(diag::MonitorContext& ctx);

// The messages a stop appends.
inline constexpr const char* kStoppedLinkLost = "Test Stopped: Link Lost";
inline constexpr const char* kStoppedSendError = "Test Stopped: Send Data Error";
inline constexpr const char* kStoppedInvalidLevel = "Test Stopped: Invalid Level";

}  // namespace output_test
