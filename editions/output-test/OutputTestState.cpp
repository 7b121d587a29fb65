#include "editions/output-test/OutputTestState.h"

namespace output_test {

namespace {
template <std::size_t N, typename T>
T* ByName(const char* const (&names)[N], std::array<T, N>& items, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return &items[i];
    return nullptr;
}
}  // namespace

OutputTestState::OutputTestState()
{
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

OutputTestState& Own(diag::MonitorContext& ctx)
{
    return static_cast<OutputTestState&>(*ctx.extension);
}

}  // namespace output_test
