// The main window "Wardex": the plain model of its controls and variables.
// Every frame of the window is here from the start, placed right of the
// visible width until the layout moves it in; the pages' rows are arrays
// that grow on demand and never shrink. Geometry in twips.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/link/Detection.h"
#include "host/views/FirmwarePanel.h"
#include "host/views/TransferPanel.h"
#include "ui/Model.h"

namespace host {

inline constexpr int kWardexWidth = 4450;
inline constexpr int kWardexLoadHeight = 7988;
// Left and top of the mode frame in place; frames out of place sit here.
inline constexpr int kModeFrameTop = 3910;
inline constexpr int kParkedLeft = 4700;
inline constexpr int kRepaintTickMs = 25;
inline constexpr int kUpdateParamRecords = 500;

// One record of Update_Param.rnd.
struct UpdateParamRecord {
    int32_t number = 0;
    std::string name;  // 21 single-byte characters
    std::string unit;  // 7 single-byte characters
};

// Four control arrays that share one index: the rows of a paged list.
struct ListRows {
    std::vector<ui::PlacedControl> number;  // label "11."
    std::vector<ui::PlacedControl> name;    // label
    std::vector<ui::PlacedControl> value;   // text box
    std::vector<ui::PlacedControl> unit;    // label
    int Count() const { return int(name.size()); }
};

// The setup-transfer and firmware-file controls are the panels' own models.
struct WardexModel : IdentityArea, TransferPanel, FirmwarePanel {
    WardexModel();

    ui::PlacedControl Window{"Velkor_Host_CAN", false, 0, 0, kWardexWidth, kWardexLoadHeight};
    ui::TextBox Version{"Velkor Host\r\nVersion 1.02\r\n"};

    // Setup page.
    ui::PlacedControl Update_frame{"Setup Variable              Value     Units", false, kParkedLeft, 0, 4265, 4230};
    ListRows setupRows;                     // Parameter_number, Parameter, Update_value, Unit
    std::vector<bool> Update_value_Edited;  // the boxes' edited flags
    ui::PlacedControl CMD_Prev{"Previous", false, 60, 3850, 1035, 315};
    ui::PlacedControl CMD_Next{"Next", false, 3210, 3850, 1035, 315};
    ui::PlacedControl Previous_B{"previous", false, 1200, 3850, 735, 255};
    ui::PlacedControl Next_B{"next", false, 2400, 3850, 735, 255};

    // Runtime page.
    ui::PlacedControl Runtime_mon_frame{"         RUNTIME MONITOR", false, kParkedLeft, 0, 4265, 1485};
    ListRows runtimeRows;  // Runtime_number, Runtime_name, Runtime_value, Runtime_Unit
    ui::PlacedControl Runtime_Prev{"Previous", false, 120, 3850, 1035, 315};
    ui::PlacedControl Runtime_Next{"Next", false, 3210, 3850, 1035, 315};

    // Error and hour-meter view.
    ui::PlacedControl Error_HourMeter_mon_FRM{" Auxilary Reads", false, kParkedLeft, 0, 4265, 5500};

    // Older runtime display, never moved in.
    ui::PlacedControl Runtime_mon_frame_old{"         RUNTIME MONITOR", true, kParkedLeft, 6000, 4265, 1600};
    std::array<ui::TextBox, 4> RT_D{};  // RT_D1..RT_D4
    std::array<ui::Label, 4> RT_L{{{"   1 - 4"}, {"   5 - 8"}, {"  9 - 12"}, {"13 - 16"}}};
    ui::OptionButton Option1{"Dec"};
    ui::OptionButton Option2{"Hex"};

    ui::TimerModel Timer2{10, false};  // repaint tick
    ui::FocusRequest Focus;

    // Window variables.
    int16_t ModeChanged = 0;
    int16_t UpdateFileNum = 0;
    int16_t box_focus = 0;
    int16_t tt1 = -1;  // last row of the list shown
    int16_t ProgressBarValue = 0;
    int16_t onscreen_index = 0;  // row last written
    int16_t validate_index = 0;  // row last edited
    int16_t EditUnlocked = 0;
    bool RuntimeRowsLoaded = false;                     // the runtime page build has laid out page 1
    std::vector<UpdateParamRecord> UpdateParamRecords;  // entries 1..500 at 0..499
};

// "Update_value(12)": the objectName of element i of an array.
std::string ElementName(const char* array, int index);

}  // namespace host
