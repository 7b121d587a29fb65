// Exchanges whose replies carry no address: a setup line read (its two
// halves) or written, an error code read, the errors cleared. Nothing in such
// an answer says which request it answers, but the host knows how many times
// it sent a request: once a request went out more than once, its first answer
// is its own and the answers still owed to it are dropped as they arrive; the
// next such request is held back until every answer owed has arrived, or the
// bus has been quiet long enough that the rest will not come. A request sent
// once is never held: only an exchange that needed a re-send is slower.
#pragma once

#include <cstdint>

#include "can/AdapterRecords.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

struct CommandFrames;

// The commands of these exchanges.
bool RepliesCarryNoAddress(int16_t command);

// Ticks of quiet, beyond the time the drive took to answer, after which the
// answers still owed to a request are taken as lost.
constexpr int kQuietTicks = 3;

// SendCommand's part: a request of these exchanges about to go out is counted
// (sent again, or the first of a new request); true when it must wait instead,
// held for the engine to send once the answers owed are in.
bool HoldForAnswersOwed(HostLink& link, int16_t command, const CommandFrames& built);

// The dispatcher's part, for a frame of the connected family before its row
// handles it: false when it belongs to an answer owed and is dropped.
bool TakeAnswerFrame(LinkValues& values, uint32_t identifier);
// After the row handled it: the frame completed the request's answer when it
// changed the reply code.
void AnswerFrameHandled(LinkValues& values, uint32_t identifier, bool replyCodeChanged);

// The engine's part, at the start of a tick: sends a held request that may go
// now; true while one still waits (the state's step does not run).
bool RequestHeldBack(HostLink& link);

}  // namespace host
