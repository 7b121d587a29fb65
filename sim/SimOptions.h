// Settings of the simulated machine: the command-line options of
// scrubber_sim, and the run-time commands it reads from stdin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "sim/SimBootloader.h"
#include "sim/SimOutputs.h"

namespace sim {

struct SimOptions {
    uint8_t node = protocol::NodeScrubber;  // scrubber controller node (29, 41 or 43 on a real machine)
    uint8_t customerId = 0;                 // page 9 D2 and identity extra D2
    int pageIntervalMs = 10;                // one page of each playing controller per interval
    int loadFramesPerSecond = 0;            // >0: rounds back to back at about this many frames/s in all
    bool scrubber = true;                   // scrubber controller heartbeat pages
    bool cr1 = false;                       // CR1 pages on 0x340
    bool cr2 = false;                       // CR2 pages on 0x340
    bool sepex = false;                     // SepEx controller pages (node 28) on 0x080
    bool debug = false;                     // PropelDebugFrame 0x060
    bool answerRequests = true;             // answer CmdIdentify and the co-processor request
    double silentAfterS = -1;               // start of a silent period, seconds after start (<0: none)
    double silentForS = 0;                  // its length in seconds
    bool deafWhileSilent = false;           // while silent, 0x449 commands are lost too
    int badPage = -1;                       // scrubber page number sent once at start (0..255), -1 none
    bool crBadIndex = false;                // one CR page with an index that is neither CR1 nor CR2 at start
    std::string recordFile;                 // --record: one line per received frame
    std::string busDir;                     // --bus: virtual bus directory
    std::string interfaceName;              // --interface: SocketCAN interface instead of a virtual bus
    bool stdinControl = false;              // read commands from stdin; EOF ends the program
    std::vector<SimOutputFault> faults;     // --fault OUTPUT:KIND: faults laid on the outputs at start
    int diagTimeoutMs = 0;                  // >0: every output off after this long without 0x449
    BootOptions boot;                       // the bootloader (--boot...)
};

// Result of reading the command line.
struct ParsedArgs {
    SimOptions options;
    bool help = false;
    std::string error;  // empty when the arguments were understood
};

ParsedArgs ParseArgs(const std::vector<std::string>& args);  // args without the program name
std::string HelpText();

// One run-time command line, as read from stdin.
struct ControlCommand {
    enum class Kind {
        None,             // empty line
        Customer,         // customer N
        Node,             // node N
        Rate,             // rate MS
        Switch,           // scrubber|cr1|cr2|sepex|debug|answer|deaf on|off
        Silent,           // silent MS
        BadPage,          // bad-page N
        CrBadIndex,       // cr-bad-index
        RefuseTransmits,  // refuse-transmits N
        Status,           // status
        Flash,            // flash FILE (in `what`)
        Send,             // send ID B0 .. B7 (in `frame`)
        SendEvery,        // send-every MS ID B0 .. B7 (MS in `value`, the frame in `frame`)
        Miss,             // miss MS ID B0 .. B7 (MS in `value`, the frame in `frame`); miss off: `value` 0
        PageThenMiss,     // page-then-miss MS ID B0 .. B7 (as Miss)
        Fault,            // fault OUTPUT KIND (in `fault`)
        Outputs,          // outputs
        Quit,             // quit
        Invalid,          // anything else; `error` says why
    };
    Kind kind = Kind::None;
    std::string what;  // Switch: which controller or function
    bool on = false;   // Switch
    int64_t value = 0;
    CanFrameRecord frame{};  // Send, SendEvery, the misses: a standard data frame, its length the bytes given
    SimOutputFault fault{};  // Fault
    std::string error;
};

ControlCommand ParseControlLine(const std::string& line);
// Applies a Switch command to the options; false when `what` is unknown.
bool ApplySwitch(SimOptions& o, const std::string& what, bool on);

// The value of option args[i]; i moves onto it. False with error set when
// it is missing (or, for a number, not a whole number in [lo, hi]).
bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string& out, std::string& error);
bool TakeInteger(const std::vector<std::string>& args, size_t& i, int64_t lo, int64_t hi, int64_t& out,
                 std::string& error);

// Whole number in [lo, hi] from the full text, or nothing.
std::optional<int64_t> ParseInteger(const std::string& text, int64_t lo, int64_t hi);
// Hexadecimal number (one to eight digits, "0x" allowed in front) from the
// full text, at most hi, or nothing.
std::optional<int64_t> ParseHex(const std::string& text, int64_t hi);

}  // namespace sim
