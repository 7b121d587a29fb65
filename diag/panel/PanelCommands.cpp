#include "diag/panel/PanelCommands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using K = PanelClickKind;

constexpr PanelCommandEntry kCommands[] = {
    // Row 1
    {"Brush_On", K::Fixed, {PanelGroupBrush, 0x03, 0x00, 0x01}},
    {"Brush_Off", K::Fixed, {PanelGroupBrush, 0x03, 0x00, 0x00}},
    {"BruD_Up", K::Fixed, {PanelGroupBrushDeck, 0x01, 0x00, 0x01}},
    {"BruD_Off", K::Fixed, {PanelGroupBrushDeck, 0x01, 0x00, 0x00}},
    {"BruD_Down", K::Fixed, {PanelGroupBrushDeck, 0x01, 0x00, 0x02}},
    {"Auto_On", K::Fixed, {PanelGroupAux, 0x05, 0x00, 0x01}},
    {"Auto_Off", K::Fixed, {PanelGroupAux, 0x05, 0x00, 0x00}},
    // Row 2
    {"Vacuum_On", K::Fixed, {PanelGroupVacuum, 0x01, 0x00, 0x01}},
    {"Vacuum_Off", K::Fixed, {PanelGroupVacuum, 0x01, 0x00, 0x00}},
    {"Squee_Up", K::Fixed, {PanelGroupSqueegee, 0x01, 0x00, 0x01}},
    {"Squee_Off", K::Fixed, {PanelGroupSqueegee, 0x01, 0x00, 0x00}},
    {"Squee_Down", K::Fixed, {PanelGroupSqueegee, 0x01, 0x00, 0x02}},
    {"Purge_On", K::Fixed, {PanelGroupAux, 0x06, 0x00, 0x01}},
    {"Purge_Off", K::Fixed, {PanelGroupAux, 0x06, 0x00, 0x00}},
    // Row 3
    {"Aux1_On", K::Fixed, {PanelGroupOutputs, 0x01, 0x00, 0x01}},
    {"Aux1_Off", K::Fixed, {PanelGroupOutputs, 0x01, 0x00, 0x00}},
    {"Direction_Rvs", K::Fixed, {PanelGroupTraction, 0x04, 0x00, 0x02}},
    {"Direction_Mid", K::Fixed, {PanelGroupTraction, 0x04, 0x00, 0x00}},
    {"Direction_Fwd", K::Fixed, {PanelGroupTraction, 0x04, 0x00, 0x01}},
    {"Command2", K::Fixed, {PanelGroupOutputs, 0x02, 0x00, 0x01}},
    {"Command3", K::Fixed, {PanelGroupOutputs, 0x02, 0x00, 0x00}},
    // Row 4
    {"Aux2_On", K::Aux2Level, {PanelGroupAux, 0x01, 0x00, 0x01}},
    {"Aux2_Off", K::Fixed, {PanelGroupAux, 0x01, 0x00, 0x00}},
    {"Bru_Spd_Low", K::Fixed, {PanelGroupBrush, 0x02, 0x00, 0x00}},
    {"Bru_Speed_Mid", K::Fixed, {PanelGroupBrush, 0x01, 0x00, 0x00}},
    {"Bru_Speed_High", K::Fixed, {PanelGroupBrush, 0x00, 0x00, 0x00}},
    // Row 5
    {"Valve_On", K::ValveLevel, {PanelGroupOutputs, 0x03, 0x00, 0x01}},
    {"Valve_Off", K::Fixed, {PanelGroupOutputs, 0x03, 0x00, 0x00}},
    {"Tra_Speed_Low", K::Fixed, {PanelGroupTraction, 0x02, 0x00, 0x00}},
    {"Tra_Speed_Mid", K::Fixed, {PanelGroupTraction, 0x01, 0x00, 0x00}},
    {"Tra_Speed_High", K::Fixed, {PanelGroupTraction, 0x00, 0x00, 0x00}},
    // Row 6
    {"Alarm_On", K::Fixed, {PanelGroupOutputs, 0x05, 0x00, 0x01}},
    {"Alarm_Off", K::Fixed, {PanelGroupOutputs, 0x05, 0x00, 0x00}},
    {"Bru_Pressure_Low", K::Fixed, {PanelGroupBrush, 0x07, 0x00, 0x00}},
    {"Bru_Pressure_Mid", K::Fixed, {PanelGroupBrush, 0x06, 0x00, 0x00}},
    {"Bru_Pressure_High", K::Fixed, {PanelGroupBrush, 0x05, 0x00, 0x00}},
    // Row 7
    {"Brake_On", K::Fixed, {PanelGroupOutputs, 0x07, 0x00, 0x01}},
    {"Brake_Off", K::Fixed, {PanelGroupOutputs, 0x07, 0x00, 0x00}},
    {"Vac_Spd_Low", K::Fixed, {PanelGroupVacuum, 0x04, 0x00, 0x00}},
    {"Vac_Speed_Mid", K::Fixed, {PanelGroupVacuum, 0x03, 0x00, 0x00}},
    {"Vac_Speed_High", K::Fixed, {PanelGroupVacuum, 0x02, 0x00, 0x00}},
    // Row 8
    {"Brush_Unload_On", K::Fixed, {PanelGroupBrush, 0x04, 0x00, 0x01}},
    {"Brush_Unload_Off", K::Fixed, {PanelGroupBrush, 0x04, 0x00, 0x00}},
    // Row 9
    {"Brush_Load_On", K::Fixed, {PanelGroupBrush, 0x08, 0x00, 0x01}},
    {"Brush_Load_Off", K::Fixed, {PanelGroupBrush, 0x08, 0x00, 0x00}},
    {"Command1", K::Fixed, {PanelGroupSpecial, 0x99, 0x99, 0xFF}},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::span<const PanelCommandEntry> PanelCommandTable() { return kCommands; }

const PanelCommandEntry* FindPanelCommand(const std::string& name)
{
    for (const auto& e : kCommands)
        if (name == e.name) return &e;
    return nullptr;
}

std::optional<double> ReadCustomerId(const std::string& text) { return ParseDecimal(text); }

CanFrameRecord PanelCommandFrame(uint8_t node, const PanelCommandBytes& cmd)
{
    const uint8_t data[5] = {node, cmd.group, cmd.item, cmd.levelFlag, cmd.value};
    return MakeDataFrame(0x00, 0x00, 0x00, 0x01, data, 5);
}

CanFrameRecord PanelHeartbeatFrame(const uint8_t (&settings)[8])
{
    return MakeDataFrame(0x00, 0x00, 0x00, 0x00, settings, 8);
}

std::string HexByte(uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    if (value >= 16) s += digits[value >> 4];
    s += digits[value & 0x0F];
    return s;
}

std::string PanelSendPrefix(bool chinese) { return chinese ? "发送:" : "Send:"; }

std::string PanelSendErrorText(bool chinese) { return chinese ? "发送数据失败" : "Send Data Error"; }

std::string PanelSendLine(const CanFrameRecord& frame, bool chinese)
{
    std::string line = PanelSendPrefix(chinese);
    line += HexByte(uint8_t(frame.Identifier >> 24));
    line += "  ";
    line += HexByte(uint8_t(frame.Identifier >> 16));
    line += "    ";
    line += HexByte(frame.Payload[0]);
    for (int i = 1; i < 8; ++i) {
        line += "  ";
        line += HexByte(frame.Payload[i]);
    }
    line += "\r\n";
    return line;
}

std::optional<double> ParseDecimal(const std::string& text)
{
    std::size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    while (n > i && IsBlank(text[n - 1])) --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only digits with at most one point are a number here; the conversion
    // itself does not depend on the process locale.
    const std::size_t first = i;
    int digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0 || i != n) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(text.data() + first, text.data() + n, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != text.data() + n) return std::nullopt;
    return negative ? -v : v;
}

double RoundHalfEven(double v)
{
    const double lower = std::floor(v);
    const double diff = v - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

std::optional<uint8_t> ReadByteValue(const std::string& text)
{
    const auto v = ParseDecimal(text);
    if (!v) return std::nullopt;
    const double r = RoundHalfEven(*v);
    if (!(r >= 0 && r <= 255)) return std::nullopt;
    return uint8_t(r);
}
