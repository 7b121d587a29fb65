#include "editions/output-test/ServiceReplies.h"

#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelCore.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "ui/NumberText.h"

namespace output_test {

using diag::crsepex::SniffedCommand;

void LogServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    if (!ctx.hooks.PanelCommandLog) return;
    diag::AppendCommandLogLine(ctx.hooks.PanelCommandLog(), diag::identity::ServiceReplyLine(ctx, frame));
}

namespace {

enum class LampRule {
    OnWhenOne,                // green when D4 is 1, else white
    OnWhenOneUnlessReversing, // the same, but white while item 14 reads 2
    OnWhenAny,                // green when D4 is 1 or more, else white
    Fixed,                    // always the row's colour
};

struct CommandLamp {
    SniffedCommand command;
    std::size_t lamp;
    LampRule rule;
    uint32_t colour;
};

constexpr CommandLamp kCommandLamps[] = {
    {SniffedCommand::Alarm, LampIndex("BEEPER_SW"), LampRule::OnWhenOneUnlessReversing, kGreen},
    {SniffedCommand::Vacuum, LampIndex("SQUEEGEE_SW"), LampRule::OnWhenOne, kGreen},
    {SniffedCommand::Brush, LampIndex("ONE_KEY_SW"), LampRule::OnWhenOne, kGreen},
    {SniffedCommand::Status, LampIndex("Hydrel_SW"), LampRule::OnWhenOne, kGreen},
    {SniffedCommand::Aux2, LampIndex("VALVE_SW"), LampRule::OnWhenAny, kGreen},
    {SniffedCommand::PressureLow, LampIndex("PRESSURE_SW"), LampRule::Fixed, kBlue},
    {SniffedCommand::PressureMid, LampIndex("PRESSURE_SW"), LampRule::Fixed, kYellow},
    {SniffedCommand::PressureHigh, LampIndex("PRESSURE_SW"), LampRule::Fixed, kRed},
};

}  // namespace

void ShowCommandLamps(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    const auto sniffed = diag::crsepex::MatchCommand(frame.Payload);
    if (!sniffed) return;
    for (const CommandLamp& row : kCommandLamps) {
        if (row.command != sniffed->command) continue;
        bool lit = true;
        switch (row.rule) {
        case LampRule::OnWhenOne: lit = sniffed->value == 1; break;
        case LampRule::OnWhenOneUnlessReversing:
            lit = sniffed->value == 1 &&
                  ui::text::ReadBoxValue(ctx.view.scrubber.SC_Receive_Data_T[14].Text) != 2;
            break;
        case LampRule::OnWhenAny: lit = sniffed->value >= 1; break;
        case LampRule::Fixed: break;
        }
        Own(ctx).lamps[row.lamp].Light(lit ? row.colour : kWhite);
        return;
    }
}

}  // namespace output_test
