#include "host/link/protocol/AnswersOwed.h"

#include <algorithm>
#include <vector>

#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "protocol/HostProtocol.h"
#include "ui/Clock.h"

namespace host {
namespace {

// One exchange: its requests, the reply frames that are part of an answer,
// and the frame that completes one.
struct Exchange {
    std::vector<int16_t> commands;
    std::vector<uint32_t> parts;
    std::vector<uint32_t> completes;
};

const std::vector<Exchange>& Exchanges()
{
    using namespace protocol;
    static const std::vector<Exchange> table = {
        {{CmdEepromReadFirst, CmdEepromReadNext},
         {HostDriveEepromFirstHalf, HostCrEepromFirstHalf},
         {HostDriveEepromSecondHalf, HostCrEepromSecondHalf}},
        {{CmdEepromWriteLine}, {}, {HostDriveLineWritten, HostCrLineWritten}},
        {{CmdReadError}, {}, {HostDriveErrorReply}},
        {{CmdClearErrors}, {}, {HostDriveServiceReply}},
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

std::vector<uint8_t> Key(const CanFrameRecord& f)
{
    std::vector<uint8_t> key{uint8_t(f.Identifier >> 8), uint8_t(f.Identifier), f.PayloadLength};
    key.insert(key.end(), f.Payload, f.Payload + std::min<int>(f.PayloadLength, 8));
    return key;
}

int64_t Now()
{
    return ui::CurrentClock().MonotonicNanoseconds();
}

}  // namespace

bool RepliesCarryNoAddress(int16_t command)
{
    return ExchangeOf(command) >= 0;
}

bool HoldForAnswersOwed(HostLink& link, int16_t command, const CommandFrames& built)
{
    AnswerCount& a = link.values.answers;
    if (built.frames.empty()) return false;
    // Whatever goes on the bus now supersedes a request still held back.
    a.held = -1;
    const int exchange = ExchangeOf(command);
    if (exchange < 0) return false;
    const int64_t now = Now();
    std::vector<uint8_t> key = Key(built.frames[0]);
    // The same request again before any answer to it: a re-send.
    if (a.exchange == exchange && a.arrived == 0 && key == a.request) {
        a.sent = AddCount(a.sent, 1);
        a.lastSentNs = now;
        return false;
    }
    // Another request while answers are owed to one sent more than once.
    if (a.sent > 1 && a.Owed() > 0) {
        a.held = command;
        a.heldState = link.values.CommState;
        a.heldSinceNs = now;
        return true;
    }
    a = AnswerCount{};
    a.exchange = exchange;
    a.request = std::move(key);
    a.sent = 1;
    a.firstSentNs = a.lastSentNs = now;
    return false;
}

bool TakeAnswerFrame(LinkValues& values, uint32_t identifier)
{
    AnswerCount& a = values.answers;
    if (a.exchange < 0 || a.arrived == 0) return true;
    const Exchange& x = Exchanges()[size_t(a.exchange)];
    const bool completes = Has(x.completes, identifier);
    if (!completes && !Has(x.parts, identifier)) return true;
    // The request's answer is in: this one is owed, or a stray repeat.
    if (completes) {
        a.arrived = AddCount(a.arrived, 1);
        a.lastAnswerNs = Now();
    }
    return false;
}

void AnswerFrameHandled(LinkValues& values, uint32_t identifier, bool replyCodeChanged)
{
    AnswerCount& a = values.answers;
    if (a.exchange < 0 || a.arrived != 0 || !replyCodeChanged) return;
    if (!Has(Exchanges()[size_t(a.exchange)].completes, identifier)) return;
    a.arrived = 1;
    a.firstAnswerNs = a.lastAnswerNs = Now();
}

bool RequestHeldBack(HostLink& link)
{
    AnswerCount& a = link.values.answers;
    if (a.held < 0) return false;
    const int64_t now = Now();
    const int64_t margin = int64_t(kQuietTicks) * std::max(link.Tick(), 25) * 1'000'000;
    // An answer owed to the last sending comes about as long after it as the
    // first answer came after the first sending; none come after a quiet spell.
    int64_t quietFrom = a.heldSinceNs;
    if (a.arrived > 0) quietFrom = std::max(a.lastSentNs + (a.firstAnswerNs - a.firstSentNs), a.lastAnswerNs);
    if (a.Owed() > 0 && now < quietFrom + margin) return true;
    const int16_t command = a.held;
    a.held = -1;
    // A state left meanwhile (the user chose another mode) has no use for it.
    if (a.heldState != link.values.CommState) return false;
    a = AnswerCount{};
    SendCommand(link, command);
    return false;
}

}  // namespace host
