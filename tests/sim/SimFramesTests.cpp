// Frame bytes of the simulated machine, checked without a bus.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "sim/SimFrames.h"

namespace {

using namespace sim;

// Copies only the first PayloadLength bytes, so comparisons ignore whatever sits in the unused
// tail of Payload.
std::vector<uint8_t> Data(const CanFrameRecord& f)
{
    return std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength);
}

// Rebuilds the scrubber page image the way the monitor stores it: page p
// fills elements 6 (p - 1) .. 6 (p - 1) + 5 from D2..D7.
std::array<uint8_t, 60> ImageFromPages(uint8_t node, double t, uint8_t customer)
{
    // Zero-initialised, although the ten pages of six bytes each write every one of the 60
    // elements.
    std::array<uint8_t, 60> e{};
    for (int p = 1; p <= 10; ++p) {
        const CanFrameRecord f = ScrubberPageFrame(node, p, t, customer);
        // Worked example: page 9 with k = 0 writes element 6 * 8 = 48 from Payload[2] (D2). That
        // is why element 48 must equal the customer id in the tests below.
        for (int k = 0; k < 6; ++k) e[size_t(6 * (p - 1) + k)] = f.Payload[2 + k];
    }
    return e;
}

// Times at which a page is sent over two minutes at the default rate.
std::vector<double> Times()
{
    std::vector<double> t;
    // Steps of 10 ms from 0 to 120000 inclusive give 12001 sample times; these whole numbers add
    // exactly in a double, so the last value is exactly 120000.
    for (double ms = 0; ms <= 120000; ms += 10) t.push_back(ms);
    return t;
}

TEST(SimFrames, IdentityAnswersCarryNodeVersionChecksumsAndCustomer)
{
    SimIdentity id;
    id.firmwareMajor = 4;
    id.firmwareMinor = 21;
    id.firmwareThird = 9;
    id.codeChecksum = 0x0A05;
    id.eepromChecksum = 0xBEEF;
    id.setupVariables = 77;

    // The reply payload puts each 16-bit checksum high byte first: 0x0A05 becomes 0x0A, 0x05 and
    // 0xBEEF becomes 0xBE, 0xEF.
    const CanFrameRecord reply = IdentityReplyFrame(29, id);
    EXPECT_EQ(reply.Identifier, 0x087u);
    EXPECT_EQ(Data(reply), (std::vector<uint8_t>{29, 4, 21, 0x0A, 0x05, 0xBE, 0xEF, 77}));
    EXPECT_EQ(reply.IsExtended, 0);
    EXPECT_EQ(reply.IsRemote, 0);

    // The extra frame takes its node from its own argument (41), not from the identity, plus the
    // customer id 134.
    const CanFrameRecord extra = IdentityExtraFrame(41, 134, id);
    EXPECT_EQ(extra.Identifier, 0x097u);
    ASSERT_EQ(extra.PayloadLength, 8);
    EXPECT_EQ(extra.Payload[0], 41);
    EXPECT_EQ(extra.Payload[2], 134);  // customer id
    EXPECT_EQ(extra.Payload[4], 9);    // third part of the firmware version
    // Bytes 1 and 2 reading 3 and 134 would pass for a co-processor answer.
    EXPECT_NE(extra.Payload[1], 3);
}

TEST(SimFrames, ServiceReplyRepeatsGroupAndFunctionAndCarriesVersion)
{
    // Bytes 1 and 2 come back as 3 and 0x86, and the 16-bit argument follows high byte first:
    // 0x0102 becomes 0x01, 0x02.
    const CanFrameRecord f = ServiceReplyFrame(29, 0x0102);
    EXPECT_EQ(f.Identifier, 0x081u);
    EXPECT_EQ(Data(f), (std::vector<uint8_t>{29, 3, 0x86, 0x01, 0x02}));
}

TEST(SimFrames, RequestsAreToldApartByIdentifierNodeAndFunction)
{
    // Each case states both predicates at once, so one frame is checked for being a co-processor
    // request and for being echoed.
    struct Case {
        const char* name;
        CanFrameRecord frame;
        bool coprocessor;
        bool echoed;
    };
    // Same bytes as the "panel alarm on" case, which is echoed; only IsRemote differs, so the
    // remote flag alone must stop the echo.
    CanFrameRecord remote = MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1});
    remote.IsRemote = 1;
    // Only an identifier 0x001 frame addressed to node 29 can match. The bytes 3, 0x86 make it a
    // co-processor request, while 0xF7 is echoed. A different node, the echo identifier 0x041, a
    // heartbeat, identify, an empty payload or a remote frame match neither.
    const Case cases[] = {
        {"co-processor request for node 29", MakeDataFrame(0x001, {29, 3, 0x86, 0, 0}), true, false},
        {"co-processor request for node 28", MakeDataFrame(0x001, {28, 3, 0x86, 0, 0}), false, false},
        {"a service request is not echoed", MakeDataFrame(0x001, {29, 3, 0x27, 0, 0}), false, false},
        {"panel alarm on", MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}), false, true},
        {"panel command for another node", MakeDataFrame(0x001, {28, 0xF9, 1, 0, 1}), false, false},
        {"an echo is not echoed again", MakeDataFrame(0x041, {29, 0xF7, 5, 0, 1}), false, false},
        {"panel heartbeat", MakeDataFrame(0x000, {29, 0, 0, 0, 0, 0, 0, 0}), false, false},
        {"identify request", MakeDataFrame(0x005, {}), false, false},
        {"empty command frame", MakeDataFrame(0x001, {}), false, false},
        {"remote frame", remote, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsCoprocessorRequest(c.frame, 29), c.coprocessor);
        EXPECT_EQ(IsEchoedCommand(c.frame, 29), c.echoed);
    }
}

TEST(SimFrames, CommandEchoKeepsTheCommandBytesAndLength)
{
    const CanFrameRecord cmd = MakeDataFrame(0x001, {29, 0xF8, 1, 1, 3});
    const CanFrameRecord echo = CommandEchoFrame(cmd);
    EXPECT_EQ(echo.Identifier, 0x041u);
    EXPECT_EQ(Data(echo), (std::vector<uint8_t>{29, 0xF8, 1, 1, 3}));
    // Payload bytes past the five copied command bytes must be zero, so the echo carries nothing
    // beyond the command.
    for (int i = 5; i < 8; ++i) EXPECT_EQ(echo.Payload[i], 0);
}

TEST(SimFrames, ScrubberPagesCarryNodePageAndTheCustomerIdInPage9D2)
{
    // Customer 0 is included so that a zero id is checked the same way as non-zero ones.
    for (uint8_t customer : {0, 18, 26, 99}) {
        for (int p = 1; p <= 10; ++p) {
            const CanFrameRecord f = ScrubberPageFrame(43, p, 1234, customer);
            EXPECT_EQ(f.Identifier, 0x080u);
            EXPECT_EQ(f.PayloadLength, 8);
            EXPECT_EQ(f.Payload[0], 43);
            EXPECT_EQ(f.Payload[1], p);
        }
        // Page 9 D2 carries the customer id on every page regardless of the node and time passed.
        EXPECT_EQ(ScrubberPageFrame(29, 9, 5000, customer).Payload[2], customer);
    }
}

// Every runtime byte of the ten pages takes more than one value over time;
// only the customer id stays what the option says.
TEST(SimFrames, EveryScrubberPageByteMovesOverTime)
{
    for (uint8_t customer : {0, 99}) {
        // One set of distinct values per image element, filled across all 12001 sample times.
        std::array<std::set<uint8_t>, 60> seen;
        for (double t : Times()) {
            const auto e = ImageFromPages(29, t, customer);
            for (size_t i = 0; i < 60; ++i) seen[i].insert(e[i]);
        }
        for (size_t i = 0; i < 60; ++i) {
            SCOPED_TRACE("customer " + std::to_string(customer) + ", element " + std::to_string(i));
            // Element 48 is page 9 D2, the customer id; it alone must stay fixed at the option's
            // value.
            if (i == 48)
                EXPECT_EQ(seen[i], std::set<uint8_t>{customer});
            else
                EXPECT_GE(seen[i].size(), 2u);
        }
    }
}

// Each bit of a flag byte is seen set and clear.
void ExpectEveryBitToggles(const std::vector<uint8_t>& values, int bits, const std::string& what)
{
    // One bitset records which bits were seen as 1 and the other which were seen as 0. A bit
    // passes only once it appears in both.
    std::bitset<8> set, clear;
    for (uint8_t v : values)
        for (int b = 0; b < bits; ++b) (((v >> b) & 1) ? set : clear).set(size_t(b));
    for (int b = 0; b < bits; ++b) {
        EXPECT_TRUE(set[size_t(b)]) << what << " bit " << b << " never set";
        EXPECT_TRUE(clear[size_t(b)]) << what << " bit " << b << " never clear";
    }
}

TEST(SimFrames, ScrubberFlagBitsEachToggle)
{
    struct Flag {
        int element;
        uint8_t customer;
    };
    // These are read through ScrubberByte directly rather than through page frames. Elements 53
    // and 59 are also checked with customer 99, so the customer id is shown not to freeze these
    // flags.
    const Flag flags[] = {{2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},   {8, 0},  {9, 0},
                          {10, 0}, {11, 0}, {12, 0}, {13, 0}, {59, 0}, {53, 99}, {59, 99}};
    for (const Flag& f : flags) {
        std::vector<uint8_t> values;
        for (double t : Times()) values.push_back(ScrubberByte(f.element, t, f.customer));
        ExpectEveryBitToggles(values, 8, "element " + std::to_string(f.element));
    }
}

// The twelve switch inputs packed into elements 7..11 (input n: bits 4 + 3n,
// 5 + 3n, 6 + 3n of the 40-bit value) each show H, M, L and no position.
TEST(SimFrames, SwitchInputsEachPassThroughEveryPosition)
{
    std::array<std::set<std::string>, 12> seen;
    for (double t : Times()) {
        const auto e = ImageFromPages(29, t, 0);
        uint64_t w = 0;
        // Elements 7..11 are assembled little-endian into a 40-bit word: e[7] is bits 0..7 and
        // e[11] is bits 32..39.
        for (int k = 0; k < 5; ++k) w |= uint64_t(e[size_t(7 + k)]) << (8 * k);
        for (int n = 0; n < 12; ++n) {
            // Input 0 is (e[7] >> 4) & 7, and input 11 takes bits 37..39, the top of the word.
            // Only the single-bit codes 1, 2 and 4 name a position; 0, 3 and any other mix count
            // as "NA".
            const unsigned bits = unsigned(w >> (4 + 3 * n)) & 7;
            seen[size_t(n)].insert(bits == 1 ? "H" : bits == 2 ? "M" : bits == 4 ? "L" : "NA");
        }
    }
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(seen[size_t(n)], (std::set<std::string>{"H", "M", "L", "NA"})) << "input " << n;
}

// Bytes stay where the monitor computes a value from them.
TEST(SimFrames, ScrubberBytesStayWithinTheDecodersRanges)
{
    std::set<uint8_t> vehicleStates, directions;
    bool adcZero = false, adcAbove = false;
    for (double t : Times()) {
        const auto e = ImageFromPages(29, t, 0);
        // The temperature byte must stay within 1..240 at every sample; an ASSERT stops at the
        // first time outside it.
        ASSERT_GE(e[22], 1) << "MOSFET temperature byte at " << t;
        ASSERT_LE(e[22], 240) << "MOSFET temperature byte at " << t;
        ASSERT_LE(e[16], 15) << "battery reading high byte at " << t;
        // High bytes no greater than 15 keep each pair within 12 bits, e.g. 15 * 256 + 255 = 4095.
        for (int j : {30, 32, 34, 36, 38}) ASSERT_LE(e[size_t(j)], 15) << "pair high byte e[" << j << "] at " << t;
        // e[38] is the high and e[39] the low byte; the value must be a non-zero 12-bit number,
        // 1..4095.
        const int mcu = e[38] * 256 + e[39];
        ASSERT_GT(mcu, 0) << t;
        ASSERT_LT(mcu, 4096) << t;
        // The direction byte must stay within 0..2, and the check at the end requires all three
        // values to appear.
        ASSERT_LE(e[14], 2) << t;
        vehicleStates.insert(e[0]);
        directions.insert(e[14]);
        (e[21] == 0 ? adcZero : adcAbove) = true;
    }
    // Besides state 0x20 appearing, at least one other vehicle state must appear over the two
    // minutes.
    EXPECT_TRUE(vehicleStates.count(0x20)) << "traction running never shown";
    EXPECT_GE(vehicleStates.size(), 2u);
    EXPECT_EQ(directions, (std::set<uint8_t>{0, 1, 2}));
    EXPECT_TRUE(adcZero && adcAbove) << "both traction current rules should be reached";
}

TEST(SimFrames, BadScrubberPageCarriesTheGivenPageNumber)
{
    // Page numbers outside 1..10 must pass through unchanged into D1, including 0 and 255.
    for (uint8_t page : {0, 11, 255}) {
        const CanFrameRecord f = BadScrubberPageFrame(29, page);
        EXPECT_EQ(f.Identifier, 0x080u);
        EXPECT_EQ(f.Payload[0], 29);
        EXPECT_EQ(f.Payload[1], page);
        EXPECT_EQ(f.PayloadLength, 8);
    }
}

// Heatsink resistance of the SepEx and CR decoders; the temperature exists
// only while it is positive.
double SepexHeatsinkResistance(int x)
{
    // Worked example: x = 128 gives v = 128 * 16 * 3.3 / 4096 = 1.65. Then r = 1.65 / 10.35 * 20 ≈
    // 3.19, and the result is 4.64 * 3.19 / 1.45 ≈ 10.2. It stays positive while r is below 4.64,
    // which means x below about 175, and is 0 at x = 0.
    const double v = x * 16 * 3.3 / 4096;
    const double r = v / (12 - v) * 20;
    return 4.64 * r / (4.64 - r);
}
double CrHeatsinkResistance(int x)
{
    // Worked example: x = 128 gives v = 2, r = 40 / 10 = 4 and 4.64 * 4 / 0.64 = 29. It is
    // positive only for x from 1 to about 144.
    const double v = x / 64.0;
    const double r = 20 * v / (12 - v);
    return 4.64 * r / (4.64 - r);
}

TEST(SimFrames, SepexPagesMoveAndStayWithinTheDecodersRanges)
{
    // Forty slots: D4..D7 of each of the ten pages, slot 4 (p - 1) + k.
    std::array<std::set<uint8_t>, 40> seen;
    std::vector<uint8_t> errorFlags, inputFlags;
    for (double t : Times()) {
        for (int p = 1; p <= 10; ++p) {
            const CanFrameRecord f = SepexPageFrame(p, t);
            ASSERT_EQ(f.Identifier, 0x080u);
            // SepEx pages put node 28 in D0 and the page number in D3.
            ASSERT_EQ(f.Payload[0], 28);
            ASSERT_EQ(f.Payload[3], p);
            for (int k = 0; k < 4; ++k) seen[size_t(4 * (p - 1) + k)].insert(f.Payload[4 + k]);
        }
        // Pairs (4,5), (6,7), (8,9), (10,11) and (12,13) are read as high and low bytes and must
        // stay below 4096.
        for (int hi : {4, 6, 8, 10, 12}) {
            ASSERT_LT(SepexByte(hi, t), 17) << "pair " << hi;
            ASSERT_LT(SepexByte(hi, t) * 256 + SepexByte(hi + 1, t), 4096) << "pair " << hi;
        }
        ASSERT_GT(SepexByte(12, t) * 256 + SepexByte(13, t), 0);
        // Byte 14 must be non-zero, because x = 0 gives a resistance of exactly 0, which the next
        // check would reject.
        ASSERT_NE(SepexByte(14, t), 0);
        ASSERT_GT(SepexHeatsinkResistance(SepexByte(14, t)), 0) << "heatsink byte " << int(SepexByte(14, t));
        errorFlags.push_back(SepexByte(0, t));
        inputFlags.push_back(SepexByte(1, t));
    }
    for (size_t i = 0; i < 40; ++i) EXPECT_GE(seen[i].size(), 2u) << "slot " << i;
    ExpectEveryBitToggles(errorFlags, 8, "SepEx error flags");
    // Only the low seven input flag bits are required to toggle.
    ExpectEveryBitToggles(inputFlags, 7, "SepEx input flags");
}

TEST(SimFrames, CrPagesMoveStayInRangeAndDifferBetweenCr1AndCr2)
{
    for (uint8_t index : {Cr1Index, Cr2Index}) {
        SCOPED_TRACE("index " + std::to_string(index));
        // Twenty slots: D4..D7 of each of the five pages.
        std::array<std::set<uint8_t>, 20> seen;
        std::array<std::vector<uint8_t>, 5> flags;
        for (double t : Times()) {
            for (int p = 1; p <= 5; ++p) {
                const CanFrameRecord f = CrPageFrame(index, p, t);
                // CR pages put the controller index in D0 and the page in D3, on identifier 0x340.
                ASSERT_EQ(f.Identifier, 0x340u);
                ASSERT_EQ(f.Payload[0], index);
                ASSERT_EQ(f.Payload[3], p);
                for (int k = 0; k < 4; ++k) seen[size_t(4 * (p - 1) + k)].insert(f.Payload[4 + k]);
            }
            ASSERT_GT(CrByte(index, 13, t), 0) << "MCU temperature byte";
            // Zero is excluded for the same reason as the SepEx heatsink byte:
            // CrHeatsinkResistance(0) is 0.
            ASSERT_NE(CrByte(index, 14, t), 0);
            ASSERT_GT(CrHeatsinkResistance(CrByte(index, 14, t)), 0) << int(CrByte(index, 14, t));
            for (int i = 0; i < 5; ++i) flags[size_t(i)].push_back(CrByte(index, i, t));
        }
        for (size_t i = 0; i < 20; ++i) EXPECT_GE(seen[i].size(), 2u) << "slot " << i;
        for (int i = 0; i < 5; ++i) ExpectEveryBitToggles(flags[size_t(i)], 8, "CR flag slot " + std::to_string(i));
    }
    // The two controllers are told apart by their values too.
    int differences = 0;
    // 100 sample times, 0 to 9900 ms, against 20 slots each make 2000 comparisons; a single
    // differing byte passes.
    for (double t = 0; t < 10000; t += 100)
        for (int i = 0; i < 20; ++i) differences += CrByte(Cr1Index, i, t) != CrByte(Cr2Index, i, t);
    EXPECT_GT(differences, 0);
}

TEST(SimFrames, CrPageWithBadIndexIsNeitherCr1NorCr2)
{
    const CanFrameRecord f = CrPageFrame(CrBadIndex, 1, 0);
    EXPECT_EQ(f.Identifier, 0x340u);
    // Only requires D0 above 2 for the bad index.
    EXPECT_GT(f.Payload[0], 2);
}

TEST(SimFrames, PropelDebugCountersMoveAndModeBitsToggle)
{
    std::array<std::set<uint8_t>, 4> counters;
    std::vector<uint8_t> modes;
    for (double t : Times()) {
        const CanFrameRecord f = PropelDebugFrame(t);
        ASSERT_EQ(f.Identifier, 0x060u);
        ASSERT_EQ(f.PayloadLength, 8);
        // D3..D6 are counters that must each take two or more values.
        for (int k = 0; k < 4; ++k) counters[size_t(k)].insert(f.Payload[3 + k]);
        ASSERT_LT(f.Payload[7], 16) << "only bits 0..3 carry modes";
        modes.push_back(f.Payload[7]);
    }
    for (int k = 0; k < 4; ++k) EXPECT_GE(counters[size_t(k)].size(), 2u) << "D" << 3 + k;
    // D7 is below 16, so only its four mode bits are checked, and each must be seen both set and
    // clear.
    ExpectEveryBitToggles(modes, 4, "mode bits");
}

}  // namespace
