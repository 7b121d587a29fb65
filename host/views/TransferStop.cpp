/*
 * Ties one transfer's safe stop to the program's end and to the link's receive ticks, and builds
 * what is said about a write that ended without its last line confirmed. At the program's end,
 * `WindowClosing` runs first and only then is the adapter closed. At a suspend, `Suspending` runs.
 * Each receive tick reaches `AfterReceive` through the link's hook for as long as this object
 * lives. The text helpers compose one sentence per language from a head (written, interrupted or
 * failed), the line count and the write mode's state. `SayWriteEnding` passes the English and the
 * window-language texts on together.
 */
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
              // This must come before the adapter closes, because `WindowClosing` sends the write
              // mode's end through the adapter and waits for the controller's frames.
              transfer.WindowClosing();
              connection::CloseAdapterIfOpen(link.conn, link.adapter);
          },
          [&transfer] { transfer.Suspending(); })
{
    link.parts.afterReceive = [&transfer](bool took) { transfer.AfterReceive(took); };
}

TransferStop::~TransferStop()
{
    // The hook is removed so the link no longer calls into the transfer. In `TransferViews`,
    // `stop` is declared after `transfer`, so it is destroyed first.
    link_.parts.afterReceive = nullptr;
}

namespace {

// "5 of 16", or "5 or 6 of 16" with a line on its way.
std::string LinesText(const PartialSetup& held, bool chinese)
{
    using ui::text::DecimalText;
    std::string written = DecimalText(held.confirmed);
    // For example, 5 confirmed with one line on its way out of 16 gives " (5 or 6 of 16 lines
    // written)".
    if (held.lineOnItsWay) written += (chinese ? " 或 " : " or ") + DecimalText(held.confirmed + 1);
    if (chinese) return "（已导入 " + written + " 行，共 " + DecimalText(held.lines) + " 行）";
    return " (" + written + " of " + DecimalText(held.lines) + " lines written)";
}

// What a write whose every line was confirmed leaves: its write mode.
std::string WrittenLeftText(WriteModeLeft left, bool chinese)
{
    switch (left) {
    case WriteModeLeft::Closed:
    // Nothing more is added for `Sent`, because its doubt is said later, in the status and at the
    // close.
    case WriteModeLeft::Sent: return chinese ? "。" : ".";
    case WriteModeLeft::Owed:
        return chinese
                   ? "，但控制器可能仍处于写入模式：一旦适配器接受结束命令且收到控制器的信号，程序会再次发送结束命令。"
                   : ", but the controller may still be in write mode: its end goes out again as soon as the "
                     "adapter takes it and the controller is heard.";
    case WriteModeLeft::Refused:
        return chinese ? "，但控制器可能仍处于写入模式（适配器拒绝了结束命令）。请关闭控制器电源再打开。"
                       : ", but the controller may still be in write mode (the adapter refused its end). Switch the "
                         "controller off and on.";
    case WriteModeLeft::NotHeard:
        return chinese ? "，但控制器可能仍处于写入模式（发送结束命令时未收到控制器的信号）。请关闭控制器电源再打开。"
                       : ", but the controller may still be in write mode (the controller was not heard when its end "
                         "was sent). Switch the controller off and on.";
    }
    // This is reached only for a value outside the enum, which adds no text.
    return {};
}

std::string LeftText(WriteModeLeft left, bool chinese)
{
    switch (left) {
    case WriteModeLeft::Closed:
    // Every failed or interrupted write ends by asking for the file to be written again. Only the
    // states left in doubt add a power cycle first.
    case WriteModeLeft::Sent: return chinese ? "。请重新导入参数文件。" : ". Write the setup file again.";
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
    using ui::text::DecimalText;
    if (ending.written) {
        // With no `held` this reads "0 of 0". With 16 lines it reads "Setup download written (16
        // of 16 lines confirmed)", followed by the write mode's state.
        const std::string lines = DecimalText(ending.held ? ending.held->lines : 0);
        return (chinese ? "参数已全部导入（共 " + lines + " 行均已确认）"
                        : "Setup download written (" + lines + " of " + lines + " lines confirmed)") +
               WrittenLeftText(ending.left, chinese);
    }
    std::string text;
    // An interruption names no reason. A failure puts its reason in parentheses.
    if (chinese)
        text = ending.interrupted ? "参数导入被中断：" : "参数导入失败（" + ending.chinese + "）：";
    else
        text = ending.interrupted ? "Setup download interrupted: " : "Setup download failed (" + ending.english + "): ";
    if (chinese)
        text += ending.mayHoldAll ? "控制器可能只有部分新参数" : "控制器现在只有部分新参数";
    else
        text +=
            ending.mayHoldAll ? "the controller may hold a partial setup" : "the controller now holds a partial setup";
    // No count is given where `held` is unset, that is, where the reason names the lines in doubt.
    if (ending.held) text += LinesText(*ending.held, chinese);
    return text + LeftText(ending.left, chinese);
}

std::string WriteEndingTitle(const WriteEnding& ending, bool chinese)
{
    if (ending.written) return chinese ? "写入模式未结束" : "WRITE MODE NOT ENDED";
    if (ending.interrupted) return chinese ? "参数导入中断" : "SETUP DOWNLOAD INTERRUPTED";
    return chinese ? "参数导入失败" : "SETUP DOWNLOAD FAILED";
}

void SayWriteEnding(const WriteEnding& ending, bool chinese, const void* owner)
{
    // The error output always gets English, while the box gets the window's language, so the line
    // and the box can differ.
    connection::SayEndUnfinished(WriteEndingText(ending, false), WriteEndingText(ending, chinese),
                                 WriteEndingTitle(ending, chinese), owner);
}

}  // namespace host
