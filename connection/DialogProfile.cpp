#include "connection/DialogProfile.h"

#include <iterator>

#include "ui/NumberText.h"

namespace connection {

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
    if (!h.fits((uint64_t(1) << bits) - 1)) return false;
    value = uint32_t(h.value);
    return true;
}

}  // namespace connection
