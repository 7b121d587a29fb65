#include "connection/DialogProfile.h"

#include "connection/HexText.h"

DialogMessages SharedDialogMessages(bool chinese)
{
    DialogMessages m;
    if (chinese) {
        m.openFailed = "打开设备错误";
        m.initFailed = "初始化CAN错误";
        m.startFailed = "启动CAN错误";
        m.failureTitle = "错误提示";
        m.secondChannel = "通道2";
        m.fieldTooLarge[0] = "验收码最多为8位十六进制数 (00000000 至 FFFFFFFF)";
        m.fieldTooLarge[1] = "屏蔽码最多为8位十六进制数 (00000000 至 FFFFFFFF)";
        m.fieldTooLarge[2] = "定时器0必须为十六进制字节 (00 至 FF)";
        m.fieldTooLarge[3] = "定时器1必须为十六进制字节 (00 至 FF)";
    } else {
        m.openFailed = "Open Device Error";
        m.initFailed = "CAN Initialization error";
        m.startFailed = "CAN Startup Error";
        m.failureTitle = "ERROR";
        m.secondChannel = "Channel2";
        m.fieldTooLarge[0] = "Acceptance must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)";
        m.fieldTooLarge[1] = "Mask must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)";
        m.fieldTooLarge[2] = "Timer0 must be a hexadecimal byte (00 to FF)";
        m.fieldTooLarge[3] = "Timer1 must be a hexadecimal byte (00 to FF)";
    }
    return m;
}

bool ReadUnsignedHexField(const std::string& text, int bits, uint32_t& value)
{
    const HexReading h = ReadHexText(text);
    if (!h.fits((uint64_t(1) << bits) - 1)) return false;
    value = uint32_t(h.value);
    return true;
}
