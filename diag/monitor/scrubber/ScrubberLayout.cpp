/*
 * Holds the fixed geometry of the scrubber displays: a table of labels with caption, place and
 * starting visibility, a table of the 55 item boxes, and functions that turn columns and rows into
 * places for the direction, performance and bit boxes. A place names its area (the runtime group
 * box, the performance group box or the window) with its left, top, width and height. Runtime tops
 * come from RowTop, so a label and a box in the same column and row line up. Lookups only read
 * constant tables, and an item outside 0 to 54 makes the item lookups throw std::out_of_range.
 */
#include "diag/monitor/scrubber/ScrubberLayout.h"

#include <array>

namespace diag::scrubber {
namespace {

// Columns of the runtime group box: label left, label width, box left.
struct Column {
    // One column of the runtime group box: where its labels start, how wide they are, and where
    // its 800-wide boxes start.
    int labelLeft, labelWidth, boxLeft;
};
// Labels reach up to their box.
constexpr Column kA{120, 1545, 1680};
// Boxes end before the next column's labels: column A's box runs from 1680 to 2480, short of B's
// labels at 2760, and B's runs to 5120, short of C's at 5400.
constexpr Column kB{2760, 1545, 4320};
constexpr Column kC{5400, 1305, 6720};
// Column D's labels end at 9225 against its boxes at 9240, and its boxes end at 10040, before E's
// labels at 10320.
constexpr Column kD{7800, 1425, 9240};
constexpr Column kE{10320, 1305, 11640};
constexpr Column kF{12600, 1065, 13680};

constexpr int kRuntimeBoxWidth = 800;
constexpr int kRuntimeBoxHeight = 270;
// Performance rows: the caption spans 120 to 3520, the box starts at 3600 and ends at 4815, and
// the unit spans 4920 to 5415. Rows lie 480 apart with height 450, leaving 30 between them.
constexpr int kPerfLabelLeft = 120, kPerfLabelWidth = 3400;
constexpr int kPerfBoxLeft = 3600, kPerfBoxWidth = 1215, kPerfHeight = 450;
constexpr int kUnitLeft = 4920, kUnitWidth = 495;

// A runtime label gets the same height as a runtime box, so both sit at RowTop(row).
constexpr Place HbLabel(Column c, int row)
{
    return {Area::Runtime, c.labelLeft, RowTop(row), c.labelWidth, kRuntimeBoxHeight};
}
// Captions start at top 480, while unit labels exist only from top 960 on, next to the rows that
// carry a value with a unit.
constexpr Place PfLabel(int top)
{
    return {Area::Performance, kPerfLabelLeft, top, kPerfLabelWidth, kPerfHeight};
}
constexpr Place PfUnit(int top)
{
    return {Area::Performance, kUnitLeft, top, kUnitWidth, kPerfHeight};
}

// A label entry: its index in the label array, its design caption, its place, and whether it
// starts visible.
constexpr LabelSpec L(int index, const char* caption, Place p, bool visible = true)
{
    return {index, caption, p, visible};
}

// Entries are not in index order. Hidden labels 17 and 21 share rows 16 and 17 of column A with
// labels 16 and 20, as hidden items 35 and 36 share those spots with items 37 and 38.
// ApplyCaptions replaces the captions of labels 5, 129, 130 and 136 to 148 for the customer.
const LabelSpec kLabels[] = {
    // Runtime items, first column.
    L(0, "Actual Direction:", HbLabel(kA, 0)),
    L(1, "vacuum ddc(12V):", HbLabel(kA, 1)),
    L(2, "Battery  Volt AD:", HbLabel(kA, 3)),
    L(3, "Tract ddc:", HbLabel(kA, 5)),
    L(4, "Tract adc:", HbLabel(kA, 6)),
    L(6, "Vacuum adc :", HbLabel(kA, 7)),
    L(7, "Bru Deck Direction:", HbLabel(kA, 8)),
    L(8, "Squee Direction:", HbLabel(kA, 9)),
    L(5, "Brush Adjust Flag:", HbLabel(kA, 10)),
    L(9, "Trac L Current Volt:", HbLabel(kA, 11)),
    L(10, "Trac L null current :", HbLabel(kA, 12)),
    L(14, "Trac R Current Volt:", HbLabel(kA, 13)),
    L(15, "Trac R null current :", HbLabel(kA, 14)),
    L(130, "Vacuum Off Delay:", HbLabel(kA, 15)),
    L(16, "Tract L Drain Volt:", HbLabel(kA, 16)),
    L(17, "Accel Adjusted:", HbLabel(kA, 16), false),
    L(20, "Tract R Drain Volt :", HbLabel(kA, 17)),
    L(21, "Accelerator Raw:", HbLabel(kA, 17), false),
    L(81, "Brush adc:", HbLabel(kA, 18)),
    L(129, "Brush ddc:", HbLabel(kA, 19)),
    // Flag items.
    L(101, "INPUT FLAG0:", HbLabel(kB, 0)),
    L(11, "INPUT_FLAG1:", HbLabel(kB, 1)),
    L(12, "INPUT_FLAG2:", HbLabel(kB, 2)),
    L(13, "INPUT_FLAG3:", HbLabel(kB, 3)),
    L(82, "ERROR FLAG:", HbLabel(kC, 0)),
    L(83, "ERROR_FLAG1:", HbLabel(kC, 1)),
    L(18, "INPUT_FLAG4", HbLabel(kC, 2)),
    L(19, "INPUT_FALG5:", HbLabel(kC, 3)),
    L(84, "INPUT_FLAG6:", HbLabel(kE, 0)),
    L(85, "INPUT_FLAG7:", HbLabel(kE, 1)),
    L(86, "INPUT_FLAG8:", HbLabel(kE, 2)),
    L(87, "INPUT_FLAG9:", HbLabel(kE, 3)),
    L(88, "Aux1 Drain V", HbLabel(kF, 0)),
    L(89, "Aux2 Drain V", HbLabel(kF, 1)),
    L(90, "Alarm Drain V", HbLabel(kF, 2)),
    L(91, "Valve Drain V", HbLabel(kF, 3)),
    L(102, "Brake Drain V", HbLabel(kF, 4)),
    L(136, "INPUT_FLAG17", HbLabel(kF, 5)),
    // Bits of item 2.
    L(35, "TRACT RUNNING", HbLabel(kB, 4)),
    L(36, "BRUSH RUNNING", HbLabel(kB, 5)),
    L(37, "VACUUM RUNNING", HbLabel(kB, 6)),
    L(22, "Accel SRO", HbLabel(kB, 7)),
    L(24, "BRAKE Released", HbLabel(kB, 8)),
    L(25, "CLEAN EMPTY", HbLabel(kB, 9)),
    L(26, "DIRTY FULL", HbLabel(kB, 10)),
    L(48, "AUTO MODE", HbLabel(kB, 11)),
    // Bits of item 3.
    L(23, "SEAT BUF", HbLabel(kB, 12)),
    L(27, "EMS BUF", HbLabel(kB, 13)),
    L(94, "START BUF", HbLabel(kB, 14)),
    L(95, "AUX1 BUF", HbLabel(kB, 15)),
    L(28, "AUX2 BUF", HbLabel(kB, 16)),
    L(97, "AUX3 BUF", HbLabel(kB, 17)),
    L(98, "BRAKE ENABLE BUF", HbLabel(kB, 18)),
    L(96, "PEDAL BRAKE BUF", HbLabel(kB, 19)),
    // Bits of item 4.
    L(30, "TRACT OPEN", HbLabel(kC, 4)),
    L(31, "BRUSH OPEN", HbLabel(kC, 5)),
    L(33, "VACUUM OPEN", HbLabel(kC, 6)),
    L(32, "AUX1 OPEN", HbLabel(kC, 7)),
    L(80, "AUX2 OPEN", HbLabel(kC, 8)),
    L(92, "VALVE OPEN", HbLabel(kC, 9)),
    L(93, "ALARM OPEN", HbLabel(kC, 10)),
    L(34, "BRAKE ON", HbLabel(kC, 11)),
    // Bits of item 5.
    L(43, "BRUSH ON", HbLabel(kC, 12)),
    L(42, "VACUUM ON", HbLabel(kC, 13)),
    L(45, "AUX1 ON", HbLabel(kC, 14)),
    L(44, "AUX2 ON", HbLabel(kC, 15)),
    L(41, "SQU Up Limit", HbLabel(kC, 16)),
    L(40, "SQU Down Limit", HbLabel(kC, 17)),
    L(39, "Bru-D Up Limit", HbLabel(kC, 18)),
    L(38, "Bru-D Down Limit", HbLabel(kC, 19)),
    // Error flags of items 12 and 13.
    L(61, "TRACTION ERROR", HbLabel(kD, 0)),
    L(60, "BRUSH ERROR", HbLabel(kD, 1)),
    L(59, "VACUUM ERROR", HbLabel(kD, 2)),
    L(58, "BRU-DECK ERROR", HbLabel(kD, 3)),
    L(57, "SQUEE ERROR", HbLabel(kD, 4)),
    L(56, "BRAKE ERROR", HbLabel(kD, 5)),
    L(55, "NO BRUSH ERROR", HbLabel(kD, 6)),
    L(54, "MOTOR STATE", HbLabel(kD, 7)),
    L(50, "AUX1 ERROR", HbLabel(kD, 8)),
    L(51, "AUX2 ERROR", HbLabel(kD, 9)),
    L(52, "ALARM ERROR", HbLabel(kD, 10)),
    L(53, "VALVE ERROR", HbLabel(kD, 11)),
    // Bits of item 6.
    L(46, "Clean Water Buf", HbLabel(kD, 12)),
    L(47, "Dirty Water Buf", HbLabel(kD, 13)),
    L(29, "VALVE ON", HbLabel(kD, 14)),
    L(76, "ALARM ON", HbLabel(kD, 15)),
    L(75, "FORWARD BUF", HbLabel(kD, 16)),
    L(49, "REVERSE BUF", HbLabel(kD, 17)),
    L(79, "BAT LOW", HbLabel(kD, 18)),
    L(74, "LCD WATCH FLAG", HbLabel(kD, 19)),
    // Switch inputs.
    L(62, "P3_F1 Input Buf", HbLabel(kE, 4)),
    L(63, "P3_F2 Input Buf", HbLabel(kE, 5)),
    L(64, "P3_F3 Input Buf", HbLabel(kE, 6)),
    L(65, "P3_F4 Input Buf", HbLabel(kE, 7)),
    L(66, "P3_F5 Input Buf", HbLabel(kE, 8)),
    L(67, "P3_F11 Input Buf", HbLabel(kE, 9)),
    L(68, "P3_F12 Input Buf", HbLabel(kE, 10)),
    L(69, "P3_F13 Input Buf", HbLabel(kE, 11)),
    L(70, "P2_F6 Input Buf", HbLabel(kE, 12)),
    L(71, "P2_F7 Input Buf", HbLabel(kE, 13)),
    L(72, "P2_F13 Input Buf", HbLabel(kE, 14)),
    L(73, "P2_F14 Input Buf", HbLabel(kE, 15)),
    // Low bits of item 7.
    L(78, "Brush Unload On", HbLabel(kE, 16)),
    L(77, "Bru Unload Compl", HbLabel(kE, 17)),
    L(99, "Brush Load On", HbLabel(kE, 18)),
    L(100, "Bru Load Complet", HbLabel(kE, 19)),
    // Bits of item 54 and of the flag-18 byte.
    L(137, "INPUT_FLAG17", HbLabel(kF, 6)),
    L(138, "INPUT_FLAG17", HbLabel(kF, 7)),
    L(139, "INPUT_FLAG17", HbLabel(kF, 8)),
    L(140, "INPUT_FLAG17", HbLabel(kF, 9)),
    L(141, "INPUT_FLAG17", HbLabel(kF, 10)),
    L(142, "INPUT_FLAG17", HbLabel(kF, 11)),
    L(143, "INPUT_FLAG17", HbLabel(kF, 12)),
    L(144, "INPUT_FLAG17", HbLabel(kF, 13)),
    L(145, "INPUT_FLAG18", HbLabel(kF, 14)),
    L(146, "INPUT_FLAG18", HbLabel(kF, 15)),
    L(147, "INPUT_FLAG18", HbLabel(kF, 16)),
    L(148, "INPUT_FLAG18", HbLabel(kF, 17)),
    // Performance group box: captions, then unit labels.
    L(103, "TRACT DIRECTION", PfLabel(480)),
    L(119, "TRACT CURRENT", PfLabel(960)),
    L(120, "TRACT DRAIN VOLT", PfLabel(1440)),
    L(104, "BRUSH CURRENT", PfLabel(1920)),
    L(105, "BRUSH DRAIN VOLT", PfLabel(2400)),
    L(106, "VACUUM CURRENT", PfLabel(2880)),
    L(109, "VACUUM DRAIN VOLT", PfLabel(3360)),
    L(110, "SQUEEGEE CURRENT", PfLabel(3840)),
    L(111, "BRU-DECK CURRENT", PfLabel(4320)),
    L(107, "ACCEL VOLT", PfLabel(4800)),
    L(108, "BATTERY VOLT", PfLabel(5280)),
    L(112, "HEATSINK V(Tra):", PfLabel(5760)),
    L(113, "HEATSINK V(Oth):", PfLabel(6240)),
    L(114, "MCU Temp:", PfLabel(6720)),
    L(115, "MOSFET Temp:", PfLabel(7200)),
    L(116, "VEHICLE STATE", PfLabel(7680)),
    L(117, "ERROR VALUE", PfLabel(8160)),
    L(118, "A", PfUnit(960)),
    L(121, "V", PfUnit(1440)),
    L(122, "A", PfUnit(1920)),
    L(123, "V", PfUnit(2400)),
    L(124, "A", PfUnit(2880)),
    L(125, "V", PfUnit(3360)),
    L(126, "A", PfUnit(3840)),
    L(127, "A", PfUnit(4320)),
    L(128, "V", PfUnit(4800)),
    L(131, "V", PfUnit(5280)),
    L(132, "V", PfUnit(5760)),
    L(133, "V", PfUnit(6240)),
    L(134, "C", PfUnit(6720)),
    L(135, "C", PfUnit(7200)),
};

// A box's place plus its starting visibility; ItemPlace and ItemVisible hand back these parts
// separately.
struct ItemSpot {
    Area area;
    int left, top, width, height;
    bool visible;
};

// Column A's rows 2, 4, 15 and 19 and column F's rows 0 and 1 pass 330 here for items 43 and 46 to
// 50; every other runtime box is 270 high.
constexpr ItemSpot Hb(Column c, int row, int height = kRuntimeBoxHeight, bool visible = true)
{
    return {Area::Runtime, c.boxLeft, RowTop(row), kRuntimeBoxWidth, height, visible};
}
// A performance box at the given top, 3600 from the left and 1215 wide.
constexpr ItemSpot Pf(int top, bool visible = true)
{
    return {Area::Performance, kPerfBoxLeft, top, kPerfBoxWidth, kPerfHeight, visible};
}
// A box on the window itself, 720 from the top and 315 by 330; items 44 at 6000 and 45 at 6420
// leave 105 between them.
constexpr ItemSpot Win(int left)
{
    return {Area::Window, left, 720, 315, 330, true};
}

// One spot per item 0 to 54, the items DecodeItems and DecodeDrainItems write. Hidden item 14 has
// the same place that DirectionPlace returns.
const std::array<ItemSpot, 55> kItems = {
    Pf(7680),                              // 0
    Pf(8160),                              // 1
    Hb(kB, 0),                             // 2
    Hb(kB, 1),                             // 3
    Hb(kB, 2),                             // 4
    Hb(kB, 3),                             // 5
    Hb(kC, 2),                             // 6
    Hb(kC, 3),                             // 7
    Hb(kE, 0),                             // 8
    Hb(kE, 1),                             // 9
    Hb(kE, 2),                             // 10
    Hb(kE, 3),                             // 11
    Hb(kC, 0),                             // 12
    Hb(kC, 1),                             // 13
    Pf(480, false),                        // 14: its word shows in SC_Direction
    Hb(kA, 0),                             // 15
    Hb(kA, 1),                             // 16
    Hb(kA, 3),                             // 17
    Pf(5760),                              // 18
    Pf(6240),                              // 19
    Hb(kA, 5),                             // 20
    Hb(kA, 6),                             // 21
    Pf(7200),                              // 22
    Pf(1920),                              // 23
    Pf(2880),                              // 24
    Pf(3840),                              // 25
    Pf(4320),                              // 26
    Hb(kA, 8),                             // 27
    Hb(kA, 9),                             // 28
    Hb(kA, 10),                            // 29
    Hb(kA, 11),                            // 30
    Hb(kA, 12),                            // 31
    Hb(kA, 13),                            // 32
    Hb(kA, 14),                            // 33
    Pf(6720),                              // 34
    Hb(kA, 16, kRuntimeBoxHeight, false),  // 35
    Hb(kA, 17, kRuntimeBoxHeight, false),  // 36
    Hb(kA, 16),                            // 37
    Hb(kA, 17),                            // 38
    Pf(2400),                              // 39
    Pf(3360),                              // 40
    Hb(kA, 18),                            // 41
    Hb(kA, 7),                             // 42
    Hb(kA, 2, 330),                        // 43
    Win(6000),                             // 44
    Win(6420),                             // 45
    Hb(kA, 4, 330),                        // 46
    Hb(kA, 15, 330),                       // 47
    Hb(kA, 19, 330),                       // 48
    Hb(kF, 0, 330),                        // 49
    Hb(kF, 1, 330),                        // 50
    Hb(kF, 2),                             // 51
    Hb(kF, 3),                             // 52
    Hb(kF, 4),                             // 53
    Hb(kF, 5),                             // 54
};

}  // namespace

std::span<const LabelSpec> Labels()
{
    return kLabels;
}

// Label1 and Label2 sit at rows 2 and 4 of column A, beside items 43 and 46.
Place Label1Place()
{
    return HbLabel(kA, 2);
}
Place Label2Place()
{
    return HbLabel(kA, 4);
}

Place ItemPlace(int item)
{
    // at() throws std::out_of_range for an item below 0 or above 54, rather than reading past the
    // table.
    const ItemSpot& s = kItems.at(item);
    return {s.area, s.left, s.top, s.width, s.height};
}

bool ItemVisible(int item)
{
    return kItems.at(item).visible;
}

// The first performance row: the same place as hidden item 14, whose word shows in SC_Direction.
Place DirectionPlace()
{
    return {Area::Performance, kPerfBoxLeft, 480, kPerfBoxWidth, kPerfHeight};
}

// Indexes 1 and 2 are the current and drain outputs, 1200 wide at tops 960 and 1440 next to their
// "A" and "V" units. Index 7 is at 4800, and every other index gets the row at 5280 that index 8
// uses.
Place PerformancePlace(int index)
{
    switch (index) {
    case 1: return {Area::Performance, kPerfBoxLeft, 960, 1200, kPerfHeight};
    case 2: return {Area::Performance, kPerfBoxLeft, 1440, 1200, kPerfHeight};
    case 7: return {Area::Performance, kPerfBoxLeft, 4800, 1215, kPerfHeight};
    default: return {Area::Performance, kPerfBoxLeft, 5280, 1215, kPerfHeight};
    }
}

// Element k of a bit row sits in its column at row firstRow + k, so InputFlag element 3 lands at
// column B row 7, the row of the "Accel SRO" label. A value outside the listed cases keeps column
// B from row 0.
Place BitBoxPlace(BitRow row, int element)
{
    Column c = kB;
    int firstRow = 0;
    switch (row) {
    // Start rows follow the label table: InputFlag from row 4 of column B is under the bit labels
    // of item 2, InputFlag1 from row 12 under those of item 3, and InputSw from row 4 of column E
    // under the twelve switch labels.
    case BitRow::InputFlag: c = kB, firstRow = 4; break;
    case BitRow::InputFlag1: c = kB, firstRow = 12; break;
    case BitRow::InputFlag2: c = kC, firstRow = 4; break;
    case BitRow::InputFlag3: c = kC, firstRow = 12; break;
    case BitRow::InputFlag4: c = kD, firstRow = 12; break;
    case BitRow::InputFlag5: c = kE, firstRow = 16; break;
    case BitRow::InputFlag17: c = kF, firstRow = 6; break;
    case BitRow::InputFlag18: c = kF, firstRow = 14; break;
    // Both error rows use column D, ErrorFlag from row 0 and ErrorFlag1 from row 8, next to the
    // error labels at rows 0 to 11.
    case BitRow::ErrorFlag: c = kD, firstRow = 0; break;
    case BitRow::ErrorFlag1: c = kD, firstRow = 8; break;
    case BitRow::InputSw: c = kE, firstRow = 4; break;
    }
    // Only element 1 of the InputFlag5 row is 300 high; every other bit box uses 270.
    const int height = (row == BitRow::InputFlag5 && element == 1) ? 300 : kRuntimeBoxHeight;
    return {Area::Runtime, c.boxLeft, RowTop(firstRow + element), kRuntimeBoxWidth, height};
}

}  // namespace diag::scrubber
