// Handling of every heartbeat page frame (0x080): node and page bytes on the
// debug boxes, detection of the controllers, the group boxes of the selected
// controller, and for the scrubber controller its page image and displays.
#include "diag/monitor/scrubber/HeartbeatPage.h"

#include <algorithm>

#include "diag/monitor/ControllerSelect.h"
#include "diag/monitor/CustomerRules.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/scrubber/ScrubberDecode.h"
#include "ui/NumberText.h"

namespace diag::scrubber {

namespace {

// The SepEx groups of the selected SepEx option (the scrubber option's groups
// are those its click sets).
void ShowSepexGroups(MonitorModel& m)
{
    for (ui::GroupBox* g :
         {&m.CR1_HB_runtime_frame, &m.CR2_HB_runtime_frame, &m.SC_HB_runtime_frame, &m.SC_performance_frame, &m.Frame5})
        g->Visible = false;
    m.Sepex_HB_runtime_frame.Visible = true;
    m.Sepex_performance_frame.Visible = true;
    m.Capture1.Visible = true;
}

constexpr int kBaseScrubberNodes[] = {protocol::NodeScrubber, protocol::NodeScrubber41, protocol::NodeScrubber43};

}  // namespace

const PageRules& BasePageRules()
{
    static const PageRules rules{
        .scrubberNodes = kBaseScrubberNodes,
        .waterFlowCustomers = diag::WaterFlowCustomerIds(),
        .panelSteps = true,
        .listsSepex = false,
    };
    return rules;
}

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    HandleHeartbeatPage(ctx, frame, BasePageRules());
}

void HandleHeartbeatPage(diag::MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules)
{
    const uint8_t* d = frame.Payload;
    MonitorModel& m = ctx.view;
    connection::ConnectionState& conn = ctx.conn;
    DetectionState& detected = ctx.state.detected;

    m.Text16.Text.clear();
    m.Text17.Text = ui::text::HexText(d[0]);
    m.Text19.Text = ui::text::HexText(d[1]);
    conn.Controller_Code = ui::text::DecimalText(d[0]);

    if (d[0] == protocol::NodeScrubber && detected.SC_Detected == 0) {
        detected.SC_Detected = 1;
        m.Scrubber_select.Visible = true;
        diag::SelectScrubber(m);
    }
    if (d[0] == protocol::NodeSepex && detected.Sepex_Detected == 0) {
        detected.Sepex_Detected = 1;
        // The list has no entry for it yet: the node is added at its end.
        if (rules.listsSepex) m.extra.Controller_Code_Array.List.push_back(conn.Controller_Code);
        m.Sepex_select.Visible = true;
        if (rules.selectSepex)
            rules.selectSepex(ctx);
        else
            diag::SelectSepex(m);
    }

    if (m.Scrubber_select.Value)
        (rules.scrubberFrames ? rules.scrubberFrames : diag::Scrubber_select_Click)(m);
    else if (m.Sepex_select.Value)
        (rules.sepexFrames ? rules.sepexFrames : ShowSepexGroups)(m);

    const int node = d[0];
    if (node == kSepexNode) {
        crsepex::HandleSepexPage(ctx, frame);
        return;
    }
    if (std::find(rules.scrubberNodes.begin(), rules.scrubberNodes.end(), node) == rules.scrubberNodes.end()) return;

    if (rules.panelSteps) {
        int16_t& allowed = ctx.state.panel.Control_Panel_Allowed;
        if (allowed == 0) allowed = -1;
    }

    // A page number outside 1..10 stores nothing; the displays then keep what
    // the last stored page showed.
    ScrubberState& state = ctx.state.scrubber;
    if (!StorePage(state, d)) return;

    auto& view = m.scrubber;
    DecodeItems(state, view, rules.midForOtherDirections);
    ApplyCaptions(view, rules.waterFlowCustomers);
    if (rules.afterCaptions) rules.afterCaptions(ctx);
    if (rules.panelSteps && ctx.hooks.ApplyPanelLayout) ctx.hooks.ApplyPanelLayout();
    DecodeDrainItems(state, view);
    ComputePerformance(view);
    RefreshInputFlags(state, view);
    RefreshErrorFlagsAndSwitches(state, view);
}

}  // namespace diag::scrubber