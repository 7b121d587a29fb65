// Exchanges whose replies carry no address: a setup line read (its two
// halves) or written, an error code read, the errors cleared. Nothing in such
// an answer says which request it answers, so an answer is taken as the last
// request's only when no answer of an earlier one can still be on its way:
//
// - A request sent more than once is owed an answer for each sending; its
//   first answer is its own, the rest are dropped as they arrive, and the
//   next request is held back until they are in or the bus has been quiet
//   longer than the longest answer time seen (plus a few ticks).
// - A request that goes out while an answer owed has not come (it may be
//   slower still) is not trusted: its answer is held back and the same
//   request is read again, each time once the bus has been quiet, until two
//   answers agree; that answer is handed to the rows. When none agree, the
//   caller hears the line it could not confirm.
// - A drive that answers a request sent once twice may have had any answer
//   taken since the bus was last quiet pushed onto the wrong request: those
//   are read again before the transfer ends (SettleAnswers), and every
//   later request waits for a quiet bus. A line write's acknowledgement that
//   cannot be attributed is checked the same way, by reading the line back.
//
// On a clean bus (each request answered once) nothing waits and nothing is
// read again.
#pragma once

#include <cstdint>
#include <vector>

#include "can/AdapterRecords.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

struct CommandFrames;

// The commands of these exchanges.
bool RepliesCarryNoAddress(int16_t command);

// Ticks of quiet, beyond the longest answer time seen, after which no answer
// is taken to be on its way.
constexpr int kQuietTicks = 3;
// Reads of one answer, waiting for two that agree, before it is given up.
constexpr int kCheckReads = 8;

// SendCommand's part: a request of these exchanges about to go out is counted
// (sent again, or the first of a new request); true when it must wait instead,
// held for the engine to send once the answers owed are in.
bool HoldForAnswersOwed(HostLink& link, int16_t command, const CommandFrames& built);

// The dispatcher's part, for a frame of the connected family before its row
// handles it: false when it belongs to an answer owed, an answer held back or
// a check, and is not handed to the row.
bool TakeAnswerFrame(LinkValues& values, const CanFrameRecord& frame);
// After the row handled it: the frame completed the request's answer when it
// changed the reply code.
void AnswerFrameHandled(LinkValues& values, const CanFrameRecord& frame, bool replyCodeChanged);
// A confirmed answer held back before, for the rows (at the start of the
// dispatcher's tick); empty when there is none.
std::vector<CanFrameRecord> TakeConfirmedAnswer(LinkValues& values);

// The engine's part, at the start of a tick: runs a check under way and sends
// a held request that may go now; true while the state's step must not run.
bool RequestHeldBack(HostLink& link);

// A step's part. The line (0..15 for a setup line) of an answer that could
// not be confirmed, once; -1 when there is none.
int TakeUnconfirmedAnswer(LinkValues& values);

// Before a transfer claims success: when anything during it was in doubt, the
// answers taken on trust that a repeating drive may have pushed onto the
// wrong request are read again (a written line is read back and compared
// with what was written). pending: the engine is held while that runs; the
// step asks again on its next tick. lines: the lines whose answers differ
// from what was taken, or could not be confirmed.
struct SettledAnswers {
    bool pending = false;
    std::vector<int> lines;
};
SettledAnswers SettleAnswers(HostLink& link);

}  // namespace host
