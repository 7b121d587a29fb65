#include "diag/panel/PanelCommands.h"

#include <array>

#include "ui/NumberText.h"

namespace diag {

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

}  // namespace

std::span<const PanelCommandEntry> PanelCommandTable()
{
    return kCommands;
}

const PanelCommandEntry* FindPanelCommand(const std::string& name)
{
    for (const auto& e : kCommands)
        if (name == e.name) return &e;
    return nullptr;
}

std::optional<double> ReadCustomerId(const std::string& text)
{
    return ui::text::ReadTypedDecimal(text);
}

CanFrameRecord PanelCommandFrame(uint8_t node, const PanelCommandBytes& cmd)
{
    return protocol::PanelCommandFrame(node, cmd.group, cmd.item, cmd.levelFlag, cmd.value);
}

std::string PanelSendErrorText(bool chinese)
{
    return chinese ? "发送数据失败" : "Send Data Error";
}

}  // namespace diag
