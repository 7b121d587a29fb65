#include "diag/monitor/MonitorCore.h"

#include "ui/Seams.h"

using ui::text::DecimalText;
using ui::text::HexText;

MonitorCore::MonitorCore(CanAdapter& a, ConnectionState& c) : conn(c), adapter(a) {}

void MonitorCore::Load()
{
    m.Controller_select.Visible = false;
    m.Debugframe.Visible = false;
    no_data = 1;
}

void MonitorCore::Tick()
{
    ++TickNumber;
    // 1. Option buttons of undetected controllers.
    if (!CR1_Detected) m.CR1_select.Visible = false;
    if (!CR2_Detected) m.CR2_select.Visible = false;
    if (!Sepex_Detected) m.Sepex_select.Visible = false;
    if (!SC_Detected) m.Scrubber_select.Visible = false;
    m.PM70A_select.Visible = false;

    // 2. Version request.
    if (GOT_VERSION == 0 && no_data == 0) SendVersionRequest();

    // 3. Co-processor request.
    if (!conn.Controller_Code.empty() && GOT_STM8_VER == 0 && no_data == 0) {
        SendStm8VersionRequest();
        ++get_stm8_ver_retry;
        if (get_stm8_ver_retry >= 11) {
            GOT_STM8_VER = 1;
            get_stm8_ver_retry = 0;
            stm8_ver_major = 0;
            stm8_ver_minor = 0;
            m.STM8_Major.Text = "0";
            m.STM8_Minor.Text = "0";
        }
    }

    // 4. Receive into a zero-filled array of 61 records.
    CanFrameRecord frames[61] = {};
    const int32_t n = adapter.Receive(conn.AdapterDeviceType, 0, conn.AdapterChannel, frames, 60, 100);

    // 5. Clear, unless the panel's last command failed.
    if (conn.SendFailed == 0) adapter.ClearBuffer(conn.AdapterDeviceType, 0, conn.AdapterChannel);

    if (n > 0) {
        // 6. Dispatch in order.
        no_data = 0;
        no_data_count = 0;
        const int count = n > 60 ? 60 : n;
        for (int i = 0; i < count; ++i) Dispatch(frames[i]);
        return;
    }

    // 7. Link loss.
    CanErrorRecord err{};
    adapter.ReadErrInfo(conn.AdapterDeviceType, 0, conn.AdapterChannel, &err);
    if (no_data_count < UINT16_MAX) ++no_data_count;
    if (no_data_count > 50) no_data = 1;
    if (no_data == 1) {
        ui::AppendBounded(m.Text3, "接收: 无数据\r\n", NoticeLines);
        GOT_STM8_VER = 0;
        GOT_VERSION = 0;
        get_stm8_ver_retry = 0;
        stm8_ver_major = 0;
        stm8_ver_minor = 0;
        for (ui::TextBox* box : {&m.STM8_Major, &m.STM8_Minor, &m.Firmware_Major, &m.Firmware_Minor,
                                 &m.Firmware_Minor_Minor, &m.Code_Checksum, &m.EE_Checksum, &m.Controller_ID,
                                 &m.Total_Parameter})
            box->Text.clear();
        for (int i = 0; i < 60; ++i) adapter.ClearBuffer(conn.AdapterDeviceType, 0, conn.AdapterChannel);
    }
}

void MonitorCore::Dispatch(const CanFrameRecord& f)
{
    switch (f.Identifier) {
    case protocol::IdIdentityReply: HandleIdentityReply(f); break;
    case protocol::IdIdentityExtra: HandleIdentityExtra(f); break;
    case protocol::IdServiceReply: HandleServiceReply(f); break;
    case protocol::IdCrPage: HandleCrPage(f); break;
    case protocol::IdCr372: break;  // recognised; its value has no box on this window
    case protocol::IdCr371: break;
    case protocol::IdHeartbeatPage: HandleHeartbeatPage(f); break;
    case protocol::IdPropelDebug: HandlePropelDebug(f); break;
    case protocol::IdPanelCommand:
    case protocol::IdCommandEcho: HandleCommandFrame(f); break;
    default: break;
    }
}

void MonitorCore::HandleIdentityReply(const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    GOT_VERSION = 1;
    m.Controller_ID.Text = DecimalText(d[0]) + "(0x" + HexText(d[0]) + ")";
    m.Firmware_Major.Text = DecimalText(d[1]);
    m.Firmware_Minor.Text = DecimalText(d[2]);
    m.Code_Checksum.Text = "0x" + HexText(d[3], 2) + HexText(d[4], 2);
    m.EE_Checksum.Text = "0x" + HexText(d[5], 2) + HexText(d[6], 2);
    m.Total_Parameter.Text = DecimalText(d[7]);
}

void MonitorCore::HandleIdentityExtra(const CanFrameRecord& f)
{
    GOT_VERSION = 1;
    m.Firmware_Minor_Minor.Text = DecimalText(f.Payload[4]);
}

void MonitorCore::HandleServiceReply(const CanFrameRecord& f)
{
    const uint8_t* d = f.Payload;
    if (d[1] == protocol::ServiceGroup && d[2] == protocol::ServiceCoprocessorVersion) {
        stm8_ver_major = 1;
        stm8_ver_minor = uint16_t(d[3] * 256 + d[4]);
        if (stm8_ver_minor > 0) {
            GOT_STM8_VER = 1;
            m.STM8_Major.Text = DecimalText(stm8_ver_major);
            m.STM8_Minor.Text = DecimalText(stm8_ver_minor);
        }
    }
    if (AppendPanelLog) AppendPanelLog(protocol::ServiceReplyLine(f, conn.ChineseTexts == 1));
}

void MonitorCore::SendVersionRequest()
{
    const CanFrameRecord r = protocol::IdentifyRequestFrame();
    adapter.Transmit(conn.AdapterDeviceType, 0, conn.AdapterChannel, &r, 1);
    ui::Pause(100);
}

void MonitorCore::SendStm8VersionRequest()
{
    const uint8_t node = ui::text::ReadTypedByte(conn.Controller_Code).value_or(0);
    const CanFrameRecord r = protocol::ServiceRequestFrame(node, protocol::ServiceCoprocessorVersion);
    if (SetKeepAliveTimerEnabled) SetKeepAliveTimerEnabled(false);
    adapter.Transmit(conn.AdapterDeviceType, 0, conn.AdapterChannel, &r, 1);
    ui::Pause(100);
    if (SetKeepAliveTimerEnabled) SetKeepAliveTimerEnabled(true);
}

void MonitorCore::KeepAliveTick()
{
    const CanFrameRecord r = protocol::KeepAliveFrame();
    adapter.Transmit(conn.AdapterDeviceType, 0, conn.AdapterChannel, &r, 1);
    m.Text21.Text = protocol::KeepAliveLine(r);
}

void MonitorCore::Scrubber_select_Click()
{
    m.CR1_HB_runtime_frame.Visible = false;
    m.CR2_HB_runtime_frame.Visible = false;
    m.Sepex_HB_runtime_frame.Visible = false;
    m.Sepex_performance_frame.Visible = false;
    m.SC_HB_runtime_frame.Visible = true;
    m.SC_performance_frame.Visible = true;
    m.Frame5.Visible = false;
    m.Capture1.Visible = false;
}

void MonitorCore::Sepex_select_Click()
{
    // Hidden, hidden, shown, shown: the scrubber groups give way to the SepEx ones.
    m.SC_HB_runtime_frame.Visible = false;
    m.SC_performance_frame.Visible = false;
    m.Sepex_HB_runtime_frame.Visible = true;
    m.Sepex_performance_frame.Visible = true;
    m.Capture1.Visible = true;
    m.Frame1.Visible = false;
    m.CR1_HB_runtime_frame.Visible = false;
    m.CR2_HB_runtime_frame.Visible = false;
    m.Debugframe.Visible = false;
    m.Frame5.Visible = false;
}

void MonitorCore::SelectScrubber()
{
    m.Scrubber_select.Value = true;
    for (ui::OptionButton* o : {&m.Sepex_select, &m.CR1_select, &m.CR2_select, &m.PM70A_select}) o->Value = false;
    Scrubber_select_Click();
}

void MonitorCore::SelectSepex()
{
    m.Sepex_select.Value = true;
    for (ui::OptionButton* o : {&m.Scrubber_select, &m.CR1_select, &m.CR2_select, &m.PM70A_select}) o->Value = false;
    Sepex_select_Click();
}
