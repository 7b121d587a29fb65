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

std::string WriteInterruptedText(int written, int lines, bool chinese)
{
    using ui::text::DecimalText;
    if (chinese)
        return "参数导入被中断：控制器现在只有部分新参数（已导入 " + DecimalText(written) + " 行，共 " +
               DecimalText(lines) + " 行）。请重新导入参数文件。";
    return "Setup download interrupted: the controller now holds a partial setup (" + DecimalText(written) + " of " +
           DecimalText(lines) + " lines written). Write the setup file again.";
}

std::string WriteInterruptedTitle(bool chinese)
{
    return chinese ? "参数导入中断" : "SETUP DOWNLOAD INTERRUPTED";
}

void SayWriteInterrupted(int written, int lines, bool chinese)
{
    connection::SayEndUnfinished(WriteInterruptedText(written, lines, chinese), WriteInterruptedTitle(chinese));
}

}  // namespace host
