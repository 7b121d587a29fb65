/*
 * Runs the download window's logic. Load picks the edition from the program's file name and fills
 * every caption in its language, and ModelChosen and FileChosen record the user's choices. Click
 * either starts a download on one of the three buttons or stops the running one. A start restarts
 * the CAN adapter, reads the HEX file, puts the state machine in its first state and switches the
 * timer on; the lines after that switch run only once the timer is off again. A device lost during
 * a download is recorded by DeviceLost and said once by SayDeviceLost, and Unload says a download
 * cut short by a close.
 */
#include "firmware/IapCore.h"

#include <utility>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/Edition.h"
#include "connection/ProgramEnd.h"
#include "protocol/Bootloader.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace firmware {

namespace {

// Line end of the welcome, how-to and message texts built here.
constexpr const char* CrLf = "\r\n";

// English, Chinese.
using Pair = const char* [2];

// Searched by IapEditionFor. The last entry's empty suffix is never matched, so that entry is the
// fallback for any other name: Chinese texts, small window, no developer edition. Only " DEV" gets
// the full window and the developer state machine.
const IapEdition kEditions[] = {
    {" ENG", false, false, false},
    {" DEV", false, true, true},
    {"", true, false, false},
};

// Function line and numbered lines of each button's how-to (empty: none).
const char* const kHowTo[3][2][8] = {
    {{" Function:Forced Controller FW Download(1 controller in system)", " 1. Select hex file to download;",
      " 2. Connect controller to PC by specified CAN adatper;", " 3. Click Button'Forced Controller FW Download'",
      " 4. Turn on key switch", " 5. Auto detect controller,and force to enter FW download mode",
      " 6. Display result of download ", nullptr},
     {" 功能：强制下载控制器固件(用于系统中只有1个电机控制器)", " 1. 选择要下载的Hex文件；",
      " 2. 用指定的CAN适配器把PC和控制器连接起来；", " 3. 点击'强制下载控制器固件'按键；", " 4. 打开控制器的钥匙开关；",
      " 5. 程序自动扫描控制器信号，并强制控制器进入固件下载程序；",
      " 6. 下载成功后，显示下载成功信息；失败同样显示相关信息。", nullptr}},
    {{" Function:Selective Controller FW Download", " 1. Select Hex file to download",
      " 2. Connect controller to PC by specified CAN adatper;", " 3. Turn on key switch",
      " 4. Slect Model of controller", " 5. Click Button'Selective Controller FW Download'",
      " 6. Auto detect controller,and inform to enter FW download mode", " 7. Display result of download "},
     {" 功能：选择性下载控制器固件", " 1. 选择要下载的Hex文件；", " 2. 用指定的CAN适配器把PC和控制器连接起来；",
      " 3. 打开控制器的钥匙开关；", " 4. 选择控制器型号；", " 5. 点击'选择下载控制器固件'按键；",
      " 6. 程序自动扫描控制器信号，并通知相应的控制器进入固件下载模式；",
      " 7. 下载成功后，显示下载成功信息；失败同样显示相关信息。"}},
    {{" Function:Forced Panel FW Download(only 1 panel in system)", " 1. Select hex file to download;",
      " 2. Connect controller to PC by specified CAN adatper;", " 3. Click Button'Forced Panel FW Download'",
      " 4. Turn on key switch", " 5. Auto detect panel,and force to enter FW download mode",
      " 6. Display result of download ", nullptr},
     {" 功能：强制下载控制面板固件(用于系统中只有1个控制面板)", " 1. 选择要下载的Hex文件；",
      " 2. 用指定的CAN适配器把PC和控制面板连接起来；", " 3. 点击'强制下载控制面板固件'按键；",
      " 4. 打开控制器的钥匙开关；", " 5. 程序自动扫描控制面板信号，并强制控制面板进入固件下载程序；",
      " 6. 下载成功后，显示下载成功信息；失败同样显示相关信息。", nullptr}},
};

// Index 0 is English and 1 is Chinese for every Pair in this file.
const char* Pick(const Pair& p, bool chinese)
{
    return p[chinese ? 1 : 0];
}

}  // namespace

const std::array<ModelRow, 6> kModels = {{
    {"ZQMT3120", 29},
    {"ZQMT3160", 31},
    {"ZQMT3150", 30},
    {"ZQMT3130", 28},
    {"ZQMT3140", 32},
    {"ZQMT3105", 9},
}};

namespace iap_text {
// The welcome head in the chosen language, the revision, then two line ends, so an empty line
// separates it from the how-to text that Click appends.
std::string WelcomeLine(bool chinese)
{
    static const Pair head = {" Weclome to Ombril-Yantel Firmware Download Program   Rev:",
                              " 欢迎使用Ombril-Yantel 在线下载固件程序    版本："};
    return std::string(Pick(head, chinese)) + "1.4" + CrLf + CrLf;
}
// Each text gets its own function with a function-local static pair, so the returned pointer stays
// valid for the whole run.
#define IAP_TEXT(name, en, zh)          \
    const char* name(bool chinese)      \
    {                                   \
        static const Pair p = {en, zh}; \
        return Pick(p, chinese);        \
    }
IAP_TEXT(Ongoing, "Ongoing", "下载中")
IAP_TEXT(OpenFailed, "Error to open CAN device", "打开设备错误")
IAP_TEXT(InitFailed, "CAN initialization error", "初始化CAN错误")
IAP_TEXT(StartFailed, "Error to Start CAN device", "启动CAN错误")
IAP_TEXT(CanOpenError,
         "CAN Open Error.Close program,disconnect PC and CAN adaptor,and then connect again, open program",
         "CAN 启动错误，请关闭程序，断开PC与CAN 适配器的连接，然后再连接PC与CAN 适配器，打开程序")
IAP_TEXT(DownloadFailed, "Download Failed", "下载失败. ")
IAP_TEXT(ErrorTitle, "Error Message", "错误提示")
IAP_TEXT(SelectModel, "Please select model", "请选择控制器型号")
#undef IAP_TEXT
std::string Interrupted(int32_t acknowledged, int32_t total, bool chinese)
{
    // The English sentence names the acknowledged count first. The Chinese one names the total
    // first, e.g. 512 of 2048 gives "2048 字节中的 512 字节".
    const std::string n = ui::text::DecimalText(acknowledged), m = ui::text::DecimalText(total);
    if (chinese) return "下载中断：控制器已收到 " + m + " 字节中的 " + n + " 字节";
    return "download interrupted at " + n + " of " + m + " bytes";
}
std::string LinkLost(int32_t acknowledged, int32_t total, bool chinese)
{
    const std::string n = ui::text::DecimalText(acknowledged), m = ui::text::DecimalText(total);
    if (chinese) return "下载失败：通讯中断，控制器已收到 " + m + " 字节中的 " + n + " 字节";
    return "download failed at " + n + " of " + m + " bytes: the link to the device was lost";
}
}  // namespace iap_text

// Only an exact, non-empty suffix match selects an edition. Any other name, including one whose
// suffix is empty, falls through to the final Chinese entry.
const IapEdition& IapEditionFor(const std::string& programFileName)
{
    const std::string suffix = connection::EditionSuffix(programFileName);
    for (const IapEdition& e : kEditions)
        if (!e.suffix.empty() && e.suffix == suffix) return e;
    return kEditions[std::size(kEditions) - 1];
}

IapCore::IapCore()
{
    // The window lends the timer callbacks and may leave them unset, so every use is checked. The
    // link and the machine reach the timer and the cycle-test box only through these lambdas.
    link.stopTimer = [this] {
        if (setTimerEnabled) setTimerEnabled(false);
    };
    machine.setInterval = [this](int ms) {
        if (setTimerInterval) setTimerInterval(ms);
    };
    machine.rearmTimer = [this] {
        if (setTimerEnabled) setTimerEnabled(true);
    };
    machine.cycleTest = [this] { return Check1.Value; };
    link.deviceLost = [this] { DeviceLost(); };
    // A whole image verified: an earlier download's partial image is gone.
    machine.imageVerified = [this] { connection::TakeBackEndUnfinished(this); };
}

void IapCore::DeviceLost()
{
    // A loss while still probing, or after the download has ended, is ignored. Only a device
    // already in its bootloader with an unverified image counts.
    if (!DownloadUnderWay()) return;
    // The byte count acknowledged at this moment is what LinkLost later reports.
    lostAt_ = state.ChunkPosition;
    // Whatever ends the program before it is said.
    connection::MarkEndUnfinished(this);
}

void IapCore::SayDeviceLost()
{
    if (lostAt_ < 0) return;
    // Reset to -1 in the same step, so a second call, from Click or Unload, says nothing.
    const int32_t acknowledged = std::exchange(lostAt_, -1);
    // The first text is always English and the second is in the window's language. Passing this
    // pairs the message with the mark set in DeviceLost.
    connection::SayEndUnfinished(iap_text::LinkLost(acknowledged, image.HexLength, false),
                                 iap_text::LinkLost(acknowledged, image.HexLength, Chinese()),
                                 iap_text::ErrorTitle(Chinese()), this);
}

ui::Button& IapCore::Button(int16_t button)
{
    // Any value other than the soft and panel buttons, even one out of range, maps to Start_Load.
    switch (button) {
    case ButtonSoftLoad: return boxes.Soft_Load;
    case ButtonPanelForceLoad: return boxes.Panel_Force_Load;
    default: return boxes.Start_Load;
    }
}

std::string IapCore::HowTo(int16_t button, bool chinese)
{
    std::string text;
    // An out-of-range button gives an empty how-to, so the welcome box shows only its head.
    if (button < 0 || button > 2) return text;
    // Shorter how-tos fill their eight slots with nullptr at the end; skipping nulls keeps only
    // the real lines.
    for (const char* line : kHowTo[button][chinese ? 1 : 0])
        if (line) text += std::string(line) + CrLf;
    return text;
}

std::string IapCore::StopCaption(int16_t button, bool chinese)
{
    // Only the English panel button gets a caption different from its idle one after a stop.
    if (button == ButtonPanelForceLoad && !chinese) return "Force Download Panel FW";
    return IdleCaption(button, chinese ? 1 : 0);
}

void IapCore::Load(const std::string& programFileName)
{
    edition = IapEditionFor(programFileName);
    // The language must be in state before Chinese() is read on the next line.
    state.ChineseTexts = edition.chinese ? 1 : 0;
    machine.developerEdition = edition.developer;
    const bool zh = Chinese();
    static const Pair title = {"Please select firmware to download", "请选择要下载的固件文件"};
    static const Pair filter = {"Txt File(*.hex)|*.hex|", "文本文件(*.hex)|*.hex|"};
    DialogTitle = Pick(title, zh);
    DialogFilter = Pick(filter, zh);
    state.Downloading = false;
    Welcome.Text = iap_text::WelcomeLine(zh);
    static const Pair caption = {"Ombril-Yantel Firmware Download Program", "Ombril-Yantel 在线下载固件程序"};
    static const Pair label1 = {"Please select firmware to download:", "选择要下载的固件文件："};
    Caption = Pick(caption, zh);
    Label1.Caption = Pick(label1, zh);
    // IdleCaption takes the language as a number, hence ChineseTexts rather than zh.
    for (int16_t b = 0; b < 3; ++b) Button(b).Caption = IdleCaption(b, state.ChineseTexts);
    Combo1Text = iap_text::SelectModel(zh);
    Check1.Caption = "Cycle Test";
    WelcomeText = Welcome.Text;
    // The state machine ticks every 10 ms until it changes the interval itself through
    // setInterval.
    if (setTimerInterval) setTimerInterval(10);
    // The bootloader version starts at 1.1; status lines S10 and S11 print it as major.minor.
    state.BootVersionMajor = 1;
    state.BootVersionMinor = 1;
}

void IapCore::ModelChosen(int listIndex)
{
    // An index outside the list, such as -1 when nothing is selected, leaves ModelCode as it was.
    // For example, index 5 sets code 9.
    if (listIndex >= 0 && listIndex < int(kModels.size())) state.ModelCode = kModels[size_t(listIndex)].code;
}

void IapCore::FileChosen(const std::string& name)
{
    // A cancelled dialog returns an empty name, which keeps the previous path.
    if (!name.empty()) LoadFilePath.Text = name;
}

void IapCore::BackToIdle(int16_t button)
{
    state.Downloading = false;
    // The clicked button was never disabled, so it only gets its idle caption back. The other two
    // are re-enabled with their captions untouched.
    for (int16_t b = 0; b < 3; ++b) {
        if (b == button)
            Button(b).Caption = IdleCaption(b, state.ChineseTexts);
        else
            Button(b).Enabled = true;
    }
}

bool IapCore::RestartAdapter()
{
    connection::ConnectionState& c = connection::Conn();
    connection::CanAdapter& a = connection::Adapter();
    const bool zh = Chinese();
    bool failed = false;
    CloseAdapterIfOpen();
    // The adapter calls report success as 1; any other return counts as a failure.
    if (a.OpenDevice(c.AdapterDeviceType, 0, 0) != 1) {
        ui::ShowMessage(iap_text::OpenFailed(zh), "");
        failed = true;
    } else if (a.InitCAN(c.AdapterDeviceType, 0, 0, c.InitRecord) == 1) {
        c.AdapterOpen = 1;
        connection::AdapterOpened();
        // StartCAN below uses this channel. If init fails, AdapterChannel keeps whatever value it
        // had before.
        c.AdapterChannel = 0;
        a.ClearBuffer(c.AdapterDeviceType, 0, 0);
    } else {
        ui::ShowMessage(iap_text::InitFailed(zh), "");
        state.CanFault = true;
        failed = true;
        // The device was opened: release it so that the next start can open it.
        a.CloseDevice(c.AdapterDeviceType, 0);
    }
    // The start is tried in every case, so one click can show two boxes.
    if (a.StartCAN(c.AdapterDeviceType, 0, c.AdapterChannel) != 1) {
        ui::ShowMessage(iap_text::StartFailed(zh), "");
        state.CanFault = true;
        failed = true;
    }
    // True only when open, init and start all returned 1.
    return !failed;
}

void IapCore::Click(int16_t button)
{
    if (button < 0 || button > 2) return;
    DownloadState& s = state;
    const bool zh = Chinese();
    // Each click replaces the previous how-to with the clicked button's, under the saved welcome
    // head.
    Welcome.Text = WelcomeText + HowTo(button, zh);

    if (s.Downloading) {
        // Stop: the adapter stays as it is; the state, Status and the bar keep
        // their contents.
        s.Downloading = false;
        Button(button).Caption = StopCaption(button, zh);
        if (setTimerEnabled) setTimerEnabled(false);
        boxes.Text1.Text.clear();
        boxes.Text2.Text.clear();
        s.ChunkPosition = 0;
        for (int16_t b = 0; b < 3; ++b)
            if (b != button) Button(b).Enabled = true;
        if (refresh) refresh();
        return;
    }
    if (button == ButtonSoftLoad && s.ModelCode == 0) {
        // Without a model every device that sends a 0 would match.
        ui::ShowMessage(iap_text::SelectModel(zh), "");
        return;
    }

    // Per-run flags are cleared. The button number becomes DownloadMode, which StoppedLine and the
    // machine read to tell controller from panel.
    s.Downloading = true;
    image.IapMessage.clear();
    s.DeviceFound = false;
    s.ChunkPosition = 0;
    s.HandOverAcked = false;
    s.HandOverDone = false;
    Button(button).Caption = iap_text::Ongoing(zh);
    s.DownloadMode = button;
    if (button == ButtonStartLoad) s.NodeBase = int16_t(protocol::BootBaseController);
    if (button == ButtonPanelForceLoad) s.NodeBase = int16_t(protocol::BootBasePanel);
    // The cycle counter and its box Text7 restart only for the selective download.
    if (button == ButtonSoftLoad) {
        s.CycleCount = 0;
        boxes.Text7.Text = "0";
    }
    for (int16_t b = 0; b < 3; ++b)
        if (b != button) Button(b).Enabled = false;
    // The refresh comes before the adapter restart, so the Ongoing caption and the disabled
    // buttons show while the restart runs.
    if (refresh) refresh();

    if (!RestartAdapter()) {
        boxes.ReplaceStatus(iap_text::CanOpenError(zh));
        BackToIdle(button);
        if (refresh) refresh();
        return;
    }
    // The file is read only once the adapter is up. On failure, image.IapMessage, cleared above,
    // holds the reader's reason, which goes to both Status and the box.
    if (!ReadHexFile(LoadFilePath.Text, image, &boxes.lab_HexLenght, MaxHexFileBytes, zh)) {
        boxes.ReplaceStatus(std::string(iap_text::DownloadFailed(zh)) + image.IapMessage);
        if (refresh) refresh();
        ui::ShowMessage(image.IapMessage, iap_text::ErrorTitle(zh));
        if (setTimerEnabled) setTimerEnabled(false);
        s.CanFault = true;
        BackToIdle(button);
        if (refresh) refresh();
        return;
    }
    // The selective download starts in WaitModel, and the two forced downloads start in Probe.
    EnterState(s, button == ButtonSoftLoad ? iap::WaitModel : iap::Probe);
    s.SilentSteps = 0;
    if (button == ButtonSoftLoad) s.ModelMatched = false;
    s.CanFault = false;
    // Cleared before the timer starts, so only a loss during this run is said afterwards.
    lostAt_ = -1;
    // This call returns only once the timer is switched off again, so the lines below run when the
    // download has ended.
    if (setTimerEnabled) setTimerEnabled(true);
    s.NoDataTicks = 0;
    // Says a loss recorded during the run before the final refresh shows the end state.
    SayDeviceLost();
    if (refresh) refresh();
}

bool IapCore::DownloadUnderWay() const
{
    const DownloadState& s = state;
    if (!s.Downloading) return false;
    switch (s.IapState) {
    // Still looking for the device, or done with it.
    case iap::WaitModel:
    case iap::Probe:
    case iap::Finished:
    case iap::Failed: return false;
    // The cycle test's pause after a verified round.
    case iap::FinalCheck: return !s.FinalCheckPassed;
    // Every other state, from the hand-over through the data and page checks, has the device in
    // its bootloader.
    default: return true;
    }
}

void IapCore::Unload()
{
    // Both values are taken first, because clearing Downloading below makes DownloadUnderWay
    // false.
    const bool cut = DownloadUnderWay();
    const int32_t acknowledged = state.ChunkPosition;
    CloseAdapterIfOpen();
    state.Downloading = false;
    if (setTimerEnabled) setTimerEnabled(false);
    // A pending device loss is said before the interruption line, so one close can show both.
    SayDeviceLost();
    if (!cut) return;
    connection::SayEndUnfinished(iap_text::Interrupted(acknowledged, image.HexLength, false),
                                 iap_text::Interrupted(acknowledged, image.HexLength, Chinese()),
                                 iap_text::ErrorTitle(Chinese()));
}

}  // namespace firmware
