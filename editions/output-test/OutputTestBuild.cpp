#include "editions/output-test/OutputTestBuild.h"

#include "diag/monitor/ControllerSelect.h"
#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "editions/output-test/CheckIndicators.h"
#include "editions/output-test/MachineModels.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestState.h"
#include "editions/output-test/OutputTestWindow.h"
#include "editions/output-test/PanelProfile.h"
#include "editions/output-test/PendingOff.h"
#include "editions/output-test/Recorders.h"
#include "editions/output-test/ServiceReplies.h"
#include "protocol/Protocol.h"

namespace output_test {

using namespace diag;

void HandleIdentityReply(MonitorContext& ctx, const CanFrameRecord& f)
{
    identity::ShowIdentityReply(ctx, f);
    // Only a reply with an EEPROM checksum counts as the controller's identity.
    if (f.Payload[5] != 0 || f.Payload[6] != 0) ctx.state.identity.GOT_VERSION = 1;
}

namespace {

// The frames a selection switches, in the handler's order (T shown, F hidden).
struct FrameStep {
    ui::GroupBox* frame;
    bool shown;
};

void Apply(std::initializer_list<FrameStep> steps)
{
    for (const FrameStep& s : steps) s.frame->Visible = s.shown;
}

// The SepEx controller's first page selects its option; its handling runs
// only when that changes the selection.
void SelectSepex(MonitorContext& ctx)
{
    MonitorModel& m = ctx.view;
    const bool changed = !m.Sepex_select.Value;
    m.Sepex_select.Value = true;
    for (ui::OptionButton* o : {&m.Scrubber_select, &m.CR1_select, &m.CR2_select, &m.PM70A_select}) o->Value = false;
    if (changed) OptionSelected(ctx, Option::Sepex);
}

// An option selected other than by the tick (the options' frame is hidden, so
// only an accessibility client can): its handling, by name.
void SelectedByUser(MonitorContext& ctx, std::string_view option)
{
    static constexpr std::pair<std::string_view, Option> kOptions[] = {{"CR1_select", Option::CR1},
                                                                       {"CR2_select", Option::CR2},
                                                                       {"PM70A_select", Option::PM70A},
                                                                       {"Sepex_select", Option::Sepex}};
    for (const auto& [name, o] : kOptions)
        if (name == option) OptionSelected(ctx, o);
}

// The shared heartbeat page, and where a scrubber page stands in the
// adapter's order (PendingOff.h reads only pages after its Off frames).
void HandlePage(MonitorContext& ctx, const CanFrameRecord& frame)
{
    heartbeat::HandleHeartbeatPage(ctx, frame);
    NotePage(ctx, frame);
}

void Load(MonitorContext& ctx)
{
    Own(ctx).ClearOutputTest();
    // The link-loss count starts here: the first 20 empty ticks change nothing.
    ctx.state.link.no_data = 0;
    ctx.state.link.no_data_count = 0;
    ctx.state.identity.GOT_VERSION = 0;
}

}  // namespace

void OptionSelected(MonitorContext& ctx, Option option)
{
    OutputTestState& own = Own(ctx);
    MonitorModel& m = ctx.view;
    if (option == Option::PM70A || option == Option::Sepex) BeforeFrame2Goes(ctx);
    switch (option) {
    case Option::CR1:
        Apply({{&own.Frame4, true}, {&own.Frame3, false}, {&own.Frame6, false}, {&m.Capture1, false}});
        break;
    case Option::CR2:
        Apply({{&own.Frame4, false}, {&own.Frame3, true}, {&own.Frame6, false}, {&m.Capture1, false}});
        break;
    case Option::PM70A:
        Apply({{&own.Frame4, false},
               {&own.Frame3, false},
               {&own.Frame6, false},
               {&m.Capture1, false},
               {&own.Frame1, false},
               {&own.Frame2, false},
               {&own.Frame7, false},
               {&m.Frame5, false}});
        break;
    case Option::Sepex:
        Apply({{&own.Frame4, false},
               {&own.Frame3, false},
               {&own.Frame6, true},
               {&m.Capture1, true},
               {&own.Frame1, false},
               {&own.Frame2, false},
               {&own.Frame7, false},
               {&m.Frame5, false}});
        break;
    }
}

void LinkLost(MonitorContext& ctx)
{
    OutputTestState& own = Own(ctx);
    auto& sc = ctx.view.scrubber;
    identity::ForgetIdentity(ctx);
    sc.SC_Direction.Text.clear();
    own.Customer_ID = 0;
    MachineLost(ctx);
    own.Frame4.Caption = kIdentityFrameCaption;
    own.Caption = kWindowCaption;
    for (std::size_t i : {1, 2, 7, 8}) sc.SC_Performance[i].Text.clear();
    for (ui::TextBox& box : own.outputInformation) box.Text.clear();
    for (std::size_t i = 0; i <= 40; ++i) sc.SC_Receive_Data_T[i].Text.clear();
    // The next machine's open actuators show again.
    ClearOpenLatches(ctx);
    for (int pass = 0; pass < 60; ++pass) {
        for (ui::Lamp& lamp : own.lamps) lamp.Light(kWhite);
        diag::ClearReceived(ctx);
    }
}

const MonitorBuild& OutputTestBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "output test";
        b.tick.periodMs = 5;
        b.tick.steps = {
            {"hide undetected options", HideUndetectedOptions},
            {"identity query", identity::RequestIdentityWhileUnknown},
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"link loss", HandleLinkLoss},
            {"output test link watch", WatchLink},
            {"display refresh", RefreshDisplay},
        };
        b.tick.dispatch.entries = {
            {protocol::IdIdentityReply, output_test::HandleIdentityReply},
            {protocol::IdIdentityExtra, identity::ShowIdentityExtra},
            {protocol::IdCrPage, crsepex::HandleCrPage},
            {protocol::IdCr372, nullptr},
            {protocol::IdCr371, nullptr},
            {protocol::IdHeartbeatPage, HandlePage},
            {protocol::IdServiceReply, nullptr, LogServiceReply},
            {protocol::IdPanelCommand, ShowCommandLamps},
        };
        b.tick.dispatch.everyFrame = UpdateCheckIndicators;
        b.tick.linkLossAfterTicks = 20;
        // The sequencer's presses keep the tick from running: the silence
        // counts by its time as well, and the presses look in between.
        b.tick.linkLossByTime = true;
        b.tick.linkLost = LinkLost;
        // The claims about the machine (outputs switched off) rest on the
        // scrubber controller's own frames.
        b.tick.watched = ScrubberControllerFrames();
        b.tick.versionRequestPauseMs = 200;
        // Node 29 alone; with the SepEx option the scrubber frames stay on
        // screen; the SepEx controller's first detection lists "28" and
        // selects its option by this build's rule; the scrubber page with
        // "MID" for every other direction code and the machine model's
        // captions after the shared ones.
        b.pages.heartbeat = {
            .nodes = heartbeat::Node29NodePages(),
            .frameChoice = heartbeat::ScrubberFramesEitherWay(),
            .listsSepex = true,
            .selectSepex = SelectSepex,
            .scrubber = {.waterFlowCustomers = std::nullopt,
                         .panelSteps = false,
                         .midForOtherDirections = true,
                         .afterCaptions = ApplyMachineModel},
        };
        b.pages.replyPrefix = ReplyPrefix::Chinese;
        b.recorders = recorders::LayoutDRecorderLayouts();
        b.panel = &OutputTestPanelProfile();
        b.life.load = Load;
        b.life.beforeClose = CloseStep;
        b.life.beforeSuspend = BeforeSuspend;
        b.life.extension = [] { return std::unique_ptr<BuildExtension>(new OutputTestState); };
        b.window = OutputTestWindowDesign();
        b.life.optionSelected = SelectedByUser;
        return b;
    }();
    return build;
}

}  // namespace output_test
