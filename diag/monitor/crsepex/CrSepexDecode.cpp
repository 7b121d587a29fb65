/*
 * Turns raw controller bytes into display texts and switch states, without touching any widget. CR
 * and SepEx pages are first copied into a page image kept per controller, and then the whole image
 * is decoded again after every page. The decoders keep the last valid temperatures in a
 * ControllerTemperatures, so a frame with an invalid reading still shows the previous value. The
 * SepEx performance values are read back from the runtime box texts, so DecodeSepexRuntime has to
 * run before DecodeSepexPerformance. A command frame goes through MatchCommand, then a SniffRow
 * table that names the switch to set and the SwitchRule used to read it.
 */
#include "diag/monitor/crsepex/CrSepexDecode.h"

#include <algorithm>
#include <cmath>

#include "protocol/Protocol.h"
#include "ui/NumberText.h"

namespace diag::crsepex {

namespace {

using ui::text::DecimalText;
using ui::text::ReadBoxValue;
using ui::text::RoundedText;
using ui::text::SpacedHexText;

// value rounded to `decimals` places as RoundedText rounds it.
double RoundHalfEven(double value, int decimals)
{
    // Parsing the rounded text back keeps the stored temperature equal to the text shown in its
    // box.
    return ReadBoxValue(RoundedText(value, decimals));
}

}  // namespace

// ---- CR controllers ----

std::optional<double> CrMcuTemperature(std::optional<uint8_t> x)
{
    // A raw 0 means no reading. Otherwise the raw value maps linearly: 176 gives 176/128 = 1.375,
    // so the result is exactly 25; 128 gives 25 + 0.375/0.0043 ≈ 112.2.
    if (!x || *x == 0) return std::nullopt;
    return 25 + (1.375 - *x / 128.0) / 0.0043;
}

std::optional<double> CrHeatsinkTemperature(std::optional<uint8_t> x, double factor)
{
    if (!x || *x == 0) return std::nullopt;
    // Example: raw 128 gives v = 2, then r = 40/10 = 4, then rp = 4.64*4/0.64 = 29, and finally
    // -27.1*ln(29000) + 311 ≈ 32.5.
    const double v = *x / 64.0;
    const double r = 20 * v / (12 - v);
    const double rp = 4.64 * r / (4.64 - r);
    // When r reaches 4.64, rp turns negative or infinite. This first happens at raw 145 (v ≈
    // 2.266, r ≈ 4.655), so raw 145 and above give no temperature.
    if (!(rp > 0) || !std::isfinite(rp)) return std::nullopt;
    return RoundHalfEven(-factor * std::log(1000 * rp) + 311, 1);
}

// Only slots 0 to 19 of the image are read, and these are the ones CR pages 1 to 5 fill.
std::array<std::string, 20> CrItemTexts(const CrPageImage& image, double heatsinkFactor, ControllerTemperatures& temps)
{
    std::array<std::string, 20> out;
    for (int i = 0; i < 20; ++i) {
        const std::optional<uint8_t> slot = image[std::size_t(i)];
        // An empty slot counts as 0 for the quarter-scaled items, so those show "0.0". Items 0 to
        // 6 show an empty text for an empty slot instead.
        const double x = slot ? *slot : 0;
        if (i <= 6) {
            out[std::size_t(i)] = slot ? DecimalText(*slot) : std::string();
        } else if (i == 13) {
            // When the reading is invalid, temps is left alone, so the box keeps the last valid
            // value, or 0 if no valid value has been computed yet.
            if (auto t = CrMcuTemperature(slot)) temps.Mcu = *t;
            out[13] = RoundedText(temps.Mcu, 1);
        } else if (i == 14) {
            if (auto t = CrHeatsinkTemperature(slot, heatsinkFactor)) temps.Heatsink = *t;
            out[14] = RoundedText(temps.Heatsink, 1);
        } else {
            // Example: raw 10 shows as "2.5".
            out[std::size_t(i)] = RoundedText(x / 4, 1);
        }
    }
    return out;
}

bool StoreCrPage(CrPageImage& image, uint8_t page, const uint8_t data[4])
{
    // Page 1 fills slots 0 to 3 and page 5 fills slots 16 to 19. Page 0 would underflow the base
    // offset, so it is rejected together with pages above 5.
    if (page < 1 || page > 5) return false;
    const std::size_t base = 4u * (page - 1u);
    for (std::size_t k = 0; k < 4; ++k) image[base + k] = data[k];
    return true;
}

// ---- SepEx controller ----

bool StoreSepexPage(SepexPageState& s, uint8_t page, const uint8_t data[4])
{
    // Ten pages fill slots 0 to 39, with each byte widened to int16_t.
    if (page < 1 || page > 10) return false;
    const std::size_t base = 4u * (page - 1u);
    for (std::size_t k = 0; k < 4; ++k) s.PageImage[base + k] = data[k];
    return true;
}

std::optional<double> SepexMcuTemperature(std::optional<int16_t> temp5)
{
    const int v = temp5.value_or(0);
    // Example: v = 2048 scales to 1.65, which gives 25 - 0.275/0.0043 ≈ -39.0.
    if (v <= 0 || v >= 4096) return std::nullopt;
    return 25 + (1.375 - v * 3.3 / 4096) / 0.0043;
}

std::optional<double> SepexHeatsinkTemperature(int16_t temp6)
{
    if (temp6 == 0 || temp6 >= 4096) return std::nullopt;
    // Example: temp6 = 100 gives v ≈ 1.289, then r ≈ 2.407, then rp ≈ 5.0, and finally
    // -27.1*ln(5000) + 311 ≈ 80.2.
    const double v = temp6 * 16 * 3.3 / 4096;
    const double r = v / (12 - v) * 20;
    const double rp = 4.64 * r / (4.64 - r);
    if (!(rp > 0) || !std::isfinite(rp)) return std::nullopt;
    // The factor 27.1 is fixed here, while the CR decoder takes it from the caller.
    return RoundHalfEven(-27.1 * std::log(1000 * rp) + 311, 1);
}

void DecodeSepexRuntime(SepexPageState& s, ControllerTemperatures& temps, std::array<std::string, 34>& text28)
{
    const auto& e = s.PageImage;
    text28[0] = SpacedHexText(unsigned(e[0]));
    text28[1] = SpacedHexText(unsigned(e[1]));
    s.error_flag_v = e[0];
    s.input_flag1_v = e[1];
    text28[2] = DecimalText(e[2]);
    // Example: raw 128 gives 128*32*3.3/4096 = 3.30.
    text28[3] = RoundedText(e[3] * 32 * 3.3 / 4096, 2);

    for (std::size_t j = 0; j < 5; ++j) {
        // Each pair is read high byte first; bytes 0x0F and 0xFF give 4095. When the high byte is
        // 17 or more, the earlier temp value stays as it was.
        const int first = e[4 + 2 * j], second = e[5 + 2 * j];
        if (first < 17) s.temp[j] = int16_t(first * 256 + second);
    }
    s.temp6 = e[14];

    for (std::size_t j = 0; j < 4; ++j) {
        // Values from 4096 to 4351 are stored but not shown, so their box keeps its earlier text.
        // An empty temp passes the test through value_or and writes an empty text.
        if (s.temp[j].value_or(0) < 4096) text28[4 + j] = s.temp[j] ? DecimalText(*s.temp[j]) : std::string();
    }

    // temp5, which is temp[4], drives the MCU temperature, and byte 14 drives the heatsink
    // temperature.
    if (auto t = SepexMcuTemperature(s.temp[4])) temps.Mcu = *t;
    if (auto t = SepexHeatsinkTemperature(s.temp6)) temps.Heatsink = *t;
    text28[8] = RoundedText(temps.Mcu, 1);
    text28[9] = RoundedText(temps.Heatsink, 1);

    text28[10] = RoundedText(e[15] * 32 * 3.3 / 4096, 2);
    // Bytes 16 to 19 go to boxes 11 to 14. Example: raw 100 gives 1.289 * 104.64/4.64 ≈ 29.1.
    for (std::size_t n = 16; n <= 19; ++n) text28[n - 5] = RoundedText(e[n] * 16 * 3.3 / 4096 * 104.64 / 4.64, 1);
}

SepexPerformance DecodeSepexPerformance(const std::array<std::string, 34>& t)
{
    SepexPerformance p;
    // The text of boxes 4 to 7 is parsed back. Example: boxes 4 and 5 reading "1500" and "100"
    // give 1400/14 = "100.0".
    p.Text22 = RoundedText((ReadBoxValue(t[4]) - ReadBoxValue(t[5])) / 14, 1);
    p.Text23 = RoundedText((ReadBoxValue(t[6]) - ReadBoxValue(t[7])) / 4.9, 1);
    p.Text24 = t[11];
    p.Text25 = t[12];
    p.Text26 = t[13];
    p.Text27 = t[3];
    p.Text30 = t[14];
    return p;
}

// ---- Propulsion debug frame ----

PropelDebugTexts DecodePropelDebug(const uint8_t d[8])
{
    PropelDebugTexts t;
    // Bytes 0 to 2 are not used. Byte 7 is shown both as a decimal and as its low four bits.
    t.Peak_timer = DecimalText(d[3]);
    t.Peak_recovery = DecimalText(d[4]);
    t.Inhibit_timer = DecimalText(d[5]);
    t.Inhibit_recovery = DecimalText(d[6]);
    t.Input_flag21 = DecimalText(d[7]);
    t.SC_input_flag21 = BitTexts<4>(d[7]);
    return t;
}

// ---- Command sniffer ----

std::optional<SniffedFrame> MatchCommand(const uint8_t d[8])
{
    using namespace protocol;
    // Only frames addressed to the scrubber node are considered. The first pair in the table that
    // matches decides the command.
    if (d[0] != NodeScrubber) return std::nullopt;
    struct Pair {
        uint8_t group, item;
        SniffedCommand command;
    };
    // Tested in this order; no two share a pair.
    static constexpr Pair kPairs[] = {
        {PanelGroupOutputs, 5, SniffedCommand::Alarm},     {PanelGroupVacuum, 1, SniffedCommand::Vacuum},
        {PanelGroupBrush, 3, SniffedCommand::Brush},       {PanelGroupAux, 5, SniffedCommand::Status},
        {PanelGroupAux, 1, SniffedCommand::Aux2},          {PanelGroupBrush, 7, SniffedCommand::PressureLow},
        {PanelGroupBrush, 6, SniffedCommand::PressureMid}, {PanelGroupBrush, 5, SniffedCommand::PressureHigh},
    };
    for (const Pair& p : kPairs)
        if (d[1] == p.group && d[2] == p.item) return SniffedFrame{p.command, d[3], d[4]};
    return std::nullopt;
}

int ReadSwitch(SwitchRule rule, const SniffedFrame& f, const std::string& directionText, int fixed)
{
    // Only a D4 of exactly 1 counts as on for the on/off rules; 2 reads as 0.
    const bool one = f.value == 1;
    switch (rule) {
    case SwitchRule::OnWhenOne: return one ? 1 : 0;
    case SwitchRule::OnWhenOneWhileReversing: return one && ReadBoxValue(directionText) == 2 ? 1 : 0;
    case SwitchRule::OnWhenOneUnlessReversing: return one && ReadBoxValue(directionText) != 2 ? 1 : 0;
    // Example: D3 = 1 with D4 = 3 gives 3. D3 = 0, or D4 = 6, gives 0.
    case SwitchRule::LevelWhenFlagged: return f.level == 1 && f.value >= 1 && f.value <= 5 ? int(f.value) : 0;
    case SwitchRule::OnWhenAny: return f.value >= 1 ? 1 : 0;
    case SwitchRule::Fixed: return fixed;
    }
    // This is reached only when rule holds a value outside the listed enumerators.
    return 0;
}

std::span<const SniffRow> BaseSnifferRows()
{
    using enum SniffedCommand;
    // The table is static, so the returned span stays valid after the call.
    static constexpr SniffRow rows[] = {
        {Alarm, Switch::Beeper, SwitchRule::OnWhenOneWhileReversing},
        {Vacuum, Switch::Squeegee, SwitchRule::OnWhenOne},
        {Brush, Switch::OneKey, SwitchRule::OnWhenOne},
        {Status, Switch::Hydrel, SwitchRule::OnWhenOne},
        {Aux2, Switch::Valve, SwitchRule::LevelWhenFlagged},
        {PressureLow, Switch::Pressure, SwitchRule::Fixed, 1},
        {PressureMid, Switch::Pressure, SwitchRule::Fixed, 2},
        {PressureHigh, Switch::Pressure, SwitchRule::Fixed, 3},
    };
    return rows;
}

std::vector<SniffRow> WithRule(std::span<const SniffRow> rows, SniffedCommand command, SwitchRule rule)
{
    // The rows are copied, so the shared base table is never changed, and every row with a
    // matching command gets the new rule.
    std::vector<SniffRow> out(rows.begin(), rows.end());
    for (SniffRow& row : out)
        if (row.command == command) row.rule = rule;
    return out;
}

bool SniffCommand(const uint8_t d[8], const std::string& directionText, SwitchStates& s, std::span<const SniffRow> rows)
{
    const std::optional<SniffedFrame> f = MatchCommand(d);
    // The return value tells whether a command was recognised, not whether a row set any state.
    if (!f) return false;
    for (const SniffRow& row : rows) {
        if (row.command != f->command) continue;
        const int value = ReadSwitch(row.rule, *f, directionText, row.fixed);
        // Only the target field is written, and every other state keeps the value the caller put
        // in. ONE_KEY_SW is narrowed to int16_t.
        switch (row.target) {
        case Switch::Beeper: s.BEEPER_SW = value; break;
        case Switch::Valve: s.VALVE_SW = value; break;
        case Switch::Squeegee: s.SQUEEGEE_SW = value; break;
        case Switch::Hydrel: s.Hydrel_SW = value; break;
        case Switch::Pressure: s.PRESSURE_SW = value; break;
        case Switch::OneKey: s.ONE_KEY_SW = int16_t(value); break;
        }
        // Only the first row for the command is applied.
        break;
    }
    return true;
}

}  // namespace diag::crsepex
