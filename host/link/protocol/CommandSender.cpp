/*
 * Builds a command's frames from the link values and sends them. SendCommand first lets
 * HoldForAnswersOwed decide whether the request must wait for answers still owed; either way it
 * marks a reply as awaited. ResetReply clears the reply fields between exchanges. PollCommand only
 * records a poll in the trace and resets the reply wait.
 */
#include "host/link/protocol/CommandSender.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/AnswersOwed.h"
#include "host/link/protocol/CommandSet.h"
#include "protocol/Protocol.h"
#include "ui/Clock.h"
#include "ui/Seams.h"

namespace host {
namespace {

void NoteCommand(HostLink& link, int16_t command)
{
    LinkValues& v = link.values;
    link.debug.Debug_command.Text =
        command >= 0 && command < kCommandEntries ? v.CommandTable[size_t(command)].name : "";
    v.last_command = command;
}

}  // namespace

// Returns how many frames the adapter reported sent, counting a frame only when Transmit returns
// 1; a request held back returns 0.
int SendCommand(HostLink& link, int16_t command)
{
    LinkValues& v = link.values;
    NoteCommand(link, command);
    if (command == CmdEepromReadFirst) v.EepromLineCounter = 0;
    if (command == CmdReadSetup) v.ReadRequestIndex = v.ReadIndex;
    CommandFrames built = BuildCommandFrames(command, v, link.commands ? *link.commands : CommandRows());
    if (!built.debugStat.empty()) link.debug.Debug_Stat.Text = built.debugStat;
    if (built.tickMs > 0) link.SetTick(built.tickMs);

    // A request held back goes out from the engine's tick once the answers
    // owed to the one before are in; the reply wait starts now all the same.
    int taken = 0;
    if (!HoldForAnswersOwed(link, command, built)) {
        const connection::ConnectionState& c = link.conn;
        for (size_t k = 0; k < built.frames.size(); ++k) {
            // Frames after the first go out 1 ms apart.
            if (k > 0) ui::Pause(1);
            taken += link.adapter.Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &built.frames[k], 1) == 1;
        }
        link.debug.Outgoing.Text = protocol::HostSendLine(built.frames.empty() ? CanFrameRecord{} : built.frames[0]);
    }
    v.msg_wait = 0;
    v.ReplyCode = "80";
    v.CommandPending = kTrue;
    return taken;
}

void ResetReply(HostLink& link, int16_t r)
{
    LinkValues& v = link.values;
    // A zero in the connect state counts one more retry; any other value replaces the count.
    if (r == 0 && v.CommState == kConnectState)
        v.retry = AddCount(v.retry, 1);
    else
        v.retry = r;
    link.PumpEvents();
    // A closing form keeps its reply fields and tick as they are.
    if (v.FormClosing) return;
    v.ReplyCode.clear();
    v.RxBytes.fill("0");
    v.RxLineBytes.fill("0");
    link.SetTick(25);
}

void PollCommand(HostLink& link, int16_t command)
{
    LinkValues& v = link.values;
    NoteCommand(link, command);
    // Transmits nothing and sets no CommandPending, unlike SendCommand.
    int seconds = int(ui::CurrentClock().Now().second) % 60;
    link.debug.Outgoing.Text += PollTraceText(seconds, command);
    v.msg_wait = 0;
    v.ReplyCode = "80";
}

}  // namespace host
