/*
 * Thin wrappers: the customer id is read with ReadTypedDecimal, a command frame is built from the
 * four command bytes, and the send-error text is given in Chinese or English.
 */
#include "diag/panel/PanelCommands.h"

#include "ui/NumberText.h"

namespace diag {

std::optional<double> ReadCustomerId(const std::string& text)
{
    return ui::text::ReadTypedDecimal(text);
}

CanFrameRecord PanelCommandFrame(uint8_t node, const PanelCommandBytes& cmd)
{
    return protocol::PanelCommandFrame(node, cmd.group, cmd.item, cmd.levelFlag, cmd.value);
}

std::string PanelSendErrorText(bool chinese)
{
    return chinese ? "发送数据失败" : "Send Data Error";
}

}  // namespace diag
