// The error and hour-meter view: its controls, the handlers of its buttons
// and of "Read Error/ Hour Meters", and the error log it appends to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "host/link/RuntimeErrorStates.h"
#include "host/link/protocol/LinkSeams.h"
#include "host/views/RuntimeList.h"
#include "host/views/WardexCore.h"
#include "ui/Colours.h"
#include "ui/Model.h"

namespace host {

using ui::kRed;
using ui::kWhite;

struct ColouredTextBox {
    ui::TextBox box;
    uint32_t BackColor = kWhite;
};

// The controls inside the frame Error_HourMeter_mon_FRM of the main window.
struct ErrorHourMeterView {
    ui::TextBox Txt_Years{"0"}, Txt_Days{"0"}, Txt_Hours{"0"}, Txt_Minutes{"0"}, Txt_Seconds{"0"};
    std::array<ColouredTextBox, 8> Txt_error{};  // Txt_error1..8
    ui::PlacedControl CMD_Save{"Save", false};
    ui::PlacedControl CMD_Exit{"Exit"};
    ui::OptionButton Opt_Clear_Errors{"Clear Errors"};
    uint32_t HourMeters = 0;
    ErrorHourMeterView();
};

// The main window's side of the runtime and error states.
class AuxWindow : public RuntimeErrorWindow {
public:
    AuxWindow(WardexCore& w, const ConfigValues& config) : w_(w), config_(config) {}

    ErrorHourMeterView view;
    RuntimePass runtime;
    std::function<void(const std::string&)> armTransferButton;  // ArmTransferButton(caption)
    int runtimePasses = 0;

    void RuntimePassComplete() override;
    void SetModeChanged() override { w_.model.ModeChanged = kTrue; }
    void BlankOldRuntimeDisplay() override;
    void ErrorReadStarted() override;
    void SetProgressBarValue(int value) override { w_.model.ProgressBarValue = int16_t(value); }
    void HideTransferFrame() override { w_.model.EE_xfer_frame.Visible = false; }
    void ShowErrorView(const ErrorViewFill& fill) override;
    void ErrorsCleared() override;

    WardexCore& Window() { return w_; }

private:
    WardexCore& w_;
    const ConfigValues& config_;
};

// "Read Error/ Hour Meters" in the setup-transfer panel.
void Opt_Auxilary_Read_Click(AuxWindow& a);
// "Clear Errors": at level "2" the clear request; at "0", "1" and "3" a box
// that says it is not available, and the engine goes idle.
void Opt_Clear_Errors_Click(AuxWindow& a);
// "Exit": back to the connect state; the detection tick takes the bus again.
void CMD_Exit_Click(AuxWindow& a);

// "Save": appends one entry to the error log in folder. False when it could
// not be written (the user has been told, with the path and the reason).
bool CMD_Save_Click(const ErrorHourMeterView& view, const std::string& folder, bool chinese);
// The error log's path in folder.
std::string ErrorLogPath(const std::string& folder);

}  // namespace host
