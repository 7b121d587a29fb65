// The main window's logic without a window: its load, the repaint tick, the
// mode buttons, ShowModeScreen, the setup table and page, and the paging of
// both lists. It writes the model and the link values; the window copies the
// model into its widgets after each call.
//
// Where the other views attach:
//   - their controls: members of WardexModel inside their frame
//     (Error_HourMeter_mon_FRM, Runtime_mon_frame, EE_xfer_frame,
//     FW_xfer_frame), bound by the window's Attach hook;
//   - their engine states: Register* functions over (ProtocolEngine&,
//     WardexCore&), next to RegisterSetupStates;
//   - what ShowModeScreen and the load do for them: the steps below.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/link/ConfigValues.h"
#include "host/link/protocol/LinkSeams.h"
#include "host/views/ListLayout.h"
#include "host/views/WardexModel.h"

namespace host {

inline constexpr int kSetupRecords = 340;
inline constexpr const char* kUpdateParamFile = "Update_Param.rnd";
inline constexpr int kUpdateParamRecordSize = 32;

// The setup variables as shown: the display table, the row maps and the
// controller's lock code.
struct SetupTables {
    std::array<ParamRecord, kSetupRecords> SetupRows{};
    std::array<int32_t, kListRows> VisibleParamMap{};
    int SetupRowCount = 0;
    std::string ControllerLockCode;
    // The parameter number of each row of the page last built (the map of
    // the access level, without numbers that have no definition).
    std::vector<int32_t> RowIds;
};

// Reads up to 500 records of Update_Param.rnd in `folder`, creating the file
// empty when it is absent. False when it can neither be read nor created
// (the records are then empty; nothing depends on them).
bool ReadUpdateParamFile(const std::string& folder, std::vector<UpdateParamRecord>& records);

// The window caption and the first line of Version by access level; false
// for a level without its own (the design texts stay).
bool LevelTexts(const std::string& accessLevel, std::string& caption, std::string& versionLine,
                const WardexDesign& design = HostCommunicatorDesign());

class WardexCore {
public:
    WardexCore(HostLink& link, const LinkConfig& config, const WardexDesign& design = HostCommunicatorDesign());

    // The build's design (it lives as long as the program).
    const WardexDesign& design;
    WardexModel model;
    SetupTables setup;
    ListLayout setupList{model.setupRows, model.Update_frame, model.CMD_Prev,
                         model.CMD_Next,  model.Window,       design.setupColumns};
    ListLayout runtimeList{model.runtimeRows, model.Runtime_mon_frame, model.Runtime_Prev, model.Runtime_Next,
                           model.Window};
    // The folder of Update_Param.rnd (the working folder).
    std::string workingFolder = ".";

    // Extension points: steps the other views add to the load, to each
    // ShowModeScreen (with the code and whether the mode changed) and to
    // what a code outside this window's modes lays out.
    std::vector<std::function<void()>> loadSteps;
    std::vector<std::function<void(int16_t code, bool modeChanged)>> modeScreenSteps;

    void Form_Load();
    void Timer2_Timer();
    void Hide_debug_Click();
    void Update_mode_Click();
    void Runtime_mon_mode_Click();
    void EE_xfer_mode_Click();
    void Reprogram_button_Click();
    void ShowModeScreen();

    // The setup table and page.
    bool CopySetupTable();
    void ShowSetupPage();
    std::string SetupPageText() const;

    // Paging.
    void CMD_Next_Click();
    void CMD_Prev_Click();
    void Runtime_Next_Click();
    void Runtime_Prev_Click();
    void Previous_B_Click();
    void Next_B_Click();

    // The name of the variable on setup row `row` (for status texts), or "".
    std::string RowName(int row) const;

    HostLink& link;
    const LinkConfig& config;

private:
    bool Chinese() const { return config.Chinese(); }
    void Page(ListLayout& list, PageStep step);
    void ControllerPage(int step, int16_t focus);
    void Repaint();
    void PlaceInMode(ui::PlacedControl& frame) const;
};

}  // namespace host
