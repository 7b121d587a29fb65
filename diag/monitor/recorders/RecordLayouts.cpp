// The row tables of the base build's records.
#include "diag/monitor/recorders/RecordLayout.h"

#include <optional>

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/recorders/RecorderFormat.h"

namespace diag::recorders {

namespace {

// ---- Sources ------------------------------------------------------------------------------------

template <auto Box>
void Own(std::string& out, const RowInput& in)
{
    // Own reads a text box on MonitorModel itself; Of reads one inside an area such as scrubber or
    // crsepex, and At reads element K of an array member of an area.
    out += (in.m.*Box).Text;
}

template <auto Area, auto Box>
void Of(std::string& out, const RowInput& in)
{
    out += ((in.m.*Area).*Box).Text;
}

template <auto Area, auto Row, std::size_t K>
void At(std::string& out, const RowInput& in)
{
    out += ((in.m.*Area).*Row)[K].Text;
}

// A switch state seen in the commands: empty until the first one, else its decimal value.
template <auto State>
void Switch(std::string& out, const RowInput& in)
{
    out += diag::SwitchText(in.m.crsepex.*State);
}

void OneKeySwitch(std::string& out, const RowInput& in)
{
    // Always a decimal number, never empty, unlike the Switch columns.
    out += ui::text::DecimalText(in.m.crsepex.ONE_KEY_SW);
}
void Seconds(std::string& out, const RowInput& in)
{
    // Counted from the row's local midnight, so the value starts again after midnight.
    out += SecondsText(in.now.SecondsSinceMidnight());
}
void TimeOfDay(std::string& out, const RowInput& in)
{
    out += TimeOfDayText(in.now);
}

// Short pointers to the scrubber, crsepex and recorders areas, used as template arguments in the
// tables.
constexpr auto S = &MonitorModel::scrubber;
constexpr auto C = &MonitorModel::crsepex;
constexpr auto R = &MonitorModel::recorders;

template <std::size_t I>
constexpr ColumnSource Item = &At<S, &ScrubberView::SC_Receive_Data_T, I>;
template <std::size_t I>
constexpr ColumnSource Perf = &At<S, &ScrubberView::SC_Performance, I>;
// ScBit takes one of the flag arrays below as Row, and K as the bit box within it.
template <auto Row, std::size_t K>
constexpr ColumnSource ScBit = &At<S, Row, K>;
// PropelBit reads crsepex's SC_input_flag21 boxes; the tables use K 0 to 2.
template <std::size_t K>
constexpr ColumnSource PropelBit = &At<C, &CrSepexView::SC_input_flag21, K>;
template <auto Box>
constexpr ColumnSource Cr = &Of<C, Box>;
template <std::size_t I>
constexpr ColumnSource Cr1Item = &At<C, &CrSepexView::Text8, I>;
template <std::size_t I>
constexpr ColumnSource SepexItem = &At<C, &CrSepexView::Text28, I>;

// Short names for the scrubber flag arrays: ScBit<Flag3, 3> reads element 3 of sc_input_flag3.
constexpr auto Flag = &ScrubberView::sc_input_flag;
constexpr auto Flag1 = &ScrubberView::sc_input_flag1;
constexpr auto Flag3 = &ScrubberView::sc_input_flag3;
constexpr auto Flag17 = &ScrubberView::sc_input_flag17;
constexpr auto InputSW = &ScrubberView::sc_Input_SW;

// Header separators: ", " before some titles, "," before the others.
constexpr std::string_view W = ", ";
// W and N only shape the header line. BuildRow always joins values with a bare ",", so titles
// after W carry a leading space.
constexpr std::string_view N = ",";

// ---- Scrubber test record -------------------------------------------------------------------------

// Columns 1 to 34 of both scrubber layouts.
constexpr RecordColumn kScrubberFirst[] = {
    {"Traction Direction", {}, Item<14>},
    {"Traction Current (A) ", N, Perf<1>},
    {"Traction Volt(V)", W, Perf<2>},
    {"Brush Current(A)", N, Item<23>},
    {"Brush Volt(V)", N, Item<39>},
    {"Vacuum Current(A)", N, Item<24>},
    {"Vacuum Volt(V)", W, Item<40>},
    {"Squeegee Current(A)", N, Item<25>},
    {"Brush Deck Current(A)", N, Item<26>},
    {"Accel Voltage(V)", N, Perf<7>},
    {"BAT Voltage(V)", N, Perf<8>},
    {"Mcu Temp(0C)", N, Item<34>},
    {"Mofet Temp(0C)", N, Item<22>},
    {"Vehicle State", N, Item<0>},
    {"Error Value", W, Item<1>},
    {"input Flag", W, Item<2>},
    {"input Flag1", W, Item<3>},
    {"input Flag2", W, Item<4>},
    {"input Flag3", N, Item<5>},
    {"Traction ddc", N, Item<20>},
    {"Traction adc", N, Item<21>},
    {"Brush ddc", N, Item<41>},  // carries the adc reading
    {"Brush adc", N, Item<48>},  // carries the ddc reading
    {"Vacuum adc", W, Item<42>},
    {"Brush Deck Direction", W, Item<27>},
    {"Brush Adjust Flag", W, Item<29>},
    {"BEEPER SW", W, Switch<&CrSepexView::BEEPER_SW>},
    {"ONE KEY SW", N, OneKeySwitch},
    {"SQUEEGEE SW", N, Switch<&CrSepexView::SQUEEGEE_SW>},
    {"VALVE SW", N, Switch<&CrSepexView::VALVE_SW>},
    {"PRESSURE SW", N, Switch<&CrSepexView::PRESSURE_SW>},
    {"Hydrel SW", N, Switch<&CrSepexView::Hydrel_SW>},
    {"AUX2 ON", N, ScBit<Flag3, 3>},
    {"Aux2\xEF\xBC\x88P2 Pin9) Volt(V)", N, Item<50>},  // full-width left parenthesis
};

// Layouts A and C, columns 35 to 46: their own titles.
constexpr RecordColumn kScrubberTailA[] = {
    {"Hydrel ON", N, ScBit<Flag17, 6>},
    {"SEAT SW", N, ScBit<Flag1, 0>},
    {"DIRTY WATER SW", N, ScBit<Flag, 6>},
    {"CLEAN WATER SW", N, ScBit<Flag, 5>},
    {"SERVICE PEDAL", N, ScBit<Flag1, 7>},
    {"BRUSH DECK UP LIMT", N, ScBit<Flag3, 6>},
    {"BRUSH DECK DOWN LIMIT", N, ScBit<Flag3, 7>},
    {"SQUEEGEE UP LIMIT", N, ScBit<Flag3, 4>},
    {"SQUEEGEE DOWN LIMIT", N, ScBit<Flag3, 5>},
    {"Corvane SW1(P2 PIN6) ", N, ScBit<InputSW, 8>},
    {"Corvane SW2(P2 PIN13)", N, ScBit<InputSW, 10>},
    {"Corvane HIGH PRESSURE POSITION", N, ScBit<Flag17, 5>},
};

// Layout A after those: the null currents and the propulsion debug values.
constexpr RecordColumn kScrubberPropelA[] = {
    {"Tract_l_null_current", N, Item<31>},
    {"Tract_r_null_current", N, Item<33>},
    {"Peak Timer", N, Cr<&CrSepexView::Peak_timer>},
    {"Peak Recovry Timer", N, Cr<&CrSepexView::Peak_recovery>},
    {"Inhibit Timer", N, Cr<&CrSepexView::Inhibit_timer>},
    {"Inhibit Recovery Timer", N, Cr<&CrSepexView::Inhibit_recovery>},
    {"PEAK CURRENT MODE", N, PropelBit<0>},
    {"INHBIT CURRENT MODE", N, PropelBit<1>},
    {"BRAKING MODE", N, PropelBit<2>},
};

// Layout B from column 35 on.
constexpr RecordColumn kScrubberTailB[] = {
    {"Brush Adjust Flag", N, ScBit<Flag17, 6>},    {"SEAT SW", N, ScBit<Flag1, 0>},
    {"DIRTY WATER SW", N, ScBit<Flag, 6>},         {"CLEAN WATER SW", N, ScBit<Flag, 5>},
    {"STEP BRAKE BUF", N, ScBit<Flag1, 7>},        {"BRUSH DECK UP LIMT", N, ScBit<Flag3, 6>},
    {"BRUSH DECK DOWN LIMIT", N, ScBit<Flag3, 7>}, {"SQUEEGEE UP LIMIT", N, ScBit<Flag3, 4>},
    {"SQUEEGEE DOWN LIMIT", N, ScBit<Flag3, 5>},   {"P2 PIN6 ", N, ScBit<InputSW, 8>},
    {"P2 PIN13", N, ScBit<InputSW, 10>},           {"BRUSH DOWN PROTECT LIMIT", N, ScBit<Flag17, 5>},
    {"Tract_l_null_current", N, Item<31>},         {"Tract_r_null_current", N, Item<33>},
};

// The last two columns of every record: when the row was taken.
constexpr RecordColumn kTimeColumns[] = {
    {"Timer(Second)", N, Seconds},
    {"System Time", W, TimeOfDay},
};

// ---- SepEx capture and cycle test: rows without a header line -----------------------------------

constexpr RecordColumn kSepexCapture[] = {
    {{}, {}, Own<&MonitorModel::Text17>},
    {{}, {}, Own<&MonitorModel::Text19>},
    {{}, {}, Cr<&CrSepexView::Text22>},
    {{}, {}, Cr<&CrSepexView::Text23>},
    {{}, {}, Cr<&CrSepexView::Text24>},
    {{}, {}, Cr<&CrSepexView::Text25>},
    {{}, {}, Cr<&CrSepexView::Text26>},
    {{}, {}, Cr<&CrSepexView::Text27>},
    {{}, {}, Cr<&CrSepexView::Text30>},
    {{}, {}, SepexItem<2>},
    {{}, {}, SepexItem<6>},
    {{}, {}, SepexItem<7>},
    {{}, {}, SepexItem<8>},
    {{}, {}, SepexItem<9>},
    {{}, {}, SepexItem<1>},
};

// Fifteen value columns: two crsepex boxes, two recorder boxes, Text8 items 5 to 14, then item 0.
// The titles are empty, as for the SepEx capture.
constexpr RecordColumn kCycleTest[] = {
    {{}, {}, Cr<&CrSepexView::Text9>},
    {{}, {}, Cr<&CrSepexView::Text10>},
    {{}, {}, &Of<R, &RecorderView::Text14>},
    {{}, {}, &Of<R, &RecorderView::Text15>},
    {{}, {}, Cr1Item<5>},
    {{}, {}, Cr1Item<6>},
    {{}, {}, Cr1Item<7>},
    {{}, {}, Cr1Item<8>},
    {{}, {}, Cr1Item<9>},
    {{}, {}, Cr1Item<10>},
    {{}, {}, Cr1Item<11>},
    {{}, {}, Cr1Item<12>},
    {{}, {}, Cr1Item<13>},
    {{}, {}, Cr1Item<14>},
    {{}, {}, Cr1Item<0>},
};

using Part = std::span<const RecordColumn>;
// Parts are concatenated in order. Layout A has 34 + 12 + 9 + 2 = 57 columns.
constexpr Part kScrubberAParts[] = {kScrubberFirst, kScrubberTailA, kScrubberPropelA, kTimeColumns};
// Layout C is A without the propulsion part: 48 columns. D, next, takes the first 26 columns, up
// to "Brush Adjust Flag", plus the two time columns: 28 in all.
constexpr Part kScrubberCParts[] = {kScrubberFirst, kScrubberTailA, kTimeColumns};
// The display values of layout C, without the switch states and bits.
constexpr Part kScrubberDParts[] = {Part(kScrubberFirst).first(26), kTimeColumns};
// B shares the first 34 columns and the time columns, with its own 14 in between: 50 columns.
constexpr Part kScrubberBParts[] = {kScrubberFirst, kScrubberTailB, kTimeColumns};
// Both untitled layouts have 15 value columns plus the two time columns: 17 in all.
constexpr Part kSepexCaptureParts[] = {kSepexCapture, kTimeColumns};
constexpr Part kCycleTestParts[] = {kCycleTest, kTimeColumns};

// The text is read as a customer id and ScrubberRecordFor decides. Water-flow customers get A;
// every other kind gets B.
const RecordLayout& BaseScrubberLayout(std::string_view customerIdText)
{
    return diag::ScrubberRecordFor(ReadCustomerIdText(customerIdText)) == diag::ScrubberRecordKind::WaterFlow
               ? ScrubberTestLayoutA
               : ScrubberTestLayoutB;
}

// The customer id text is ignored.
const RecordLayout& AlwaysLayoutC(std::string_view)
{
    return ScrubberTestLayoutC;
}

const RecordLayout& AlwaysLayoutD(std::string_view)
{
    return ScrubberTestLayoutD;
}

}  // namespace

// Each layout is one namespace-scope object, so operator== can compare by address. Only A, B and C
// write a header line; the SepEx capture and cycle test keep the default, false.
const RecordLayout ScrubberTestLayoutA{kScrubberAParts, true};
const RecordLayout ScrubberTestLayoutB{kScrubberBParts, true};
const RecordLayout ScrubberTestLayoutC{kScrubberCParts, true};
const RecordLayout ScrubberTestLayoutD{kScrubberDParts, false};
const RecordLayout SepexCaptureLayout{kSepexCaptureParts};
const RecordLayout CycleTestLayout{kCycleTestParts};

// Built on the first call; periodBox keeps its default, true.
const RecorderLayouts& BaseRecorderLayouts()
{
    static const RecorderLayouts layouts{BaseScrubberLayout, &SepexCaptureLayout, &CycleTestLayout};
    return layouts;
}

// periodBox false, so this build's scrubber recorder samples every 0.1 s.
const RecorderLayouts& LayoutCRecorderLayouts()
{
    static const RecorderLayouts layouts{AlwaysLayoutC, &SepexCaptureLayout, &CycleTestLayout, false};
    return layouts;
}

const RecorderLayouts& LayoutDRecorderLayouts()
{
    static const RecorderLayouts layouts{AlwaysLayoutD, &SepexCaptureLayout, &CycleTestLayout, false};
    return layouts;
}

// The sum of the part sizes, e.g. 57 for layout A.
int ColumnCount(const RecordLayout& layout)
{
    std::size_t n = 0;
    for (const auto& part : layout.parts) n += part.size();
    return int(n);
}

// Walks the parts, subtracting each size. For column 36 of A: i is 35, which is past the 34 first
// columns, so i becomes 1 and the title is "SEAT SW". Column 0 or a column past the end gives an
// empty view.
std::string_view ColumnTitle(const RecordLayout& layout, int column)
{
    if (column < 1) return {};
    std::size_t i = std::size_t(column - 1);
    for (const auto& part : layout.parts) {
        if (i < part.size()) return part[i].title;
        i -= part.size();
    }
    return {};
}

// Built whatever headerLine says; the first column's empty separator makes the line start with its
// title.
std::string RecordHeader(const RecordLayout& layout)
{
    std::string line;
    line.reserve(1200);
    for (const auto& part : layout.parts)
        for (const RecordColumn& c : part) {
            line += c.separator;
            line += c.title;
        }
    return line;
}

// out is cleared and reused, so a caller can keep one buffer. The first flag puts a comma between
// values and none before the first; each source appends straight into out.
void BuildRow(std::string& out, const RecordLayout& layout, const MonitorModel& m, const ui::LocalDateTime& now)
{
    out.clear();
    const RowInput in{m, now};
    bool first = true;
    for (const auto& part : layout.parts)
        for (const RecordColumn& c : part) {
            if (!first) out += ',';
            first = false;
            c.source(out, in);
        }
}

}  // namespace diag::recorders
