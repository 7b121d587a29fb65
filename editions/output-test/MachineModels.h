// The machine models this tool serves, told apart by the scrubber
// controller's customer id (item 43): each re-titles the window, names its
// configuration group on Frame4, records the id in Customer_ID and lays out
// the Input Check row (the temperature switches only on model 28, whose
// accelerator lamps stand further right).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "diag/monitor/MonitorContext.h"

namespace output_test {

struct MachineModel {
    int16_t customerId;
    const char* caption;        // the window's
    const char* frame4Caption;  // the configuration group
    bool temperatureSwitches;   // Tract_Motor_Temp_SW, both Brush_Motor_temp_SW lamps, Label3, Label53
    int label12Left;
    std::array<int, 3> accelPedalLefts;  // Accel_Pedal_X1 .. X3
    // Its pump runs from the alarm output and its horn from the valve: the
    // output test's horn and pump commands and their indicators are swapped.
    bool pumpOnAlarmOutput;
};

// The models in the order an id is tested against them (the first match holds).
std::span<const MachineModel> MachineModels();
// The model of a customer id; null for an id no model has.
const MachineModel* FindMachineModel(int16_t customerId);
// Whether the machine of that id runs its pump from the alarm output.
bool PumpOnAlarmOutput(int16_t customerId);

// The step after the caption set on every stored scrubber page: the model of
// item 43's id applied; any other id changes nothing.
void ApplyMachineModel(diag::MonitorContext& ctx);

}  // namespace output_test
