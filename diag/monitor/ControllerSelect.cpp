/*
 * Switches which of the monitor model's group boxes are visible when a controller option is
 * chosen. The scrubber choice applies a table of member-pointer steps through ShowGroups, while
 * the SepEx choice sets its groups directly. SelectScrubber and SelectSepex set their own option,
 * clear the other four, then run the matching click, so choosing from code gives the same layout
 * as a user's click.
 */
#include "diag/monitor/ControllerSelect.h"

#include "diag/monitor/MonitorModel.h"

namespace diag {

void ShowGroups(MonitorModel& m, std::span<const GroupStep> steps)
{
    // Each step writes Visible through a pointer-to-member, so one table works on any
    // MonitorModel. If a group appears twice, the later step wins.
    for (const GroupStep& s : steps) (m.*s.group).Visible = s.shown;
}

std::span<const GroupStep> ScrubberOptionGroups()
{
    // The static constexpr array outlives the call, so the span handed back stays valid.
    static constexpr GroupStep steps[] = {
        {&MonitorModel::CR1_HB_runtime_frame, false},
        {&MonitorModel::CR2_HB_runtime_frame, false},
        {&MonitorModel::Sepex_HB_runtime_frame, false},
        {&MonitorModel::Sepex_performance_frame, false},
        {&MonitorModel::SC_HB_runtime_frame, true},
        {&MonitorModel::SC_performance_frame, true},
        {&MonitorModel::Frame5, false},
        {&MonitorModel::Capture1, false},
    };
    return steps;
}

void Scrubber_select_Click(MonitorModel& m)
{
    ShowGroups(m, ScrubberOptionGroups());
}

void Sepex_select_Click(MonitorModel& m)
{
    // Hidden, hidden, shown, shown: the scrubber groups give way to the SepEx ones.
    m.SC_HB_runtime_frame.Visible = false;
    m.SC_performance_frame.Visible = false;
    m.Sepex_HB_runtime_frame.Visible = true;
    m.Sepex_performance_frame.Visible = true;
    m.Capture1.Visible = true;
    // Unlike the scrubber table, this step also hides Frame1 and Debugframe, and it shows
    // Capture1.
    m.Frame1.Visible = false;
    m.CR1_HB_runtime_frame.Visible = false;
    m.CR2_HB_runtime_frame.Visible = false;
    m.Debugframe.Visible = false;
    m.Frame5.Visible = false;
}

void SelectScrubber(MonitorModel& m)
{
    m.Scrubber_select.Value = true;
    // The other options are cleared by hand before the click runs, so the model never holds two
    // selected options.
    for (ui::OptionButton* o : {&m.Sepex_select, &m.CR1_select, &m.CR2_select, &m.PM70A_select}) o->Value = false;
    Scrubber_select_Click(m);
}

void SelectSepex(MonitorModel& m)
{
    m.Sepex_select.Value = true;
    for (ui::OptionButton* o : {&m.Scrubber_select, &m.CR1_select, &m.CR2_select, &m.PM70A_select}) o->Value = false;
    Sepex_select_Click(m);
}

}  // namespace diag
