// Every control of the monitor window Form1 as a plain model.
#pragma once

#include "diag/monitor/crsepex/CrSepexView.h"
#include "diag/monitor/recorders/RecorderView.h"
#include "diag/monitor/scrubber/ScrubberView.h"
#include "ui/Model.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace diag {

// The controls of every build's window. Those only some windows have (the
// co-processor version boxes, the "Panel" button, the node list) are brought
// by their rows, which hold their models' first state; the core keeps them here
// by objectName, and a build whose window has none of a name has no model.
struct MonitorModel {
    // Status and identity row.
    ui::TextBox Text1;  // status
    ui::Label Label124{"Controller Code"}, Label3{"Total Parameter"};
    ui::Label Label9{"控制器软件版本"}, Label6{"控制器软件校验码"}, Label7{"控制器参数校验码"}, Label8{"STM8版本"};
    ui::TextBox Controller_ID, Total_Parameter, Firmware_Major, Firmware_Minor, Firmware_Minor_Minor;
    ui::TextBox Code_Checksum, EE_Checksum;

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

    // The models of the controls only some windows have, by objectName.
    std::map<std::string, ui::TextBox, std::less<>> boxes;
    std::map<std::string, ui::ListBox, std::less<>> lists;
    // Null: the window has no such control.
    ui::TextBox* Box(std::string_view name)
    {
        const auto it = boxes.find(name);
        return it == boxes.end() ? nullptr : &it->second;
    }
    ui::ListBox* List(std::string_view name)
    {
        const auto it = lists.find(name);
        return it == lists.end() ? nullptr : &it->second;
    }
    const ui::TextBox* Box(std::string_view name) const { return const_cast<MonitorModel*>(this)->Box(name); }
    const ui::ListBox* List(std::string_view name) const { return const_cast<MonitorModel*>(this)->List(name); }
    // The box's text, where the window has the box.
    void SetText(std::string_view box, std::string text)
    {
        if (ui::TextBox* b = Box(box)) b->Text = std::move(text);
    }

    ScrubberView scrubber;
    CrSepexView crsepex;
    recorders::RecorderView recorders;
};

}  // namespace diag
