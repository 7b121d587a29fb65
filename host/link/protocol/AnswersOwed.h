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
// A copy or a download also tells its own answers from another node's. The
// host hears the setup line requests that other nodes send (its own are not
// echoed back to it, except in loopback mode, where each is taken once as
// its own), and it keeps, for the line read and the line write, when its
// last request went out, how many it sent since the transfer began, and the
// answers it heard within the answer window. An answer is explained when it
// comes within the window after the exchange's last request, in its place
// (a line's first half before its second; the same first half again when a
// second half was lost), and either repeats the bytes of an answer heard
// within the window (a drive that repeats itself, a request sent again) or
// is new with no more new answers than requests sent since the transfer
// began. Another node's line request during the transfer (or
// within the window before it began), or an answer not explained, and the
// transfer trusts no answer: nothing more is taken or waited for, and its
// step ends it with its reason (AnotherNodeHeard). Before a download claims
// success the bus is quiet once, so that an answer its last line was still
// owed is heard; answers that keep it from being quiet for longer than the
// hold bound are another node's, and the download ends so.
//
// An answer time counts only within the window; the quiet waited for is
// never longer than the window, and no single wait for it lasts beyond the
// hold bound: past it a transfer fails as above, and anything else gives up
// the answers owed (a check names the line it could not confirm).
//
// On a clean bus (each request answered once) nothing waits and nothing is
// read again, but for the download's one quiet spell at its end.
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
// The longest a drive takes to answer a setup line request: a frame later
// than this after its exchange's last request answers none of this host's,
// and no longer answer time counts. The quiet waited for is never longer.
constexpr int kAnswerWindowMs = 1000;
// The longest one wait for a quiet bus may last. Answers alone end a
// transfer's waits sooner (none is explained a window after its last
// request, and a check waits at most twice the quiet after the last); the
// bound ends a wait that other traffic keeps from ever being quiet.
constexpr int kHoldBoundMs = 4 * kAnswerWindowMs;

// SendCommand's part: a request of these exchanges about to go out is counted
// (sent again, or the first of a new request); true when it must wait instead,
// held for the engine to send once the answers owed are in.
bool HoldForAnswersOwed(HostLink& link, int16_t command, const CommandFrames& built);

// The dispatcher's part, for a frame of the connected family before its row
// handles it: false when it belongs to an answer owed, an answer held back or
// a check, and is not handed to the row.
bool TakeAnswerFrame(LinkValues& values, const CanFrameRecord& frame);
// The dispatcher's part for every frame received: a setup line request heard
// is another node's (or, in loopback mode, this host's own come back).
void HeardRequest(HostLink& link, const CanFrameRecord& frame);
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

// A copy's or a download's step: since the transfer began, another node sent
// a setup line request or an answer came that this host's requests do not
// explain; no answer is trusted, and the transfer ends saying so.
bool AnotherNodeHeard(const LinkValues& values);

// Before a transfer claims success: a download first waits for a quiet bus;
// when anything during it was in doubt, the answers taken on trust that a
// repeating drive may have pushed onto the wrong request are read again (a
// written line is read back and compared with what was written). pending:
// the step asks again on its next tick (the engine is held while reads run).
// lines: the lines whose answers differ from what was taken, or could not be
// confirmed.
struct SettledAnswers {
    bool pending = false;
    std::vector<int> lines;
};
SettledAnswers SettleAnswers(HostLink& link);

}  // namespace host
