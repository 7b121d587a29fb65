// What the output-test build has that no other build has: its window caption,
// its frames, the sixteen lamps, the Output Information boxes and the
// machine's customer id. The core owns one per window; the build's steps and
// handlers reach it through the context.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "diag/monitor/MonitorContext.h"
#include "editions/output-test/OutputCheck.h"
#include "ui/Model.h"

namespace output_test {

inline constexpr const char* kWindowCaption = "Florix Diagnostic Tool V1.7";
inline constexpr const char* kIdentityFrameCaption =
    "Controller General Information (Configuration Group: ZQCF3120-XXXX)";
// Lamp colours.
using ui::kBlue;
using ui::kGreen;
using ui::kRed;
using ui::kWhite;
using ui::kYellow;

// The lamps: ten of Input Check, then six of Dashboard Check.
inline constexpr const char* kLampNames[] = {"Seat_SW",
                                             "Dirty_Water_SW",
                                             "Clean_Water_SW",
                                             "Service_Pedal_SW",
                                             "Accel_Pedal_X1",
                                             "Accel_Pedal_X2",
                                             "Accel_Pedal_X3",
                                             "Tract_Motor_Temp_SW",
                                             "Brush_Motor_temp_SW1",
                                             "Brush_Motor_temp_SW2",
                                             "BEEPER_SW",
                                             "SQUEEGEE_SW",
                                             "ONE_KEY_SW",
                                             "Hydrel_SW",
                                             "VALVE_SW",
                                             "PRESSURE_SW"};
inline constexpr std::size_t kLampCount = std::size(kLampNames);

// The Output Information boxes, in the order the link loss blanks them.
inline constexpr const char* kOutputInformationNames[] = {
    "Text4",  "Text11", "Text20", "Text29", "Text31", "Text32", "Text33", "Text34", "Text35", "Text36",
    "Text37", "Text38", "Text39", "Text40", "Text41", "Text42", "Text43", "Text44", "Text45", "Text46",
    "Text47", "Text48", "Text49", "Text50", "Text51", "Text52", "Text53", "Text54", "Text55", "Text56"};
inline constexpr std::size_t kOutputInformationCount = std::size(kOutputInformationNames);

// The captions under the lamps: seven of Input Check (the machine model moves
// and hides some), then six of Dashboard Check.
inline constexpr const char* kLampLabelNames[] = {"Label8",  "Label9",  "Label10", "Label11", "Label3",
                                                  "Label53", "Label12", "Label13", "Label14", "Label18",
                                                  "Label15", "Label16", "Label17"};
inline constexpr std::size_t kLampLabelCount = std::size(kLampLabelNames);
inline constexpr std::size_t kInputCheckLampCount = 10, kInputCheckLabelCount = 7;

// Where a lamp, label or box of the lists above is kept, by name, when the program
// is compiled (in a constant table a name not in the list does not compile).
constexpr std::size_t LampIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kLampCount; ++i)
        if (name == kLampNames[i]) return i;
    throw "no such lamp";
}
constexpr std::size_t LampLabelIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kLampLabelCount; ++i)
        if (name == kLampLabelNames[i]) return i;
    throw "no such label";
}
constexpr std::size_t OutputInformationIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kOutputInformationCount; ++i)
        if (name == kOutputInformationNames[i]) return i;
    throw "no such box";
}

struct OutputTestState : diag::BuildExtension {
    std::string Caption = kWindowCaption;  // the window's caption
    int16_t Customer_ID = 0;

    ui::GroupBox Frame6{"CAN Information"};
    ui::GroupBox Frame4{kIdentityFrameCaption};
    ui::GroupBox Frame1{"Input Check"};
    ui::GroupBox Frame2{"Output Check (Diagnostic Test)"};
    ui::GroupBox Frame3{"Dashboard Check"};
    ui::GroupBox Frame7{"Output Information"};

    std::array<ui::Lamp, kLampCount> lamps;
    std::array<ui::TextBox, kOutputInformationCount> outputInformation;
    // Caption (Text), place in its frame and visibility of each lamp label.
    std::array<ui::PlacedControl, kLampLabelCount> lampLabels;
    // The output test of Frame2.
    OutputCheck check;

    // Set once the output has been seen drawing current; while set, its
    // "Open" box reads "0" (see CheckIndicators.h).
    struct OpenLatches {
        bool GOT_TRACT_CURRENT = false;
        bool GOT_BRUSH_DECK_CURRENT = false;
        bool GOT_SQUEEGEE_CURRENT = false;
    } latches;

    OutputTestState();

    ui::Lamp* Lamp(std::string_view name);
    ui::TextBox* OutputInformation(std::string_view name);
    ui::PlacedControl* LampLabel(std::string_view name);
    // The output test's state as the window's load leaves it.
    void ClearOutputTest() { check.ClearForLoad(); }
    // Leaves the diagnostic mode with every tested output off, as "DIAGNOSTIC
    // OFF" does; called before a step hides or disables Frame2 (BeforeFrame2Goes).
    void BeforeFrame2Hidden(diag::MonitorContext& ctx);
};

// The build's state of a monitor running this build.
OutputTestState& Own(diag::MonitorContext& ctx);

}  // namespace output_test
