/*
 * Holds a fixed table of three machine models keyed by customer id, with lookups by id and a step
 * that applies the matching model's captions and lamp layout to the build's own state.
 * FindMachineModel, and through it PumpOnAlarmOutput, scan the table in order and take the first
 * match. ApplyMachineModel reads the id from the scrubber view and leaves every field untouched
 * when no model matches.
 */
#include "editions/output-test/MachineModels.h"

#include "diag/monitor/scrubber/ScrubberDecode.h"
#include "editions/output-test/OutputTestState.h"

namespace output_test {

namespace {
// Each row follows MachineModel's field order: id, window caption, Frame4 caption, temperature
// switches, Label12's left, the three pedal lamps' lefts, pump on alarm output; only id 28 sets
// both flags.
constexpr MachineModel kModels[] = {
    {18,
     "Florix Zel2 Diagnostic Tool V1.6",
     "Controller General Information (Configuration Group: ZQCF3120-0021)",
     false,
     5760,
     {5400, 6000, 6600},
     false},
    {27,
     "Florix Zel540 Diagnostic Tool V1.6",
     "Controller General Information (Configuration Group: ZQCF3120-0027)",
     false,
     5760,
     {5400, 6000, 6600},
     false},
    {28,
     "Florix Zel90 Diagnostic Tool V1.6",
     "Controller General Information (Configuration Group: ZQCF3120-0028)",
     true,
     7560,
     {7200, 7800, 8400},
     true},
};
}  // namespace

std::span<const MachineModel> MachineModels()
{
    return kModels;
}

const MachineModel* FindMachineModel(int16_t customerId)
{
    for (const MachineModel& model : kModels)
        if (model.customerId == customerId) return &model;
    return nullptr;
}

// An unknown id gives false, so such a machine takes the ordinary commands.
bool PumpOnAlarmOutput(int16_t customerId)
{
    const MachineModel* model = FindMachineModel(customerId);
    return model && model->pumpOnAlarmOutput;
}

void ApplyMachineModel(diag::MonitorContext& ctx)
{
    // The id comes back as a double and is compared by value with each int16 id, so an id that is
    // not a whole number matches no model.
    const double id = diag::scrubber::CustomerId(ctx.view.scrubber);
    for (const MachineModel& model : kModels) {
        if (id != model.customerId) continue;
        OutputTestState& own = Own(ctx);
        own.Caption = model.caption;
        own.Frame4.Caption = model.frame4Caption;
        // The three lamps and the two labels below follow one flag, so a model shows or hides them
        // together.
        for (std::size_t lamp :
             {LampIndex("Tract_Motor_Temp_SW"), LampIndex("Brush_Motor_temp_SW1"), LampIndex("Brush_Motor_temp_SW2")})
            own.lamps[lamp].Visible = model.temperatureSwitches;
        own.lampLabels[LampLabelIndex("Label3")].Visible = model.temperatureSwitches;
        own.lampLabels[LampLabelIndex("Label53")].Visible = model.temperatureSwitches;
        own.lampLabels[LampLabelIndex("Label12")].Left = model.label12Left;
        constexpr std::size_t pedals[] = {LampIndex("Accel_Pedal_X1"), LampIndex("Accel_Pedal_X2"),
                                          LampIndex("Accel_Pedal_X3")};
        // pedals[i] takes accelPedalLefts[i], so X1, X2 and X3 get the table's lefts in that
        // order.
        for (std::size_t i = 0; i < 3; ++i) own.lamps[pedals[i]].Left = model.accelPedalLefts[i];
        own.Customer_ID = model.customerId;
        // Only the first match is applied: a later row with the same id would never be reached.
        return;
    }
}

}  // namespace output_test
