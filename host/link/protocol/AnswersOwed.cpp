#include "host/link/protocol/AnswersOwed.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "connection/ConnectionState.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "protocol/HostProtocol.h"
#include "ui/Clock.h"
#include "ui/Seams.h"

namespace host {
namespace {

// One exchange: its requests, the reply frames that are part of an answer,
// the frame that completes one, and whether a request may simply be read
// again to confirm its answer (a line write is checked by reading the line).
struct Exchange {
    std::vector<int16_t> commands;
    std::vector<uint32_t> parts;
    std::vector<uint32_t> completes;
    bool readsAgain;
};

constexpr int kLineRead = 0;
constexpr int kLineWrite = 1;

const std::vector<Exchange>& Exchanges()
{
    using namespace protocol;
    static const std::vector<Exchange> table = {
        {{CmdEepromReadFirst, CmdEepromReadNext},
         {HostDriveEepromFirstHalf, HostCrEepromFirstHalf},
         {HostDriveEepromSecondHalf, HostCrEepromSecondHalf},
         true},
        {{CmdEepromWriteLine}, {}, {HostDriveLineWritten, HostCrLineWritten}, false},
        {{CmdReadError}, {}, {HostDriveErrorReply}, true},
        {{CmdClearErrors}, {}, {HostDriveServiceReply}, true},
    };
    return table;
}

int ExchangeOf(int16_t command)
{
    const auto& table = Exchanges();
    for (size_t x = 0; x < table.size(); ++x)
        if (std::count(table[x].commands.begin(), table[x].commands.end(), command)) return int(x);
    return -1;
}

bool Has(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool Completes(int exchange, uint32_t id)
{
    return Has(Exchanges()[size_t(exchange)].completes, id);
}

// The exchange an answer frame belongs to; -1: none of these.
int ExchangeOfFrame(uint32_t id)
{
    const auto& table = Exchanges();
    for (size_t x = 0; x < table.size(); ++x)
        if (Has(table[x].parts, id) || Has(table[x].completes, id)) return int(x);
    return -1;
}

std::vector<uint8_t> Key(const CanFrameRecord& f)
{
    std::vector<uint8_t> key{uint8_t(f.Identifier >> 8), uint8_t(f.Identifier), f.PayloadLength};
    key.insert(key.end(), f.Payload, f.Payload + std::min<int>(f.PayloadLength, 8));
    return key;
}

// The data an answer carries, its frames' bytes in order.
std::vector<uint8_t> Bytes(const std::vector<CanFrameRecord>& frames)
{
    std::vector<uint8_t> out;
    for (const CanFrameRecord& f : frames)
        out.insert(out.end(), f.Payload, f.Payload + std::min<int>(f.PayloadLength, 8));
    return out;
}

int64_t Now()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

constexpr int64_t kWindowNs = int64_t(kAnswerWindowMs) * 1'000'000;
constexpr int64_t kHoldBoundNs = int64_t(kHoldBoundMs) * 1'000'000;
// The adapter's operating mode in which it hands the host its own frames.
constexpr uint8_t kLoopbackMode = 2;

bool IsLine(int exchange)
{
    return exchange == kLineRead || exchange == kLineWrite;
}

// The request in flight or the check under way is of a setup line exchange:
// a copy's or a download's.
bool LineExchangeInFlight(const LinkValues& v)
{
    const AnswerCheck& c = v.timing.check;
    return IsLine(v.answers.exchange) || (c.active && IsLine(c.item.exchange));
}

// The frames of this exchange are a transfer's answers, each explained or not.
bool Watched(const LinkValues& v, int exchange)
{
    const AnswerCheck& c = v.timing.check;
    return IsLine(exchange) && (exchange == v.answers.exchange || (c.active && exchange == c.item.exchange));
}

void Forget(std::vector<HeardBytes>& list, int64_t now)
{
    std::erase_if(list, [now](const HeardBytes& h) { return now - h.ns > kWindowNs; });
}

// A request of a setup line exchange goes out: its answers are explained
// within the window from now, and its frames, come back in loopback mode,
// are this host's own.
void NoteSent(AnswerTiming& t, int exchange, const std::vector<CanFrameRecord>& frames, int64_t now)
{
    if (!IsLine(exchange)) return;
    AnswerLedger& l = t.ledgers[size_t(exchange)];
    l.lastSentNs = now;
    ++l.sendings;
    Forget(t.own, now);
    for (const CanFrameRecord& f : frames) t.own.push_back({Key(f), now});
}

// Whether a frame of a transfer's exchange is explained by this host's
// requests (AnswersOwed.h).
bool Explained(AnswerTiming& t, int exchange, const CanFrameRecord& frame, int64_t now)
{
    AnswerLedger& l = t.ledgers[size_t(exchange)];
    // The frame came after the tick's look before this one: a host kept from
    // running takes an answer late that came within the window.
    const int64_t earliest = t.arrivedAfterNs >= 0 ? std::min(now, t.arrivedAfterNs) : now;
    if (l.lastSentNs < 0 || earliest - l.lastSentNs > kWindowNs) return false;
    const size_t partsOfAnAnswer = Exchanges()[size_t(exchange)].parts.empty() ? 0 : 1;
    if (!Completes(exchange, frame.Identifier)) {
        // A first half after another: the same again is a request sent
        // again whose first answer lost its second half (a full receive
        // buffer is cleared); any other is no answer of ours.
        if (l.parts.size() >= partsOfAnAnswer && Bytes(l.parts) != Bytes({frame})) return false;
        l.parts = {frame};
        return true;
    }
    if (l.parts.size() != partsOfAnAnswer) return false;  // a second half alone
    l.parts.push_back(frame);
    const std::vector<uint8_t> bytes = Bytes(l.parts);
    l.parts.clear();
    Forget(l.heard, now);
    for (const HeardBytes& h : l.heard)
        if (h.bytes == bytes) return true;
    l.heard.push_back({bytes, now});
    return ++l.contents <= l.sendings;
}

int64_t Margin(const HostLink& link)
{
    return int64_t(kQuietTicks) * std::max(link.Tick(), 25) * 1'000'000;
}

// The quiet after which no answer is taken to be on its way: the longest
// answer time seen and a few ticks, never longer than the answer window.
int64_t QuietNs(const HostLink& link)
{
    return std::min(link.values.timing.longestNs + Margin(link), kWindowNs);
}

// Nothing of these exchanges went out or came in for that long.
bool Quiet(const HostLink& link, int64_t now)
{
    return now - link.values.timing.lastActivityNs >= QuietNs(link);
}

// An answer time counts only within the answer window.
void Longest(AnswerTiming& t, int64_t ns)
{
    if (ns <= kWindowNs) t.longestNs = std::max(t.longestNs, ns);
}

void Transmit(HostLink& link, const std::vector<CanFrameRecord>& frames)
{
    const connection::ConnectionState& c = link.conn;
    for (size_t k = 0; k < frames.size(); ++k) {
        if (k > 0) ui::Pause(1);
        CanFrameRecord f = frames[k];
        link.adapter.Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &f, 1);
    }
}

// How the answer to this request is checked: the request that reads it
// again, the line it is named by and, for a line write, the bytes written.
AnswerToCheck CheckOf(HostLink& link, int exchange, const CommandFrames& built)
{
    LinkValues& v = link.values;
    AnswerToCheck c;
    c.exchange = exchange;
    c.read = built.frames;
    if (exchange == kLineRead) c.line = v.EepromLineCounter;
    if (exchange == ExchangeOf(CmdReadError)) c.line = v.ErrorIndex;
    if (exchange != kLineWrite) return c;
    const int i = v.SetupFileLineIndex;
    if (i < 1 || size_t(i) > v.SetupFileFields.size() || built.frames.size() < 3) return c;
    c.exchange = kLineRead;
    c.line = int(v.SetupFileFields[size_t(i) - 1].address / 16);
    const int32_t counter = v.EepromLineCounter;
    v.EepromLineCounter = c.line;
    c.read = BuildCommandFrames(CmdEepromReadNext, v, link.commands ? *link.commands : CommandRows()).frames;
    v.EepromLineCounter = counter;
    c.expected = Bytes({built.frames[1], built.frames[2]});
    return c;
}

// A new request of an exchange (not the last one sent again).
void StartRequest(HostLink& link, int exchange, int16_t command, const CommandFrames& built, int64_t now)
{
    LinkValues& v = link.values;
    AnswerCount& a = v.answers;
    AnswerTiming& t = v.timing;
    const bool quiet = Quiet(link, now);
    // No answer owed and none overdue: the first answer to come is this one's.
    const bool trusted = a.exchange < 0 || (a.Owed() == 0 && (quiet || (a.trusted && !t.duplicates)));
    // A copy, a download or an error read begins: what earlier ones left in
    // doubt is theirs.
    if (command == CmdEepromReadFirst || (command == CmdEepromWriteLine && v.SetupFileLineIndex <= 1) ||
        (command == CmdReadError && v.ErrorIndex == 0)) {
        t.doubt = false;
        t.chain.clear();
        t.toCheck.clear();
        t.settled = false;
        t.failed.clear();
        t.unconfirmed = -1;
        t.settleSinceNs = -1;
        for (AnswerLedger& l : t.ledgers) {
            l.sendings = l.contents = 0;
            l.parts.clear();
        }
        // Another node's line request just before the transfer: its answers
        // may still come.
        t.foreign = t.otherRequestNs >= 0 && now - t.otherRequestNs <= kWindowNs;
    }
    if (quiet) t.chain.clear();
    const int16_t owedBefore = int16_t(a.Owed());
    a = AnswerCount{};
    a.owedBefore = owedBefore;
    a.exchange = exchange;
    a.request = Key(built.frames[0]);
    a.sent = 1;
    a.lastSentNs = now;
    a.trusted = trusted;
    a.taken = CheckOf(link, exchange, built);
    t.lastActivityNs = now;
    if (!trusted) t.doubt = true;
    NoteSent(t, exchange, built.frames, now);
}

// The reads of a check are sendings of a request whose answers count like
// any other's: those still owed hold the next request back.
void CountReads(LinkValues& v)
{
    AnswerCount& a = v.answers;
    AnswerCheck& c = v.timing.check;
    if (a.exchange == c.item.exchange) {
        a.sent = AddCount(a.sent, c.sentReads);
        a.arrived = AddCount(a.sent, -c.owed);
    } else if (c.sentReads > 0) {
        // A line read back after a download: its answers still to come are
        // owed to it, not taken by the next read of another line.
        a = AnswerCount{};
        a.exchange = c.item.exchange;
        a.request = Key(c.item.read.at(0));
        a.sent = int16_t(std::max(c.sentReads, 2));
        a.arrived = AddCount(a.sent, -c.owed);
        a.trusted = false;
    }
    c.sentReads = 0;
}

// The check ends: for a held answer, its confirmed frames go to the rows, or
// the step hears the line; when settling, the next answer in doubt follows.
void Agreed(LinkValues& v, const std::vector<CanFrameRecord>& answer)
{
    AnswerTiming& t = v.timing;
    AnswerCheck& c = t.check;
    CountReads(v);
    if (c.settling) {
        if (Bytes(answer) != c.item.expected) t.failed.push_back(c.item.line);
        c.item = AnswerToCheck{};
        return;
    }
    t.released = answer;
    c = AnswerCheck{};
}

void GivenUp(LinkValues& v)
{
    AnswerTiming& t = v.timing;
    AnswerCheck& c = t.check;
    CountReads(v);
    if (c.settling) {
        t.failed.push_back(c.item.line);
        c.item = AnswerToCheck{};
        return;
    }
    t.unconfirmed = c.item.line;
    c = AnswerCheck{};
}

// The answer of the read that has ended, when its complete answers agree.
std::optional<std::vector<CanFrameRecord>> OneAnswer(const AnswerCheck& c)
{
    std::vector<std::vector<CanFrameRecord>> answers(1);
    for (const CanFrameRecord& f : c.frames) {
        answers.back().push_back(f);
        if (Completes(c.item.exchange, f.Identifier)) answers.emplace_back();
    }
    answers.pop_back();  // the frames after the last complete answer
    if (answers.empty()) return std::nullopt;
    for (const auto& a : answers)
        if (Bytes(a) != Bytes(answers[0])) return std::nullopt;
    return answers[0];
}

void AdvanceCheck(HostLink& link)
{
    LinkValues& v = link.values;
    AnswerTiming& t = v.timing;
    AnswerCheck& c = t.check;
    // A state left meanwhile (the user chose another mode) has no use for it.
    if (c.state != v.CommState) {
        c = AnswerCheck{};
        return;
    }
    const int64_t now = Now();
    if (!Quiet(link, now)) return;
    if (c.reading) {
        c.reading = false;
        t.waitSinceNs = -1;
        // A read answered once, or more than once alike (a drive that
        // repeats itself), gives its answer; differing answers or none tell
        // nothing.
        if (std::optional<std::vector<CanFrameRecord>> answer = OneAnswer(c); answer) {
            c.answers.push_back(*answer);
            const std::vector<uint8_t> last = Bytes(c.answers.back());
            for (size_t k = 0; k + 1 < c.answers.size(); ++k)
                if (Bytes(c.answers[k]) == last) {
                    Agreed(v, c.answers.back());
                    return;
                }
        }
        if (c.reads >= kCheckReads) GivenUp(v);
        return;
    }
    if (c.settling && c.item.exchange < 0) {
        if (t.toCheck.empty()) {
            c = AnswerCheck{};
            t.settled = true;
            return;
        }
        c.item = t.toCheck.front();
        t.toCheck.erase(t.toCheck.begin());
        c.answers.clear();
        c.reads = 0;
    }
    if (c.item.read.empty()) {  // nothing to read it with
        GivenUp(v);
        return;
    }
    // A read's answer still owed would be taken for the next read's: it goes
    // once they are in, or the bus has been quiet twice as long.
    const int64_t quietNs = now - t.lastActivityNs;
    if (c.owed > 0 && quietNs < 2 * QuietNs(link)) return;
    Transmit(link, c.item.read);
    NoteSent(t, c.item.exchange, c.item.read, now);
    t.waitSinceNs = -1;
    ++c.owed;
    ++c.sentReads;
    c.reading = true;
    ++c.reads;
    c.readSentNs = t.lastActivityNs = now;
    c.frames.clear();
}

// A transfer that heard another node waits for nothing: its step ends it.
bool StopsWaiting(LinkValues& v)
{
    AnswerTiming& t = v.timing;
    if (!t.foreign || !LineExchangeInFlight(v)) return false;
    t.check = AnswerCheck{};
    t.released.clear();
    v.answers.held = -1;
    t.waitSinceNs = -1;
    return true;
}

// The engine is held while answers owed are waited for, each wait no longer
// than the hold bound: past it a transfer trusts no answer, and anything else
// gives up the answer it checks (its step hears the line) or the request it
// holds (its step sends it again by its own rule).
bool Holding(HostLink& link)
{
    LinkValues& v = link.values;
    AnswerTiming& t = v.timing;
    const int64_t now = Now();
    if (t.waitSinceNs < 0) t.waitSinceNs = now;
    if (now - t.waitSinceNs <= kHoldBoundNs) return true;
    t.waitSinceNs = -1;
    if (LineExchangeInFlight(v)) {
        t.foreign = true;
        return !StopsWaiting(v);
    }
    if (t.check.active) GivenUp(v);
    if (!t.check.active) v.answers.held = -1;
    return t.check.active || !t.released.empty();
}

}  // namespace

bool RepliesCarryNoAddress(int16_t command)
{
    return ExchangeOf(command) >= 0;
}

void HeardRequest(HostLink& link, const CanFrameRecord& f)
{
    using namespace protocol;
    LinkValues& v = link.values;
    const Family family = SelectedFamily(v);
    if (family == Family::None || f.IsRemote || f.IsExtended || f.PayloadLength != 8) return;
    if (f.Identifier < v.CanIdBase) return;
    // A line read or the first frame of a line write (its first byte after
    // the node on a CR), or a line write's words.
    const uint32_t offset = f.Identifier - v.CanIdBase;
    const uint8_t kind = f.Payload[family == Family::Cr ? 1 : 0];
    const bool line = (offset == HostEepromLineOffset && (kind == HostEepromReadLine || kind == HostEepromWriteLine)) ||
                      offset == HostEepromWordsFirstOffset || offset == HostEepromWordsSecondOffset;
    if (!line) return;
    AnswerTiming& t = v.timing;
    const int64_t now = Now();
    if (link.conn.InitRecord.OperatingMode == kLoopbackMode) {
        Forget(t.own, now);
        const std::vector<uint8_t> key = Key(f);
        const auto own =
            std::find_if(t.own.begin(), t.own.end(), [&key](const HeardBytes& h) { return h.bytes == key; });
        if (own != t.own.end()) {
            t.own.erase(own);
            return;
        }
    }
    t.otherRequestNs = now;
    if (LineExchangeInFlight(v)) t.foreign = true;
}

bool HoldForAnswersOwed(HostLink& link, int16_t command, const CommandFrames& built)
{
    LinkValues& v = link.values;
    AnswerCount& a = v.answers;
    AnswerTiming& t = v.timing;
    if (built.frames.empty()) return false;
    // Whatever goes on the bus now supersedes a request still held back.
    a.held = -1;
    const int exchange = ExchangeOf(command);
    if (exchange < 0) return false;
    // A request of these exchanges from a step or the user ends a check.
    t.check = AnswerCheck{};
    t.released.clear();
    const int64_t now = Now();
    // The same request again before any answer to it: a re-send.
    if (a.exchange == exchange && a.arrived == 0 && Key(built.frames[0]) == a.request) {
        a.sent = AddCount(a.sent, 1);
        a.lastSentNs = t.lastActivityNs = now;
        NoteSent(t, exchange, built.frames, now);
        return false;
    }
    // Another request while answers may be on their way: owed to one sent
    // more than once, or from a drive that repeats its answers.
    if (!Quiet(link, now) && ((a.sent > 1 && a.Owed() > 0) || t.duplicates)) {
        a.held = command;
        a.heldState = v.CommState;
        return true;
    }
    StartRequest(link, exchange, command, built, now);
    return false;
}

bool TakeAnswerFrame(LinkValues& values, const CanFrameRecord& frame)
{
    AnswerCount& a = values.answers;
    AnswerTiming& t = values.timing;
    const int of = ExchangeOfFrame(frame.Identifier);
    if (of < 0) return true;
    const int64_t now = Now();
    // A transfer's answers: once one is not explained, none is trusted.
    if (Watched(values, of)) {
        if (!t.foreign && !Explained(t, of, frame, now)) t.foreign = true;
        if (t.foreign) return false;
    }
    t.lastActivityNs = now;
    const bool completes = Completes(of, frame.Identifier);
    AnswerCheck& c = t.check;
    if (c.active && of == c.item.exchange) {
        if (c.reading) {
            c.frames.push_back(frame);
        }
        if (completes && c.owed > 0) --c.owed;
        if (completes && c.reads > 0) Longest(t, now - c.readSentNs);
        return false;
    }
    // An answer of another exchange than the last request's goes to its row.
    if (of != a.exchange) return true;
    if (a.arrived == 0) {
        a.answer.push_back(frame);
        if (a.trusted || !Exchanges()[size_t(of)].readsAgain) return true;
        // Not known to be this request's: held back until it is confirmed.
        if (completes) {
            a.arrived = 1;
            Longest(t, now - a.lastSentNs);
            c = AnswerCheck{};
            c.active = true;
            c.state = values.CommState;
            c.item = a.taken;
            c.item.expected.clear();
            // Still to come: this request's own answers (the one in may be
            // another's) and those the request before was owed.
            c.owed = a.owedBefore + a.sent - 1;
        }
        return false;
    }
    // The request's answer is in: this one is owed, or a repeat.
    if (completes) {
        a.arrived = AddCount(a.arrived, 1);
        Longest(t, now - a.lastSentNs);
        // More answers than sendings to a request that went out into a
        // settled bus: the drive repeats itself, and the answers taken since
        // the bus was last quiet may each be the one before's.
        if (a.arrived > a.sent && a.trusted) {
            t.duplicates = true;
            t.toCheck.insert(t.toCheck.end(), t.chain.begin(), t.chain.end());
            t.chain.clear();
        }
    }
    return false;
}

void AnswerFrameHandled(LinkValues& values, const CanFrameRecord& frame, bool replyCodeChanged)
{
    AnswerCount& a = values.answers;
    AnswerTiming& t = values.timing;
    if (a.exchange < 0 || a.arrived != 0 || !replyCodeChanged) return;
    if (!Completes(a.exchange, frame.Identifier)) return;
    const int64_t now = Now();
    a.arrived = 1;
    Longest(t, now - a.lastSentNs);
    AnswerToCheck taken = a.taken;
    if (taken.expected.empty()) taken.expected = Bytes(a.answer);
    // Taken on trust; an acknowledgement that cannot be attributed is
    // checked before the end.
    (a.trusted ? t.chain : t.toCheck).push_back(std::move(taken));
}

std::vector<CanFrameRecord> TakeConfirmedAnswer(LinkValues& values)
{
    std::vector<CanFrameRecord> out;
    out.swap(values.timing.released);
    if (values.timing.foreign && LineExchangeInFlight(values)) out.clear();
    return out;
}

bool RequestHeldBack(HostLink& link)
{
    LinkValues& v = link.values;
    AnswerCount& a = v.answers;
    AnswerTiming& t = v.timing;
    if (StopsWaiting(v)) return false;
    if (t.check.active) AdvanceCheck(link);
    if (t.check.active || !t.released.empty()) return Holding(link);
    if (a.held < 0) {
        t.waitSinceNs = -1;
        return false;
    }
    if (!Quiet(link, Now()) && (a.Owed() > 0 || t.duplicates)) return Holding(link);
    t.waitSinceNs = -1;
    const int16_t command = a.held;
    a.held = -1;
    // A state left meanwhile (the user chose another mode) has no use for it.
    if (a.heldState != v.CommState) return false;
    SendCommand(link, command);
    return false;
}

int TakeUnconfirmedAnswer(LinkValues& values)
{
    const int line = values.timing.unconfirmed;
    values.timing.unconfirmed = -1;
    return line;
}

bool AnotherNodeHeard(const LinkValues& values)
{
    return values.timing.foreign;
}

SettledAnswers SettleAnswers(HostLink& link)
{
    LinkValues& v = link.values;
    AnswerTiming& t = v.timing;
    SettledAnswers out;
    if (t.settled) {
        t.settled = false;
        out.lines.swap(t.failed);
        std::sort(out.lines.begin(), out.lines.end());
        out.lines.erase(std::unique(out.lines.begin(), out.lines.end()), out.lines.end());
        return out;
    }
    out.pending = true;
    if (t.check.active) return out;
    // A download's last acknowledgement may be another's, its own still on
    // its way: the bus is quiet once before it ends. Answers that keep it
    // from ever being so are another node's: past the hold bound, counted
    // from the first look, the download trusts no answer (AnotherNodeHeard).
    const AnswerCount& a = v.answers;
    const int64_t now = Now();
    if (a.exchange == kLineWrite && !Quiet(link, now)) {
        if (t.settleSinceNs < 0) t.settleSinceNs = now;
        if (now - t.settleSinceNs > kHoldBoundNs) {
            t.settleSinceNs = -1;
            t.foreign = true;
        }
        return out;
    }
    t.settleSinceNs = -1;
    // A clean copy ends at once; a transfer with anything in doubt first
    // waits for a quiet bus (a repeat still coming puts the answers before it
    // in doubt), then reads again what is in doubt.
    if (!t.doubt && !t.duplicates && t.toCheck.empty() && !(a.sent > 1 && a.Owed() > 0)) return SettledAnswers{};
    t.check = AnswerCheck{};
    t.check.active = true;
    t.check.settling = true;
    t.check.state = v.CommState;
    t.check.owed = a.Owed();
    return out;
}

}  // namespace host
