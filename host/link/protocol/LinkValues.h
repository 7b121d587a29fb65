// The values of one connection to a controller that the command sender, the
// receive dispatcher, the protocol engine and the windows share: the state
// code and reply code, what the connection found out, the parameters of the
// next request, the receive buffers, and the main window's engine variables.
// One instance per process (Link()), used on the window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"
#include "connection/ControllerHeard.h"

namespace host {

// True of the main window's 16-bit flags.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Adds to a 16-bit count without wrapping: it stops at 32767 (and -32768).
int16_t AddCount(int16_t count, long long step);

// Every buffer that a request byte or a reply byte indexes has room for all
// 256 values of the byte; an index outside a buffer stores nothing.
constexpr int kByteIndexes = 256;

struct SetupValueRecord {
    int32_t id = 0;
    int32_t max = 0;
    int32_t min = 0;
    std::string valueText;
};

// The raw reply bytes of one value, one slot each.
enum ReplySlot { IdHigh, IdLow, MaxHigh, MaxLow, MinHigh, MinLow, ValueHigh, ValueLow };
struct ReplyByteRecord {
    std::array<float, 8> slot{};
};

// The two fields of a runtime value this side writes.
struct RuntimeValueRecord {
    int32_t item = 0;
    std::string valueText;
};

// One checked line of the setup file being written: its address field and its
// eight word fields, as numbers.
struct SetupLineFields {
    uint32_t address = 0;
    std::array<uint32_t, 8> words{};
};

// An entry of the table of named commands (only its name is ever shown).
struct CommandEntry {
    std::string name;
    std::vector<uint8_t> bytes;
    int16_t length = 0;
};
constexpr int kCommandEntries = 31;  // numbers 0..30

// An answer of these exchanges taken on trust, or one to check: the request
// that reads it again and the bytes it must give (AnswersOwed.h).
struct AnswerToCheck {
    int exchange = -1;                 // whose answers the reading gives
    int line = 0;                      // what the caller names it by (a setup line, 0..15)
    std::vector<CanFrameRecord> read;  // the request that reads it again
    std::vector<uint8_t> expected;     // the answer's bytes it must give; empty: none (release)
};

// A check under way: the same request read again, each time after the bus
// has been quiet, until two answers agree.
struct AnswerCheck {
    bool active = false;
    bool settling = false;                             // checks the answers taken on trust before an end
    int16_t state = 0;                                 // the engine state it serves
    AnswerToCheck item;                                // the one being read
    std::vector<std::vector<CanFrameRecord>> answers;  // one complete answer per read so far
    std::vector<CanFrameRecord> frames;                // of the read under way
    bool reading = false;
    int reads = 0;      // of the answer being read
    int owed = 0;       // answers still owed to the reads (and to the request before)
    int sentReads = 0;  // reads of every answer
    int64_t readSentNs = 0;
};

// The count of answers owed to the last request of an exchange whose replies
// carry no address, and what is known of the drive's answers (AnswersOwed.h).
struct AnswerCount {
    int exchange = -1;                   // its row in the exchanges' table; -1: none sent yet
    std::vector<uint8_t> request;        // its first frame: the same frame again is a re-send
    int16_t sent = 0;                    // times it went out
    int16_t arrived = 0;                 // its answers that arrived, the one taken included
    int64_t lastSentNs = 0;              // its last sending
    int16_t held = -1;                   // a request waiting for the answers owed; -1: none
    int16_t heldState = 0;               // the state that sent it
    bool trusted = true;                 // went out with no answer of another request on its way
    int16_t owedBefore = 0;              // answers the request before was owed when this one went out
    AnswerToCheck taken;                 // how to check its answer: the request, the line, the bytes
    std::vector<CanFrameRecord> answer;  // its answer's frames so far (one held back, or passed)
    int Owed() const { return sent > arrived ? sent - arrived : 0; }
};

// Bytes heard or sent at a time: an answer of a setup line exchange, or a
// setup line request of this host's (AnswersOwed.h).
struct HeardBytes {
    std::vector<uint8_t> bytes;
    int64_t ns = 0;
};

// What this host's requests of one setup line exchange explain during a
// transfer (AnswersOwed.h).
struct AnswerLedger {
    int64_t lastSentNs = -1;            // its last request sent; -1: none yet
    int sendings = 0;                   // its requests sent since the transfer began
    int contents = 0;                   // answers with bytes not heard within the window, since then
    std::vector<HeardBytes> heard;      // the answers heard within the window, each when first heard
    std::vector<CanFrameRecord> parts;  // of the answer under way (a line's first half)
};

// What is known of the drive's answers over the whole link.
struct AnswerTiming {
    int64_t longestNs = 0;               // the longest time to an answer seen
    int64_t lastActivityNs = 0;          // the last request of these exchanges sent, or answer frame in
    bool duplicates = false;             // the drive answered a request sent once more than once
    bool doubt = false;                  // since the transfer began: a request went out untrusted
    std::vector<AnswerToCheck> chain;    // taken on trust since the last request sent into quiet
    std::vector<AnswerToCheck> toCheck;  // taken on trust, then put in doubt
    AnswerCheck check;
    std::vector<CanFrameRecord> released;  // a confirmed answer for the rows, handed on by the dispatcher
    int unconfirmed = -1;                  // the line of an answer that could not be confirmed; -1: none
    bool settled = false;                  // the settling check has ended: failed holds what it found
    std::vector<int> failed;               // lines whose answers differ from what was taken, or never agreed
    std::array<AnswerLedger, 2> ledgers;   // the line read's and the line write's
    bool foreign = false;         // since the transfer began: another node's line request, or an answer not explained
    int64_t otherRequestNs = -1;  // another node's setup line request last heard; -1: none
    std::vector<HeardBytes> own;  // this host's line request frames sent within the window (their loopback echo)
    int64_t waitSinceNs = -1;     // a hold has waited for a quiet bus since; -1: none waits
    int64_t settleSinceNs = -1;   // a download has waited for its last quiet spell since; -1: none waits
    int64_t lookedNs = -1;        // the receive tick's last look at the adapter's queue; -1: none yet
    int64_t arrivedAfterNs = -1;  // the frames the tick takes came after this look (the one before); -1: unknown
};

struct LinkValues {
    // State of the protocol engine and the last reply.
    int16_t CommState = 0;
    std::string ReplyCode;

    // The connection.
    uint32_t CanIdBase = 0;
    int16_t DriveSelected = 0;
    int16_t Cr1Selected = 0;
    int16_t Cr2Selected = 0;
    std::string NodeText;            // CR node "0".."2": first byte of every CR request
    std::string ControllerCodeText;  // drive's code: first byte of its service requests
    int32_t FirmwareMajor = 0;
    int32_t FirmwareMinor = 0;
    int16_t TotalSetupVariables = 0;
    uint8_t FirmwareCustomerId = 0;  // D2 of the last 0x097

    // Parameters of the requests.
    int32_t ReadIndex = 0;
    int32_t ReadRequestIndex = 0;  // ReadIndex when the last setup read went out
    int32_t RuntimeIndex = 0;
    int32_t ErrorIndex = 0;
    int32_t UpdateParamIndex = 0;
    uint8_t UpdateValueHigh = 0;  // the value a write carries, held with the
    uint8_t UpdateValueLow = 0;   // request: nothing on receive changes it
    int32_t EepromLineCounter = 0;
    int16_t LineFirstHalf = 0;
    std::vector<SetupLineFields> SetupFileFields;  // lines the setup-file check passed
    int32_t SetupFileLineIndex = 0;                // 1-based
    std::array<CommandEntry, kCommandEntries> CommandTable{};

    // Receive buffers.
    std::array<SetupValueRecord, 340> SetupValues{};
    std::array<ReplyByteRecord, kByteIndexes> SetupReplyBytes{};
    std::array<RuntimeValueRecord, 340> RuntimeValues{};
    std::array<ReplyByteRecord, kByteIndexes> RuntimeReplyBytes{};
    int32_t RuntimeItemCount = 0;
    int32_t PageCount = 0;       // pages of the list shown
    int32_t CurrentPage = 1;     // page shown, from 1; one for both lists
    int16_t HalfReplyCount = 0;  // ticks of a setup read with only the first half in
    std::array<std::string, kByteIndexes> ErrorBuffer{};
    int16_t ErrorCount = 0;
    std::array<std::string, 16> HourMeterBytes{};
    std::array<std::string, 91> RxBytes{};
    std::array<std::string, 91> RxLineBytes{};
    int16_t no_data_cnt = 0;  // consecutive dispatch ticks without a frame
    // Whether the controller a claim is about has been heard since a moment:
    // fed by every take and every clear of the adapter's queue (the dispatch
    // and detection ticks, the lock-code and close steps), whichever link
    // over these values takes them.
    connection::ControllerHeard heard{connection::ControllerFrames{}};
    AnswerCount answers;
    AnswerTiming timing;

    // The main window's engine variables.
    int16_t retry = 0;
    int16_t msg_wait = 0;
    int16_t last_command = 0;
    int16_t CommandPending = kFalse;
    int16_t RepaintRequested = kFalse;
    int16_t FormClosing = kFalse;
    std::string update_page;
};

LinkValues& Link();
// Back to the start values (tests).
void ResetLinkForTesting();

// The family whose layouts and reply tables apply.
enum class Family { None, Drive, Cr };
Family SelectedFamily(const LinkValues& v);

}  // namespace host
