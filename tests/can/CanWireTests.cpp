// Records, the 16-byte bus frame, the acceptance filter, the bus-timing table
// and the channel settings: pure functions, no sockets.
#include <gtest/gtest.h>

#include <cstring>

#include "can/AdapterRecords.h"
#include "can/CanWire.h"

using namespace controlcan;

namespace {

// Raw bytes of an object, padding included, so a test can compare a record's exact memory layout.
template <typename T>
std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// 0x01 and 0x23 form identifier 0x0123, stored little-endian in the first four bytes. The length
// sits at offset 12 and the data from offset 13, and every other byte of the 24 stays zero.
TEST(AdapterRecords, SentRecordIsZeroExceptIdentifierLengthAndData)
{
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    const CanFrameRecord r = MakeDataFrame(0, 0, 0x01, 0x23, data, 3);
    const std::vector<uint8_t> expected = {0x23, 0x01, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                                           3,    0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(r), expected);
}

// The 16-byte record holds code and mask as little-endian words at offsets 0 and 4, four zero
// bytes at 8..11, then the filter mode, the two timing bytes and the operating mode.
TEST(AdapterRecords, InitRecordMaskAllOnesAtOffsetsFourToSeven)
{
    CanInitRecord init{};
    init.AcceptanceCode = 0x12345678;
    init.AcceptanceMask = 0xFFFFFFFF;
    init.FilterMode = 1;
    init.BusTiming0 = 0x01;
    init.BusTiming1 = 0x1C;
    init.OperatingMode = 2;
    const std::vector<uint8_t> expected = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0,    0,    0,    0,    1,    0x01, 0x1C, 2};
    EXPECT_EQ(Bytes(init), expected);
}

// The wire form is a 32-bit little-endian id word with flags in its top bits, the length at offset
// 4, three zero bytes, then eight data bytes. The extended flag is bit 31: 0x1ABCDEF0 becomes
// 0x9ABCDEF0, so byte 3 is 0x9A. Remote is bit 30: 0x7FF gives byte 3 0x40, and both flags on
// 0x1FFFFFFF give 0xDF.
TEST(WireFormat, EncodesStructCanFrameLayout)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t extended, remote, length;
        std::vector<uint8_t> wire;
    };
    const Case cases[] = {
        {"standard", 0x080, 0, 0, 3, {0x80, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0}},
        {"extended", 0x1ABCDEF0, 1, 0, 8, {0xF0, 0xDE, 0xBC, 0x9A, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"remote", 0x7FF, 0, 1, 0, {0xFF, 0x07, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"extended remote", 0x1FFFFFFF, 1, 1, 2, {0xFF, 0xFF, 0xFF, 0xDF, 2, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanFrameRecord r{};
        r.Identifier = c.id;
        r.IsExtended = c.extended;
        r.IsRemote = c.remote;
        r.PayloadLength = c.length;
        for (int i = 0; i < 8; ++i) r.Payload[i] = uint8_t(i + 1);  // bytes past the length must not travel
        uint8_t wire[kWireSize];
        ASSERT_TRUE(EncodeWire(r, wire));
        EXPECT_EQ(std::vector<uint8_t>(wire, wire + kWireSize), c.wire);

        CanFrameRecord back{};
        ASSERT_TRUE(DecodeWire(wire, kWireSize, back));
        EXPECT_EQ(back.Identifier, c.id);
        EXPECT_EQ(back.IsExtended, c.extended);
        EXPECT_EQ(back.IsRemote, c.remote);
        EXPECT_EQ(back.PayloadLength, c.length);
        // Decoding must zero the bytes past the length, since the encoder left them out of the
        // wire form.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(back.Payload[i], i < c.length ? i + 1 : 0);
    }
}

TEST(WireFormat, RefusesRecordsThatAreNoClassicFrame)
{
    struct Case {
        uint32_t id;
        uint8_t extended, length;
    };
    // Each must be refused and give a reason: a standard id above 11 bits, an extended id above 29
    // bits, and a length above 8.
    for (const Case& c : {Case{0x800, 0, 0}, Case{0x20000000, 1, 0}, Case{0x100, 0, 9}}) {
        CanFrameRecord r{};
        r.Identifier = c.id;
        r.IsExtended = c.extended;
        r.PayloadLength = c.length;
        uint8_t wire[kWireSize];
        std::string why;
        EXPECT_FALSE(EncodeWire(r, wire, &why)) << c.id;
        EXPECT_FALSE(why.empty());
    }
}

TEST(WireFormat, DropsDatagramsThatAreNoClassicFrame)
{
    uint8_t good[kWireSize] = {0x80, 0, 0, 0, 1, 0, 0, 0, 9};
    CanFrameRecord r{};
    EXPECT_TRUE(DecodeWire(good, kWireSize, r));
    // Only a datagram of exactly kWireSize bytes decodes; shorter and longer ones alike are
    // refused.
    for (std::size_t size : {0u, 8u, 15u, 17u, 72u}) EXPECT_FALSE(DecodeWire(good, size, r)) << size;

    uint8_t longFrame[kWireSize] = {0x80, 0, 0, 0, 9};
    EXPECT_FALSE(DecodeWire(longFrame, kWireSize, r));
    // 0x20 in byte 3 is bit 29 of the id word, the SocketCAN error-frame flag; such frames are
    // dropped.
    uint8_t errorFrame[kWireSize] = {0x80, 0, 0, 0x20, 0};
    EXPECT_FALSE(DecodeWire(errorFrame, kWireSize, r));
    // Id 0x800 without the extended flag does not fit in 11 bits.
    uint8_t wideStandard[kWireSize] = {0x00, 0x08, 0, 0, 0};
    EXPECT_FALSE(DecodeWire(wideStandard, kWireSize, r));
}

// A standard id sits in code and mask from bit 21 with its RTR bit at 20, an extended one from bit
// 3 with RTR at bit 2, and a mask bit 1 means don't care. Filter mode 2 gives only the standard
// entry, 3 only the extended one, and 1 and 0 give both. Each entry is an (id, mask) pair over the
// SocketCAN id word; kEffFlag in the entry mask makes the frame format count.
TEST(AcceptanceFilter, MapsCodeAndMaskToFilterEntries)
{
    struct Case {
        const char* name;
        uint32_t code, mask;
        uint8_t mode;
        std::vector<RawFilter> filters;
    };
    const Case cases[] = {
        {"all pass", 0, 0xFFFFFFFF, 1, {{0, kEffFlag}, {kEffFlag, kEffFlag}}},
        {"standard only", 0, 0xFFFFFFFF, 2, {{0, kEffFlag}}},
        {"extended only", 0, 0xFFFFFFFF, 3, {{kEffFlag, kEffFlag}}},
        {"mode 0 as mode 1", 0, 0xFFFFFFFF, 0, {{0, kEffFlag}, {kEffFlag, kEffFlag}}},
        // Standard 0x080 exactly, RTR don't care: code 0x080 << 21, mask ones below bit 21.
        {"standard id 0x080", 0x080u << 21, 0x001FFFFF, 2, {{0x080, 0x7FF | kEffFlag}}},
        // Data frames only: RTR bit (20) cared for and 0.
        {"standard data only", 0, 0xFFEFFFFF, 2, {{0, kEffFlag | kRtrFlag}}},
        // Extended 0x18FF0000 with the low byte don't care; RTR (bit 2) cared for, 0.
        {"extended id",
         0x18FF0000u << 3,
         (0xFFu << 3) | 3u,
         3,
         {{0x18FF0000 | kEffFlag, (0x1FFFFF00 | kEffFlag | kRtrFlag)}}},
    };
    // Vectors compare in order, so the standard entry coming before the extended one is checked
    // too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanInitRecord init{};
        init.AcceptanceCode = c.code;
        init.AcceptanceMask = c.mask;
        init.FilterMode = c.mode;
        EXPECT_EQ(FiltersFor(init), c.filters);
    }
}

// With mode 1 and the 0x080 code, the extended reading shifts the code right by 3 and asks for
// extended id 0x080 << 18 in the cared-for bits. Extended 0x080 has those bits zero, so it fails.
// The remote 0x080 passes because bit 20 is 1 in the mask.
TEST(AcceptanceFilter, DecidesWhichFramesPass)
{
    struct Case {
        const char* name;
        uint32_t code, mask;
        uint8_t mode;
        uint32_t canId;
        bool passes;
    };
    const uint32_t only080 = 0x080u << 21, only080Mask = 0x001FFFFF;
    const Case cases[] = {
        {"everything: standard", 0, 0xFFFFFFFF, 1, 0x123, true},
        {"everything: extended", 0, 0xFFFFFFFF, 1, 0x1234567 | kEffFlag, true},
        {"everything: remote", 0, 0xFFFFFFFF, 1, 0x7FF | kRtrFlag, true},
        {"standard only: standard", 0, 0xFFFFFFFF, 2, 0x123, true},
        {"standard only: extended", 0, 0xFFFFFFFF, 2, 0x123 | kEffFlag, false},
        {"extended only: extended", 0, 0xFFFFFFFF, 3, 0x123 | kEffFlag, true},
        {"extended only: standard", 0, 0xFFFFFFFF, 3, 0x123, false},
        {"0x080: 0x080", only080, only080Mask, 2, 0x080, true},
        {"0x080: 0x080 remote", only080, only080Mask, 2, 0x080 | kRtrFlag, true},
        {"0x080: 0x081", only080, only080Mask, 2, 0x081, false},
        {"0x080: 0x340", only080, only080Mask, 2, 0x340, false},
        {"0x080 in mode 1: extended 0x080", only080, only080Mask, 1, 0x080 | kEffFlag, false},
    };
    for (const Case& c : cases) {
        CanInitRecord init{};
        init.AcceptanceCode = c.code;
        init.AcceptanceMask = c.mask;
        init.FilterMode = c.mode;
        EXPECT_EQ(FilterAccepts(FiltersFor(init), c.canId), c.passes) << c.name;
    }
}

// Pairs not in the table are computed on an 8 MHz clock. BRP is the low six bits of BTR0 plus one,
// TSEG1 the low four bits of BTR1 plus one, TSEG2 the next three bits plus one. The rate is 8 MHz
// divided by BRP × (1 + TSEG1 + TSEG2), rounded down. The table comes first: 0x87/0xFF by this
// formula would give 8 MHz / 200 = 40000, not 5000.
TEST(BusTiming, TableAndComputedRates)
{
    struct Case {
        uint8_t btr0, btr1;
        uint32_t rate;
    };
    const Case cases[] = {
        {0x00, 0x14, 1000000},
        {0x00, 0x16, 800000},
        {0x00, 0x1C, 500000},
        {0x01, 0x1C, 250000},
        {0x03, 0x1C, 125000},
        {0x04, 0x1C, 100000},
        {0x09, 0x1C, 50000},
        {0x18, 0x1C, 20000},
        {0x31, 0x1C, 10000},
        {0x87, 0xFF, 5000},
        // Not in the table: from the fields. BRP 2, TSEG1 16, TSEG2 8 -> 8 MHz / 50.
        {0x01, 0x7F, 160000},
        // BRP 1 (SJW bits ignored), TSEG1 13, TSEG2 2 -> 8 MHz / 16.
        {0xC0, 0x1C, 500000},
        // BRP 3, TSEG1 4, TSEG2 3 -> 8 MHz / 24 = 333333.3 -> 333333.
        {0x02, 0x23, 333333},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitRateFromTiming(c.btr0, c.btr1), c.rate) << std::hex << int(c.btr0) << "/" << int(c.btr1);
}

// An unset or empty value falls back to canN for channel N. "virtual:" must be followed by a
// non-empty directory, relative ones included. Another prefix, a slash, or a name longer than 15
// characters is refused, with the variable and its value in the message.
TEST(ChannelSettings, ParsesInterfaceNamesAndVirtualBuses)
{
    struct Case {
        int channel;
        const char* value;
        ChannelSetting::Kind kind;
        const char* target;  // interface, directory or error text
    };
    const Case cases[] = {
        {0, nullptr, ChannelSetting::SocketCan, "can0"},
        {1, "", ChannelSetting::SocketCan, "can1"},
        {0, "vcan3", ChannelSetting::SocketCan, "vcan3"},
        {0, "virtual:/tmp/bus", ChannelSetting::Virtual, "/tmp/bus"},
        {1, "virtual:rel/dir", ChannelSetting::Virtual, "rel/dir"},
        {0, "foo:bar", ChannelSetting::Invalid,
         "CONTROLCAN_CHANNEL0=foo:bar is not a SocketCAN interface name or virtual:DIR"},
        {1, "virtual:", ChannelSetting::Invalid,
         "CONTROLCAN_CHANNEL1=virtual: is not a SocketCAN interface name or virtual:DIR"},
        {0, "a/b", ChannelSetting::Invalid, "CONTROLCAN_CHANNEL0=a/b is not a SocketCAN interface name or virtual:DIR"},
        {0, "name_longer_than_15", ChannelSetting::Invalid,
         "CONTROLCAN_CHANNEL0=name_longer_than_15 is not a SocketCAN interface name or virtual:DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const ChannelSetting s = ParseChannelSetting(c.channel, c.value);
        EXPECT_EQ(s.kind, c.kind);
        // The text checked depends on the kind: the interface name, the directory or the error
        // message.
        const std::string& got = s.kind == ChannelSetting::SocketCan ? s.interfaceName
                                 : s.kind == ChannelSetting::Virtual ? s.directory
                                                                     : s.error;
        EXPECT_EQ(got, c.target);
    }
}

}  // namespace
