/*
 * Routes each heartbeat page frame by the build's PageRules. NoteNode writes payload bytes 0 and 1
 * to the debug boxes, stores byte 0 as Controller_Code and handles the first sighting of nodes 29
 * and 28. ShowChosenFrames then sets the group boxes of the first selected option. Finally the
 * frame goes to the page step of the first row whose node equals byte 0. The tables here are the
 * defaults that PageRules and other builds point at.
 */
#include "diag/monitor/heartbeat/HeartbeatPage.h"

#include "diag/monitor/MonitorBuild.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "protocol/Protocol.h"
#include "ui/NumberText.h"

namespace diag::heartbeat {

namespace {

// Nodes 41 and 43 share the scrubber step with 29; a frame from a node without a row is still
// noted but handed to no step.
constexpr NodePage kBaseNodePages[] = {
    {protocol::NodeSepex, SepexPage},
    {protocol::NodeScrubber, ScrubberPage},
    {protocol::NodeScrubber41, ScrubberPage},
    {protocol::NodeScrubber43, ScrubberPage},
};
// Only 28 and 29 are routed here, so frames from nodes 41 and 43 reach NoteNode and
// ShowChosenFrames and stop there.
constexpr NodePage kNode29NodePages[] = {
    {protocol::NodeSepex, SepexPage},
    {protocol::NodeScrubber, ScrubberPage},
};

// ShowGroups applies these pairs in order: the CR, scrubber and Frame5 groups get false, and the
// SepEx groups and Capture1 get true.
constexpr GroupStep kSepexGroups[] = {
    {&MonitorModel::CR1_HB_runtime_frame, false},
    {&MonitorModel::CR2_HB_runtime_frame, false},
    {&MonitorModel::SC_HB_runtime_frame, false},
    {&MonitorModel::SC_performance_frame, false},
    {&MonitorModel::Frame5, false},
    {&MonitorModel::Sepex_HB_runtime_frame, true},
    {&MonitorModel::Sepex_performance_frame, true},
    {&MonitorModel::Capture1, true},
};
// Same groups as kSepexGroups with the flags reversed: the scrubber groups get true and the SepEx
// groups false. Capture1 still gets true and Frame5, last, false.
constexpr GroupStep kScrubberGroupsWithCapture[] = {
    {&MonitorModel::CR1_HB_runtime_frame, false},
    {&MonitorModel::CR2_HB_runtime_frame, false},
    {&MonitorModel::Sepex_HB_runtime_frame, false},
    {&MonitorModel::Sepex_performance_frame, false},
    {&MonitorModel::SC_HB_runtime_frame, true},
    {&MonitorModel::SC_performance_frame, true},
    {&MonitorModel::Capture1, true},
    {&MonitorModel::Frame5, false},
};

}  // namespace

std::span<const NodePage> BaseNodePages()
{
    return kBaseNodePages;
}

std::span<const NodePage> Node29NodePages()
{
    return kNode29NodePages;
}

// Function-local static, so ScrubberOptionGroups() is called once and the returned span stays
// valid. The scrubber row comes first, so it wins when both options are set.
std::span<const OptionFrames> BaseFrameChoice()
{
    static const OptionFrames rows[] = {
        {&MonitorModel::Scrubber_select, ScrubberOptionGroups()},
        {&MonitorModel::Sepex_select, kSepexGroups},
    };
    return rows;
}

std::span<const OptionFrames> ScrubberFramesEitherWay()
{
    static const OptionFrames rows[] = {
        {&MonitorModel::Scrubber_select, ScrubberOptionGroups()},
        {&MonitorModel::Sepex_select, kScrubberGroupsWithCapture},
    };
    return rows;
}

// Only the scrubber part of the rules is passed on.
void ScrubberPage(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules)
{
    scrubber::HandleScrubberPage(ctx, frame, rules.scrubber);
}

void SepexPage(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules&)
{
    crsepex::HandleSepexPage(ctx, frame);
}

// The first row for the node decides, so a duplicate node row is never seen; no row, or a SepEx
// row, gives false.
bool IsScrubberNode(const PageRules& rules, int node)
{
    for (const NodePage& row : rules.nodes)
        if (row.node == node) return row.step == ScrubberPage;
    return false;
}

void NoteNode(MonitorContext& ctx, const CanFrameRecord& frame, const PageRules& rules)
{
    const uint8_t* d = frame.Payload;
    MonitorModel& m = ctx.view;
    connection::ConnectionState& conn = ctx.conn;
    DetectionState& detected = ctx.state.detected;

    m.Text16.Text.clear();
    m.Text17.Text = ui::text::HexText(d[0]);
    m.Text19.Text = ui::text::HexText(d[1]);
    // Decimal text of the node byte, e.g. node 28 gives "28". RequestCoProcessorVersion reads it
    // back as the request's node, and it is the entry pushed into Controller_Code_Array.
    conn.Controller_Code = ui::text::DecimalText(d[0]);

    // The detection flag makes this one-shot: later frames from node 29 leave the selection as it
    // is until the flag is cleared.
    if (d[0] == protocol::NodeScrubber && detected.SC_Detected == 0) {
        detected.SC_Detected = 1;
        m.Scrubber_select.Visible = true;
        SelectScrubber(m);
    }
    if (d[0] == protocol::NodeSepex && detected.Sepex_Detected == 0) {
        detected.Sepex_Detected = 1;
        // The list has no entry for it yet: the node is added at its end.
        if (ui::ListBox* list = m.List("Controller_Code_Array"); list && rules.listsSepex)
            list->List.push_back(conn.Controller_Code);
        m.Sepex_select.Visible = true;
        // A build hook replaces the default selection when set.
        if (rules.selectSepex)
            rules.selectSepex(ctx);
        else
            SelectSepex(m);
    }
}

void ShowChosenFrames(MonitorModel& m, const PageRules& rules)
{
    for (const OptionFrames& row : rules.frameChoice) {
        // Options are tested in the rules' order; the first with Value set wins, and with none set
        // no group box is touched.
        if (!(m.*row.option).Value) continue;
        ShowGroups(m, row.groups);
        return;
    }
}

void HandleHeartbeatPage(MonitorContext& ctx, const CanFrameRecord& frame)
{
    const PageRules& rules = ctx.build.pages.heartbeat;
    NoteNode(ctx, frame, rules);
    ShowChosenFrames(ctx.view, rules);
    // The step call's void result is returned only to leave the loop at the first matching row.
    const int node = frame.Payload[0];
    for (const NodePage& row : rules.nodes)
        if (row.node == node) return row.step(ctx, frame, rules);
}

}  // namespace diag::heartbeat
