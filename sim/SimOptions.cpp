/*
 * Turns the simulator's command line into SimOptions and each stdin command line into a
 * ControlCommand, with the help text for both. ParseArgs walks the arguments once and stops at the
 * first error; the lambdas it builds hold the index by reference, so each option that takes a
 * value moves the index onto that value. It then checks the options against each other. The small
 * parsers (ParseInteger, ParseHex, the seconds parser, TakeValue and TakeInteger) are shared by
 * both paths. Either path reports failure as a readable error string instead of throwing.
 */
#include "sim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "can/CanWire.h"

namespace sim {
namespace {

// Seconds for --silent-after and --silent-for: a finite decimal from 0 to 1e6. Empty text is
// refused here because strtod would stop at once and report no error.
std::optional<double> ParseSeconds(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    // strtod follows LC_NUMERIC; the machine's program keeps the C locale.
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // errno catches overflow, and the end check rejects trailing text: "2.5" gives 2.5, but "2.5s"
    // or "1e7" give nothing.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 1e6) return std::nullopt;
    return v;
}

}  // namespace

// Base 10 over the whole text; strtoll accepts a leading sign, so "+5" passes, and out-of-range
// long long values set errno.
std::optional<int64_t> ParseInteger(const std::string& text, int64_t lo, int64_t hi)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < lo || v > hi) return std::nullopt;
    return int64_t(v);
}

std::optional<int64_t> ParseHex(const std::string& text, int64_t hi)
{
    std::string t = text;
    // A leading "0x" is stripped only when a digit follows, so "0x" on its own keeps its 'x' and
    // is refused below.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    // At most eight digits, so the value can reach at most 0xFFFFFFFF and cannot overflow int64_t
    // before the hi check.
    if (t.empty() || t.size() > 8) return std::nullopt;
    int64_t v = 0;
    for (char c : t) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    // The limit is checked after all digits are read: "800" with hi 0x7FF gives 2048, which is
    // refused.
    if (v > hi) return std::nullopt;
    return v;
}

bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string& out, std::string& error)
{
    // The option is the last argument, so there is nothing to take; the error names the option, as
    // in "--bus needs a value".
    if (i + 1 >= args.size()) {
        error = args[i] + " needs a value";
        return false;
    }
    // i now points at the value, so the caller's loop increment skips past it.
    out = args[++i];
    return true;
}

bool TakeInteger(const std::vector<std::string>& args, size_t& i, int64_t lo, int64_t hi, int64_t& out,
                 std::string& error)
{
    // The option name is kept before TakeValue moves i, so the error names the option rather than
    // its value: "--node 300" gives "--node takes a whole number from 0 to 255, not '300'".
    const std::string& option = args[i];
    std::string v;
    if (!TakeValue(args, i, v, error)) return false;
    const auto n = ParseInteger(v, lo, hi);
    if (!n) {
        error = option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                v + "'";
        return false;
    }
    out = *n;
    return true;
}

bool ApplySwitch(SimOptions& o, const std::string& what, bool on)
{
    if (what == "scrubber")
        o.scrubber = on;
    else if (what == "cr1")
        o.cr1 = on;
    else if (what == "cr2")
        o.cr2 = on;
    else if (what == "sepex")
        o.sepex = on;
    else if (what == "debug")
        o.debug = on;
    else if (what == "answer")
        o.answerRequests = on;
    else if (what == "deaf")
        o.deafWhileSilent = on;
    else
        return false;
    // "deaf" is accepted here alongside the controller names, so a Switch command can also set
    // deafWhileSilent.
    return true;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args)
{
    ParsedArgs r;
    SimOptions& o = r.options;
    bool silentAfterGiven = false, silentForGiven = false;
    // The loop ends as soon as any option sets r.error, so only the first error is reported and
    // later arguments are not read.
    for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        // These lambdas capture i by reference, so taking a value inside them advances the loop
        // past that value.
        auto value = [&](std::string& out) { return TakeValue(args, i, out, r.error); };
        auto integer = [&](int64_t lo, int64_t hi, int64_t& out) { return TakeInteger(args, i, lo, hi, out, r.error); };
        auto seconds = [&](double& out) {
            std::string v;
            if (!value(v)) return false;
            const auto s = ParseSeconds(v);
            if (!s) {
                r.error = a + " takes a number of seconds, not '" + v + "'";
                return false;
            }
            out = *s;
            return true;
        };
        int64_t n = 0;
        // Arguments that match no option here go to ParseBootArg, which may take them as
        // bootloader options. Only when it also declines does the argument become "unknown
        // option".
        if (a == "--help" || a == "-h")
            r.help = true;
        else if (a == "--bus")
            value(o.busDir);
        else if (a == "--interface") {
            // Checked as the adapter library checks CONTROLCAN_CHANNEL0.
            if (value(o.interfaceName) && controlcan::ParseChannelSetting(0, o.interfaceName.c_str()).kind !=
                                              controlcan::ChannelSetting::SocketCan)
                r.error = "--interface takes a SocketCAN interface name, not '" + o.interfaceName + "'";
        } else if (a == "--node") {
            // n is written only when the value is in range; on failure r.error is set and the loop
            // ends, so o.node keeps its default.
            if (integer(0, 255, n)) o.node = uint8_t(n);
        } else if (a == "--customer") {
            if (integer(0, 255, n)) o.customerId = uint8_t(n);
        } else if (a == "--page-ms") {
            // The page interval is at least 1 ms, so it is never zero.
            if (integer(1, 60000, n)) o.pageIntervalMs = int(n);
        } else if (a == "--load") {
            if (integer(1, 200000, n)) o.loadFramesPerSecond = int(n);
        } else if (a == "--no-scrubber")
            o.scrubber = false;
        else if (a == "--cr1")
            o.cr1 = true;
        else if (a == "--cr2")
            o.cr2 = true;
        else if (a == "--sepex")
            o.sepex = true;
        else if (a == "--debug")
            o.debug = true;
        else if (a == "--no-answer")
            o.answerRequests = false;
        else if (a == "--deaf-while-silent")
            o.deafWhileSilent = true;
        else if (a == "--silent-after") {
            // Each flag records that it was given, so the check after the loop can insist on both
            // or neither.
            if (seconds(o.silentAfterS)) silentAfterGiven = true;
        } else if (a == "--silent-for") {
            if (seconds(o.silentForS)) silentForGiven = true;
        } else if (a == "--bad-page") {
            if (integer(0, 255, n)) o.badPage = int(n);
        } else if (a == "--cr-bad-index")
            o.crBadIndex = true;
        else if (a == "--record")
            value(o.recordFile);
        else if (a == "--stdin-control")
            o.stdinControl = true;
        else if (a == "--fault") {
            std::string v;
            if (value(v)) {
                // The OUTPUT:KIND text is parsed by ParseOutputFault. Each valid --fault is
                // appended in order, so one output can appear more than once.
                if (const auto fault = ParseOutputFault(v))
                    o.faults.push_back(*fault);
                else
                    r.error =
                        "--fault takes OUTPUT:KIND (OUTPUT brush, vacuum, deck, squeegee, pump, valve, alarm "
                        "or brake; KIND open, short, overload or none), not '" +
                        v + "'";
            }
        } else if (a == "--diag-timeout") {
            if (integer(1, 3600000, n)) o.diagTimeoutMs = int(n);
        } else if (ParseBootArg(args, i, o.boot, r.error)) {
        } else
            r.error = "unknown option '" + a + "' (see --help)";
    }
    // After the loop, the options are checked against each other. A silent period needs both its
    // start and its length: --silent-after 5 alone is an error.
    if (r.error.empty() && silentAfterGiven != silentForGiven) r.error = "--silent-after and --silent-for go together";
    // A virtual bus and a SocketCAN interface are exclusive, since both would set channel 0.
    if (r.error.empty() && !o.busDir.empty() && !o.interfaceName.empty())
        r.error = "--bus and --interface cannot be given together";
    // One of the two buses is required, unless help was asked for; "--help" alone therefore parses
    // without error.
    if (r.error.empty() && o.busDir.empty() && o.interfaceName.empty() && !r.help)
        r.error = "--bus DIR or --interface NAME is required";
    return r;
}

std::string HelpText()
{
    // The boot options' help, from BootHelpText(), is spliced in between the output test section
    // and the commands.
    return "Usage: scrubber_sim --bus DIR [options]\n"
           "       scrubber_sim --interface NAME [options]\n"
           "Plays the controllers of a floor scrubber on the virtual CAN bus in DIR\n"
           "(channel 0 of the adapter library, CONTROLCAN_CHANNEL0=virtual:DIR) or on\n"
           "the SocketCAN interface NAME (CONTROLCAN_CHANNEL0=NAME, e.g. vcan0 or can0).\n"
           "\n"
           "Options:\n"
           "  --bus DIR            virtual bus directory\n"
           "  --interface NAME     SocketCAN interface instead of a virtual bus\n"
           "  --node N             scrubber controller node, 0..255 (default 29)\n"
           "  --customer N         customer id in page 9 D2 and in 0x097 D2 (default 0)\n"
           "  --page-ms MS         one page of each playing controller every MS ms (default 10)\n"
           "  --load FPS           send rounds back to back at about FPS frames/s in all\n"
           "                       (a saturated 1 Mbit/s bus: about 9000); overrides --page-ms\n"
           "  --no-scrubber        do not send the scrubber controller's heartbeat pages\n"
           "  --cr1, --cr2         also play CR1 / CR2 (pages on 0x340)\n"
           "  --sepex              also play the SepEx controller (node 28 pages on 0x080)\n"
           "  --debug              also send the propulsion debug frame 0x060\n"
           "  --no-answer          do not answer 0x005 (identify) or the co-processor request\n"
           "  --silent-after S     go silent S seconds after start ...\n"
           "  --silent-for S       ... for S seconds (both or neither)\n"
           "  --deaf-while-silent  while silent, also miss the output test's 0x449 commands\n"
           "                       (a machine that has dropped off the bus)\n"
           "  --bad-page N         send one scrubber page numbered N (e.g. 0 or 11) at start\n"
           "  --cr-bad-index       send one CR page with index 3 (neither CR1 nor CR2) at start\n"
           "  --record FILE        write one line per received frame: seconds, identifier,\n"
           "                       length, data bytes (hex); FILE must not exist yet\n"
           "  --stdin-control      read commands from stdin; end of input ends the program\n"
           "  --help               this text\n"
           "\n"
           "Output test (the scrubber controller's outputs, switched one at a time by\n"
           "0x449 [03 CODE VALUE]: 10 pump, 20 valve, 30 vacuum, 40 deck (brush pressure),\n"
           "50 brush, 60 squeegee, 70 brake, 80 alarm; an output is on while its value is\n"
           "not 0; no answer frame. The first such frame puts the machine in diagnostic\n"
           "mode, for good: its scrubber pages then report the outputs in elements 1, 2,\n"
           "4, 5, 6, 12, 13 and 25..28 instead of moving values. Taken while silent too,\n"
           "unless deaf):\n"
           "  --fault OUTPUT:KIND  lay a fault on an output (repeatable): OUTPUT brush, vacuum,\n"
           "                       deck, squeegee, pump, valve, alarm or brake; KIND open,\n"
           "                       short, overload (the same error bit as short) or none; it\n"
           "                       shows in the pages once the output is commanded on after\n"
           "                       it was set, until it is cleared\n"
           "  --diag-timeout MS    every output off once no 0x449 frame came for MS ms (default:\n"
           "                       never, so tests see what a tool leaves on)\n"
           "\n" +
           BootHelpText() +
           "\n"
           "Commands (with --stdin-control, one per line):\n"
           "  customer N           customer id 0..255\n"
           "  node N               scrubber controller node 0..255\n"
           "  rate MS              page interval in ms\n"
           "  scrubber|cr1|cr2|sepex|debug|answer on|off\n"
           "  deaf on|off          while silent, miss the 0x449 commands too (or not)\n"
           "  silent MS            send nothing for MS ms\n"
           "  miss MS ID B0 .. B7  miss the next standard data frame taken that has identifier\n"
           "                       ID and exactly these data bytes (hexadecimal, as for send),\n"
           "                       and from its arrival send nothing and take no frame (0x449\n"
           "                       too) for MS ms, 1..600000: an outage placed on one frame\n"
           "                       (e.g. miss 20 449 03 10 00). Fires once, printing \"missed\n"
           "                       ID B0 .., silent and deaf for MS ms\"; a new miss replaces\n"
           "                       it, miss off disarms it\n"
           "  page-then-miss MS ID B0 .. B7  the same, but first send one scrubber page (the\n"
           "                       next of the cycle) as the frame arrives; prints \"paged and\n"
           "                       missed ...\" (\"missed ...\" when no page could go out)\n"
           "  bad-page N           send one scrubber page numbered N\n"
           "  cr-bad-index         send one CR page with index 3\n"
           "  refuse-transmits N   make the next N transmits of the other endpoints fail\n"
           "                       (writes DIR/refuse-transmit; virtual bus only)\n"
           "  send ID B0 .. B7     send one standard data frame at once: identifier 0..7FF and\n"
           "                       0 to 8 data bytes, all hexadecimal; the length is the number\n"
           "                       of bytes (e.g. send 1 1D F8 01 01 03)\n"
           "  send-every MS ID B0 .. B7  send that frame now and every MS ms (1..60000), also\n"
           "                       while silent, as another node on the bus would (e.g. a\n"
           "                       second reader's line read: send-every 100 A 1 0 0 30 0 0 0 0);\n"
           "                       send-every 0 stops it\n"
           "  fault OUTPUT KIND    lay a fault on an output, or clear it with KIND none\n"
           "  outputs              print one line on stdout: pump=P valve=V vacuum=V deck=D\n"
           "                       brush=B squeegee=S brake=K alarm=A diag=0|1 ignored=N\n"
           "                       (ignored: 0x449 frames that were no valid command)\n"
           "  flash FILE           write the bootloader's flashed bytes to FILE now\n"
           "  status               print one status line on stdout (with trap=off|miss|\n"
           "                       page-then-miss, the outputs line's fields and the\n"
           "                       bootloader's state, write position, page and last verdict)\n"
           "  quit                 end the program\n"
           "Nothing else is printed on stdout; errors go to stderr.\n";
}

namespace {

// words[at..]: ID B0 .. B7, a standard data frame with as many bytes as
// given, into c.frame; false with c made Invalid when they are none.
bool ParseFrameWords(const std::vector<std::string>& words, size_t at, ControlCommand& c)
{
    // The verb is always words[0], so errors name the command that was typed, "send" or "miss".
    const std::string& verb = words[0];
    // A missing identifier and a bad one get different messages: "send" alone reports what the
    // command takes, while "send 800" reports that '800' is not hexadecimal 0..7FF.
    const auto id = words.size() > at ? ParseHex(words[at], 0x7FF) : std::nullopt;
    if (!id) {
        c.kind = ControlCommand::Kind::Invalid;
        c.error = words.size() <= at ? verb + " takes an identifier (hexadecimal 0..7FF) and up to 8 data bytes"
                                     : verb + ": the identifier '" + words[at] + "' is not hexadecimal 0..7FF";
        return false;
    }
    // The identifier plus at most eight bytes: words.size() may be at most at + 9. For send, with
    // at 1, that allows ten words.
    if (words.size() > at + 9) {
        c.kind = ControlCommand::Kind::Invalid;
        c.error = verb + " takes at most 8 data bytes, not " + std::to_string(words.size() - at - 1);
        return false;
    }
    uint8_t bytes[8] = {};
    uint8_t n = 0;
    for (size_t k = at + 1; k < words.size(); ++k) {
        const auto b = ParseHex(words[k], 0xFF);
        if (!b) {
            c.kind = ControlCommand::Kind::Invalid;
            c.error = verb + ": the data byte '" + words[k] + "' is not hexadecimal 00..FF";
            return false;
        }
        // n counts the bytes given and becomes the frame's length, so "send 1" makes a frame with
        // no data.
        bytes[n++] = uint8_t(*b);
    }
    // The identifier is split into its high and low bytes: 0x7FF gives 0x07 and 0xFF.
    c.frame = MakeDataFrame(0, 0, uint8_t(*id >> 8), uint8_t(*id), bytes, n);
    return true;
}

}  // namespace

ControlCommand ParseControlLine(const std::string& line)
{
    ControlCommand c;
    // Words are split on any whitespace, so extra spaces between or around words do not matter.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // A blank or all-space line stays Kind::None with no error.
    if (words.empty()) return c;
    const std::string& verb = words[0];
    // The command needs exactly n words after the verb. Any n of 2 or more is described as "two
    // arguments".
    auto arity = [&](size_t n) {
        if (words.size() == n + 1) return true;
        c.kind = ControlCommand::Kind::Invalid;
        c.error = verb + (n == 0 ? " takes no argument" : n == 1 ? " takes one argument" : " takes two arguments");
        return false;
    };
    // Sets the kind only on success; otherwise the command is Invalid with the range given in the
    // message.
    auto number = [&](int64_t lo, int64_t hi, ControlCommand::Kind kind) {
        if (!arity(1)) return;
        const auto v = ParseInteger(words[1], lo, hi);
        if (!v) {
            c.kind = ControlCommand::Kind::Invalid;
            c.error = verb + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return;
        }
        c.kind = kind;
        c.value = *v;
    };
    using K = ControlCommand::Kind;
    // The ranges differ by command: silent goes up to 86400000 ms, refuse-transmits up to 1000000,
    // and rate starts at 1 so it is never zero.
    if (verb == "customer")
        number(0, 255, K::Customer);
    else if (verb == "node")
        number(0, 255, K::Node);
    else if (verb == "rate")
        number(1, 60000, K::Rate);
    else if (verb == "silent")
        number(0, 86400000, K::Silent);
    else if (verb == "bad-page")
        number(0, 255, K::BadPage);
    else if (verb == "refuse-transmits")
        number(0, 1000000, K::RefuseTransmits);
    else if (verb == "cr-bad-index") {
        if (arity(0)) c.kind = K::CrBadIndex;
    } else if (verb == "status") {
        if (arity(0)) c.kind = K::Status;
    } else if (verb == "flash") {
        if (arity(1)) {
            c.kind = K::Flash;
            c.what = words[1];
        }
    } else if (verb == "send" || verb == "send-every") {
        // [send-every MS] send ID B0 .. B7: a standard data frame, as many
        // bytes as given.
        const bool every = verb == "send-every";
        // The frame words start after MS for send-every: "send-every 100 A 1 0" has its identifier
        // at words[2].
        const size_t at = every ? 2 : 1;
        if (every) {
            // MS 0 is allowed for send-every, unlike for miss, since 0 stops the repetition.
            const auto ms = words.size() >= 2 ? ParseInteger(words[1], 0, 60000) : std::nullopt;
            if (!ms) {
                c.kind = K::Invalid;
                c.error = "send-every takes MS (0..60000, 0 stops), an identifier and up to 8 data bytes";
                return c;
            }
            c.value = *ms;
            // "send-every 0" alone stops sending and needs no frame, so the frame stays zeroed.
            // With a frame after the 0, the frame is still parsed and the value stays 0.
            if (*ms == 0 && words.size() == 2) {
                c.kind = K::SendEvery;
                return c;
            }
        }
        // The kind is set only when the frame words parse; otherwise ParseFrameWords has already
        // made the command Invalid.
        if (ParseFrameWords(words, at, c)) c.kind = every ? K::SendEvery : K::Send;
    } else if (verb == "miss" || verb == "page-then-miss") {
        // miss MS ID B0 .. B7: a trap for that frame and an outage of MS ms
        // from it; miss off disarms.
        const bool page = verb == "page-then-miss";
        // Only miss has an "off" form. It returns Kind::Miss with value left at 0, which MS can
        // never be, since MS starts at 1. "page-then-miss off" fails the number check instead.
        if (!page && words.size() == 2 && words[1] == "off") {
            c.kind = K::Miss;
            return c;
        }
        // The outage length must be 1..600000 ms. A missing MS or "off" given to page-then-miss
        // both end here with the usage message.
        const auto ms = words.size() >= 2 ? ParseInteger(words[1], 1, 600000) : std::nullopt;
        if (!ms) {
            c.kind = K::Invalid;
            c.error = verb + " takes MS (1..600000), an identifier and up to 8 data bytes" +
                      (page ? std::string() : std::string(", or off"));
            return c;
        }
        c.value = *ms;
        // The identifier always sits at words[2], after MS: "miss 20 449 03 10 00" gives value 20
        // and a three-byte frame on 0x449.
        if (ParseFrameWords(words, 2, c)) c.kind = page ? K::PageThenMiss : K::Miss;
    } else if (verb == "fault") {
        // An error from arity has already been written into c, so it is returned as it is.
        if (!arity(2)) return c;
        const auto output = ParseOutputName(words[1]);
        const auto kind = ParseFaultKind(words[2]);
        if (!output || !kind) {
            c.kind = K::Invalid;
            c.error =
                "fault takes OUTPUT KIND: OUTPUT brush, vacuum, deck, squeegee, pump, valve, alarm or brake; "
                "KIND open, short, overload or none";
            return c;
        }
        c.kind = K::Fault;
        c.fault = {*output, *kind};
    } else if (verb == "outputs") {
        if (arity(0)) c.kind = K::Outputs;
    } else if (verb == "quit") {
        if (arity(0)) c.kind = K::Quit;
    } else if (verb == "scrubber" || verb == "cr1" || verb == "cr2" || verb == "sepex" || verb == "debug" ||
               verb == "answer" || verb == "deaf") {
        if (!arity(1)) return c;
        // Only the exact lowercase words "on" and "off" are accepted; "ON" or "1" are refused.
        if (words[1] != "on" && words[1] != "off") {
            c.kind = K::Invalid;
            c.error = verb + " takes on or off";
            return c;
        }
        c.kind = K::Switch;
        c.what = verb;
        c.on = words[1] == "on";
    } else {
        // An unknown verb is refused without looking at its arguments.
        c.kind = K::Invalid;
        c.error = "unknown command '" + verb + "'";
    }
    return c;
}

}  // namespace sim
