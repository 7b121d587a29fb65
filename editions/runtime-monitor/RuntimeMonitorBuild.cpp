#include "editions/runtime-monitor/RuntimeMonitorBuild.h"

#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/TickSteps.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "editions/runtime-monitor/ServiceReply.h"
#include "editions/runtime-monitor/WindowControls.h"
#include "protocol/Protocol.h"

namespace runtime_monitor {

using namespace diag;

namespace {

// The recorder's switch columns read "0" until a command is seen.
void ZeroSwitchStates(MonitorContext& ctx)
{
    auto& c = ctx.view.crsepex;
    for (std::optional<int>* s : {&c.BEEPER_SW, &c.SQUEEGEE_SW, &c.VALVE_SW, &c.PRESSURE_SW, &c.Hydrel_SW}) *s = 0;
    c.ONE_KEY_SW = 0;
}

// The shared keep-alive with this tool's line in Text21: a blank before every
// number, "Send:" or "发送:" by the language.
void SendKeepAlive(MonitorContext& ctx)
{
    identity::SendKeepAlive(ctx);
    ctx.view.Text21.Text = protocol::RuntimeKeepAliveLine(protocol::KeepAliveFrame(), ctx.conn.ChineseTexts == 1);
}

}  // namespace

const MonitorBuild& RuntimeMonitorBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "runtime";
        b.tick.periodMs = 10;
        // No SendFailed in a build without a panel: the buffer is cleared after every receive.
        b.tick.steps = AskingFromTheStartTick({"clear", ClearAlways});
        b.tick.dispatch = AskingFromTheStartDispatch(runtime_monitor::HandleServiceReply);
        // The base's nodes; with the SepEx option the scrubber groups stay on
        // screen; the SepEx controller's first detection lists "28"; the
        // English builds' water-flow customers, no panel steps.
        b.pages.heartbeat = {
            .frameChoice = heartbeat::ScrubberFramesEitherWay(),
            .listsSepex = true,
            .scrubber = {.waterFlowCustomers = WaterFlowCaptionCustomerIds(), .panelSteps = false},
        };
        // The alarm sets BEEPER_SW while the machine is not reversing.
        static const auto sniffer = crsepex::WithRule(crsepex::BaseSnifferRows(), crsepex::SniffedCommand::Alarm,
                                                      crsepex::SwitchRule::OnWhenOneUnlessReversing);
        b.pages.sniffer = sniffer;
        b.life.load = ZeroSwitchStates;
        b.window.timers = {KeepAliveTimerRow(SendKeepAlive)};
        b.recorders = recorders::LayoutCRecorderLayouts();
        // No panel window (panel left null).
        b.window.addControls = AddWindowControls;
        // The co-processor version in one box, and the node list.
        b.window.rows = With(Without(BaseWindowRows(), {"Control_Panel", "Firmware_Minor_Minor", "STM8_Major",
                                                        "Label10", "STM8_Minor", "Label9", "Frame1"}),
                             {CoProcessorVersionRow(), NodeListRow(4560, 1440)});
        // The labels keep their roles under other names: Label3 is the firmware
        // label, Label5 "Total Parameter", Label4 the "." between the two digits.
        b.window.overrides = {
            {"Label3", "控制器软件版本", TwipsPlace{5640, 195, 1455, 255}},
            {"Label5", "Total Parameter", TwipsPlace{3240, 480, 1455, 255}},
            {"Label4", ".", TwipsPlace{7440, 120, 120, 285}},
            {"SC3120Label(96)", "STEP BRAKE BUF", std::nullopt},
            {"sc_input_flag3(0)", std::nullopt, TwipsPlace{6720, 6240}},
        };
        b.window.englishCaptions = {
            {&MonitorModel::Label3, "Controller Ver"},
            {&MonitorModel::Label6, "Code Checksum"},
            {&MonitorModel::Label7, "EEPROM Checksum"},
            {&MonitorModel::Label8, "STM8 Ver"},
        };
        return b;
    }();
    return build;
}

}  // namespace runtime_monitor
