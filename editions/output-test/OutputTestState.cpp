/*
 * Gives the output-test build's own state its lamps, lamp labels and output information boxes,
 * placed and captioned as designed, and finds them by name. The constructor walks two lamp tables
 * and two label tables, where each frame fixes its own top and size, then hides the Scrub Motor
 * Temp label and the two brush motor lamps and writes "0" into three boxes. Each lookup passes a
 * name array and its item array to ByName. Own reaches this state through a context's extension.
 */
#include "editions/output-test/OutputTestState.h"

#include <tuple>

namespace output_test {

namespace {
// N is deduced from both arrays, so they must have the same length, and index i names item i. The
// search is linear and the first match wins. A name that is not listed gives nullptr.
template <std::size_t N, typename T>
T* ByName(const char* const (&names)[N], std::array<T, N>& items, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return &items[i];
    return nullptr;
}

// Design places in twips inside the lamp's frame.
struct LampDesign {
    const char* name;
    int left;
};
// Input Check: 525 x 615 at top 480; Dashboard Check: 615 x 615 at top 600.
constexpr LampDesign kInputLamps[] = {{"Seat_SW", 240},
                                      {"Dirty_Water_SW", 1260},
                                      {"Clean_Water_SW", 2280},
                                      {"Service_Pedal_SW", 3300},
                                      {"Accel_Pedal_X1", 5400},
                                      {"Accel_Pedal_X2", 6000},
                                      {"Accel_Pedal_X3", 6600},
                                      {"Tract_Motor_Temp_SW", 4320},
                                      {"Brush_Motor_temp_SW1", 5400},
                                      {"Brush_Motor_temp_SW2", 6120}};
constexpr LampDesign kDashboardLamps[] = {{"BEEPER_SW", 360},  {"SQUEEGEE_SW", 3480}, {"ONE_KEY_SW", 1920},
                                          {"Hydrel_SW", 8160}, {"VALVE_SW", 5280},    {"PRESSURE_SW", 6600}};

struct LabelDesign {
    const char* name;
    const char* caption;
    int left, width;
};
// Under the lamps: Input Check at top 1200, two lines; Dashboard Check at top 1440.
constexpr LabelDesign kInputLabels[] = {{"Label8", "Seat SW", 0, 1000},
                                        {"Label9", "Dirty Water SW", 1020, 1000},
                                        {"Label10", "Clean Water SW", 2040, 1000},
                                        {"Label11", "Service Pedal", 3060, 1000},
                                        {"Label3", "Propel Motor Temp SW", 4080, 1000},
                                        {"Label53", "Scrub Motor Temp SW", 5640, 1000},
                                        {"Label12", "Accel Pedal", 5760, 1000}};
constexpr LabelDesign kDashboardLabels[] = {
    {"Label13", "BEEPER SW", 20, 1300},     {"Label14", "ONE KEY    SW", 1580, 1300},
    {"Label18", "SQUEGEE  SW", 3140, 1300}, {"Label15", "VALVE SW", 4940, 1300},
    {"Label16", "PRESSURE SW", 6260, 1300}, {"Label17", "Hydrel   SW", 7820, 1300}};

}  // namespace

OutputTestState::OutputTestState()
{
    for (const LampDesign& d : kInputLamps) {
        // The lookup's result is used without a check, so every name in these tables must be one
        // of the lamp names.
        ui::Lamp& lamp = *Lamp(d.name);
        // Each input lamp takes only its left from the table, for example Seat_SW at 240, 480
        // down, 525 wide and 615 high.
        std::tie(lamp.Left, lamp.Top, lamp.Width, lamp.Height) = std::tuple(d.left, 480, 525, 615);
    }
    for (const LampDesign& d : kDashboardLamps) {
        ui::Lamp& lamp = *Lamp(d.name);
        // Dashboard lamps are square, 615 x 615, and sit 600 down in their frame.
        std::tie(lamp.Left, lamp.Top, lamp.Width, lamp.Height) = std::tuple(d.left, 600, 615, 615);
    }
    for (const LabelDesign& d : kInputLabels) {
        ui::PlacedControl& label = *LampLabel(d.name);
        label.Text = d.caption;
        // Input labels are 450 high so that their captions can wrap onto two lines.
        std::tie(label.Left, label.Top, label.Width, label.Height) = std::tuple(d.left, 1200, d.width, 450);
    }
    for (const LabelDesign& d : kDashboardLabels) {
        ui::PlacedControl& label = *LampLabel(d.name);
        label.Text = d.caption;
        std::tie(label.Left, label.Top, label.Width, label.Height) = std::tuple(d.left, 1440, d.width, 255);
    }
    // This label belongs with the brush motor lamps that are hidden below, so the start layout
    // hides all three.
    LampLabel("Label53")->Visible = false;
    // "0" at design in three of the boxes.
    for (const char* name : {"Text11", "Text37", "Text40"}) OutputInformation(name)->Text = std::string(1, '0');
    // The start layout has no brush motor temperature switches.
    for (const char* name : {"Brush_Motor_temp_SW1", "Brush_Motor_temp_SW2"}) Lamp(name)->Visible = false;
}

ui::Lamp* OutputTestState::Lamp(std::string_view name)
{
    return ByName(kLampNames, lamps, name);
}

ui::TextBox* OutputTestState::OutputInformation(std::string_view name)
{
    return ByName(kOutputInformationNames, outputInformation, name);
}

ui::PlacedControl* OutputTestState::LampLabel(std::string_view name)
{
    return ByName(kLampLabelNames, lampLabels, name);
}

OutputTestState& Own(diag::MonitorContext& ctx)
{
    // The build's extension factory creates an OutputTestState, so the cast holds only for
    // contexts made by that build.
    return static_cast<OutputTestState&>(*ctx.extension);
}

}  // namespace output_test
