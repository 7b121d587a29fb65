// How a program ends, whatever ends it: the registry of "the program's close
// now" and of the step that leaves the machine safe.
//
// The window that owns the program's life registers its close (what its
// close button does); a signal runs it (see SignalClose.h). The safe stop is
// what must happen however the process goes: a build that switches the
// machine's outputs registers its outputs-off step and the adapter's close;
// every other program closes the adapter. Once the program's start has
// enabled it, the adapter's opening registers the safe stop with atexit, so
// an exit() from anywhere (a display plugin that lost its server) still runs
// it. Both have a default: the adapter closed if open.
#pragma once

#include <functional>
#include <string>

namespace connection {

using EndStep = std::function<void()>;

// Registers `owner`'s close as the program's close: the latest owner that
// registered one and is not forgotten wins. ForgetEndSteps(owner) takes back
// what the owner registered (a window that goes).
void SetProgramClose(const void* owner, EndStep close);
// Registers `owner`'s safe stop. It must be safe to run more than once.
void SetSafeStop(const void* owner, EndStep stop);
// Registers what `owner` does before the process is stopped (Ctrl+Z): what
// must not run on while nobody can see or stop it (the output test's running
// test). Every owner's runs, in the order they came; with none, nothing.
void SetBeforeSuspend(const void* owner, EndStep step);
void ForgetEndSteps(const void* owner);

// A member of the window that owns the program's life: registers its close
// (and its safe stop and its step before a suspend, when given) while it
// lives.
class OwnsProgramEnd {
public:
    explicit OwnsProgramEnd(EndStep close, EndStep stop = {}, EndStep beforeSuspend = {});
    ~OwnsProgramEnd();
    OwnsProgramEnd(const OwnsProgramEnd&) = delete;
    OwnsProgramEnd& operator=(const OwnsProgramEnd&) = delete;
};

// Runs the program's close: the registered one, else the safe stop. Then
// ends the program, with kExitUnfinished where the end was marked unfinished,
// else 0, if that close did not; a close that returns without ending it (one
// already running, e.g. behind its box) is followed by the safe stop first.
void CloseProgram();
// Runs every registered step before a suspend, in the order they came. What
// they say through SayEndUnfinished goes to the error output at once; its
// box waits for the continue (ShowBoxesHeldBySuspend): a box now would hold
// the suspend up until it is answered.
void RunBeforeSuspend();
// The boxes held back by the last suspend, shown once the program goes on.
void ShowBoxesHeldBySuspend();

// The exit status of a program that ends leaving something on the machine
// undone: outputs that may still be on, a controller holding part of a setup,
// a download cut short. What is left has been said (a box, the error output).
constexpr int kExitUnfinished = 1;
// Marks the program's end as unfinished: CloseProgram and the safe stop at
// exit end the program with kExitUnfinished. For the program's life.
void MarkEndUnfinished();
// The same on behalf of `owner` (nullptr: for the program's life), which
// takes it back when it finishes what is undone (TakeBackEndUnfinished).
void MarkEndUnfinished(const void* owner);
bool EndUnfinished();
// The status a program's close ends with: kExitUnfinished where marked, else
// 0.
int EndStatus();
// Says what the end leaves undone on the machine: a line on the error output
// and, while a display exists, a box (ui::ShowMessage); then marks the end
// unfinished. From the safe stop at exit the line alone (no box could show).
void SayEndUnfinished(const std::string& text, const std::string& title);
// The same where the box speaks the window's language and the error output,
// read by scripts and logs, English: `line` goes to the error output. Where
// the box itself would be written to the error output (the offscreen
// platform) only the line is.
void SayEndUnfinished(const std::string& line, const std::string& text, const std::string& title);
// The same on behalf of `owner`, who may yet finish what is undone (the
// output test's close, whose Off frames go on behind its box; a setup write
// or a firmware download done again whole): the end is unfinished from
// before the box until the owner takes it back.
void SayEndUnfinished(const std::string& line, const std::string& text, const std::string& title, const void* owner);
// What `owner` said undone is done: its mark goes (others' stay).
void TakeBackEndUnfinished(const void* owner);
// A test's new program: the end no longer marked.
void ForgetEndUnfinishedForTesting();
// Runs every registered safe stop, in the order they were registered; with
// none, closes the adapter if open.
void RunSafeStop();

// The program's start: from now on the adapter's opening arms the safe stop
// at exit.
void EnableSafeStopAtExit();
// Where the adapter opens: registers the safe stop with atexit, once per
// process, when the program's start enabled it. The adapter library is
// loaded by then, so its own clean-up at exit runs after the safe stop.
// Boxes the stop shows at exit are written to the error output; an end the
// stop marked unfinished exits with kExitUnfinished.
void AdapterOpened();
// Whether the safe stop is registered with atexit.
bool SafeStopArmed();

}  // namespace connection
