// The host's safe stop: however the program ends (its close, a signal, the
// exit() of a display plugin that lost its server), a setup copy under way
// leaves no file behind, a setup write under way closes the controller's
// write mode, and the adapter is closed.
//
// A write is not finished at the close: it is stopped where it is, and the
// program says how much of the file the controller holds (the error output
// always, a box where a display exists) and ends with
// connection::kExitUnfinished. The remaining lines would take as long as the
// drive's answers do (seconds, or not at all on a lost link), and at exit no
// event loop runs to send them.
#pragma once

#include <string>

#include "connection/ProgramEnd.h"

namespace host {

struct HostLink;
class SetupTransfer;

// Registers the stop while it lives (one per main window's transfers).
class TransferStop {
public:
    TransferStop(SetupTransfer& transfer, HostLink& link);

private:
    connection::OwnsProgramEnd end_;
};

// What the end says of a write it cut short: the lines the controller
// confirmed of the file's, and, where the adapter took none of the write
// mode's end frames, that the controller may still be in write mode.
std::string WriteInterruptedText(int written, int lines, bool endRefused, bool chinese);
std::string WriteInterruptedTitle(bool chinese);
// Says it (connection::SayEndUnfinished): the program's end is unfinished.
void SayWriteInterrupted(int written, int lines, bool endRefused, bool chinese);

}  // namespace host
