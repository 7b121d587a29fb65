// Every control of the panel window Form3 as a plain model, with its place in
// twips. The logic changes texts, visibility and places here; the window
// copies them into its widgets.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "diag/panel/PanelCommands.h"
#include "ui/Model.h"

namespace diag {

struct PanelModel {
    // Command buttons (1335 x 615 unless noted).
    ui::PlacedControl Brush_On{"Brush On", true, 360, 120, 1335, 615};
    ui::PlacedControl Brush_Off{"Brush Off", true, 2040, 120, 1335, 615};
    ui::PlacedControl BruD_Up{"BruD Up", true, 3720, 120, 1335, 615};
    ui::PlacedControl BruD_Off{"BruD Off", true, 5400, 120, 1335, 615};
    ui::PlacedControl BruD_Down{"BruD Down", true, 7080, 120, 1335, 615};
    ui::PlacedControl Auto_On{"Status On", true, 8760, 120, 1335, 615};
    ui::PlacedControl Auto_Off{"Status Off", true, 10560, 120, 1335, 615};

    ui::PlacedControl Vacuum_On{"Vacuum On", true, 360, 960, 1335, 615};
    ui::PlacedControl Vacuum_Off{"Vacuum Off", true, 2040, 960, 1335, 615};
    ui::PlacedControl Squee_Up{"Squee Up", true, 3720, 960, 1335, 615};
    ui::PlacedControl Squee_Off{"Squee Off", true, 5400, 960, 1335, 615};
    ui::PlacedControl Squee_Down{"Squee Down", true, 7080, 960, 1335, 615};
    ui::PlacedControl Purge_On{"Purge On", false, 8760, 960, 1335, 495};
    ui::PlacedControl Purge_Off{"Purge Off", false, 10560, 960, 1335, 495};

    ui::PlacedControl Aux1_On{"Aux1 On", true, 360, 1800, 1335, 615};
    ui::PlacedControl Aux1_Off{"Aux1 Off", true, 2040, 1800, 1335, 615};
    ui::PlacedControl Direction_Rvs{"Dir RVS", true, 3720, 1800, 1335, 615};
    ui::PlacedControl Direction_Mid{"Dir MID", true, 5400, 1800, 1335, 615};
    ui::PlacedControl Direction_Fwd{"Dir FWD", true, 7080, 1800, 1335, 615};
    ui::PlacedControl Command2{"RVS Alarm On", true, 8760, 1800, 1335, 495};
    ui::PlacedControl Command3{"RVS Alarm Off", true, 10560, 1800, 1335, 495};

    ui::PlacedControl Aux2_On{"Aux2 On", true, 360, 2640, 1335, 615};
    ui::PlacedControl Aux2_Off{"Aux2 Off", true, 2040, 2640, 1335, 615};
    ui::PlacedControl Bru_Spd_Low{"Bru Speed L", true, 3720, 2640, 1335, 615};
    ui::PlacedControl Bru_Speed_Mid{"Bru Speed M", true, 5400, 2640, 1335, 615};
    ui::PlacedControl Bru_Speed_High{"Bru Speed H", true, 7080, 2640, 1335, 615};

    ui::PlacedControl Valve_On{"Valve On", true, 360, 3480, 1335, 615};
    ui::PlacedControl Valve_Off{"Valve Off", true, 2040, 3480, 1335, 615};
    ui::PlacedControl Tra_Speed_Low{"Tra Speed L", true, 3720, 3480, 1335, 615};
    ui::PlacedControl Tra_Speed_Mid{"Tra Speed M", true, 5400, 3480, 1335, 615};
    ui::PlacedControl Tra_Speed_High{"Tra Speed H", true, 7080, 3480, 1335, 615};

    ui::PlacedControl Alarm_On{"Alarm On", true, 360, 4320, 1335, 615};
    ui::PlacedControl Alarm_Off{"Alarm Off", true, 2040, 4320, 1335, 615};
    ui::PlacedControl Bru_Pressure_Low{"Bru Press L", true, 3720, 4320, 1335, 615};
    ui::PlacedControl Bru_Pressure_Mid{"Bru Press M", true, 5400, 4320, 1335, 615};
    ui::PlacedControl Bru_Pressure_High{"Bru Press H", true, 7080, 4320, 1335, 615};

    ui::PlacedControl Brake_On{"Brake On", true, 360, 5160, 1335, 615};
    ui::PlacedControl Brake_Off{"Brake Off", true, 2040, 5160, 1335, 615};
    ui::PlacedControl Vac_Spd_Low{"Vac Speed L", true, 3720, 5160, 1335, 615};
    ui::PlacedControl Vac_Speed_Mid{"Vac Speed M", true, 5400, 5160, 1335, 615};
    ui::PlacedControl Vac_Speed_High{"Vac Speed H", true, 7080, 5160, 1335, 615};

    ui::PlacedControl Brush_Unload_On{"Brush_Unload_On", true, 360, 6000, 1335, 615};
    ui::PlacedControl Brush_Unload_Off{"Brush Unload Off", true, 2040, 6000, 1335, 615};

    ui::PlacedControl Brush_Load_On{"Brush Load On", true, 360, 6840, 1335, 615};
    ui::PlacedControl Brush_Load_Off{"Brush Load Off", true, 2040, 6840, 1335, 615};
    ui::PlacedControl Command1{"Load Default Setting", true, 3840, 6840, 1815, 615};
    ui::PlacedControl Hearbeat_to_MC{"Heartbeat to Motor Controller", true, 6360, 6840, 1815, 615};

    // Log titles.
    ui::PlacedControl Label1{"Heartbeat to Controller ", true, 8760, 2520, 2055, 255};
    ui::PlacedControl Label2{"Command to Controller ", true, 3840, 6480, 2175, 255};

    // Setting column: boxes 735 x 300 at 10440, labels at 8640.
    ui::PlacedControl Controller_ID{"29", true, 10440, 3930, 735, 300};
    ui::PlacedControl Screen_Lock{"0", true, 10440, 4320, 735, 300};
    ui::PlacedControl Bat_Low{"0", true, 10440, 4680, 735, 300};
    ui::PlacedControl Bat_Very_Low{"0", true, 10440, 5040, 735, 300};
    ui::PlacedControl Dirty_Water_Full{"0", true, 10440, 5400, 735, 300};
    ui::PlacedControl Water_Flow_Pos{"0", true, 10440, 5760, 735, 300};
    ui::PlacedControl Spd_Limit_Pos{"0", true, 10440, 6120, 735, 300};
    ui::PlacedControl Reserved{"0", true, 10440, 6480, 735, 300};
    ui::PlacedControl Label3{"Controller ID", true, 8640, 3960, 1335, 255};
    ui::PlacedControl Label6{"SCREEN LOCK", true, 8640, 4320, 1455, 255};
    ui::PlacedControl Label4{"BAT LOW", true, 8640, 4680, 1335, 255};
    ui::PlacedControl Label5{"BAT VERY LOW", true, 8640, 5040, 1575, 255};
    ui::PlacedControl Label7{"DIRTY WATER FULL", true, 8640, 5400, 1845, 255};  // wider: the caption whole
    ui::PlacedControl Label8{"AUX3/AUX4 Volt Lv", true, 8640, 5760, 1815, 255};
    ui::PlacedControl Label9{"Speed Limit Pos", true, 8640, 6120, 1575, 255};
    ui::PlacedControl Label10{"AUX1/AUX2 Volt Lv", true, 8640, 6480, 1710, 255};  // wider: the caption whole
    // Small notes (Arial 6) right of the two voltage-level rows.
    ui::PlacedControl Label13{"Valve/Alarm Volt=32", true, 11280, 5760, 1815, 255};
    ui::PlacedControl Label14{"Aux1/Aux2 Volt=32", true, 11280, 6480, 1815, 255};

    // PWM level rows.
    ui::PlacedControl Aux2_Level{"0", true, 10440, 6840, 735, 300};
    ui::PlacedControl Valve_Level{"0", true, 10440, 7200, 735, 300};
    ui::PlacedControl Label11{"Aux2 PWM Level", true, 8640, 6840, 1575, 255};
    ui::PlacedControl Label12{"Valve PWM Level", true, 8640, 7200, 1575, 255};

    // Logs: the last command (Text1) and the heartbeat (Text2).
    ui::TextBox Text1, Text2;
};

// What kind of widget a control is.
enum class PanelControlKind { Button, Label, SmallLabel, TextBox };

// What a click on a control sends: fixed command bytes, a level command (the
// bytes are then the plain "on" command), or nothing.
struct PanelClick {
    PanelClickKind kind = PanelClickKind::None;
    PanelCommandBytes bytes{};
};

// One control of the panel: its name (the widget's objectName), its model
// member, its widget kind and what its click sends.
struct PanelControlRow {
    const char* name = nullptr;
    ui::PlacedControl PanelModel::*member = nullptr;
    PanelControlKind kind = PanelControlKind::Label;
    PanelClick click{};

    constexpr bool SendsCommand() const { return click.kind != PanelClickKind::None; }
};

// Every control except the two logs, in the order the window creates them.
std::span<const PanelControlRow> PanelControls();
// The command buttons among them, in grid order (top row first, left to right).
std::span<const PanelControlRow> PanelCommandTable();
// The row of a command button, or nullptr.
const PanelControlRow* FindPanelCommand(std::string_view name);
// The row of any control, or nullptr.
const PanelControlRow* FindPanelControl(std::string_view name);

}  // namespace diag
