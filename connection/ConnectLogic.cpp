#include "connection/ConnectLogic.h"

#include "ui/NumberText.h"

namespace {
struct HexField {
    const std::string* text;
    uint64_t maximum;
    const char* english;
    const char* chinese;
};
} // namespace

bool BuildInitRecord(const DialogSettings& s, CanInitRecord& r, std::string& message, bool chinese)
{
    const HexField fields[] = {
        {&s.acceptance, 0xFFFFFFFFull, "Acceptance must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)",
         "验收码最多为8位十六进制数 (00000000 至 FFFFFFFF)"},
        {&s.mask, 0xFFFFFFFFull, "Mask must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)",
         "屏蔽码最多为8位十六进制数 (00000000 至 FFFFFFFF)"},
        {&s.timer0, 0xFF, "Timer0 must be a hexadecimal byte (00 to FF)", "定时器0必须为十六进制字节 (00 至 FF)"},
        {&s.timer1, 0xFF, "Timer1 must be a hexadecimal byte (00 to FF)", "定时器1必须为十六进制字节 (00 至 FF)"},
    };
    uint64_t values[4];
    for (int i = 0; i < 4; ++i) {
        ui::text::HexReading h = ui::text::ReadHexText(*fields[i].text);
        if (!h.fits(fields[i].maximum)) {
            message = chinese ? fields[i].chinese : fields[i].english;
            return false;
        }
        values[i] = h.value;
    }
    r = CanInitRecord{};
    r.AcceptanceCode = uint32_t(values[0]);
    r.AcceptanceMask = uint32_t(values[1]);
    r.SpareWord = 0;
    r.FilterMode = uint8_t(s.filterEntry + 1);
    r.BusTiming0 = uint8_t(values[2]);
    r.BusTiming1 = uint8_t(values[3]);
    r.OperatingMode = uint8_t(s.modeEntry);
    return true;
}

ConnectResult RunConnect(const DialogSettings& s, CanAdapter& adapter, ConnectionState& conn)
{
    ConnectResult res;
    const bool zh = conn.ChineseTexts == 1;
    const std::string title = zh ? "错误提示" : "ERROR";

    if (conn.AdapterOpen == 1) {
        conn.AdapterOpen = 0;
        adapter.CloseDevice(conn.AdapterDeviceType, 0);
        res.outcome = ConnectOutcome::ClosedInstead;
        return res;
    }
    if (s.deviceEntry < 0 || s.channelEntry < 0) {
        res.outcome = ConnectOutcome::NothingSelected;
        return res;
    }
    CanInitRecord record;
    if (!BuildInitRecord(s, record, res.message, zh)) {
        res.outcome = ConnectOutcome::BadSetting;
        res.title = title;
        return res;
    }
    if (adapter.OpenDevice(conn.AdapterDeviceType, 0, 0) != 1) {
        res.outcome = ConnectOutcome::OpenFailed;
        res.message = zh ? "打开设备错误" : "Open Device Error";
        res.title = title;
        res.reason = adapter.BindError();
        return res;
    }
    const int32_t c = s.channelEntry;
    if (adapter.InitCAN(conn.AdapterDeviceType, 0, c, record) != 1) {
        res.outcome = ConnectOutcome::InitFailed;
        res.message = zh ? "初始化CAN错误" : "CAN Initialization error";
        res.title = title;
        res.reason = adapter.BindError();
        // The device was opened: release it before the program ends.
        adapter.CloseDevice(conn.AdapterDeviceType, 0);
        return res;
    }
    conn.AdapterOpen = 1;
    conn.AdapterChannel = c;
    if (adapter.StartCAN(conn.AdapterDeviceType, 0, conn.AdapterChannel) != 1) {
        res.outcome = ConnectOutcome::StartFailed;
        res.message = zh ? "启动CAN错误" : "CAN Startup Error";
        res.title = title;
        res.reason = adapter.BindError();
        conn.AdapterOpen = 0;
        adapter.CloseDevice(conn.AdapterDeviceType, 0);
        return res;
    }
    res.outcome = ConnectOutcome::Started;
    return res;
}

std::string SecondChannelText(bool chinese) { return chinese ? "通道2" : "Channel2"; }
