#include "host/views/TransferStop.h"

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/LinkSeams.h"
#include "host/views/SetupTransfer.h"
#include "ui/NumberText.h"

namespace host {

TransferStop::TransferStop(SetupTransfer& transfer, HostLink& link)
    : end_({}, [&transfer, &link] {
          transfer.WindowClosing();
          connection::CloseAdapterIfOpen(link.conn, link.adapter);
      })
{
}

std::string WriteInterruptedText(int written, int lines, bool endRefused, bool chinese)
{
    using ui::text::DecimalText;
    const std::string w = DecimalText(written), n = DecimalText(lines);
    if (chinese)
        return "参数导入被中断：控制器现在只有部分新参数（已导入 " + w + " 行，共 " + n + " 行）" +
               (endRefused ? "，且可能仍处于写入模式（适配器拒绝了结束命令）。"
                             "请关闭控制器电源再打开，然后重新导入参数文件。"
                           : "。请重新导入参数文件。");
    return "Setup download interrupted: the controller now holds a partial setup (" + w + " of " + n +
           " lines written)" +
           (endRefused ? " and may still be in write mode (the adapter refused its end). Switch the controller off "
                         "and on, then write the setup file again."
                       : ". Write the setup file again.");
}

std::string WriteInterruptedTitle(bool chinese)
{
    return chinese ? "参数导入中断" : "SETUP DOWNLOAD INTERRUPTED";
}

void SayWriteInterrupted(int written, int lines, bool endRefused, bool chinese)
{
    connection::SayEndUnfinished(WriteInterruptedText(written, lines, endRefused, chinese),
                                 WriteInterruptedTitle(chinese));
}

}  // namespace host
