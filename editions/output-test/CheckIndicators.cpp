#include "editions/output-test/CheckIndicators.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "editions/output-test/MachineModels.h"
#include "editions/output-test/OutputTestState.h"
#include "ui/NumberText.h"

namespace output_test {

namespace {

using Latches = OutputTestState::OpenLatches;

// ---- The boxes the rules read -------------------------------------------------

enum class Row : uint8_t {
    Flag,         // sc_input_flag
    Flag1,        // sc_input_flag1
    Flag2,        // sc_input_flag2
    Flag3,        // sc_input_flag3
    Flag4,        // sc_input_flag4
    Flag17,       // sc_input_flag17
    Error,        // sc_error_flag
    Error1,       // sc_error_flag1
    Switch,       // sc_Input_SW
    Item,         // SC_Receive_Data_T
    Performance,  // SC_Performance
};
struct Box {
    Row row;
    uint8_t index;
};

const std::string& Text(const diag::ScrubberView& v, Box b)
{
    switch (b.row) {
    case Row::Flag: return v.sc_input_flag[b.index].Text;
    case Row::Flag1: return v.sc_input_flag1[b.index].Text;
    case Row::Flag2: return v.sc_input_flag2[b.index].Text;
    case Row::Flag3: return v.sc_input_flag3[b.index].Text;
    case Row::Flag4: return v.sc_input_flag4[b.index].Text;
    case Row::Flag17: return v.sc_input_flag17[b.index].Text;
    case Row::Error: return v.sc_error_flag[b.index].Text;
    case Row::Error1: return v.sc_error_flag1[b.index].Text;
    case Row::Switch: return v.sc_Input_SW[b.index].Text;
    case Row::Item: return v.SC_Receive_Data_T[b.index].Text;
    case Row::Performance: return v.SC_Performance[b.index].Text;
    }
    return v.SC_Direction.Text;  // not reached
}

// What a box reads: its leading number, 0 for none.
double Reads(const diag::ScrubberView& v, Box b)
{
    const std::string& text = Text(v, b);
    // The flag bits are "0" or "1": no need for the whole reading.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
    return ui::text::ReadBoxValue(text);
}

enum class Test : uint8_t { Is, Above, Below, AbsAtLeast, AbsAbove };
struct Condition {
    Box box;
    Test test;
    double value;
};

bool Holds(const diag::ScrubberView& v, const Condition& c)
{
    const double x = Reads(v, c.box);
    switch (c.test) {
    case Test::Is: return x == c.value;
    case Test::Above: return x > c.value;
    case Test::Below: return x < c.value;
    case Test::AbsAtLeast: return std::fabs(x) >= c.value;
    case Test::AbsAbove: return std::fabs(x) > c.value;
    }
    return false;
}

constexpr Box Flag(uint8_t k)
{
    return {Row::Flag, k};
}
constexpr Box Flag1(uint8_t k)
{
    return {Row::Flag1, k};
}
constexpr Box Flag2(uint8_t k)
{
    return {Row::Flag2, k};
}
constexpr Box Flag3(uint8_t k)
{
    return {Row::Flag3, k};
}
constexpr Box Flag4(uint8_t k)
{
    return {Row::Flag4, k};
}
constexpr Box Error(uint8_t k)
{
    return {Row::Error, k};
}
constexpr Box Error1(uint8_t k)
{
    return {Row::Error1, k};
}
constexpr Box Item(uint8_t i)
{
    return {Row::Item, i};
}
constexpr Box Performance(uint8_t i)
{
    return {Row::Performance, i};
}

// ---- Lamps ------------------------------------------------------------------------

// Red while the input's bit reads 1, else green.
struct SwitchLamp {
    std::size_t lamp;
    Box source;
};
constexpr SwitchLamp kSwitchLamps[] = {
    {LampIndex("Seat_SW"), Flag1(0)},           // SEAT BUF
    {LampIndex("Dirty_Water_SW"), Flag(6)},     // DIRTY FULL
    {LampIndex("Clean_Water_SW"), Flag(5)},     // CLEAN EMPTY
    {LampIndex("Service_Pedal_SW"), Flag1(7)},  // STEP BRAKE BUF
};

// Green while the switch reads exactly "L", else red; model 28 only.
constexpr SwitchLamp kTemperatureLamps[] = {
    {LampIndex("Tract_Motor_Temp_SW"), {Row::Switch, 4}},
    {LampIndex("Brush_Motor_temp_SW1"), {Row::Switch, 5}},
    {LampIndex("Brush_Motor_temp_SW2"), {Row::Switch, 6}},
};

constexpr std::size_t kAccelBar[] = {LampIndex("Accel_Pedal_X1"), LampIndex("Accel_Pedal_X2"),
                                     LampIndex("Accel_Pedal_X3")};
constexpr Box kAccelPressed{Row::Flag17, 4};

// ---- Output Information ---------------------------------------------------------------

enum class Kind : uint8_t {
    Plain,        // "1" when the source reads 1, else "0"
    Fault,        // "1" when it reads 1 (and the error value is listed, if codes are),
                  // "0" when it reads 0, else unchanged
    Condition,    // "1" when every condition holds, else "0"
    OpenByLatch,  // see UpdateCheckIndicators
    Copy,         // the source's text
};
// Pump and horn rows differ by machine.
enum class Machine : uint8_t { Any, Model28, Others };

struct Rule {
    std::size_t box;
    Kind kind;
    Machine machine = Machine::Any;
    Box source{};
    std::span<const int> codes{};
    // Condition: the first `conditions` must hold. OpenByLatch: [0] the
    // output runs, [1] it draws current.
    Condition when[2]{};
    uint8_t conditions = 0;
    bool Latches::*latch = nullptr;
    bool zeroWhenIdle = false;  // OpenByLatch: "0" while not running, else unchanged
};

constexpr Rule Plain(std::string_view box, Box source, Machine machine = Machine::Any)
{
    return {.box = OutputInformationIndex(box), .kind = Kind::Plain, .machine = machine, .source = source};
}
constexpr Rule Fault(std::string_view box, Box source, std::span<const int> codes = {}, Machine machine = Machine::Any)
{
    return {
        .box = OutputInformationIndex(box), .kind = Kind::Fault, .machine = machine, .source = source, .codes = codes};
}
constexpr Rule When(std::string_view box, Condition a, Machine machine = Machine::Any)
{
    return {.box = OutputInformationIndex(box),
            .kind = Kind::Condition,
            .machine = machine,
            .when = {a, {}},
            .conditions = 1};
}
constexpr Rule When(std::string_view box, Condition a, Condition b, Machine machine = Machine::Any)
{
    return {.box = OutputInformationIndex(box),
            .kind = Kind::Condition,
            .machine = machine,
            .when = {a, b},
            .conditions = 2};
}
constexpr Rule Latch(std::string_view box, bool Latches::*latch, Condition running, Condition current,
                     bool zeroWhenIdle)
{
    return {.box = OutputInformationIndex(box),
            .kind = Kind::OpenByLatch,
            .when = {running, current},
            .latch = latch,
            .zeroWhenIdle = zeroWhenIdle};
}
constexpr Rule Copy(std::string_view box, Box source)
{
    return {.box = OutputInformationIndex(box), .kind = Kind::Copy, .source = source};
}

constexpr Condition IsOne(Box b)
{
    return {b, Test::Is, 1};
}
constexpr Condition IsZero(Box b)
{
    return {b, Test::Is, 0};
}

// Error values that name each short.
constexpr int kTractShort[] = {76, 68};
constexpr int kBrushShort[] = {78};
constexpr int kVacuumShort[] = {101};
constexpr int kScrubActShort[] = {102};
constexpr int kSquActShort[] = {105};

constexpr Condition kTractRunning = IsOne(Flag(0));
constexpr Condition kScrubActMoving{Item(27), Test::Above, 0};
constexpr Condition kSquActMoving{Item(28), Test::Above, 0};

constexpr Rule kRules[] = {
    Plain("Text4", Flag(0)),  // Tract Running
    Latch("Text11", &Latches::GOT_TRACT_CURRENT, kTractRunning, {Performance(1), Test::AbsAtLeast, 5}, true),
    Fault("Text20", Error(0), kTractShort),   // Tract Short
    Plain("Text29", Flag(1)),                 // Brush Running
    Plain("Text31", Flag2(1)),                // Brush Open
    Fault("Text32", Error(1), kBrushShort),   // Brush Short
    Plain("Text33", Flag(2)),                 // Vacuum Running
    Plain("Text34", Flag2(2)),                // Vacuum Open
    Fault("Text35", Error(2), kVacuumShort),  // Vacuum Short
    When("Text39", kScrubActMoving),          // Scrub Act Running
    Latch("Text40", &Latches::GOT_BRUSH_DECK_CURRENT, kScrubActMoving, {Item(26), Test::AbsAbove, 0}, false),
    Fault("Text41", Error(3), kScrubActShort),  // Scrub Act Short
    When("Text36", kSquActMoving),              // Squ Act Running
    Latch("Text37", &Latches::GOT_SQUEEGEE_CURRENT, kSquActMoving, {Item(25), Test::AbsAbove, 0}, false),
    Fault("Text38", Error(4), kSquActShort),                      // Squ Act Short
    When("Text42", IsOne(Flag3(2)), {Item(49), Test::Below, 5}),  // HM Running: AUX1 ON, Aux1 drain
    Plain("Text43", Flag2(3)),                                    // HM Open: AUX1 OPEN
    Fault("Text44", Error1(0)),                                   // HM Overload: AUX1 ERROR
    // Model 28 drives its pump from the alarm output and its horn from the
    // valve output; the others the pump from Aux2 and the horn from the alarm.
    When("Text45", IsOne(Flag4(3)), IsZero(Error1(2)), Machine::Model28),  // Pump Running
    When("Text45", IsOne(Flag3(3)), IsZero(Error1(1)), Machine::Others),
    Plain("Text46", Flag2(6), Machine::Model28),                                                   // Pump Open
    Plain("Text46", Flag2(4), Machine::Others), Fault("Text47", Error1(2), {}, Machine::Model28),  // Pump Overload
    Fault("Text47", Error1(1), {}, Machine::Others),
    When("Text48", IsOne(Flag4(2)), IsZero(Error1(3)), Machine::Model28),  // Horn Running
    When("Text48", IsOne(Flag4(3)), IsZero(Error1(2)), Machine::Others),
    Plain("Text54", Flag2(5), Machine::Model28),                                                   // Horn Open
    Plain("Text54", Flag2(6), Machine::Others), Fault("Text53", Error1(3), {}, Machine::Model28),  // Horn Overload
    Fault("Text53", Error1(2), {}, Machine::Others),
    When("Text52", IsOne(Flag2(7)), {Item(53), Test::Below, 6}),  // Brake Running: BRAKE ON, brake drain
    Plain("Text51", Flag(4)),                                     // Brake Open: BRAKE Released
    Fault("Text49", Error(5)),                                    // Brake Overload
    Fault("Text50", Flag(3)),                                     // Accel SRO
    Copy("Text55", Item(27)),                                     // Scrub Act Direction
    Copy("Text56", Item(28)),                                     // Squ Act Direction
};

void SetBit(ui::TextBox& box, bool set)
{
    box.Text.assign(1, set ? '1' : '0');
}

}  // namespace

void UpdateCheckIndicators(diag::MonitorContext& ctx, const CanFrameRecord&)
{
    OutputTestState& own = Own(ctx);
    const diag::ScrubberView& v = ctx.view.scrubber;
    const MachineModel* model = FindMachineModel(own.Customer_ID);
    const bool model28 = model && model->pumpOnAlarmOutput;

    for (const SwitchLamp& s : kSwitchLamps) own.lamps[s.lamp].Light(Reads(v, s.source) == 1 ? kRed : kGreen);
    if (model && model->temperatureSwitches)
        for (const SwitchLamp& s : kTemperatureLamps) own.lamps[s.lamp].Light(Text(v, s.source) == "L" ? kGreen : kRed);

    // The accelerator bar: nothing while the pedal is not pressed, else by its
    // voltage; a voltage box without a number leaves the bar as it is.
    if (Reads(v, kAccelPressed) == 0) {
        for (std::size_t lamp : kAccelBar) own.lamps[lamp].Light(kWhite);
    } else if (const auto volts = ui::text::ReadWholeNumber(v.SC_Performance[7].Text)) {
        own.lamps[kAccelBar[0]].Light(kBlue);
        own.lamps[kAccelBar[1]].Light(*volts < 1.8 ? kWhite : kYellow);
        own.lamps[kAccelBar[2]].Light(*volts < 3.0 ? kWhite : kRed);
    }

    const int errorValue = ctx.state.scrubber.PageImage[1];
    for (const Rule& r : kRules) {
        if ((r.machine == Machine::Model28 && !model28) || (r.machine == Machine::Others && model28)) continue;
        ui::TextBox& out = own.outputInformation[r.box];
        switch (r.kind) {
        case Kind::Plain: SetBit(out, Reads(v, r.source) == 1); break;
        case Kind::Fault: {
            const double bit = Reads(v, r.source);
            const bool listed =
                r.codes.empty() || std::find(r.codes.begin(), r.codes.end(), errorValue) != r.codes.end();
            if (bit == 1 && listed)
                SetBit(out, true);
            else if (bit == 0)
                SetBit(out, false);
            break;
        }
        case Kind::Condition: {
            bool all = true;
            for (uint8_t i = 0; i < r.conditions && all; ++i) all = Holds(v, r.when[i]);
            SetBit(out, all);
            break;
        }
        case Kind::OpenByLatch: {
            bool& latch = own.latches.*r.latch;
            const bool running = Holds(v, r.when[0]);
            if (running && Holds(v, r.when[1])) latch = true;
            if (latch)
                SetBit(out, false);
            else if (running)
                SetBit(out, true);
            else if (r.zeroWhenIdle)
                SetBit(out, false);
            break;
        }
        case Kind::Copy: out.Text = Text(v, r.source); break;
        }
    }
}

void ClearOpenLatches(diag::MonitorContext& ctx)
{
    Own(ctx).latches = {};
}

}  // namespace output_test
