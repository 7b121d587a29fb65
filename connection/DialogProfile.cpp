/*
 * Supplies the connection dialog's language-dependent texts and its hexadecimal reading rule:
 * Chinese design captions, run-time messages in either language drawn from one two-column table,
 * and a reader that accepts a box only when its value fits the field.
 */
#include "connection/DialogProfile.h"

#include <iterator>

#include "ui/NumberText.h"

namespace connection {

// Starts from DialogCaptions' English defaults; the caption, device types and confirm text stay
// English.
DialogCaptions ChineseDialogCaptions()
{
    DialogCaptions c;
    c.caption = "CAN_USB Setting";
    c.frame2 = "设备参数";
    c.label9 = "设备类型：";
    c.deviceTypes = {"USB_CAN", "USB_CAN2"};
    c.label10 = "CAN通道：";
    c.channels = {"通道1", "通道2"};
    c.frame3 = "初始化CAN参数";
    c.label1 = "验收码：";
    c.label2 = "屏蔽码：";
    c.label8 = "定时器0：";
    c.label11 = "定时器1：";
    c.label12 = "滤波方式：";
    c.filters = {"接收所有类型", "只接收标准帧", "只接收扩展帧"};
    c.label13 = "模式：";
    c.modes = {"正常模式", "只听模式", "自测模式"};
    c.confirm = "OK";
    return c;
}

DialogMessages SharedDialogMessages(bool chinese)
{
    // English, Chinese.
    static const char* const kTexts[][2] = {
        {"Open Device Error", "打开设备错误"},
        {"CAN Initialization error", "初始化CAN错误"},
        {"CAN Startup Error", "启动CAN错误"},
        {"ERROR", "错误提示"},
        {"Channel2", "通道2"},
        {"Acceptance must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)",
         "验收码最多为8位十六进制数 (00000000 至 FFFFFFFF)"},
        {"Mask must be at most 8 hexadecimal digits (00000000 to FFFFFFFF)",
         "屏蔽码最多为8位十六进制数 (00000000 至 FFFFFFFF)"},
        {"Timer0 must be a hexadecimal byte (00 to FF)", "定时器0必须为十六进制字节 (00 至 FF)"},
        {"Timer1 must be a hexadecimal byte (00 to FF)", "定时器1必须为十六进制字节 (00 至 FF)"},
    };
    DialogMessages m;
    // Each pointer takes the table row at its position, so the fieldTooLarge rows run acceptance,
    // mask, timer 0, timer 1; the static_assert stops the build if only one list grows.
    std::string* const fields[] = {&m.openFailed,       &m.initFailed,       &m.startFailed,
                                   &m.failureTitle,     &m.secondChannel,    &m.fieldTooLarge[0],
                                   &m.fieldTooLarge[1], &m.fieldTooLarge[2], &m.fieldTooLarge[3]};
    static_assert(std::size(fields) == std::size(kTexts));
    for (size_t i = 0; i < std::size(kTexts); ++i) *fields[i] = kTexts[i][chinese ? 1 : 0];
    return m;
}

bool ReadUnsignedHexField(const std::string& text, int bits, uint32_t& value)
{
    const ui::text::HexReading h = ui::text::ReadHexText(text);
    // The limit is the field's largest value: 8 bits gives 0xFF, 32 bits gives 0xFFFFFFFF, formed
    // by a 64-bit shift without overflow; on refusal value is left unchanged.
    if (!h.fits((uint64_t(1) << bits) - 1)) return false;
    value = uint32_t(h.value);
    return true;
}

}  // namespace connection
