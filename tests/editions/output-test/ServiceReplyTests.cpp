// The output-test build's service-reply log and command-sniffer lamps, beside
// the base build's switch states from the same commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "tests/editions/output-test/OutputTestFixture.h"

using namespace output_test;
using namespace output_test_testing;

namespace {

// Builds a frame on protocol::IdServiceReply from the given bytes; fewer than eight are allowed,
// so the logging of short replies can be checked.
CanFrameRecord Reply(std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(protocol::IdServiceReply, data);
}
// Packs node, group, item, level and value into the first five payload bytes. The identifier
// defaults to the panel command one; passing another lets a case show that frames on other
// identifiers are not sniffed.
CanFrameRecord Command(uint8_t node, uint8_t group, uint8_t item, uint8_t level, uint8_t value,
                       uint32_t id = protocol::IdPanelCommand)
{
    return MakeDataFrame(id, {node, group, item, level, value});
}

// Each reply appends a line break, the fixed receive prefix, two zeros and the eight payload
// bytes, then a line break. All of it goes to panelCommandLog.
TEST(OutputTestServiceReplies, EveryReplyAppendsItsReceiveLine)
{
    OutputTestHarness h;
    h.conn.ChineseTexts = 0;  // the prefix is Chinese whatever the language
    h.Receive({Reply({29, 3, 134, 1, 2, 0, 0, 255})});
    EXPECT_GE(h.panelCommandLogUses, 1);  // the panel is created at the first
    EXPECT_EQ("\r\n接受:0  0    29  3  134  1  2  0  0  255\r\n", h.panelCommandLog.Text);
    // Two in a row leave an empty line between; a short reply still logs eight values.
    h.Receive({Reply({7, 8})});
    // The second reply {7, 8} is padded with six zeros, so it still logs eight values, and its
    // leading "\r\n" after the previous trailing one makes the empty line.
    EXPECT_EQ("\r\n接受:0  0    29  3  134  1  2  0  0  255\r\n\r\n接受:0  0    7  8  0  0  0  0  0  0\r\n",
              h.panelCommandLog.Text);
    EXPECT_TRUE(h.panelLog.empty());  // nothing through the base's log line
}

// 60 replies per receive for 100 receives is 6000 replies, or 12000 line breaks if nothing were
// trimmed. The count must stay between 400 and 500, so older text is dropped while the newest
// reply stays at the end.
TEST(OutputTestServiceReplies, TheLogStaysBounded)
{
    OutputTestHarness h;
    std::vector<CanFrameRecord> batch(60, Reply({29, 3, 134, 1, 2, 0, 0, 0}));
    for (int tick = 0; tick < 100; ++tick) h.Receive(batch);
    // Only '\n' is counted, so each "\r\n" counts once.
    const auto lines = std::count(h.panelCommandLog.Text.begin(), h.panelCommandLog.Text.end(), '\n');
    EXPECT_LE(lines, 500);
    EXPECT_GE(lines, 400);
    EXPECT_TRUE(h.panelCommandLog.Text.ends_with("\r\n接受:0  0    29  3  134  1  2  0  0  0\r\n"));
}

// ---- Command sniffer ----

enum Lamp { Beeper, Squeegee, OneKey, Hydrel, Valve, Pressure };
// The names are in the Lamp enum's order, so a case's lamp index selects its name in the check
// loop.
constexpr const char* kLamps[] = {"BEEPER_SW", "SQUEEGEE_SW", "ONE_KEY_SW", "Hydrel_SW", "VALVE_SW", "PRESSURE_SW"};

// Each case is one command frame with a direction text in item 14 and the single lamp and colour
// it should leave; lamp -1 means every lamp keeps its earlier colour.
TEST(OutputTestCommandLamps, PairsToLamps)
{
    const struct {
        CanFrameRecord frame;
        const char* item14;  // the direction item's text
        int lamp;            // -1: no lamp changes
        uint32_t colour;
    } cases[] = {
        {Command(29, 0xF7, 5, 0, 1), "0", Beeper, kGreen},
        {Command(29, 0xF7, 5, 0, 1), "1", Beeper, kGreen},
        {Command(29, 0xF7, 5, 0, 1), "", Beeper, kGreen},
        {Command(29, 0xF7, 5, 0, 1), "2", Beeper, kWhite},
        {Command(29, 0xF7, 5, 0, 1), "2.0 x", Beeper, kWhite},  // read leniently
        {Command(29, 0xF7, 5, 0, 0), "0", Beeper, kWhite},
        {Command(29, 0xF9, 1, 0, 1), "2", Squeegee, kGreen},
        {Command(29, 0xF9, 1, 0, 2), "0", Squeegee, kWhite},
        {Command(29, 0xF2, 3, 0, 1), "0", OneKey, kGreen},
        {Command(29, 0xF2, 3, 0, 0), "0", OneKey, kWhite},
        {Command(29, 0xF8, 5, 0, 1), "0", Hydrel, kGreen},
        {Command(29, 0xF8, 5, 0, 0), "0", Hydrel, kWhite},
        {Command(29, 0xF8, 1, 1, 3), "0", Valve, kGreen},
        {Command(29, 0xF8, 1, 0, 9), "0", Valve, kGreen},  // D3 not looked at
        {Command(29, 0xF8, 1, 1, 0), "0", Valve, kWhite},
        {Command(29, 0xF2, 7, 0, 0), "0", Pressure, kBlue},
        {Command(29, 0xF2, 6, 0, 0), "0", Pressure, kYellow},
        {Command(29, 0xF2, 5, 0, 0), "0", Pressure, kRed},
        {Command(29, 0xF2, 4, 0, 1), "0", -1, 0},
        {Command(29, 0xF7, 6, 0, 1), "0", -1, 0},
        {Command(28, 0xF2, 3, 0, 1), "0", -1, 0},
        {Command(29, 0xF2, 3, 0, 1, 0x041), "0", -1, 0},  // 0x041 is not read
    };
    // Each case gets a fresh harness. Every lamp is first lit with the 0x123456 sentinel, so a
    // lamp the command did not touch can be told from one set to a real colour.
    for (const auto& c : cases) {
        OutputTestHarness h;
        for (const char* name : kLamps) h.lamp(name).Light(0x123456);
        h.sc().SC_Receive_Data_T[14].Text = c.item14;
        h.Receive({c.frame});
        for (int i = 0; i < 6; ++i) {
            // The case's lamp must show its colour and every other lamp the sentinel; with lamp -1
            // no index matches, so all six must keep the sentinel.
            const uint32_t want = i == c.lamp ? c.colour : 0x123456;
            EXPECT_EQ(want, h.lamp(kLamps[i]).FillColor)
                << kLamps[i] << " " << int(c.frame.Payload[1]) << "/" << int(c.frame.Payload[2]);
            EXPECT_EQ(want, h.lamp(kLamps[i]).BorderColor) << kLamps[i];
        }
    }
}

// Both commands arrive in one batch: the later one-key command leaves the pressure lamp yellow.
// LoseLink then turns all six lamps white.
TEST(OutputTestCommandLamps, PressureStaysUntilAnotherPressure)
{
    OutputTestHarness h;
    h.Receive({Command(29, 0xF2, 6, 0, 0), Command(29, 0xF2, 3, 0, 1)});
    EXPECT_EQ(kYellow, h.lamp("PRESSURE_SW").FillColor);
    EXPECT_EQ(kGreen, h.lamp("ONE_KEY_SW").FillColor);
    h.LoseLink();
    for (const char* name : kLamps) EXPECT_EQ(kWhite, h.lamp(name).FillColor) << name;
}

// The switch states a command left set, by name.
std::map<std::string, int> SetStates(const diag::crsepex::SwitchStates& s)
{
    // Optional states enter the map only when set, and ONE_KEY_SW, a plain int, only when
    // non-zero. An empty map therefore means the sniffer set nothing.
    std::map<std::string, int> out;
    const struct {
        const char* name;
        const std::optional<int>& state;
    } states[] = {{"BEEPER_SW", s.BEEPER_SW},
                  {"VALVE_SW", s.VALVE_SW},
                  {"SQUEEGEE_SW", s.SQUEEGEE_SW},
                  {"Hydrel_SW", s.Hydrel_SW},
                  {"PRESSURE_SW", s.PRESSURE_SW}};
    for (const auto& st : states)
        if (st.state) out[st.name] = *st.state;
    if (s.ONE_KEY_SW != 0) out["ONE_KEY_SW"] = s.ONE_KEY_SW;
    return out;
}

// Calls SniffCommand directly on the raw payload. The first five bytes are given and the other
// three are zero.
TEST(CommandSniffer, TheBaseKeepsItsSwitchStates)
{
    // The same matcher: the base's own actions (reverse lights the beeper,
    // Aux2 only in level form 1..5, pressure as 1..3).
    const struct {
        std::array<uint8_t, 8> payload;
        const char* item14;
        bool matched;
        std::map<std::string, int> after;
    } cases[] = {
        {{29, 0xF7, 5, 0, 1}, "2", true, {{"BEEPER_SW", 1}}},
        {{29, 0xF7, 5, 0, 1}, "0", true, {{"BEEPER_SW", 0}}},
        {{29, 0xF8, 1, 1, 3}, "0", true, {{"VALVE_SW", 3}}},
        {{29, 0xF8, 1, 0, 3}, "0", true, {{"VALVE_SW", 0}}},
        {{29, 0xF8, 1, 1, 6}, "0", true, {{"VALVE_SW", 0}}},
        {{29, 0xF9, 1, 0, 1}, "0", true, {{"SQUEEGEE_SW", 1}}},
        {{29, 0xF8, 5, 0, 1}, "0", true, {{"Hydrel_SW", 1}}},
        {{29, 0xF2, 3, 0, 1}, "0", true, {{"ONE_KEY_SW", 1}}},
        {{29, 0xF2, 7, 0, 0}, "0", true, {{"PRESSURE_SW", 1}}},
        {{29, 0xF2, 6, 0, 0}, "0", true, {{"PRESSURE_SW", 2}}},
        {{29, 0xF2, 5, 0, 0}, "0", true, {{"PRESSURE_SW", 3}}},
        {{29, 0xF2, 4, 0, 1}, "0", false, {}},
        {{28, 0xF2, 3, 0, 1}, "0", false, {}},
    };
    // In the valve rows the level byte decides: level 1 with value 3 keeps 3, while level 0 with 3
    // or level 1 with 6 (outside 1..5) leaves 0.
    for (const auto& c : cases) {
        diag::crsepex::SwitchStates s;
        EXPECT_EQ(c.matched, diag::crsepex::SniffCommand(c.payload.data(), c.item14, s)) << int(c.payload[2]);
        EXPECT_EQ(c.after, SetStates(s)) << int(c.payload[1]) << "/" << int(c.payload[2]);
    }
}

}  // namespace
