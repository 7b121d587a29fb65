/*
 * Handles two frame rows. A service reply becomes a line in the panel's command log, but only
 * while the log hook is set. A bus command is matched against the lamp table, and its Dashboard
 * Check lamp is lit in its row's colour or painted white.
 */
#include "editions/output-test/ServiceReplies.h"

#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelCore.h"
#include "editions/output-test/OutputTestState.h"

namespace output_test {

using diag::crsepex::SniffedCommand;
using diag::crsepex::SwitchRule;

void LogServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    // With no log hook the reply is dropped and nothing is logged.
    if (!ctx.hooks.PanelCommandLog) return;
    diag::AppendCommandLogLine(ctx.hooks.PanelCommandLog(), diag::identity::ServiceReplyLine(ctx, frame));
}

namespace {

// A lamp is lit in its row's colour while its command reads other than 0,
// white otherwise; a Fixed rule (value 1) always lights it.
struct CommandLamp {
    SniffedCommand command;
    std::size_t lamp;
    SwitchRule rule;
    uint32_t colour;
};

// Rows are searched in order and only the first match counts. The three pressure commands share
// PRESSURE_SW, so the last pressure command seen decides its colour.
constexpr CommandLamp kCommandLamps[] = {
    {SniffedCommand::Alarm, LampIndex("BEEPER_SW"), SwitchRule::OnWhenOneUnlessReversing, kGreen},
    {SniffedCommand::Vacuum, LampIndex("SQUEEGEE_SW"), SwitchRule::OnWhenOne, kGreen},
    {SniffedCommand::Brush, LampIndex("ONE_KEY_SW"), SwitchRule::OnWhenOne, kGreen},
    {SniffedCommand::Status, LampIndex("Hydrel_SW"), SwitchRule::OnWhenOne, kGreen},
    {SniffedCommand::Aux2, LampIndex("VALVE_SW"), SwitchRule::OnWhenAny, kGreen},
    {SniffedCommand::PressureLow, LampIndex("PRESSURE_SW"), SwitchRule::Fixed, kBlue},
    {SniffedCommand::PressureMid, LampIndex("PRESSURE_SW"), SwitchRule::Fixed, kYellow},
    {SniffedCommand::PressureHigh, LampIndex("PRESSURE_SW"), SwitchRule::Fixed, kRed},
};

}  // namespace

void ShowCommandLamps(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    const auto sniffed = diag::crsepex::MatchCommand(frame.Payload);
    if (!sniffed) return;
    for (const CommandLamp& row : kCommandLamps) {
        if (row.command != sniffed->command) continue;
        // The switch is read with the row's rule, the sniffed command, item 14's text and 1; any
        // nonzero result lights the lamp.
        const bool lit =
            diag::crsepex::ReadSwitch(row.rule, *sniffed, ctx.view.scrubber.SC_Receive_Data_T[14].Text, 1) != 0;
        Own(ctx).lamps[row.lamp].Light(lit ? row.colour : kWhite);
        // One frame sets one lamp at most, so the search stops here.
        return;
    }
}

}  // namespace output_test
