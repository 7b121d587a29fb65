// Every control of the monitor window Form1 as a plain model.
#pragma once

#include "diag/monitor/crsepex/CrSepexView.h"
#include "diag/monitor/recorders/RecorderView.h"
#include "diag/monitor/scrubber/ScrubberView.h"
#include "ui/Model.h"

namespace diag {

// Controls that only some builds' windows have; the others leave them alone.
struct ExtraControls {
    ui::TextBox STM8_Ver;                // the co-processor version in one box
    ui::ListBox Controller_Code_Array;  // node codes of the controllers listed
};

struct MonitorModel {
    // Status and identity row.
    ui::TextBox Text1;  // status
    ui::Label Label124{"Controller Code"}, Label3{"Total Parameter"};
    ui::Label Label9{"控制器软件版本"}, Label6{"控制器软件校验码"}, Label7{"控制器参数校验码"}, Label8{"STM8版本"};
    ui::TextBox Controller_ID, Total_Parameter, Firmware_Major, Firmware_Minor, Firmware_Minor_Minor;
    ui::TextBox Code_Checksum, EE_Checksum, STM8_Major, STM8_Minor;
    ui::TextBox Control_Panel{"Panel", false, false};  // the "Panel" button: hidden and disabled

    // Hidden debug box.
    ui::TextBox Text3, Text5, Text16, Text6, Text7, Text21;
    // "Vehicle State" and "Error Code" boxes in the SepEx runtime group.
    ui::TextBox Text17, Text19;

    // Group boxes.
    ui::GroupBox SC_performance_frame{"Scrubber Controller Performance "};
    ui::GroupBox SC_HB_runtime_frame{"Scrubber Controller(ZQMT3120) HB Runtime Data"};
    ui::GroupBox Sepex_performance_frame{"SepEx Motor Performance Display"};
    ui::GroupBox Sepex_HB_runtime_frame{"SepEx HB Runtime Data"};
    ui::GroupBox Capture1{"SepEx Motor Performance Data Capture", false};
    ui::GroupBox Frame5{"Cycle Test"};
    ui::GroupBox CR1_HB_runtime_frame{"CR1 HB Runtime Data"};
    ui::GroupBox CR2_HB_runtime_frame{"CR2 HB Runtime Data"};
    ui::GroupBox Frame1{"New Propel Protection Debugging", false};
    ui::GroupBox Debugframe{"Debug Informaion"};
    ui::GroupBox Controller_select{"Controller Dectected"};

    // Selection state (the option buttons of the hidden group box).
    ui::OptionButton Sepex_select{"SepEx Motor Controller", true, true};
    ui::OptionButton CR1_select{"CR1 Motor Controller"};
    ui::OptionButton CR2_select{"CR2 Motor Controller"};
    ui::OptionButton Scrubber_select{"Scrubber Controller"};
    ui::OptionButton PM70A_select{"70A PM  Controller"};

    ExtraControls extra;

    ScrubberView scrubber;
    CrSepexView crsepex;
    recorders::RecorderView recorders;
};

}  // namespace diag
