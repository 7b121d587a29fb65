#include "diag/monitor/identity/IdentityFrames.h"

#include <cstdlib>
#include <string>

#include "diag/monitor/ValueText.h"
#include "ui/Seams.h"

namespace identity {

void HandleIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    MonitorModel& m = ctx.view;
    ctx.state.identity.GOT_VERSION = 1;
    m.Controller_ID.Text = Dec(d[0]) + "(0x" + Hex(d[0]) + ")";
    m.Firmware_Major.Text = Dec(d[1]);
    m.Firmware_Minor.Text = Dec(d[2]);
    m.Code_Checksum.Text = "0x" + Hex2(d[3]) + Hex2(d[4]);
    m.EE_Checksum.Text = "0x" + Hex2(d[5]) + Hex2(d[6]);
    m.Total_Parameter.Text = Dec(d[7]);
}

void HandleIdentityExtra(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    ctx.state.identity.GOT_VERSION = 1;
    ctx.view.Firmware_Minor_Minor.Text = Dec(f.Payload[4]);
}

void HandleServiceReply(diag::MonitorContext& ctx, const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    CoProcessorQueryState& co = ctx.state.coprocessor;
    if (d[1] == 3 && d[2] == 134) {
        co.stm8_ver_major = 1;
        co.stm8_ver_minor = uint16_t(d[3] * 256 + d[4]);
        if (co.stm8_ver_minor > 0) {
            co.GOT_STM8_VER = 1;
            ctx.view.STM8_Major.Text = Dec(co.stm8_ver_major);
            ctx.view.STM8_Minor.Text = Dec(co.stm8_ver_minor);
        }
    }
    std::string line = "\r\n";
    line += ctx.conn.ChineseTexts == 1 ? "接受:" : "Receive:";
    line += Dec((f.Identifier >> 24) & 0xFF) + "  " + Dec((f.Identifier >> 16) & 0xFF) + "    " + Dec(d[0]);
    for (int i = 1; i < 8; ++i) line += "  " + Dec(d[i]);
    line += "\r\n";
    if (ctx.hooks.AppendPanelLog) ctx.hooks.AppendPanelLog(line);
}

void RequestIdentity(diag::MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass&)
{
    if (ctx.state.identity.GOT_VERSION == 0 && ctx.state.link.no_data == 0) SendVersionRequest(ctx);
}

void RequestCoProcessorVersion(diag::MonitorContext& ctx, const diag::MonitorBuild&, diag::TickPass&)
{
    CoProcessorQueryState& co = ctx.state.coprocessor;
    if (ctx.conn.Controller_Code.empty() || co.GOT_STM8_VER != 0 || ctx.state.link.no_data != 0) return;
    SendStm8VersionRequest(ctx);
    ++co.get_stm8_ver_retry;
    if (co.get_stm8_ver_retry >= 11) {
        co.GOT_STM8_VER = 1;
        co.get_stm8_ver_retry = 0;
        co.stm8_ver_major = 0;
        co.stm8_ver_minor = 0;
        ctx.view.STM8_Major.Text = "0";
        ctx.view.STM8_Minor.Text = "0";
    }
}

void SendVersionRequest(diag::MonitorContext& ctx)
{
    const CanFrameRecord r = MakeDataFrame(0, 0, 0, 5, nullptr, 0);
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    ui::Pause(100);
}

void SendStm8VersionRequest(diag::MonitorContext& ctx)
{
    const uint8_t node = uint8_t(std::atoi(ctx.conn.Controller_Code.c_str()));
    const uint8_t data[5] = {node, 0x03, 0x86, 0, 0};
    const CanFrameRecord r = MakeDataFrame(0, 0, 0, 1, data, 5);
    auto& keepAlive = ctx.hooks.SetKeepAliveTimerEnabled;
    if (keepAlive) keepAlive(false);
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    ui::Pause(100);
    if (keepAlive) keepAlive(true);
}

void ForgetIdentity(diag::MonitorContext& ctx)
{
    ctx.state.coprocessor = {};
    ctx.state.identity.GOT_VERSION = 0;
    MonitorModel& m = ctx.view;
    for (ui::TextBox* box : {&m.STM8_Major, &m.STM8_Minor, &m.Firmware_Major, &m.Firmware_Minor,
                             &m.Firmware_Minor_Minor, &m.Code_Checksum, &m.EE_Checksum, &m.Controller_ID,
                             &m.Total_Parameter})
        box->Text.clear();
}

void SendKeepAlive(diag::MonitorContext& ctx)
{
    const uint8_t data[3] = {0, 0, 0};
    const CanFrameRecord r = MakeDataFrame(0, 0, 0, 0, data, 3);
    ctx.adapter.Transmit(ctx.conn.AdapterDeviceType, 0, ctx.conn.AdapterChannel, &r, 1);
    std::string line = "发送:" + Dec((r.Identifier >> 24) & 0xFF) + "  " + Dec((r.Identifier >> 16) & 0xFF) +
                       "    " + Dec(r.Payload[0]);
    for (int i = 1; i < 8; ++i) line += "  " + Dec(r.Payload[i]);
    line += "\r\n";
    ctx.view.Text21.Text = line;
}

} // namespace identity
