// The request side: sending a host command, resetting the reply state before
// a request, and recording a command as sent without sending it.
#pragma once

#include <cstdint>

#include "host/link/protocol/LinkSeams.h"

namespace host {

// Sends command (0..30) to the connected controller and arms the reply wait:
// ReplyCode "80", msg_wait 0, CommandPending set. A command without a layout
// for the family, or whose data would not fit its bytes, puts nothing on the
// bus and does the rest all the same. Returns the frames the adapter took (0
// for a request held back or without a frame).
int SendCommand(HostLink& link, int16_t command);

// Resets the reply state before a request: retry := r (raised by one instead
// when r is 0 in the connect state), events run, then, unless the main window
// is closing, the reply code and reply texts are cleared and the tick is 25 ms.
void ResetReply(HostLink& link, int16_t r);

// Records command as sent and arms the reply wait; nothing is transmitted.
void PollCommand(HostLink& link, int16_t command);

constexpr int16_t kConnectState = 100;

}  // namespace host
