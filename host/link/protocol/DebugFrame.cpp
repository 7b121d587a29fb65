#include "host/link/protocol/DebugFrame.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/EngineStates.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

void dbg_Resend_Click(HostLink& link)
{
    LinkValues& v = link.values;
    DebugFrameModel& d = link.debug;
    ResetReply(link, v.retry);
    SendCommand(link, v.last_command);
    link.PumpEvents();
    if (v.FormClosing) return;
    if (!d.Hide_debug.Value)
        d.Debug_Stat.Text +=
            "State = " + ui::text::DecimalText(v.CommState) + " Manual Command sent" + d.Debug_command.Text;
    d.dbg_response.Text = "Command sent";
    d.Debug_timer_Enabled = false;
    d.Debug_timer_Enabled = true;
    ++d.Debug_timer_Restarts;
}

void Output_OFF_Click(HostLink& link)
{
    DebugFrameModel& d = link.debug;
    d.dbg_response.Text.clear();
    d.response_dbg.Caption.clear();
    d.Outgoing.Text.clear();
    d.dbg_Field_change_lbl.Caption.clear();
    d.Debug_raw.Text.clear();
    d.Debug_Stat.Text.clear();
    d.info_1.Text.clear();
    d.info_2.Text.clear();
}

void Connect_cb_Click(HostLink& link)
{
    link.values.CommState = ST_CONNECT;
}

namespace {

// The page number a text reads as: leading blanks, then decimal digits; a
// text that does not start with a number reads as 0.
long long PageNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    long long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1'000'000'000) n = n * 10 + (text[i++] - '0');
    return negative ? -n : n;
}

}  // namespace

void Poll_cb_Click(HostLink& link)
{
    DebugFrameModel& d = link.debug;
    // A text that is not a number counts as 0, like the empty text.
    if (PageNumber(d.Update_page_box.Text) == 0) d.Update_page_box.Text = "1";
    link.values.update_page = d.Update_page_box.Text;
    PollCommand(link, CmdReadSetup);
    link.SetTick(25);
    link.values.CommState = ST_UPDATE_POLL;
}

void Pause_Click(HostLink&) {}
void Debug_timer_Timer(HostLink&) {}

void MainWindowUnload(HostLink& link)
{
    LinkValues& v = link.values;
    if (v.FormClosing) return;
    if (link.parts.engineTimer) link.parts.engineTimer->Stop();
    if (link.parts.repaintTimer) link.parts.repaintTimer->Stop();
    connection::ConnectionState& c = link.conn;
    connection::ClearQueue(v.heard, link.adapter, c);
    v.FormClosing = kTrue;
    connection::CloseAdapterIfOpen(c, link.adapter);
    // Unfinished where a step of the close said so (a setup write cut short).
    ui::EndProgram(connection::EndStatus());
}

}  // namespace host
