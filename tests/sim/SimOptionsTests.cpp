// Command line and run-time commands of the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/SimOptions.h"

namespace {

using namespace sim;

TEST(SimOptions, CommandLineSetsEverySetting)
{
    // Every option that takes a value and every flag in one command line; each assertion below
    // checks that one of them reached its field.
    const ParsedArgs r = ParseArgs({"--bus",
                                    "/tmp/b",
                                    "--node",
                                    "41",
                                    "--customer",
                                    "99",
                                    "--page-ms",
                                    "25",
                                    "--no-scrubber",
                                    "--cr1",
                                    "--cr2",
                                    "--sepex",
                                    "--debug",
                                    "--no-answer",
                                    "--silent-after",
                                    "1.5",
                                    "--silent-for",
                                    "2",
                                    "--bad-page",
                                    "11",
                                    "--cr-bad-index",
                                    "--record",
                                    "rx.txt",
                                    "--stdin-control",
                                    "--deaf-while-silent"});
    // An empty error means the parse succeeded.
    ASSERT_EQ(r.error, "");
    const SimOptions& o = r.options;
    EXPECT_EQ(o.busDir, "/tmp/b");
    EXPECT_EQ(o.node, 41);
    EXPECT_EQ(o.customerId, 99);
    EXPECT_EQ(o.pageIntervalMs, 25);
    EXPECT_FALSE(o.scrubber);
    EXPECT_TRUE(o.cr1 && o.cr2 && o.sepex && o.debug);
    // --no-answer clears answerRequests, which is on by default.
    EXPECT_FALSE(o.answerRequests);
    // The silence options take seconds as decimal numbers, so 1.5 is kept as 1.5.
    EXPECT_DOUBLE_EQ(o.silentAfterS, 1.5);
    EXPECT_DOUBLE_EQ(o.silentForS, 2);
    EXPECT_TRUE(o.deafWhileSilent);
    EXPECT_EQ(o.badPage, 11);
    EXPECT_TRUE(o.crBadIndex);
    EXPECT_EQ(o.recordFile, "rx.txt");
    EXPECT_TRUE(o.stdinControl);
}

TEST(SimOptions, DefaultsPlayTheScrubberControllerAtNode29Every10Ms)
{
    // --bus alone is the smallest accepted command line.
    const ParsedArgs r = ParseArgs({"--bus", "d"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.node, 29);
    EXPECT_EQ(r.options.pageIntervalMs, 10);
    EXPECT_TRUE(r.options.scrubber);
    EXPECT_FALSE(r.options.cr1 || r.options.cr2 || r.options.sepex || r.options.debug);
    EXPECT_TRUE(r.options.answerRequests);
    // By default silentAfterS is below zero, a value the command line itself never accepts, since
    // -2 is refused below.
    EXPECT_LT(r.options.silentAfterS, 0);
    EXPECT_FALSE(r.options.deafWhileSilent);
    EXPECT_EQ(r.options.badPage, -1);
    EXPECT_FALSE(r.options.stdinControl);
}

TEST(SimOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Each line must be refused with a non-empty reason; --node takes only 0 to 255, numbers must
    // be whole digits, and --bus and --interface exclude each other.
    const std::vector<std::vector<std::string>> bad = {
        {},                               // no bus
        {"--bus"},                        // value missing
        {"--bus", "d", "--node", "256"},  // out of a byte
        {"--bus", "d", "--node", "-1"},
        {"--bus", "d", "--customer", "x"},
        {"--bus", "d", "--customer", "12x"},
        {"--bus", "d", "--page-ms", "0"},
        {"--bus", "d", "--bad-page", "300"},
        {"--bus", "d", "--silent-after", "2"},  // without --silent-for
        {"--bus", "d", "--silent-after", "-2", "--silent-for", "1"},
        {"--bus", "d", "--silent-after", "nan", "--silent-for", "1"},
        {"--bus", "d", "--frobnicate"},
        {"--bus", "d", "--interface", "vcan0"},  // one bus or the other
        {"--interface", "virtual:/tmp/b"},       // not an interface name
        {"--interface", "a/b"},
        {"--interface"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        // joined only labels a failing case in the test output.
        const ParsedArgs r = ParseArgs(args);
        EXPECT_NE(r.error, "") << joined;
    }
    // --help sets help and succeeds without --bus, the one case where the bus is not needed.
    EXPECT_TRUE(ParseArgs({"--help"}).help);
    EXPECT_EQ(ParseArgs({"--help"}).error, "") << "--help needs no bus";
}

// Every option the help text lists is understood, so the two cannot drift.
TEST(SimOptions, HelpListsOptionsTheParserKnows)
{
    // Every "--word" in the help text is taken as an option to try.
    const std::string help = HelpText();
    std::set<std::string> options;
    const std::regex optionRe("--[a-z0-9-]+");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), optionRe); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    // At least ten matches guards against a regex that matches nothing, which would let the loop
    // below pass without trying a single option.
    ASSERT_GE(options.size(), 10u);
    const std::set<std::string> takesValue = {"--bus",          "--node",        "--customer", "--page-ms",
                                              "--silent-after", "--silent-for",  "--bad-page", "--record",
                                              "--load",         "--diag-timeout"};
    for (const std::string& o : options) {
        // Builds a smallest valid line per option: --interface cannot go with --bus, so it gets
        // --node 1 plus the value vcan0, while every other option gets --bus 1.
        std::vector<std::string> args = {o == "--interface" ? "--node" : "--bus", "1", o};
        if (o == "--interface") args.push_back("vcan0");
        // The bootloader's options with a value take these.
        const std::map<std::string, std::string> sample = {{"--boot", "controller"},  {"--boot-version", "1.5"},
                                                           {"--boot-refuse", "page"}, {"--boot-bad-page", "2:3"},
                                                           {"--boot-flash", "f"},     {"--fault", "alarm:open"}};
        // rfind at position 0 is a prefix test: every --boot option takes a value except the three
        // flags named here.
        const bool bootValue = o.rfind("--boot", 0) == 0 && o != "--boot-fail-final" && o != "--boot-no-report" &&
                               o != "--boot-echo-with-status";
        // A sample value comes first, then the generic "1" for the remaining options that take a
        // value.
        if (sample.count(o))
            args.push_back(sample.at(o));
        else if (takesValue.count(o) || bootValue)
            args.push_back("1");
        // --silent-after and --silent-for are only accepted together, so each one brings the
        // other.
        if (o == "--silent-after") args.insert(args.end(), {"--silent-for", "1"});
        if (o == "--silent-for") args.insert(args.end(), {"--silent-after", "1"});
        EXPECT_EQ(ParseArgs(args).error, "") << o;
    }
}

TEST(SimOptions, ControlLinesParse)
{
    using K = ControlCommand::Kind;
    // value is checked only for kinds that are neither Invalid nor Switch; what and on only for
    // Switch.
    struct Case {
        const char* line;
        K kind;
        int64_t value;
        const char* what;
        bool on;
    };
    // Surrounding spaces are allowed, an empty line is None rather than Invalid, and extra words,
    // values out of a byte, rate 0 and negative silence are refused; bad-page 0 is accepted.
    const Case cases[] = {
        {"customer 26", K::Customer, 26, "", false},
        {"  customer   0  ", K::Customer, 0, "", false},
        {"node 41", K::Node, 41, "", false},
        {"rate 20", K::Rate, 20, "", false},
        {"cr1 on", K::Switch, 0, "cr1", true},
        {"sepex off", K::Switch, 0, "sepex", false},
        {"scrubber off", K::Switch, 0, "scrubber", false},
        {"answer off", K::Switch, 0, "answer", false},
        {"deaf on", K::Switch, 0, "deaf", true},
        {"silent 2000", K::Silent, 2000, "", false},
        {"bad-page 11", K::BadPage, 11, "", false},
        {"bad-page 0", K::BadPage, 0, "", false},
        {"cr-bad-index", K::CrBadIndex, 0, "", false},
        {"refuse-transmits 3", K::RefuseTransmits, 3, "", false},
        {"status", K::Status, 0, "", false},
        {"quit", K::Quit, 0, "", false},
        {"", K::None, 0, "", false},
        {"customer", K::Invalid, 0, "", false},
        {"customer 256", K::Invalid, 0, "", false},
        {"customer 2 3", K::Invalid, 0, "", false},
        {"rate 0", K::Invalid, 0, "", false},
        {"silent -5", K::Invalid, 0, "", false},
        {"cr1 maybe", K::Invalid, 0, "", false},
        {"cr1", K::Invalid, 0, "", false},
        {"quit now", K::Invalid, 0, "", false},
        {"dance", K::Invalid, 0, "", false},
    };
    // SCOPED_TRACE names the line in any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ControlCommand r = ParseControlLine(c.line);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::Invalid) {
            EXPECT_NE(r.error, "");
        }
        if (c.kind != K::Invalid && c.kind != K::Switch) {
            EXPECT_EQ(r.value, c.value);
        }
        if (c.kind == K::Switch) {
            EXPECT_EQ(r.what, c.what);
            EXPECT_EQ(r.on, c.on);
        }
    }
}

// send ID B0 .. B7: one standard data frame, its length the bytes given.
TEST(SimOptions, SendLinesGiveOneStandardFrameOrAReason)
{
    struct Case {
        const char* line;
        bool ok;
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    // Identifier and bytes are hex, in either case and with or without 0x; the identifier goes up
    // to 7FF, each byte up to FF, and at most eight bytes are allowed.
    const Case cases[] = {
        {"send 1 1D F8 01 01 03", true, 0x001, {0x1D, 0xF8, 0x01, 0x01, 0x03}},
        {"send 081 1d 3 86 1 2", true, 0x081, {0x1D, 0x03, 0x86, 0x01, 0x02}},
        {"send 5", true, 0x005, {}},
        {"send 7FF 0 1 2 3 4 5 6 7", true, 0x7FF, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"send 0x449 0x03 0x20 0", true, 0x449, {0x03, 0x20, 0x00}},
        {"send", false, 0, {}},
        {"send 800 1", false, 0, {}},                  // identifier above 7FF
        {"send 18FF0001 1", false, 0, {}},             // no extended frames
        {"send 7FF 0 1 2 3 4 5 6 7 8", false, 0, {}},  // a ninth byte
        {"send 1 1G", false, 0, {}},                   // not hexadecimal
        {"send 1 100", false, 0, {}},                  // not a byte
        {"send -1 1", false, 0, {}},
        {"send x1 1", false, 0, {}},
        {"send 1 0x", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ControlCommand r = ParseControlLine(c.line);
        if (!c.ok) {
            EXPECT_EQ(r.kind, ControlCommand::Kind::Invalid);
            EXPECT_NE(r.error, "");
            continue;
        }
        ASSERT_EQ(r.kind, ControlCommand::Kind::Send) << r.error;
        EXPECT_EQ(r.frame.Identifier, c.id);
        EXPECT_EQ(r.frame.PayloadLength, c.bytes.size());
        // The bytes given are padded with zeros to eight, so the parser must clear the payload
        // bytes past the length.
        std::vector<uint8_t> all(8, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), all.begin());
        EXPECT_EQ(std::vector<uint8_t>(r.frame.Payload, r.frame.Payload + 8), all);
        // A sum of zero means the frame is neither remote nor extended.
        EXPECT_EQ(r.frame.IsRemote + r.frame.IsExtended, 0);
    }
}

// send-every MS ID B0 .. B7: the interval and the frame; send-every 0 alone stops.
TEST(SimOptions, SendEveryLinesGiveAnIntervalAndAFrameOrAReason)
{
    using K = ControlCommand::Kind;
    // The interval is decimal milliseconds and the identifier and bytes hex: 500 ms and 0x8E with
    // three bytes.
    const ControlCommand every = ParseControlLine("send-every 500 8E 1D 11 22");
    ASSERT_EQ(every.kind, K::SendEvery) << every.error;
    EXPECT_EQ(every.value, 500);
    EXPECT_EQ(every.frame.Identifier, 0x08Eu);
    EXPECT_EQ(std::vector<uint8_t>(every.frame.Payload, every.frame.Payload + every.frame.PayloadLength),
              (std::vector<uint8_t>{0x1D, 0x11, 0x22}));
    // send-every 0 with nothing after it is the stop form and carries no frame.
    const ControlCommand stop = ParseControlLine("send-every 0");
    ASSERT_EQ(stop.kind, K::SendEvery) << stop.error;
    EXPECT_EQ(stop.value, 0);
    // The interval must lie within 0 to 60000 ms, an interval needs an identifier, and frames
    // follow the same limits as send.
    for (const char* bad :
         {"send-every", "send-every 500", "send-every x 8E", "send-every -1 8E", "send-every 60001 8E",
          "send-every 500 800", "send-every 500 8E 0 1 2 3 4 5 6 7 8", "send-every 500 8E zz"}) {
        const ControlCommand c = ParseControlLine(bad);
        EXPECT_EQ(c.kind, K::Invalid) << bad;
        // rfind at 0 checks that every reason starts with the command's name.
        EXPECT_EQ(c.error.rfind("send-every", 0), 0u) << bad << ": " << c.error;
    }
}

// miss MS ID B0 .. B7 and page-then-miss: the outage's length and the frame
// to miss; miss off disarms.
TEST(SimOptions, MissLinesGiveAnOutageAndAFrameOrAReason)
{
    using K = ControlCommand::Kind;
    struct Case {
        const char* line;
        K kind;
        int64_t ms;
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    // The outage runs from 1 to 600000 ms as a whole number; miss off alone gives value 0, and
    // page-then-miss has no off form of its own.
    const Case cases[] = {
        {"miss 20 449 03 10 00", K::Miss, 20, 0x449, {0x03, 0x10, 0x00}},
        {"page-then-miss 20 449 03 10 00", K::PageThenMiss, 20, 0x449, {0x03, 0x10, 0x00}},
        {"miss 1 5", K::Miss, 1, 0x005, {}},
        {"miss 600000 7FF 0 1 2 3 4 5 6 7", K::Miss, 600000, 0x7FF, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"miss 150 0x6 0x0", K::Miss, 150, 0x006, {0x00}},
        {"miss off", K::Miss, 0, 0, {}},
        {"miss", K::Invalid, 0, 0, {}},
        {"miss 20", K::Invalid, 0, 0, {}},                        // no identifier
        {"miss 0 449 03 10 00", K::Invalid, 0, 0, {}},            // an outage of nothing
        {"miss 600001 449 03 10 00", K::Invalid, 0, 0, {}},       // longer than ten minutes
        {"miss -20 449", K::Invalid, 0, 0, {}},                   // negative
        {"miss 2.5 449", K::Invalid, 0, 0, {}},                   // not whole
        {"miss 20 800 1", K::Invalid, 0, 0, {}},                  // identifier above 7FF
        {"miss 20 449 0 1 2 3 4 5 6 7 8", K::Invalid, 0, 0, {}},  // a ninth byte
        {"miss 20 449 03 1G", K::Invalid, 0, 0, {}},              // not hexadecimal
        {"miss 20 449 03 100", K::Invalid, 0, 0, {}},             // not a byte
        {"miss off 449", K::Invalid, 0, 0, {}},                   // off takes nothing more
        {"page-then-miss off", K::Invalid, 0, 0, {}},             // miss off disarms either
        {"page-then-miss 20", K::Invalid, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ControlCommand r = ParseControlLine(c.line);
        // ASSERT stops a case whose kind is wrong, so its fields are never read.
        ASSERT_EQ(r.kind, c.kind) << r.error;
        if (c.kind == K::Invalid) {
            EXPECT_NE(r.error, "");
            continue;
        }
        EXPECT_EQ(r.value, c.ms);
        // A value of 0 is miss off, which carries no frame to check.
        if (c.ms == 0) continue;
        EXPECT_EQ(r.frame.Identifier, c.id);
        EXPECT_EQ(std::vector<uint8_t>(r.frame.Payload, r.frame.Payload + r.frame.PayloadLength), c.bytes);
        EXPECT_EQ(r.frame.IsRemote + r.frame.IsExtended, 0);
    }
}

// The output test's faults and time-out: repeatable faults in their order,
// and the run-time fault and outputs commands.
TEST(SimOptions, OutputFaultsAndTheDiagnosticTimeOut)
{
    // --fault can repeat and its entries are kept in the order given; alarm:none gives kind None.
    const ParsedArgs r = ParseArgs({"--bus", "d", "--fault", "alarm:open", "--fault", "deck:short", "--fault",
                                    "alarm:none", "--diag-timeout", "1500"});
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.options.faults.size(), 3u);
    EXPECT_EQ(r.options.faults[0].output, SimOutput::Alarm);
    EXPECT_EQ(r.options.faults[0].kind, SimFaultKind::Open);
    EXPECT_EQ(r.options.faults[1].output, SimOutput::Deck);
    EXPECT_EQ(r.options.faults[1].kind, SimFaultKind::Short);
    EXPECT_EQ(r.options.faults[2].kind, SimFaultKind::None);
    EXPECT_EQ(r.options.diagTimeoutMs, 1500);
    // diagTimeoutMs is 0 when the option is not given.
    EXPECT_EQ(ParseArgs({"--bus", "d"}).options.diagTimeoutMs, 0) << "off by default";
    // A fault needs a known output and kind joined by a colon; the time-out must be a whole number
    // above zero.
    for (const char* bad : {"alarm", "alarm:", "horn:open", "alarm:broken", "alarm open"})
        EXPECT_NE(ParseArgs({"--bus", "d", "--fault", bad}).error, "") << bad;
    for (const char* bad : {"0", "-5", "x", "1.5"})
        EXPECT_NE(ParseArgs({"--bus", "d", "--diag-timeout", bad}).error, "") << bad;

    using K = ControlCommand::Kind;
    // The run-time form separates output and kind with a space rather than a colon, so "fault
    // brush:open" is refused below.
    const ControlCommand fault = ParseControlLine("fault squeegee overload");
    ASSERT_EQ(fault.kind, K::Fault) << fault.error;
    EXPECT_EQ(fault.fault.output, SimOutput::Squeegee);
    EXPECT_EQ(fault.fault.kind, SimFaultKind::Overload);
    EXPECT_EQ(ParseControlLine("fault brush none").fault.kind, SimFaultKind::None);
    // outputs takes no argument; "outputs all" is refused.
    EXPECT_EQ(ParseControlLine("outputs").kind, K::Outputs);
    for (const char* bad : {"fault", "fault brush", "fault brush open now", "fault wheel open", "fault brush:open",
                            "fault brush broken", "outputs all"}) {
        const ControlCommand c = ParseControlLine(bad);
        EXPECT_EQ(c.kind, K::Invalid) << bad;
        EXPECT_NE(c.error, "") << bad;
    }
}

TEST(SimOptions, SwitchesReachTheirSetting)
{
    // Each case pairs a switch name with a pointer to the bool field it should set.
    struct Case {
        const char* what;
        bool SimOptions::*member;
    };
    const Case cases[] = {
        {"scrubber", &SimOptions::scrubber},   {"cr1", &SimOptions::cr1},     {"cr2", &SimOptions::cr2},
        {"sepex", &SimOptions::sepex},         {"debug", &SimOptions::debug}, {"answer", &SimOptions::answerRequests},
        {"deaf", &SimOptions::deafWhileSilent}};
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            SimOptions o;
            // The field starts at the opposite value, so an ApplySwitch that changed nothing would
            // fail the check.
            o.*c.member = !on;
            ASSERT_TRUE(ApplySwitch(o, c.what, on));
            EXPECT_EQ(o.*c.member, on) << c.what;
        }
    }
    SimOptions o;
    // An unknown name returns false.
    EXPECT_FALSE(ApplySwitch(o, "wipers", true));
}

}  // namespace
