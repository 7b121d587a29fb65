// The simulated controllers' answers to the host protocol.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/SimEngine.h"
#include "sim/SimHostSide.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace sim;
using Bytes = std::vector<uint8_t>;

struct Answer {
    uint32_t id;
    Bytes data;
    // Equality over the identifier and the payload up to its length lets EXPECT_EQ compare whole
    // answer lists.
    bool operator==(const Answer& o) const { return id == o.id && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Answer& a)
{
    // std::hex stays set on the stream, so the data bytes that follow also print in hex.
    os << std::hex << a.id << " [";
    for (uint8_t b : a.data) os << " " << unsigned(b);
    return os << " ]";
}

// Bundles one SimHostSide with the identity and options that are passed on every Receive. `now` is
// the clock given to Receive and Flush, and tests move it to release delayed answers.
struct Host {
    SimHostSide side;
    SimIdentity identity;
    SimOptions options;
    double now = 0;

    // Both CRs are switched on so CR requests get answers; the test that turns cr2 off shows CR2
    // then stays silent.
    Host() { options.cr1 = options.cr2 = true; }
    std::vector<Answer> Ask(uint32_t id, std::initializer_list<uint8_t> data)
    {
        std::vector<Answer> out;
        // Collects only the frames sent during Receive; delayed answers appear later through
        // Flush.
        side.Receive(MakeDataFrame(id, data), now, options, identity, [&](const CanFrameRecord& f) {
            out.push_back({f.Identifier, Bytes(f.Payload, f.Payload + f.PayloadLength)});
        });
        return out;
    }
    std::vector<Answer> Flush()
    {
        std::vector<Answer> out;
        // Emits the held answers that are due by `now`. For example, with delay 40 a request at
        // 100 is released by a Flush at 140 but not at 139.
        side.Flush(now, [&](const CanFrameRecord& f) {
            out.push_back({f.Identifier, Bytes(f.Payload, f.Payload + f.PayloadLength)});
        });
        return out;
    }
    // The three frames of a setup line write on base 0x000 or 0x300: frame 1
    // (address), then the two eight-byte word frames.
    std::vector<Answer> WriteLine(uint32_t base, const Bytes& first, const Bytes& words1, const Bytes& words2)
    {
        std::vector<Answer> out;
        for (auto [id, data] :
             {std::pair{base + 10, first}, std::pair{base + 9, words1}, std::pair{base + 14, words2}}) {
            CanFrameRecord f = MakeDataFrame(id, {});
            // Forces eight bytes whatever the length of `data`.
            f.PayloadLength = 8;
            std::copy(data.begin(), data.end(), f.Payload);
            side.Receive(f, now, options, identity, [&](const CanFrameRecord& a) {
                out.push_back({a.Identifier, Bytes(a.Payload, a.Payload + a.PayloadLength)});
            });
        }
        return out;
    }
    void Command(const std::string& line)
    {
        // An empty string means the line was taken. The ASSERTs return only from this helper, so a
        // failing test carries on with its next step.
        auto error = side.Command(line, identity);
        ASSERT_TRUE(error.has_value()) << line;
        ASSERT_EQ(*error, "") << line;
    }
};

Bytes Line(int a)
{
    Bytes b;
    // Byte 0x2C is the customer id (0 here).
    for (int k = a; k < a + 8; ++k) b.push_back(k == 0x2C ? 0 : k < 0xF0 ? uint8_t((7 * k + 3) % 256) : 0xFF);
    return b;
}

TEST(SimHostSide, RequestsAndAnswers)
{
    struct Case {
        const char* what;
        uint32_t id;
        Bytes request;
        std::vector<Answer> answers;
    };
    // Setup reads answer on two frames of 16-bit fields, high byte first; 0x03E8 is 1000, the max
    // that the listing test expects without a database. A write answers with 1 when stored and 0
    // when 0x03E9 (1001) is past that max. Drive runtime slots end at 25, and error index 9 still
    // answers, with code 0 and the count 8. The eeprom read at 0xF8 wraps to address 0. CR
    // identify answers only CR 1 or 2, and the CR lock code sits at 60 where the drive's is at 64.
    const Case cases[] = {
        {"drive read setup 0", 0x006, {0}, {{0x085, {0, 0, 1, 0, 1}}, {0x086, {0, 0x03, 0xE8, 0, 0}}}},
        {"drive read setup 63", 0x006, {63}, {{0x085, {63, 0, 64, 0, 64}}, {0x086, {63, 0x03, 0xE8, 0, 0}}}},
        {"drive lock code past the count",
         0x006,
         {64},
         {{0x085, {64, 0x04, 0x2E, 0, 0x30}}, {0x086, {64, 0, 0x7A, 0, 0x30}}}},
        {"drive index not held", 0x006, {68}, {}},
        {"drive write accepted", 0x00B, {5, 0x01, 0xF4}, {{0x08C, {5, 0x01, 0xF4, 1}}}},
        {"drive write beyond max", 0x00B, {5, 0x03, 0xE9}, {{0x08C, {5, 0x03, 0xE9, 0}}}},
        {"drive write to no variable", 0x00B, {200, 0, 1}, {}},
        {"drive runtime 0", 0x007, {0}, {{0x088, {0, 0, 0, 0, 40, 26, 0, 0}}}},
        {"drive runtime beyond", 0x007, {26}, {}},
        {"drive error 0", 0x00C, {0}, {{0x08D, {29, 0, 0x4E, 8}}}},
        {"drive newest error", 0x00C, {8}, {{0x08D, {29, 8, 3, 8}}}},
        {"drive error beyond", 0x00C, {9}, {{0x08D, {29, 9, 0, 8}}}},
        {"drive hour meters",
         0x002,
         {},
         {{0x082, {4, 1, 0x05, 0xF5, 0xE1, 0x00}},
          {0x082, {4, 2, 0x02, 0xFA, 0xF0, 0x80}},
          {0x082, {4, 3, 0x01, 0xFC, 0xA0, 0x55}},
          {0x082, {4, 4, 0x01, 0x7D, 0x78, 0x40}}}},
        {"drive eeprom read", 0x00A, {1, 0, 0, 0x10, 0, 0, 0, 0}, {{0x08B, Line(0x10)}, {0x08E, Line(0x18)}}},
        {"drive eeprom read wraps", 0x00A, {1, 0, 0, 0xF8, 0, 0, 0, 0}, {{0x08B, Line(0xF8)}, {0x08E, Line(0)}}},
        {"drive clear errors", 0x001, {29, 3, 0x11, 0, 1}, {{0x081, {29, 3, 0x11, 0}}}},
        {"drive write mode", 0x001, {29, 3, 0x18, 0, 1}, {}},
        {"short read", 0x006, {}, {}},
        {"unknown drive request", 0x003, {1}, {}},
        {"cr identify", 0x305, {1}, {{0x347, {1, 3, 12, 0x5A, 0x3C, 0x1F, 0x2E, 64}}}},
        {"cr unknown node", 0x305, {3}, {}},
        {"cr read setup", 0x306, {2, 0}, {{0x345, {2, 0, 0, 1, 0, 1}}, {0x346, {2, 0, 0x03, 0xE8, 0, 0}}}},
        {"cr lock code last of its list",
         0x306,
         {1, 60},
         {{0x345, {1, 60, 0x04, 0x2E, 0, 0x30}}, {0x346, {1, 60, 0, 0x7A, 0, 0x30}}}},
        {"cr index not held", 0x306, {1, 64}, {}},
        {"cr write", 0x30B, {1, 5, 0, 7}, {{0x34C, {1, 5, 0, 7, 1}}}},
        {"cr eeprom read", 0x30A, {2, 1, 0, 0, 0x20, 0, 0, 0}, {{0x34B, Line(0x20)}, {0x34E, Line(0x28)}}},
        {"cr service", 0x301, {1, 3, 0x11, 0, 1}, {}},
        {"cr runtime", 0x307, {1, 0}, {}},
        {"cr errors", 0x30C, {1, 0}, {}},
        {"cr hour meter", 0x303, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Host per case keeps faults and stored values from one case out of the next.
        Host h;
        CanFrameRecord f = MakeDataFrame(c.id, {});
        f.PayloadLength = uint8_t(c.request.size());
        std::copy(c.request.begin(), c.request.end(), f.Payload);
        std::vector<Answer> out;
        h.side.Receive(f, 0, h.options, h.identity, [&](const CanFrameRecord& a) {
            out.push_back({a.Identifier, Bytes(a.Payload, a.Payload + a.PayloadLength)});
        });
        EXPECT_EQ(out, c.answers);
    }
}

TEST(SimHostSide, StoresFromADatabaseAndWithout)
{
    SimDatabase db;
    // 41 entries with a range wider than 16 bits, six more at ids 176..181, and id 400, which the
    // listing leaves out.
    for (int n = 1; n <= 41; ++n) db.params.push_back({n, -5, 70000});
    for (int n = 176; n <= 181; ++n) db.params.push_back({n, 10, 20});
    db.params.push_back({400, 0, 1});  // not a readable number
    std::vector<SimSetupVariable> v = ListedSetupVariables(64, &db);
    ASSERT_EQ(v.size(), 64u);
    EXPECT_EQ(v[0].id, 1);
    EXPECT_EQ(v[0].min, 0);
    EXPECT_EQ(v[0].max, 65535);
    // The range is clamped to 0..65535 and the value is its midpoint: (0 + 65535) / 2 = 32767.
    // Likewise ids 176..181 get (10 + 20) / 2 = 15.
    EXPECT_EQ(v[0].value, 32767);
    EXPECT_EQ(v[40].id, 41);
    // Listed ids go in numeric order, so 176..181 follow 41 directly.
    EXPECT_EQ(v[41].id, 176);
    EXPECT_EQ(v[41].value, 15);
    EXPECT_EQ(v[46].id, 181);
    // After the 47 database entries, the list is filled with ids from 42 upward that have max 1000
    // and value equal to the id, so the last slot, 63, holds 42 + 16 = 58.
    EXPECT_EQ(v[47].id, 42);
    EXPECT_EQ(v[47].max, 1000);
    EXPECT_EQ(v[47].value, 42);
    EXPECT_EQ(v[63].id, 58);
    std::vector<SimSetupVariable> plain = ListedSetupVariables(3, nullptr);
    EXPECT_EQ(plain[2].id, 3);
    // Without a database, variable n has id n and value n.
    EXPECT_EQ(plain[2].value, 3);
}

TEST(SimHostSide, CommandsActOnEveryController)
{
    Host h;
    h.Command("variables 10");
    EXPECT_EQ(h.identity.setupVariables, 10);
    // With 10 variables, the drive's lock code moves to index 10, one past the count; the CR's
    // moves to 6, four below it, matching 60 for 64 variables.
    EXPECT_EQ(h.Ask(0x006, {10}).at(0).data, (Bytes{10, 0x04, 0x2E, 0, 0x30}));
    EXPECT_EQ(h.Ask(0x306, {1, 6}).at(0).data, (Bytes{1, 6, 0x04, 0x2E, 0, 0x30}));
    h.Command("lock-at 2");
    EXPECT_EQ(h.Ask(0x006, {2}).at(0).data, (Bytes{2, 0x04, 0x2E, 0, 0x30}));
    EXPECT_EQ(h.Ask(0x306, {2, 5}).at(0).data, (Bytes{2, 5, 0x04, 0x4C, 0, 0x30}));
    h.Command("param 3 300 5 1 9");
    // The drive's second frame now reads 9 then 1, and the CR's first frame 300 (0x012C) then 5.
    EXPECT_EQ(h.Ask(0x006, {3}).at(1).data, (Bytes{3, 0, 9, 0, 1}));
    EXPECT_EQ(h.Ask(0x306, {1, 3}).at(0).data, (Bytes{1, 3, 0x01, 0x2C, 0, 5}));
    h.Command("firmware 4.2");
    EXPECT_EQ(h.Ask(0x305, {1}).at(0).data[1], 4);
    h.Command("errors 1 2 3 4 5 6 7 FF 8");
    h.Command("error-count 255");
    // Slot 7 holds the 0xFF given as the eighth value and slot 8 holds 8; D3 shows the error count
    // 255.
    EXPECT_EQ(h.Ask(0x00C, {7}).at(0).data, (Bytes{29, 7, 0xFF, 255}));
    EXPECT_EQ(h.Ask(0x00C, {8}).at(0).data, (Bytes{29, 8, 8, 255}));
    h.Command("hour-meter 16909060");
    h.Command("hour-parts 1");
    // 16909060 is 0x01020304, so its four bytes come out high byte first; hour-parts 1 leaves only
    // the first frame.
    EXPECT_EQ(h.Ask(0x002, {}), (std::vector<Answer>{{0x082, {4, 1, 1, 2, 3, 4}}}));
    h.Command("eeprom 2C 99 9A");
    // The read starting at 0x28 has address 0x2C at position 4, where the written 0x99 now sits in
    // place of the customer id.
    EXPECT_EQ(h.Ask(0x00A, {1, 0, 0, 0x28, 0, 0, 0, 0}).at(0).data[4], 0x99);
    h.options.customerId = 7;  // the written byte no longer follows the customer
    // The CR read takes its address one byte later, in D4, so data[5] is address 0x2D, which holds
    // the second written byte.
    EXPECT_EQ(h.Ask(0x30A, {1, 1, 0, 0, 0x28, 0, 0, 0}).at(0).data[5], 0x9A);

    for (const char* bad :
         {"drop", "drop -1", "delay 70000", "refuse 1 1FF", "param 1 2 3", "variables 0", "variables 256", "firmware 3",
          "errors 1 2 3", "eeprom FF 1 2", "hour-parts 5", "lock-at x"}) {
        auto error = h.side.Command(bad, h.identity);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_NE(*error, "") << bad;
    }
    EXPECT_FALSE(h.side.Command("status", h.identity).has_value());
    // No rejected line changed the setup count set earlier, including the out-of-range values 0
    // and 256.
    EXPECT_EQ(h.identity.setupVariables, 10);
}

TEST(SimHostSide, FaultsForTheHostsTests)
{
    Host h;
    h.Command("drop 1");
    // drop 1 loses exactly one answer; the same request straight after gets both frames.
    EXPECT_TRUE(h.Ask(0x006, {1}).empty());
    EXPECT_EQ(h.Ask(0x006, {1}).size(), 2u);
    h.Command("half 1");
    // half 1 sends only the first frame of one answer.
    EXPECT_EQ(h.Ask(0x306, {1, 1}).size(), 1u);
    EXPECT_EQ(h.Ask(0x306, {1, 1}).size(), 2u);
    h.Command("garble 1");
    std::vector<Answer> g = h.Ask(0x006, {1});
    // The first frame comes back with each byte inverted (1 to 0xFE, 0 to 0xFF, 2 to 0xFD), while
    // the second frame stays readable.
    EXPECT_EQ(g[0].data, (Bytes{0xFE, 0xFF, 0xFD, 0xFF, 0xFD}));
    EXPECT_EQ(g[1].data[0], 1);
    h.Command("other 2");
    // other 2 replaces each answer with one frame: 0x091 carrying node 29 for the drive, and 0x351
    // carrying the CR index for a CR.
    EXPECT_EQ(h.Ask(0x006, {1}), (std::vector<Answer>{{0x091, {29}}}));
    EXPECT_EQ(h.Ask(0x306, {2, 1}), (std::vector<Answer>{{0x351, {2}}}));
    h.Command("refuse 1 22");
    // The refused write answers with the given status 0x22 and leaves the stored value at 2; the
    // next write of 5 is accepted.
    EXPECT_EQ(h.Ask(0x00B, {1, 0, 5}).at(0).data, (Bytes{1, 0, 5, 0x22}));
    EXPECT_EQ(h.Ask(0x006, {1}).at(0).data[4], 2);  // nothing stored
    EXPECT_EQ(h.Ask(0x00B, {1, 0, 5}).at(0).data[3], 1);
    EXPECT_EQ(h.Ask(0x006, {1}).at(0).data[4], 5);
    h.Command("delay 40");
    h.now = 100;
    EXPECT_TRUE(h.Ask(0x006, {1}).empty());
    h.now = 139;
    EXPECT_TRUE(h.Flush().empty());
    h.now = 140;
    EXPECT_EQ(h.Flush().size(), 2u);
    // The log lists both writes of 5 to variable 1, the refused one and the accepted one.
    EXPECT_NE(h.side.Status().find("drive.writes=1:5,1:5"), std::string::npos);
}

// The drive's timing: an answer to the request before sent again leaves
// later still; random times and the second copies of answers come from the
// seed, so the same seed gives the same times.
TEST(SimHostSide, AnswerTimesForTheHostsTests)
{
    // Records the time of each second-half (0x086) answer; Flush runs once per millisecond for
    // 2000 ms after each request. Because `now` ends 2000 later, the requests go out at 0, 2000
    // and 4000.
    auto dueTimes = [](const std::vector<std::string>& commands, std::vector<uint8_t> slots) {
        Host h;
        for (const std::string& c : commands) h.Command(c);
        std::vector<int> due;
        for (uint8_t slot : slots) {
            EXPECT_TRUE(h.side.Receive(MakeDataFrame(0x006, {slot}), h.now, h.options, h.identity,
                                       [&](const CanFrameRecord&) { due.push_back(int(h.now)); }));
            for (int k = 0; k < 2000; ++k, ++h.now)
                h.side.Flush(h.now, [&](const CanFrameRecord& f) {
                    if (f.Identifier == 0x086) due.push_back(int(h.now));
                });
        }
        return due;
    };
    // Slot 1, slot 1 again, slot 2: each answer's second half, 2000 ms apart.
    EXPECT_EQ(dueTimes({"delay 170", "resent-delay 100"}, {1, 1, 2}), (std::vector<int>{170, 2270, 4170}));
    // Each of the four answers falls within 400 ms after its request, and the same seed must give
    // the same times.
    const std::vector<int> random = dueTimes({"random-delay 400", "seed 9"}, {1, 2, 3, 4});
    ASSERT_EQ(random.size(), 4u);
    for (size_t k = 0; k < random.size(); ++k) {
        EXPECT_GE(random[k], int(2000 * k));
        EXPECT_LE(random[k], int(2000 * k + 400));
    }
    EXPECT_EQ(dueTimes({"random-delay 400", "seed 9"}, {1, 2, 3, 4}), random);
    EXPECT_NE(dueTimes({"random-delay 400", "seed 10"}, {1, 2, 3, 4}), random);
    // Two requests with duplicates give four answers: slot 1 at 20 plus a copy within 300 ms after
    // it, then slot 2 at 2020.
    const std::vector<int> twice = dueTimes({"delay 20", "duplicates 300", "seed 3"}, {1, 2});
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_EQ(twice[0], 20);
    EXPECT_GE(twice[1], 20);
    EXPECT_LE(twice[1], 320);
    EXPECT_EQ(twice[2], 2020);
    for (const char* bad : {"resent-delay", "resent-delay 60001", "random-delay -1", "duplicates x", "seed"}) {
        Host h;
        auto error = h.side.Command(bad, h.identity);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_NE(*error, "") << bad;
    }
    std::vector<std::string> args{"--random-delay", "400", "--seed",         "7",
                                  "--duplicates",   "300", "--resent-delay", "250"};
    std::string error;
    // Each flag and its value become one command line, in the order given.
    EXPECT_EQ(ExtractHostOptions(args, error),
              (std::vector<std::string>{"random-delay 400", "seed 7", "duplicates 300", "resent-delay 250"}));
    EXPECT_EQ(error, "");
}

TEST(SimHostSide, LineWritesNeedWriteModeAndTheirFirstFrame)
{
    Host h;
    const Bytes words1{1, 2, 3, 4, 5, 6, 7, 8}, words2{9, 10, 11, 12, 13, 14, 15, 16};
    auto write = [&](uint32_t base, const Bytes& first) { return h.WriteLine(base, first, words1, words2); };
    // Without write mode the three frames get no answer, and the read below still shows the
    // default bytes.
    EXPECT_TRUE(write(0, {2, 0, 0, 0x20, 0, 0, 0, 0}).empty()) << "no write mode";
    EXPECT_EQ(h.Ask(0x00A, {1, 0, 0, 0x20, 0, 0, 0, 0}).at(0).data, Line(0x20));
    h.Ask(0x001, {29, 3, 0x18, 0, 1});
    EXPECT_TRUE(h.side.Drive().writeMode);
    // Address 0x24 and a non-zero high byte D2 are refused, while 0x20 is taken and answered on
    // 0x091.
    EXPECT_TRUE(write(0, {2, 0, 0, 0x24, 0, 0, 0, 0}).empty()) << "not a line address";
    EXPECT_TRUE(write(0, {2, 0, 1, 0x20, 0, 0, 0, 0}).empty()) << "high address byte";
    EXPECT_EQ(write(0, {2, 0, 0, 0x20, 0, 0, 0, 0}), (std::vector<Answer>{{0x091, {29, 0, 0x20}}}));
    // The second frame of the read covers 0x28..0x2F, which now holds words2.
    EXPECT_EQ(h.Ask(0x00A, {1, 0, 0, 0x20, 0, 0, 0, 0}).at(1).data, words2);
    // A line's last frame without its first does nothing.
    EXPECT_TRUE(h.Ask(0x00E, {1, 1, 1, 1, 1, 1, 1, 1}).empty());
    EXPECT_EQ(h.side.Drive().linesWritten, (std::vector<int>{0x20}));
    h.Ask(0x001, {29, 3, 0x18, 0, 0});
    EXPECT_FALSE(h.side.Drive().writeMode);

    // CR: no write mode; the words go to the CR that got frame 1.
    EXPECT_EQ(write(0x300, {2, 2, 0, 0, 0x40, 0, 0, 0}), (std::vector<Answer>{{0x351, {2, 0, 0x40}}}));
    EXPECT_EQ(h.side.Cr(2).linesWritten, (std::vector<int>{0x40}));
    EXPECT_TRUE(h.side.Cr(1).linesWritten.empty());
    EXPECT_NE(h.side.Status().find("cr2.lines=40"), std::string::npos);
    EXPECT_NE(h.side.Status().find("drive.lines=20"), std::string::npos);
}

// write-mode-needed off: the drive takes a line without the write-mode
// request, as a controller that has no such request does; on again, it wants
// the request once more.
TEST(SimHostSide, LineWritesWithoutWriteModeWhenItIsNotNeeded)
{
    Host h;
    EXPECT_NE(h.side.Status().find("write-mode-needed=on"), std::string::npos) << "on by default";
    auto write = [&](uint8_t address) {
        return h.WriteLine(0, {2, 0, 0, address, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8},
                           {9, 10, 11, 12, 13, 14, 15, 16});
    };
    // Write mode is needed by default, so this write gets no answer.
    EXPECT_TRUE(write(0x30).empty());
    h.Command("write-mode-needed off");
    EXPECT_NE(h.side.Status().find("write-mode-needed=off"), std::string::npos);
    EXPECT_EQ(write(0x30), (std::vector<Answer>{{0x091, {29, 0, 0x30}}}));
    EXPECT_FALSE(h.side.Drive().writeMode) << "no write mode was asked for";
    // Address 0x34 is still refused without write mode being needed.
    EXPECT_TRUE(write(0x34).empty()) << "still only whole lines";
    h.Command("write-mode-needed on");
    // Turning the setting back on refuses 0x40 again, so only 0x30 is recorded.
    EXPECT_TRUE(write(0x40).empty());
    EXPECT_EQ(h.side.Drive().linesWritten, (std::vector<int>{0x30}));
    EXPECT_EQ(h.Ask(0x00A, {1, 0, 0, 0x30, 0, 0, 0, 0}).at(0).data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    for (const char* bad : {"write-mode-needed", "write-mode-needed yes", "write-mode-needed on off"}) {
        auto error = h.side.Command(bad, h.identity);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_NE(*error, "") << bad;
    }
    EXPECT_NE(h.side.Status().find("write-mode-needed=on"), std::string::npos) << "a bad line changes nothing";
}

TEST(SimHostSide, ServiceRequestsAreNotEchoedPanelCommandsAre)
{
    SimEngine engine;
    FakeAdapter bus;
    // The engine answers the service request 0x11 on 0x081 and echoes the panel alarm 0xF7 on
    // 0x041. The write-mode request 0x18 gets neither, yet still sets write mode.
    engine.Receive(MakeDataFrame(0x001, {29, 3, 0x11, 0, 1}), 0, bus);
    engine.Receive(MakeDataFrame(0x001, {29, 3, 0x18, 0, 1}), 0, bus);
    engine.Receive(MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}), 0, bus);
    std::vector<uint32_t> ids;
    for (const auto& f : bus.transmitted) ids.push_back(f.Identifier);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x081, 0x041}));
    EXPECT_TRUE(engine.HostSide().Drive().writeMode);
}

TEST(SimHostSide, ControllersAnswerOnlyWhilePlaying)
{
    Host h;
    // Turning the scrubber off silences the drive, and cr2 off silences CR 2, while CR 1 still
    // answers with two frames.
    h.options.scrubber = false;
    h.options.cr2 = false;
    EXPECT_TRUE(h.Ask(0x006, {1}).empty());
    EXPECT_TRUE(h.Ask(0x306, {2, 1}).empty());
    EXPECT_EQ(h.Ask(0x306, {1, 1}).size(), 2u);
}

// A setup image's place holding a link, a dangling link, a FIFO or a folder:
// neither saved through nor loaded from, refused at once with the reason.
TEST(SimHostSide, SetupImagesAreOnlyRegularFiles)
{
    SimHostSide side;
    SimIdentity identity;
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        TempDir dir;
        const std::string path = dir.path() + "/drive.img", target = dir.path() + "/elsewhere";
        Plant(kind, path, target);
        std::optional<std::string> saved, loaded;
        // Both commands must return at once even when the path is a FIFO, then report the refusal
        // for that kind of path.
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] {
            saved = side.Command("image-save " + path, identity);
            loaded = side.Command("image-load " + path, identity);
        }));
        EXPECT_EQ(saved.value_or("none"), "cannot write setup image " + path + ": " + PlantedRefusal(kind));
        EXPECT_EQ(loaded.value_or("none"), "cannot read the setup image '" + path + "': " + PlantedRefusal(kind));
        // Checks that neither command altered the planted path or its target.
        ExpectPlantedUntouched(kind, path, target);
    }
}

TEST(SimHostSide, StartOptionsBecomeCommands)
{
    std::vector<std::string> args{
        "--bus", "d", "--drop", "1", "--setup-variables",   "210", "--cr1", "--errors", "1", "2", "3", "4", "5",
        "6",     "7", "8",      "3", "--write-mode-needed", "off"};
    std::string error;
    // Host options and their values are taken out of args; the rest (--bus d, --cr1) stay for the
    // caller. --errors consumes nine values.
    std::vector<std::string> lines = ExtractHostOptions(args, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines, (std::vector<std::string>{"drop 1", "variables 210", "errors 1 2 3 4 5 6 7 8 3",
                                               "write-mode-needed off"}));
    EXPECT_EQ(args, (std::vector<std::string>{"--bus", "d", "--cr1"}));
    std::vector<std::string> withConfig{"--config", "other.mdb", "--cr2"};
    std::optional<std::string> config;
    // --config and its file name are removed and handed back through the optional.
    ExtractHostOptions(withConfig, error, &config);
    EXPECT_EQ(error, "");
    EXPECT_EQ(config, "other.mdb");
    EXPECT_EQ(withConfig, (std::vector<std::string>{"--cr2"}));
    std::vector<std::string> noFile{"--config"};
    // A --config with no file name leaves an error message.
    ExtractHostOptions(noFile, error, &config);
    EXPECT_NE(error, "");
}

}  // namespace
