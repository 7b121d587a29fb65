/*
 * Handles the identity and service-reply frames and the tick steps that ask for them. Two flags
 * gate the requests: GOT_VERSION and GOT_STM8_VER. Handlers set them when a reply arrives, and
 * tick steps keep sending until they are set; the co-processor steps also set theirs after
 * CoProcessorTries sends. ForgetIdentity clears both, so requests start again. Each send builds
 * one frame, transmits it on the connection's device type and channel, and then pauses.
 */
#include "diag/monitor/identity/IdentityFrames.h"

#include <string>

#include "protocol/Protocol.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace diag::identity {

using ui::text::DecimalText;
using ui::text::HexText;

void HandleIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    // The flag is set before showing, so the next tick stops sending version requests.
    ctx.state.identity.GOT_VERSION = 1;
    ShowIdentityReply(ctx, f);
}

void ShowIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    MonitorModel& m = ctx.view;
    // The same byte in decimal and in hex, e.g. 28 gives "28(0x" plus its hex and ")".
    m.Controller_ID.Text = DecimalText(d[0]) + "(0x" + HexText(d[0]) + ")";
    m.Firmware_Major.Text = DecimalText(d[1]);
    m.Firmware_Minor.Text = DecimalText(d[2]);
    // Two bytes, high first, each written two hex digits wide; bytes 0x12 and 0x03 give "0x1203".
    m.Code_Checksum.Text = "0x" + HexText(d[3], 2) + HexText(d[4], 2);
    m.EE_Checksum.Text = "0x" + HexText(d[5], 2) + HexText(d[6], 2);
    m.Total_Parameter.Text = DecimalText(d[7]);
}

void HandleIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    ctx.state.identity.GOT_VERSION = 1;
    ShowIdentityExtra(ctx, f);
}

void ShowIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    // Only payload byte 4 of this frame is used.
    ctx.view.Firmware_Minor_Minor.Text = DecimalText(f.Payload[4]);
}

void DecodeServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    CoProcessorQueryState& co = ctx.state.coprocessor;
    // Only the co-processor version reply is decoded; any other service reply is left to
    // LogServiceReply.
    if (d[1] == protocol::ServiceGroup && d[2] == protocol::ServiceCoprocessorVersion) {
        co.stm8_ver_major = 1;
        // Major is fixed at 1; minor is bytes 3 and 4 big-endian, so 0x01 and 0x02 give 258.
        co.stm8_ver_minor = uint16_t(d[3] * 256 + d[4]);
        // A zero minor is not taken as an answer, so the requests go on until the retry limit.
        if (co.stm8_ver_minor > 0) {
            co.GOT_STM8_VER = 1;
            ctx.view.SetText("STM8_Major", DecimalText(co.stm8_ver_major));
            ctx.view.SetText("STM8_Minor", DecimalText(co.stm8_ver_minor));
        }
    }
}

std::string ServiceReplyLine(const diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    // Chinese text is used when either the build fixes it or the connection's flag is 1.
    const bool chinese = ctx.build.pages.replyPrefix == diag::ReplyPrefix::Chinese || ctx.conn.ChineseTexts == 1;
    return protocol::ServiceReplyLine(f, chinese);
}

void LogServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    if (ctx.hooks.AppendPanelLog) ctx.hooks.AppendPanelLog(ServiceReplyLine(ctx, f));
}

void RequestIdentity(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass&)
{
    // Waits for link data (no_data 0) and stops once any identity frame arrived.
    if (ctx.state.identity.GOT_VERSION == 0 && ctx.state.link.no_data == 0)
        SendVersionRequest(ctx, build.tick.versionRequestPauseMs);
}

void RequestCoProcessorVersion(diag::MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass&)
{
    CoProcessorQueryState& co = ctx.state.coprocessor;
    // Needs the controller code that NoteNode stores from a heartbeat; text that does not read as
    // a byte sends to node 0.
    if (ctx.conn.Controller_Code.empty() || co.GOT_STM8_VER != 0 || ctx.state.link.no_data != 0) return;
    SendStm8VersionRequest(ctx, ui::text::ReadTypedByte(ctx.conn.Controller_Code).value_or(0));
    ++co.get_stm8_ver_retry;
    // The counter reaches 11 on the eleventh send. The version is then marked as known with 0 and
    // 0 shown, which ends the requests; the counter is reset to 0.
    if (co.get_stm8_ver_retry >= CoProcessorTries) {
        co.GOT_STM8_VER = 1;
        co.get_stm8_ver_retry = 0;
        co.stm8_ver_major = 0;
        co.stm8_ver_minor = 0;
        ctx.view.SetText("STM8_Major", "0");
        ctx.view.SetText("STM8_Minor", "0");
    }
}

void RequestIdentityWhileUnknown(diag::MonitorContext& ctx, const diag::MonitorBuild& build, diag::TickPass&)
{
    // Unlike RequestIdentity, this sends even while the link has no data.
    if (ctx.state.identity.GOT_VERSION == 0) SendVersionRequest(ctx, build.tick.versionRequestPauseMs);
}

void RequestCoProcessorFromStart(diag::MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass&)
{
    CoProcessorQueryState& co = ctx.state.coprocessor;
    if (co.GOT_STM8_VER != 0) return;
    // The transmit's result is not looked at: a failed request counts too.
    SendStm8VersionRequest(ctx, protocol::NodeScrubber);
    ++co.get_stm8_ver_retry;
    // Giving up writes "0.0" to STM8_Ver, not to the major and minor boxes.
    if (co.get_stm8_ver_retry >= CoProcessorTries) {
        co.GOT_STM8_VER = 1;
        co.get_stm8_ver_retry = 0;
        ctx.view.SetText("STM8_Ver", "0.0");
    }
}

void SendVersionRequest(diag::MonitorContext& ctx, int pauseMs)
{
    const CanFrameRecord r = protocol::IdentifyRequestFrame();
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    ui::Pause(pauseMs);
}

void SendStm8VersionRequest(diag::MonitorContext& ctx, uint8_t node)
{
    const CanFrameRecord r = protocol::ServiceRequestFrame(node, protocol::ServiceCoprocessorVersion);
    auto& switchTimer = ctx.hooks.SwitchTimer;
    // The timer hook is optional. When set, the keep-alive timer is off for the transmit and the
    // 100 ms pause and is switched back on afterwards.
    if (switchTimer) switchTimer(KeepAliveTimer, false);
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    ui::Pause(100);
    if (switchTimer) switchTimer(KeepAliveTimer, true);
}

void ForgetIdentity(diag::MonitorContext& ctx)
{
    // Resetting the whole co-processor state also zeroes the retry counter, so a new connection
    // gets all 11 tries again.
    ctx.state.coprocessor = {};
    ctx.state.identity.GOT_VERSION = 0;
    MonitorModel& m = ctx.view;
    for (ui::TextBox* box : {&m.Firmware_Major, &m.Firmware_Minor, &m.Firmware_Minor_Minor, &m.Code_Checksum,
                             &m.EE_Checksum, &m.Controller_ID, &m.Total_Parameter})
        box->Text.clear();
    for (const char* box : {"STM8_Major", "STM8_Minor"}) m.SetText(box, "");
}

void SendKeepAlive(diag::MonitorContext& ctx)
{
    const CanFrameRecord r = protocol::KeepAliveFrame();
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    // The log box shows the frame just sent.
    ctx.view.Text21.Text = protocol::KeepAliveLine(r);
}

}  // namespace diag::identity
