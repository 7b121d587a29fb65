/*
 * Lists every control of the panel window in one compile-time table, each row pairing the
 * control's name with its PanelModel member, its widget kind and what a click sends. A second
 * compile-time array holds only the command buttons, filtered from that table. Both arrays are
 * exposed as spans. Lookups by name scan the full table, and the command lookup narrows a control
 * lookup to the rows whose click sends something.
 */
#include "diag/panel/PanelModel.h"

#include <algorithm>
#include <array>

namespace diag {

namespace {

using K = PanelControlKind;
using C = PanelClickKind;

// A control's name is its member's name, so the two cannot disagree.
#define PANEL_CONTROL(member) #member, &PanelModel::member

// Wraps a fixed command into a click of kind Fixed, with the four bytes in the order group, item,
// level flag, value; Brush_On's row, for example, carries PanelGroupBrush, 0x03, 0x00, 0x01.
constexpr PanelClick Fixed(uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value)
{
    return {C::Fixed, {group, item, levelFlag, value}};
}

// Each name is the stringized member, so a row's name always equals the member it points to. Rows
// without a click keep the default kind None and send nothing. Aux2_On and Valve_On carry their
// own kinds with the plain on bytes (level flag 0, value 1), which leaves the choice of a level
// command to the caller. Text1 and Text2 cannot appear here because the member pointer accepts
// only ui::PlacedControl members.
constexpr PanelControlRow kRows[] = {
    // Command buttons, row 1
    {PANEL_CONTROL(Brush_On), K::Button, Fixed(PanelGroupBrush, 0x03, 0x00, 0x01)},
    {PANEL_CONTROL(Brush_Off), K::Button, Fixed(PanelGroupBrush, 0x03, 0x00, 0x00)},
    {PANEL_CONTROL(BruD_Up), K::Button, Fixed(PanelGroupBrushDeck, 0x01, 0x00, 0x01)},
    {PANEL_CONTROL(BruD_Off), K::Button, Fixed(PanelGroupBrushDeck, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(BruD_Down), K::Button, Fixed(PanelGroupBrushDeck, 0x01, 0x00, 0x02)},
    {PANEL_CONTROL(Auto_On), K::Button, Fixed(PanelGroupAux, 0x05, 0x00, 0x01)},
    {PANEL_CONTROL(Auto_Off), K::Button, Fixed(PanelGroupAux, 0x05, 0x00, 0x00)},
    // Row 2
    {PANEL_CONTROL(Vacuum_On), K::Button, Fixed(PanelGroupVacuum, 0x01, 0x00, 0x01)},
    {PANEL_CONTROL(Vacuum_Off), K::Button, Fixed(PanelGroupVacuum, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Squee_Up), K::Button, Fixed(PanelGroupSqueegee, 0x01, 0x00, 0x01)},
    {PANEL_CONTROL(Squee_Off), K::Button, Fixed(PanelGroupSqueegee, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Squee_Down), K::Button, Fixed(PanelGroupSqueegee, 0x01, 0x00, 0x02)},
    {PANEL_CONTROL(Purge_On), K::Button, Fixed(PanelGroupAux, 0x06, 0x00, 0x01)},
    {PANEL_CONTROL(Purge_Off), K::Button, Fixed(PanelGroupAux, 0x06, 0x00, 0x00)},
    // Row 3
    {PANEL_CONTROL(Aux1_On), K::Button, Fixed(PanelGroupOutputs, 0x01, 0x00, 0x01)},
    {PANEL_CONTROL(Aux1_Off), K::Button, Fixed(PanelGroupOutputs, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Direction_Rvs), K::Button, Fixed(PanelGroupTraction, 0x04, 0x00, 0x02)},
    {PANEL_CONTROL(Direction_Mid), K::Button, Fixed(PanelGroupTraction, 0x04, 0x00, 0x00)},
    {PANEL_CONTROL(Direction_Fwd), K::Button, Fixed(PanelGroupTraction, 0x04, 0x00, 0x01)},
    {PANEL_CONTROL(Command2), K::Button, Fixed(PanelGroupOutputs, 0x02, 0x00, 0x01)},
    {PANEL_CONTROL(Command3), K::Button, Fixed(PanelGroupOutputs, 0x02, 0x00, 0x00)},
    // Row 4
    {PANEL_CONTROL(Aux2_On), K::Button, {C::Aux2Level, {PanelGroupAux, 0x01, 0x00, 0x01}}},
    {PANEL_CONTROL(Aux2_Off), K::Button, Fixed(PanelGroupAux, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Spd_Low), K::Button, Fixed(PanelGroupBrush, 0x02, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Speed_Mid), K::Button, Fixed(PanelGroupBrush, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Speed_High), K::Button, Fixed(PanelGroupBrush, 0x00, 0x00, 0x00)},
    // Row 5
    {PANEL_CONTROL(Valve_On), K::Button, {C::ValveLevel, {PanelGroupOutputs, 0x03, 0x00, 0x01}}},
    {PANEL_CONTROL(Valve_Off), K::Button, Fixed(PanelGroupOutputs, 0x03, 0x00, 0x00)},
    {PANEL_CONTROL(Tra_Speed_Low), K::Button, Fixed(PanelGroupTraction, 0x02, 0x00, 0x00)},
    {PANEL_CONTROL(Tra_Speed_Mid), K::Button, Fixed(PanelGroupTraction, 0x01, 0x00, 0x00)},
    {PANEL_CONTROL(Tra_Speed_High), K::Button, Fixed(PanelGroupTraction, 0x00, 0x00, 0x00)},
    // Row 6
    {PANEL_CONTROL(Alarm_On), K::Button, Fixed(PanelGroupOutputs, 0x05, 0x00, 0x01)},
    {PANEL_CONTROL(Alarm_Off), K::Button, Fixed(PanelGroupOutputs, 0x05, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Pressure_Low), K::Button, Fixed(PanelGroupBrush, 0x07, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Pressure_Mid), K::Button, Fixed(PanelGroupBrush, 0x06, 0x00, 0x00)},
    {PANEL_CONTROL(Bru_Pressure_High), K::Button, Fixed(PanelGroupBrush, 0x05, 0x00, 0x00)},
    // Row 7
    {PANEL_CONTROL(Brake_On), K::Button, Fixed(PanelGroupOutputs, 0x07, 0x00, 0x01)},
    {PANEL_CONTROL(Brake_Off), K::Button, Fixed(PanelGroupOutputs, 0x07, 0x00, 0x00)},
    {PANEL_CONTROL(Vac_Spd_Low), K::Button, Fixed(PanelGroupVacuum, 0x04, 0x00, 0x00)},
    {PANEL_CONTROL(Vac_Speed_Mid), K::Button, Fixed(PanelGroupVacuum, 0x03, 0x00, 0x00)},
    {PANEL_CONTROL(Vac_Speed_High), K::Button, Fixed(PanelGroupVacuum, 0x02, 0x00, 0x00)},
    // Row 8
    {PANEL_CONTROL(Brush_Unload_On), K::Button, Fixed(PanelGroupBrush, 0x04, 0x00, 0x01)},
    {PANEL_CONTROL(Brush_Unload_Off), K::Button, Fixed(PanelGroupBrush, 0x04, 0x00, 0x00)},
    // Row 9
    {PANEL_CONTROL(Brush_Load_On), K::Button, Fixed(PanelGroupBrush, 0x08, 0x00, 0x01)},
    {PANEL_CONTROL(Brush_Load_Off), K::Button, Fixed(PanelGroupBrush, 0x08, 0x00, 0x00)},
    {PANEL_CONTROL(Command1), K::Button, Fixed(PanelGroupSpecial, 0x99, 0x99, 0xFF)},
    // The heartbeat switch: the window handles its click.
    {PANEL_CONTROL(Hearbeat_to_MC), K::Button},

    {PANEL_CONTROL(Label1), K::Label},
    {PANEL_CONTROL(Label2), K::Label},
    {PANEL_CONTROL(Label3), K::Label},
    {PANEL_CONTROL(Label6), K::Label},
    {PANEL_CONTROL(Label4), K::Label},
    {PANEL_CONTROL(Label5), K::Label},
    {PANEL_CONTROL(Label7), K::Label},
    {PANEL_CONTROL(Label8), K::Label},
    {PANEL_CONTROL(Label9), K::Label},
    {PANEL_CONTROL(Label10), K::Label},
    {PANEL_CONTROL(Label11), K::Label},
    {PANEL_CONTROL(Label12), K::Label},
    {PANEL_CONTROL(Label13), K::SmallLabel},
    {PANEL_CONTROL(Label14), K::SmallLabel},

    {PANEL_CONTROL(Controller_ID), K::TextBox},
    {PANEL_CONTROL(Screen_Lock), K::TextBox},
    {PANEL_CONTROL(Bat_Low), K::TextBox},
    {PANEL_CONTROL(Bat_Very_Low), K::TextBox},
    {PANEL_CONTROL(Dirty_Water_Full), K::TextBox},
    {PANEL_CONTROL(Water_Flow_Pos), K::TextBox},
    {PANEL_CONTROL(Spd_Limit_Pos), K::TextBox},
    {PANEL_CONTROL(Reserved), K::TextBox},
    {PANEL_CONTROL(Aux2_Level), K::TextBox},
    {PANEL_CONTROL(Valve_Level), K::TextBox},
};

#undef PANEL_CONTROL

// The command buttons, taken from the rows in their order.
constexpr std::size_t kCommandCount =
    std::size_t(std::ranges::count_if(kRows, [](const PanelControlRow& r) { return r.SendsCommand(); }));

// An immediately invoked lambda builds the array so that it stays constant. The copy must use the
// same predicate as kCommandCount; otherwise default rows would be left at the end or copy_if
// would write past the end. Counting the rows above gives 46 entries, from Brush_On to Command1.
constexpr std::array<PanelControlRow, kCommandCount> kCommands = [] {
    std::array<PanelControlRow, kCommandCount> out{};
    std::ranges::copy_if(kRows, out.begin(), [](const PanelControlRow& r) { return r.SendsCommand(); });
    return out;
}();

}  // namespace

std::span<const PanelControlRow> PanelControls()
{
    // The span views static storage, so it stays valid for the whole program.
    return kRows;
}

std::span<const PanelControlRow> PanelCommandTable()
{
    // Rows come in table order, which runs row by row through the button grid.
    return kCommands;
}

// Returns nullptr both for unknown names and for controls whose click sends nothing, such as
// Label1 or Hearbeat_to_MC.
const PanelControlRow* FindPanelCommand(std::string_view name)
{
    const PanelControlRow* row = FindPanelControl(name);
    return row && row->SendsCommand() ? row : nullptr;
}

const PanelControlRow* FindPanelControl(std::string_view name)
{
    // Linear scan over the full table: the string_view compares its contents with each row's C
    // string, and the first matching row wins.
    for (const PanelControlRow& r : kRows)
        if (name == r.name) return &r;
    // Nothing matched; PanelProfile::UnknownNames reports such a name as one no control has.
    return nullptr;
}

}  // namespace diag
