/*
 * Builds the text lines a download writes to its status box. StatusLine fills one of 21 fixed
 * lines in the state's language, inserting a number taken from the state or the HEX length, or a
 * given elapsed text. StoppedLine names what the device stopped answering, looked up from the
 * waiting state kept in SilentSince. ElapsedText formats seconds for line S21.
 */
#include "firmware/StatusLines.h"

#include <cmath>

#include "ui/NumberText.h"

namespace firmware {

namespace {

// English, Chinese; a value (when the line has one) goes between head and tail.
struct LineText {
    // Index 0 is English and 1 is Chinese, chosen by ChineseTexts.
    const char* head[2];
    const char* tail[2];
};

// Entry n-1 holds line Sn; lines without a value have empty tails.
const LineText kLines[21] = {
    {{" Scanning Signal of Contoller", " 扫描控制器信号"}, {"", ""}},
    {{" Found Controller(ID:", " 发现控制器(ID:"},
     {" )，inform to enter FW download mode", " )，通知控制器进入固件下载模式"}},
    {{" Controller received information,wait to enter FW download mode",
      " 控制器已收到通知，等待控制器进入固件下载模式"},
     {"", ""}},
    {{" Controller entered FW download mode", " 控制器已进入固件下载模式"}, {"", ""}},
    {{" Scanning signal of controller，wait to enter FW download mode", " 扫描控制器信号，等待控制器进入固件下载模式"},
     {"", ""}},
    {{" Scanning signal of control panel，wait to enter FW download mode",
      " 扫描控制面板信号，等待控制面板进入固件下载模式"},
     {"", ""}},
    {{" Controller entered FW download mode", " 控制器进入固件下载模式"}, {"", ""}},
    {{" Sending command to controller to enter FW Download mode", " 发送信号给控制器，等待控制器进入固件下载模式"},
     {"", ""}},
    {{" Controlller entered FW Download mode", " 控制器进入固件下载模式"}, {"", ""}},
    {{" Controller Bootload Program Ver:", " 控制器固件下载引导程序版本："}, {"", ""}},
    {{" Control Panel Bootload Program Ver:", " 控制面板固件下载引导程序版本："}, {"", ""}},
    {{" Start to download FW data to controller", " 开始下载固件程序到控制器"}, {"", ""}},
    {{" Start to download FW data to control panel", " 开始下载固件程序到控制面板"}, {"", ""}},
    {{" Send FW start address successfully", " 发送固件程序下载开始地址成功"}, {"", ""}},
    {{" Send FW checksum data successfully", " 发送固件程序数据校验数据成功"}, {"", ""}},
    {{" FW data size:", " 需要下载的固件程序文件大小为："}, {" Bytes ", " Bytes "}},
    {{" Downloading FW data, Completed：", " 正在下载固件程序数据，已下载："}, {" Bytes ", " Bytes "}},
    {{" Complete sending of FW data, Ready to send checksum data", " 发送固件程序数据成功，准备发送数据校验"},
     {"", ""}},
    {{" Checksum data is verified NG, End Download", " 数据校验失败，下载结束"}, {"", ""}},
    {{" Checksum data OK.Next to enter application program.End Download", " 数据校验正确，进入固件程序，下载结束"},
     {"", ""}},
    {{" Total spent time: ", " 本次下载花费时间： "}, {" Seconds", " Seconds"}},
};

}  // namespace

std::string StatusLine(int n, const DownloadState& s, int32_t hexLength, const std::string& elapsed)
{
    // Zero or any number outside 1..21 gives an empty string rather than a line.
    if (n < 1 || n > 21) return {};
    const int lang = s.ChineseTexts != 0 ? 1 : 0;
    const LineText& t = kLines[n - 1];
    std::string value;
    switch (n) {
    case 2: value = ui::text::DecimalText(s.ModelCode); break;
    case 10:
    // S10 and S11 print major.minor, which is 1.1 after Load.
    case 11: value = ui::text::DecimalText(s.BootVersionMajor) + "." + ui::text::DecimalText(s.BootVersionMinor); break;
    case 16: value = ui::text::DecimalText(hexLength); break;
    case 17: value = ui::text::DecimalText(s.ChunkPosition); break;
    case 21: value = elapsed; break;
    default: break;
    }
    return std::string(t.head[lang]) + value + t.tail[lang] + "\r\n";
}

namespace {
// What each waiting state asks the device for (English, Chinese).
struct AskedText {
    int16_t state;
    const char* text[2];
};
// Entries name distinct states, so at most one matches SilentSince.
const AskedText kAsked[] = {
    {iap::HandOver, {"the hand-over request", "进入固件下载模式的通知"}},
    {iap::WaitBootloader, {"after the hand-over request", "进入固件下载模式的通知之后的信号"}},
    {iap::EnterDownload, {"the enter-download request", "进入固件下载模式的命令"}},
    {iap::ReadVersion, {"the version request", "读取引导程序版本的命令"}},
    {iap::Prepare, {"the prepare request", "准备下载的命令"}},
    {iap::StartAddress, {"the start address", "固件程序下载开始地址"}},
    {iap::ByteSum, {"the checksum data", "数据校验数据"}},
    {iap::ByteCount, {"the data size", "固件程序文件大小"}},
    {iap::DataPhase, {"the firmware data", "固件程序数据"}},
    {iap::PageCheck, {"the page check", "页校验"}},
    {iap::DataEnd, {"the data end", "固件程序数据结束信号"}},
    {iap::FinalCheck, {"the final check", "数据校验"}},
};
}  // namespace

std::string StoppedLine(const DownloadState& s)
{
    const int lang = s.ChineseTexts != 0 ? 1 : 0;
    // Only the forced panel download is worded as the control panel; both controller modes say
    // controller.
    const bool panel = s.DownloadMode == ModeForcedPanel;
    // This fallback is used when SilentSince is none of the listed states.
    const char* what = lang ? "请求" : "its requests";
    for (const AskedText& a : kAsked)
        if (a.state == s.SilentSince) what = a.text[lang];
    if (lang) return std::string(" 下载失败！") + (panel ? "控制面板" : "控制器") + "停止应答" + what + "\r\n";
    return std::string(" Download failed: the ") + (panel ? "control panel" : "controller") + " stopped answering " +
           what + "\r\n";
}

std::string ElapsedText(double seconds)
{
    // NaN or infinity is shown as zero.
    if (!std::isfinite(seconds)) seconds = 0;
    // The seconds are rounded to whole tenths; for example, 12.34 s gives 123 tenths, which is
    // shown with one decimal.
    return ui::text::FixedPointText(std::llround(seconds * 10), 1);
}

}  // namespace firmware
