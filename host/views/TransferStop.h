// The host's safe stop: however the program ends (its close, a signal, the
// exit() of a display plugin that lost its server), a setup copy under way
// leaves no file behind, a setup write under way closes the controller's
// write mode, and the adapter is closed. While the program runs, a write
// mode's end not yet known delivered (the controller not heard across it: a
// write that ended on a lost link, a cable cut right after the last line)
// goes out again as soon as the controller is heard.
//
// A write is not finished at the close: it is stopped where it is, and the
// program says how much of the file the controller holds (the error output
// always, a box where a display exists) and ends with
// connection::kExitUnfinished. The remaining lines would take as long as the
// drive's answers do (seconds, or not at all on a lost link), and at exit no
// event loop runs to send them.
//
// What the program says of a write that ended without its last line
// confirmed, whatever ended it, is made here: the box in the window's
// language, the error output's line in English.
#pragma once

#include <optional>
#include <string>

#include "connection/ProgramEnd.h"

namespace host {

struct HostLink;
class SetupTransfer;

// Registers the stop while it lives (one per main window's transfers), its
// step before a suspend (Ctrl+Z: a write under way is stopped where it is),
// and the link's `heard` part.
class TransferStop {
public:
    TransferStop(SetupTransfer& transfer, HostLink& link);
    ~TransferStop();
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

private:
    HostLink& link_;
    connection::OwnsProgramEnd end_;
};

// The lines of the file the controller may hold: those it confirmed, and the
// one on its way when the write ended (perhaps written, perhaps not).
struct PartialSetup {
    int confirmed = 0;
    bool lineOnItsWay = false;
    int lines = 0;
};

// Where the write mode stands when it is said.
enum class WriteModeLeft {
    Closed,    // the controller was heard across its end
    Sent,      // its end went to a controller heard just before, not yet heard
               // across it: nothing said of it (a doubt comes later, in the
               // status and at the close)
    Owed,      // not yet: its end goes out again once the controller is heard
    Refused,   // at the program's end: the adapter took none of its end frames
    NotHeard,  // at the program's end: taken, but the controller was not heard
               // across it
};

// How a write ended without its last line confirmed, or, `written`, with
// every line confirmed but its write mode's end not taken.
struct WriteEnding {
    bool interrupted = false;  // by the program's end; else it failed
    // Why it failed, in both languages (empty for an interruption).
    std::string english, chinese;
    // The lines held; none where `why` names the lines in doubt.
    std::optional<PartialSetup> held;
    WriteModeLeft left = WriteModeLeft::Closed;
    // Every line went out (the last perhaps still on its way) and none is
    // known not to be held: the controller may hold the whole file (said
    // "may hold", not "now holds").
    bool mayHoldAll = false;
    bool written = false;
};

std::string WriteEndingText(const WriteEnding& ending, bool chinese);
std::string WriteEndingTitle(const WriteEnding& ending, bool chinese);
// Says it (connection::SayEndUnfinished): a box in the window's language, a
// line in English; the program's end is unfinished, on behalf of `owner`
// (the transfer, which takes the mark back once a write of a whole file is
// confirmed and its write mode closed).
void SayWriteEnding(const WriteEnding& ending, bool chinese, const void* owner);

}  // namespace host
