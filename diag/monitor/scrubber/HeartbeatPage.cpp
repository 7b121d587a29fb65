// Handling of every heartbeat page frame (0x080): node and page bytes on the
// debug boxes, detection of the controllers, the group boxes of the selected
// controller, and for the scrubber controller its page image and displays.
#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/scrubber/ScrubberDecode.h"

namespace {

// The SepEx groups of the selected SepEx option (the scrubber option's groups
// are those its click sets).
void ShowSepexGroups(MonitorModel& m)
{
    for (ui::GroupBox* g : {&m.CR1_HB_runtime_frame, &m.CR2_HB_runtime_frame, &m.SC_HB_runtime_frame,
                            &m.SC_performance_frame, &m.Frame5})
        g->Visible = false;
    m.Sepex_HB_runtime_frame.Visible = true;
    m.Sepex_performance_frame.Visible = true;
    m.Capture1.Visible = true;
}

} // namespace

void MonitorCore::HandleHeartbeatPage(const CanFrameRecord& frame)
{
    const uint8_t* d = frame.Payload;

    m.Text16.Text.clear();
    m.Text17.Text = ui::text::HexText(d[0]);
    m.Text19.Text = ui::text::HexText(d[1]);
    conn.Controller_Code = ui::text::DecimalText(d[0]);

    if (d[0] == protocol::NodeScrubber && SC_Detected == 0) {
        SC_Detected = 1;
        m.Scrubber_select.Visible = true;
        SelectScrubber();
    }
    if (d[0] == protocol::NodeSepex && Sepex_Detected == 0) {
        Sepex_Detected = 1;
        m.Sepex_select.Visible = true;
        SelectSepex();
    }

    if (m.Scrubber_select.Value)
        Scrubber_select_Click();
    else if (m.Sepex_select.Value)
        ShowSepexGroups(m);

    const int node = d[0];
    if (node == scrubber::kSepexNode) {
        HandleSepexPage(frame);
        return;
    }
    if (!scrubber::IsScrubberNode(node)) return;

    if (Control_Panel_Allowed == 0) Control_Panel_Allowed = -1;

    // A page number outside 1..10 stores nothing; the displays then keep what
    // the last stored page showed.
    if (!scrubber::StorePage(scrubber, d)) return;

    auto& view = m.scrubber;
    scrubber::DecodeItems(scrubber, view);
    scrubber::ApplyCaptions(view);
    if (ApplyPanelLayout) ApplyPanelLayout();
    scrubber::DecodeDrainItems(scrubber, view);
    scrubber::ComputePerformance(view);
    scrubber::RefreshInputFlags(scrubber, view);
    scrubber::RefreshErrorFlagsAndSwitches(scrubber, view);
}
