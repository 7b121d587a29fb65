/*
 * Checks how a receive dispatch tick turns CAN frames into link values. Each table case starts
 * from a LinkValues snapshot, queues its frames as one batch on the fixture's fake adapter, runs a
 * single DispatchTick and then checks the fields the frames should set. The window's typeNVersion
 * is primed with "untouched" so a case can also check whether its frames name the controller
 * family. The table runs once per host build, and the earlier build is held to a narrower rule for
 * some drive replies. Separate fixture tests cover the adapter call order, the per-tick frame cap,
 * the silence counter with its link-loss message, and where that counter stops.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/link/protocol/ReceiveDispatcher.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/support/HostBuilds.h"

using namespace host;

namespace {

// Builds a data frame with the given identifier and payload through MakeDataFrame, so the case
// table stays compact.
CanFrameRecord F(uint32_t id, std::initializer_list<uint8_t> data)
{
    CanFrameRecord f = MakeDataFrame(id, data);
    return f;
}

// Drive link at setup index 4 of 64, so the drive setup replies below address index 4 by their
// first byte.
LinkValues Drive()
{
    LinkValues v;
    v.DriveSelected = 1;
    v.TotalSetupVariables = 64;
    v.ReadIndex = 4;
    return v;
}

// CR link with base 0x300 and node text "1", so its frames sit at 0x300 plus the drive offset
// (0x345, 0x346, 0x34C) and carry the node byte ahead of the index.
LinkValues Cr()
{
    LinkValues v;
    v.Cr1Selected = 1;
    v.CanIdBase = 0x300;
    v.NodeText = "1";
    v.TotalSetupVariables = 64;
    v.ReadIndex = 4;
    return v;
}

// Holds one table row; the check runs only on the values left after the tick.
struct Case {
    const char* what;
    LinkValues start;
    std::vector<CanFrameRecord> frames;
    std::function<void(const LinkValues&)> check;
    const char* typeNVersion;  // nullptr: untouched
};

// Cases are built fresh on each call, and each holds its LinkValues by value, so editing a local
// after push_back does not change a row already added.
std::vector<Case> Cases()
{
    std::vector<Case> c;
    // Index 4 takes id 0x002A = 42 and value 0x012C = 300 from 0x085, then max 0xC8 = 200 and min
    // 0x0A = 10 from 0x086; the index then moves 4 to 5 and the code left is the second half's
    // "86".
    c.push_back({"drive setup read advances",
                 Drive(),
                 {F(0x085, {4, 0x00, 0x2A, 0x01, 0x2C}), F(0x086, {4, 0x00, 0xC8, 0x00, 0x0A})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.SetupValues[4].id, 42);
                     EXPECT_EQ(v.SetupValues[4].valueText, "300");
                     EXPECT_EQ(v.SetupValues[4].max, 200);
                     EXPECT_EQ(v.SetupValues[4].min, 10);
                     EXPECT_EQ(v.SetupReplyBytes[4].slot[ValueLow], 0x2C);
                     EXPECT_EQ(v.SetupReplyBytes[4].slot[MinLow], 0x0A);
                     EXPECT_EQ(v.ReadIndex, 5);
                     EXPECT_EQ(v.ReplyCode, "86");
                 },
                 "Drive Controller"});
    // The same pair with id 0x0190 = 400 stores every field but leaves the drive read index at 4.
    c.push_back({"drive id 400 stays",
                 Drive(),
                 {F(0x085, {4, 0x01, 0x90, 0x01, 0x2C}), F(0x086, {4, 0x00, 0xC8, 0x00, 0x0A})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.SetupValues[4].id, 400);
                     EXPECT_EQ(v.SetupValues[4].max, 200);
                     EXPECT_EQ(v.ReadIndex, 4);
                 },
                 "Drive Controller"});
    // A lone second half leaves id at its default 0, and with id 0 the index does not advance.
    c.push_back({"drive id 0 stays",
                 Drive(),
                 {F(0x086, {4, 0, 1, 0, 0})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReadIndex, 4); },
                 "Drive Controller"});
    c.push_back({"cr id 400 advances",
                 Cr(),
                 {F(0x345, {1, 4, 0x01, 0x90, 0x00, 0x05}), F(0x346, {1, 4, 0x00, 0xC8, 0x00, 0x0A})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.SetupValues[4].id, 400);
                     EXPECT_EQ(v.SetupValues[4].valueText, "5");
                     EXPECT_EQ(v.SetupValues[4].max, 200);
                     EXPECT_EQ(v.SetupValues[4].min, 10);
                     EXPECT_EQ(v.ReadIndex, 5);
                 },
                 "CR Controller"});
    {
        // With the count at 4 and the index already at 4, a finished variable must not push the
        // index to 5.
        LinkValues atEnd = Drive();
        atEnd.TotalSetupVariables = 4;
        atEnd.SetupValues[4].id = 3;
        c.push_back({"last variable does not pass the count",
                     atEnd,
                     {F(0x086, {4, 0, 1, 0, 0})},
                     [](const LinkValues& v) { EXPECT_EQ(v.ReadIndex, 4); },
                     "Drive Controller"});
    }
    // A second half for index 5 while index 4 is read still sets "86", but neither slot is filled
    // and the index stays.
    c.push_back({"other index stores nothing",
                 Drive(),
                 {F(0x086, {5, 0x00, 0xC8, 0x00, 0x0A})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.ReplyCode, "86");
                     EXPECT_EQ(v.SetupValues[4].max, 0);
                     EXPECT_EQ(v.SetupValues[5].max, 0);
                     EXPECT_EQ(v.ReadIndex, 4);
                 },
                 "Drive Controller"});
    // 0x080 neither sets a code nor stores anything, and a null typeNVersion means the family text
    // must stay "untouched".
    c.push_back({"heartbeat stores nothing",
                 Drive(),
                 {F(0x080, {4, 1, 2, 3, 4, 5, 6, 7})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.ReplyCode, "");
                     EXPECT_EQ(v.SetupValues[4].id, 0);
                 },
                 nullptr});
    // A setup reply's halves come from their own identifiers only: another
    // frame whose first byte is the index being read, arriving while the
    // first or second half is awaited, leaves the variable alone.
    for (const char* code : {"85", "86"}) {
        // ReplyCode is preset to each half's code in turn, so only the frame identifiers differ
        // from a real reply.
        LinkValues awaiting = Drive();
        awaiting.ReplyCode = code;
        c.push_back({code[1] == '5' ? "other frames while 85 is set" : "other frames while 86 is set",
                     awaiting,
                     {F(0x080, {4, 0x00, 0x2A, 0x01, 0x2C}), F(0x091, {4, 0x00, 0xC8, 0x00, 0x0A})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.SetupValues[4].id, 0);
                         EXPECT_EQ(v.SetupValues[4].valueText, "");
                         EXPECT_EQ(v.SetupValues[4].max, 0);
                         EXPECT_EQ(v.SetupReplyBytes[4].slot[ValueLow], 0);
                         EXPECT_EQ(v.ReadIndex, 4);
                     },
                     nullptr});
    }
    // A drive link ignores CR-range identifiers, and a CR link ignores drive ones: no reply code
    // is set in either direction.
    c.push_back({"cr frames on a drive link",
                 Drive(),
                 {F(0x346, {1, 4, 0, 1, 0, 1}), F(0x351, {1})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, ""); },
                 nullptr});
    c.push_back({"drive frames on a cr link",
                 Cr(),
                 {F(0x086, {4, 0, 1, 0, 1}), F(0x08D, {0, 0, 5, 1})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, ""); },
                 nullptr});
    {
        // With neither family selected nothing is decoded, yet the silence count still drops from
        // 50 to 0 because any frame counts as heard.
        LinkValues none = Drive();
        none.DriveSelected = 0;
        none.no_data_cnt = 50;
        c.push_back({"no family",
                     none,
                     {F(0x086, {4, 0, 1, 0, 1}), F(0x091, {})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.ReplyCode, "");
                         EXPECT_EQ(v.no_data_cnt, 0);
                     },
                     nullptr});
    }
    {
        // The write reply still yields "B2" even though its declared length is 200.
        CanFrameRecord longFrame = F(0x08C, {3, 0x12, 0x34, 1});
        longFrame.PayloadLength = 200;  // only the eight bytes are read
        c.push_back({"length byte above 8",
                     Drive(),
                     {longFrame},
                     [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, "B2"); },
                     "Drive Controller"});
    }
    // A status byte of 1 gives "B2"; 0x22 and 0x00 give "F7", and the refused byte is kept as
    // unpadded hex text in RxBytes[3] ("22", "0").
    c.push_back({"write accepted",
                 Drive(),
                 {F(0x08C, {3, 0x12, 0x34, 1})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, "B2"); },
                 "Drive Controller"});
    c.push_back({"write refused keeps its byte",
                 Drive(),
                 {F(0x08C, {3, 0x12, 0x34, 0x22})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.ReplyCode, "F7");
                     EXPECT_EQ(v.RxBytes[3], "22");
                 },
                 "Drive Controller"});
    // On a CR link the node byte leads, so the status byte sits one place later in the frame, yet
    // it still lands in RxBytes[3].
    c.push_back({"cr write refused byte 0",
                 Cr(),
                 {F(0x34C, {1, 3, 0x12, 0x34, 0x00})},
                 [](const LinkValues& v) {
                     EXPECT_EQ(v.ReplyCode, "F7");
                     EXPECT_EQ(v.RxBytes[3], "0");
                 },
                 "CR Controller"});
    c.push_back({"cr write accepted",
                 Cr(),
                 {F(0x34C, {1, 3, 0x12, 0x34, 0x01})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, "B2"); },
                 "CR Controller"});
    // 0x081 with 0x11 in the third byte yields "BB"; with 0x86 there, as in the next case, no code
    // is set.
    c.push_back({"errors cleared",
                 Drive(),
                 {F(0x081, {0x1D, 0x03, 0x11, 0})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, "BB"); },
                 nullptr});
    c.push_back({"co-processor answer sets no code",
                 Drive(),
                 {F(0x081, {0x1D, 0x03, 0x86, 0, 5})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, ""); },
                 nullptr});
    {
        // ErrorIndex picks the buffer slot: 0x0A is stored as "A" in slot 2, the count byte 255
        // goes to ErrorCount, and the code is "A0".
        LinkValues e = Drive();
        e.ErrorIndex = 2;
        c.push_back({"error code",
                     e,
                     {F(0x08D, {0x1D, 2, 0x0A, 255})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.ErrorBuffer[2], "A");
                         EXPECT_EQ(v.ErrorCount, 255);
                         EXPECT_EQ(v.ReplyCode, "A0");
                     },
                     nullptr});
        // The row above has already copied e, so only this row sees index 300; no slot is written,
        // but "A0" is still set.
        e.ErrorIndex = 300;
        c.push_back({"error index beyond the buffer",
                     e,
                     {F(0x08D, {0x1D, 2, 0x4E, 3})},
                     [](const LinkValues& v) {
                         for (const std::string& s : v.ErrorBuffer) EXPECT_EQ(s, "");
                         EXPECT_EQ(v.ReplyCode, "A0");
                     },
                     nullptr});
    }
    // Parts 1 to 4 each fill four HourMeterBytes as unpadded hex text, part 1 into 0-3 through
    // part 4 into 12-15; part 5's nines appear in none of the sixteen slots checked.
    c.push_back(
        {"hour meter parts",
         Drive(),
         {F(0x082, {4, 1, 0x05, 0xF5, 0xE1, 0x00}), F(0x082, {4, 2, 1, 2, 3, 4}), F(0x082, {4, 3, 0xA, 0xB, 0xC, 0xD}),
          F(0x082, {4, 4, 0xFF, 0, 0x10, 0x01}), F(0x082, {4, 5, 9, 9, 9, 9})},
         [](const LinkValues& v) {
             const char* expect[16] = {"5", "F5", "E1", "0", "1",  "2", "3",  "4",
                                       "A", "B",  "C",  "D", "FF", "0", "10", "1"};
             for (int k = 0; k < 16; ++k) EXPECT_EQ(v.HourMeterBytes[size_t(k)], expect[k]) << k;
             EXPECT_EQ(v.ReplyCode, "A1");
         },
         nullptr});
    // A lone part 2 stores its bytes but sets no reply code, unlike the full run above that ends
    // on "A1".
    c.push_back({"hour meter part 2 of 4 sets no code",
                 Drive(),
                 {F(0x082, {4, 2, 1, 2, 3, 4})},
                 [](const LinkValues& v) { EXPECT_EQ(v.ReplyCode, ""); },
                 nullptr});
    {
        // RuntimeIndex 3 is the slot awaited; a frame for any other index, as in the third runtime
        // row, stores nothing and sets no code.
        LinkValues r = Drive();
        r.RuntimeIndex = 3;
        // From {3, 0x00, 0x07, 0x01, 0x00, 9}: item 0x0007 = 7, value 0x0100 = 256 (ValueHigh 1),
        // item count 9 and code "91".
        c.push_back({"runtime value",
                     r,
                     {F(0x088, {3, 0x00, 0x07, 0x01, 0x00, 9})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RuntimeValues[3].item, 7);
                         EXPECT_EQ(v.RuntimeValues[3].valueText, "256");
                         EXPECT_EQ(v.RuntimeReplyBytes[3].slot[ValueHigh], 1);
                         EXPECT_EQ(v.RuntimeItemCount, 9);
                         EXPECT_EQ(v.PageCount, 0);  // the page build's, untouched
                         EXPECT_EQ(v.ReplyCode, "91");
                     },
                     nullptr});
        c.push_back({"a runtime count of 19 leaves the page count alone",
                     r,
                     {F(0x088, {3, 0, 7, 0, 0, 19})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RuntimeItemCount, 19);
                         EXPECT_EQ(v.PageCount, 0);
                     },
                     nullptr});
        c.push_back({"runtime of another index",
                     r,
                     {F(0x088, {4, 0, 7, 0, 0, 10})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.ReplyCode, "");
                         EXPECT_EQ(v.RuntimeItemCount, 0);
                         EXPECT_EQ(v.RuntimeValues[4].item, 0);
                     },
                     nullptr});
    }
    {
        LinkValues l = Drive();
        l.EepromLineCounter = 1;
        c.push_back({"eeprom line",
                     l,
                     {F(0x08B, {0x05, 0x1A, 2, 3, 4, 5, 6, 7}), F(0x08E, {8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xFF})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RxLineBytes[3], "00");
                         EXPECT_EQ(v.RxLineBytes[4], "10");
                         EXPECT_EQ(v.RxLineBytes[5], "05");
                         EXPECT_EQ(v.RxLineBytes[6], "1A");
                         EXPECT_EQ(v.RxLineBytes[13], "08");
                         EXPECT_EQ(v.RxLineBytes[20], "FF");
                         EXPECT_EQ(v.ReplyCode, "B6");
                         EXPECT_EQ(v.EepromLineCounter, 2);
                         EXPECT_EQ(v.LineFirstHalf, 0);
                     },
                     nullptr});
        l.EepromLineCounter = 15;
        c.push_back({"last eeprom line",
                     l,
                     {F(0x08B, {}), F(0x08E, {})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RxLineBytes[4], "F0");
                         EXPECT_EQ(v.ReplyCode, "B7");
                         EXPECT_EQ(v.EepromLineCounter, 16);
                     },
                     nullptr});
        // Once the counter reaches 16, a second pair of halves in the same batch must not
        // overwrite the stored line: every byte stays FF.
        c.push_back({"last line answered twice in one tick",
                     l,
                     {F(0x08B, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                      F(0x08E, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), F(0x08B, {1, 2, 3, 4, 5, 6, 7, 8}),
                      F(0x08E, {1, 2, 3, 4, 5, 6, 7, 8})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RxLineBytes[4], "F0");
                         EXPECT_EQ(v.RxLineBytes[5], "FF");
                         EXPECT_EQ(v.RxLineBytes[20], "FF");
                         EXPECT_EQ(v.ReplyCode, "B7");
                         EXPECT_EQ(v.EepromLineCounter, 16);
                         EXPECT_EQ(v.LineFirstHalf, 0);
                     },
                     nullptr});
        // A second half with no first half before it stores nothing and leaves the counter at 15.
        c.push_back({"second half alone",
                     l,
                     {F(0x08E, {1, 2, 3, 4, 5, 6, 7, 8})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.ReplyCode, "");
                         EXPECT_EQ(v.EepromLineCounter, 15);
                         EXPECT_EQ(v.RxLineBytes[13], "");
                     },
                     nullptr});
        // On the CR link the line pair moves the counter from its default to 1, and the final
        // 0x351 frame leaves the code at "B8".
        LinkValues cl = Cr();
        c.push_back({"cr eeprom line and line written",
                     cl,
                     {F(0x34B, {1, 2, 3, 4, 5, 6, 7, 8}), F(0x34E, {1, 2, 3, 4, 5, 6, 7, 8}), F(0x351, {1, 0, 0x10})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.RxLineBytes[4], "00");
                         EXPECT_EQ(v.RxLineBytes[5], "01");
                         EXPECT_EQ(v.EepromLineCounter, 1);
                         EXPECT_EQ(v.ReplyCode, "B8");
                     },
                     nullptr});
    }
    {
        // Index 44 is still answered with "85", but slot 44 is left alone because 44 is not the
        // index being read.
        LinkValues big = Cr();
        big.ReadIndex = 300;  // never matches a byte, stores nothing
        big.TotalSetupVariables = 400;
        c.push_back({"read index beyond a byte",
                     big,
                     {F(0x345, {1, 44, 0, 5, 0, 6})},
                     [](const LinkValues& v) {
                         EXPECT_EQ(v.ReplyCode, "85");
                         EXPECT_EQ(v.SetupValues[44].id, 0);
                     },
                     "CR Controller"});
    }
    return c;
}

// Fixture for the single-build tests below; it reuses LinkTest's values, adapter, window and
// detection members.
class DispatcherTest : public LinkTest {};

// The one table of cases, run with each build's reply tables.
class DispatcherBuilds : public WithHostBuild<LinkTest> {};
// Each build in kHostBuilds runs the whole table and is named by HostBuildName.
INSTANTIATE_TEST_SUITE_P(Builds, DispatcherBuilds, ::testing::ValuesIn(kHostBuilds), HostBuildName());

// The drive replies the earlier build has no row for: service (errors
// cleared, co-processor), hour meters, runtime values, error codes.
bool EarlierIgnores(const Case& c)
{
    // Returns true only for drive-link cases whose every frame is 0x081, 0x082, 0x088 or 0x08D.
    if (c.start.DriveSelected != 1) return false;
    for (const CanFrameRecord& f : c.frames)
        if (f.Identifier != 0x081 && f.Identifier != 0x082 && f.Identifier != 0x088 && f.Identifier != 0x08D)
            return false;
    return true;
}

TEST_P(DispatcherBuilds, FramesThroughTheFamilyTables)
{
    // Values are reset from the case and the family text is re-primed on each pass, so no case can
    // inherit state from the one before.
    for (Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        values = c.start;
        mainWindow.typeNVersion = "untouched";
        adapter.receiveBatches = {c.frames};
        DispatchTick(link);
        // For those cases the earlier build must still mark the bus as heard, but it leaves codes,
        // error, hour-meter and runtime fields and the family text as they were.
        if (GetParam().earlier && EarlierIgnores(c)) {
            // Such a frame only tells that the bus is alive.
            EXPECT_EQ(values.no_data_cnt, 0);
            EXPECT_EQ(values.ReplyCode, c.start.ReplyCode);
            EXPECT_EQ(values.ErrorBuffer, c.start.ErrorBuffer);
            EXPECT_EQ(values.ErrorCount, c.start.ErrorCount);
            EXPECT_EQ(values.HourMeterBytes, c.start.HourMeterBytes);
            EXPECT_EQ(values.RuntimeItemCount, c.start.RuntimeItemCount);
            for (size_t i = 0; i < values.RuntimeValues.size(); ++i)
                EXPECT_EQ(values.RuntimeValues[i].valueText, c.start.RuntimeValues[i].valueText) << i;
            EXPECT_EQ(mainWindow.typeNVersion, "untouched");
            continue;
        }
        // Every other case, and every case on the later build, is held to its own check and
        // expected family text.
        c.check(values);
        EXPECT_EQ(mainWindow.typeNVersion, c.typeNVersion ? c.typeNVersion : "untouched");
    }
}

TEST_F(DispatcherTest, ReceiveCallsAndClearAfterEveryReceive)
{
    // The spy records the capacity and wait passed to Receive, then defers to the fake adapter so
    // its call log stays complete.
    struct Spy : FakeAdapter {
        int capacity = 0, wait = 0;
        int32_t Receive(int32_t t, int32_t i, int32_t c, CanFrameRecord* f, int32_t cap, int32_t w) override
        {
            capacity = cap;
            wait = w;
            return FakeAdapter::Receive(t, i, c, f, cap, w);
        }
    } spy;
    host::HostLink spied = Through(spy);
    values = Drive();
    // The first tick gets one frame and the second gets none; readerr appears only after the empty
    // tick.
    spy.receiveBatches = {{F(0x091, {})}, {}};
    DispatchTick(spied);
    DispatchTick(spied);
    // Each Receive asks for at most 60 frames with a wait of 100, and every call uses device type
    // 4 on channel 1.
    EXPECT_EQ(spy.capacity, 60);
    EXPECT_EQ(spy.wait, 100);
    std::vector<std::string> names;
    for (auto& call : spy.calls) {
        names.push_back(call.name);
        EXPECT_EQ(call.type, 4);
        EXPECT_EQ(call.channel, 1);
    }
    // Before each clear the frames it drops are counted (the link's heard rule).
    EXPECT_EQ(names, (std::vector<std::string>{"receive", "receivenum", "clear", "receive", "receivenum", "clear",
                                               "readerr"}));
}

// 70 index pairs make 140 frames, but one Receive takes 60 of them, which is 30 complete pairs;
// each pair carries id i + 1 (never 0 or 400), so the index goes 0 to 30.
TEST_F(DispatcherTest, MoreThanSixtyFramesInOneTickTakesSixty)
{
    values = Drive();
    values.TotalSetupVariables = 200;
    values.ReadIndex = 0;
    std::vector<CanFrameRecord> batch;
    for (uint8_t i = 0; i < 70; ++i) {
        batch.push_back(F(0x085, {i, 0, uint8_t(i + 1), 0, i}));
        batch.push_back(F(0x086, {i, 0, 100, 0, 0}));
    }
    adapter.receiveBatches = {batch};
    DispatchTick(link);
    EXPECT_EQ(values.ReadIndex, 30);
}

TEST_F(DispatcherTest, LinkLossOnTheHundredAndFirstEmptyTick)
{
    // Runs in both languages to check that each one's disconnect text reaches the detection label,
    // the status bar and the family text.
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese);
        config.language = chinese ? "CHIN" : "ENG";
        values = Drive();
        detection = {};
        mainWindow = {};
        // A hundred empty ticks raise the count to 100 with no message shown yet; the message
        // appears on the 101st.
        for (int k = 0; k < 100; ++k) DispatchTick(link);
        EXPECT_EQ(values.no_data_cnt, 100);
        EXPECT_EQ(detection.text2, "");
        EXPECT_TRUE(detection.visible);
        EXPECT_EQ(mainWindow.status, "");
        DispatchTick(link);
        const char* text = chinese ? "CAN 连接不上" : "CAN Disconnected";
        EXPECT_EQ(detection.text2, text);
        EXPECT_EQ(mainWindow.status, text);
        EXPECT_EQ(mainWindow.typeNVersion, text);
        EXPECT_FALSE(detection.visible);
        // Every later empty tick repeats it; a frame sets the count back.
        mainWindow.status = "x";
        DispatchTick(link);
        EXPECT_EQ(mainWindow.status, text);
        // A single 0x080 frame resets the count to 0, but the disconnect text stays in the status
        // bar.
        adapter.receiveBatches = {{F(0x080, {})}};
        DispatchTick(link);
        EXPECT_EQ(values.no_data_cnt, 0);
        EXPECT_EQ(mainWindow.status, text);
    }
}

// Starting at 32766, two empty ticks leave the count at 32767, not past it.
TEST_F(DispatcherTest, SilentCountStopsAt32767)
{
    values = Drive();
    values.no_data_cnt = 32766;
    DispatchTick(link);
    DispatchTick(link);
    EXPECT_EQ(values.no_data_cnt, 32767);
}

}  // namespace
