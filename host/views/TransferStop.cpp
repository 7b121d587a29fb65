#include "host/views/TransferStop.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/LinkSeams.h"
#include "host/views/SetupTransfer.h"
#include "ui/NumberText.h"

namespace host {

TransferStop::TransferStop(SetupTransfer& transfer, HostLink& link)
    : link_(link),
      end_(
          {},
          [&transfer, &link] {
              transfer.WindowClosing();
              connection::CloseAdapterIfOpen(link.conn, link.adapter);
          },
          [&transfer] { transfer.Suspending(); })
{
    link.parts.heard = [&transfer] { transfer.ControllerHeard(); };
}

TransferStop::~TransferStop()
{
    link_.parts.heard = nullptr;
}

namespace {

// "5 of 16", or "5 or 6 of 16" with a line on its way.
std::string LinesText(const PartialSetup& held, bool chinese)
{
    using ui::text::DecimalText;
    std::string written = DecimalText(held.confirmed);
    if (held.lineOnItsWay) written += (chinese ? " 或 " : " or ") + DecimalText(held.confirmed + 1);
    if (chinese) return "（已导入 " + written + " 行，共 " + DecimalText(held.lines) + " 行）";
    return " (" + written + " of " + DecimalText(held.lines) + " lines written)";
}

std::string LeftText(WriteModeLeft left, bool chinese)
{
    switch (left) {
    case WriteModeLeft::Closed: return chinese ? "。请重新导入参数文件。" : ". Write the setup file again.";
    case WriteModeLeft::Owed:
        return chinese ? "，且可能仍处于写入模式：一旦收到控制器的信号，程序会再次发送结束命令。请重新导入参数文件。"
                       : " and may still be in write mode: its end goes out again as soon as the controller is "
                         "heard. Write the setup file again.";
    case WriteModeLeft::Refused:
        return chinese
                   ? "，且可能仍处于写入模式（适配器拒绝了结束命令）。请关闭控制器电源再打开，然后重新导入参数文件。"
                   : " and may still be in write mode (the adapter refused its end). Switch the controller off "
                     "and on, then write the setup file again.";
    case WriteModeLeft::NotHeard:
        return chinese ? "，且可能仍处于写入模式（发送结束命令时未收到控制器的信号）。"
                         "请关闭控制器电源再打开，然后重新导入参数文件。"
                       : " and may still be in write mode (the controller was not heard when its end was sent). "
                         "Switch the controller off and on, then write the setup file again.";
    }
    return {};
}

}  // namespace

std::string WriteEndingText(const WriteEnding& ending, bool chinese)
{
    std::string text;
    if (chinese)
        text = ending.interrupted ? "参数导入被中断：" : "参数导入失败（" + ending.chinese + "）：";
    else
        text = ending.interrupted ? "Setup download interrupted: " : "Setup download failed (" + ending.english + "): ";
    text += chinese ? "控制器现在只有部分新参数" : "the controller now holds a partial setup";
    if (ending.held) text += LinesText(*ending.held, chinese);
    return text + LeftText(ending.left, chinese);
}

std::string WriteEndingTitle(const WriteEnding& ending, bool chinese)
{
    if (ending.interrupted) return chinese ? "参数导入中断" : "SETUP DOWNLOAD INTERRUPTED";
    return chinese ? "参数导入失败" : "SETUP DOWNLOAD FAILED";
}

void SayWriteEnding(const WriteEnding& ending, bool chinese, const void* owner)
{
    connection::SayEndUnfinished(WriteEndingText(ending, false), WriteEndingText(ending, chinese),
                                 WriteEndingTitle(ending, chinese), owner);
}

}  // namespace host
