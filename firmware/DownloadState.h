// Download state of the firmware download window: the variables the start
// buttons, the receive routine and the state machine share, and plain models
// of the window's boxes that the routines write.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/Model.h"

namespace firmware {

// IapState codes.
namespace iap {
constexpr int16_t WaitModel = 500;
constexpr int16_t HandOver = 550;
constexpr int16_t WaitBootloader = 600;
constexpr int16_t Probe = 1000;
constexpr int16_t EnterDownload = 1005;
constexpr int16_t ReadVersion = 1010;
constexpr int16_t Prepare = 1020;
constexpr int16_t StartAddress = 1030;
constexpr int16_t ByteSum = 1080;
constexpr int16_t ByteCount = 1040;
constexpr int16_t DataPhase = 1050;
constexpr int16_t PageCheck = 1055;
constexpr int16_t DataEnd = 1060;
constexpr int16_t FinalCheck = 1070;
constexpr int16_t Finished = 4000;
constexpr int16_t Failed = 5000;
}  // namespace iap

// DownloadMode values.
constexpr int16_t ModeForcedController = 0;
constexpr int16_t ModeSelectiveController = 1;
constexpr int16_t ModeForcedPanel = 2;

// Request codes of IAP_Can_Send.
namespace req {
constexpr int16_t EnterSelected = 8;
constexpr int16_t Probe = 9;
constexpr int16_t EnterDownload = 10;
constexpr int16_t ReadVersion = 11;
constexpr int16_t Prepare = 12;
constexpr int16_t StartAddress = 13;
constexpr int16_t ByteSum = 14;
constexpr int16_t ByteCount = 15;
constexpr int16_t FinalCheck = 16;
constexpr int16_t DataEnd = 17;
constexpr int16_t DataSetA1 = 18;  // 18..21 set A frames 1..4
constexpr int16_t DataSetB1 = 22;  // 22..25 set B frames 1..4
constexpr int16_t PageCheck = 26;
}  // namespace req

using ChunkFrame = std::array<uint8_t, 9>;  // indexes 0..7 are sent

struct DownloadState {
    int16_t IapState = 0;
    int16_t DownloadMode = ModeForcedController;
    bool Downloading = false;
    bool CanFault = false;
    int16_t NodeBase = 0;
    int16_t ModelCode = 0;
    int16_t ChineseTexts = 1;  // 0 English texts, any other value Chinese

    // The current state's request has gone out since the state was entered:
    // a reply counts only then (a reply nobody asked for changes nothing).
    bool Asked = false;
    // Steps in a waiting state since the device's last frame on its own reply
    // identifiers, and the state it stopped answering in.
    int16_t SilentSteps = 0;
    int16_t SilentSince = 0;

    // Reply flags (latches set by the receive routine).
    bool DeviceFound = false;
    bool DownloadEntered = false;
    bool ModelMatched = false;
    bool HandOverAcked = false;
    bool HandOverDone = false;
    bool VersionAccepted = false;
    bool PrepareAcked = false;
    bool StartAddressAcked = false;
    bool ByteSumAcked = false;
    bool ByteCountAcked = false;
    bool DataEndAcked = false;
    bool FinalCheckPassed = false;
    bool FinalCheckFailed = false;
    bool PageCheckDue = false;

    // Chunks and pages.
    int32_t ChunkPosition = 0;
    ChunkFrame ChunkFrame1{}, ChunkFrame2{}, ChunkFrame3{}, ChunkFrame4{};
    bool ChunkSent = false;
    int16_t ChunkWaitTicks = 0;
    bool ChunkRepeat = false;
    bool PageCheckDone = false;
    int16_t PageNumber = 0;
    int32_t PageSum = 0;
    int16_t PageCheckTicks = 0;
    int16_t PageCheckTries = 0;

    // Bootloader values.
    int16_t BootVersionMajor = 1;
    int16_t BootVersionMinor = 1;
    int16_t PageBytes = 0;
    int16_t LastChunkBytes = 0;
    int16_t NoDataTicks = 0;

    std::string StatusBase;
    // Monotonic seconds (ui::CurrentClock()) at the data start and at the
    // acknowledged data end.
    double DownloadStartTime = 0;
    double DataEndTime = 0;
    // Cycle-test restarts since the selective start.
    int32_t CycleCount = 0;
    // Times in a row the page being checked was judged bad or given up.
    int16_t PageFailures = 0;
};

// Every change of IapState goes through here: nothing is asked yet in the
// state entered.
inline void EnterState(DownloadState& s, int16_t state)
{
    s.IapState = state;
    s.Asked = false;
}

// Rejections in a row of one page after which the download fails.
constexpr int16_t MaxPageFailures = 5;

// The bootloader of the last version reply checks pages.
bool HasPageChecks(const DownloadState& s);

// The boxes of the download window that the routines write. Status, Text1
// and Text2 keep their last 11, 8 and 4 line breaks on every change.
struct DownloadBoxes {
    static constexpr size_t StatusLines = 11;
    static constexpr size_t Text1Lines = 8;
    static constexpr size_t Text2Lines = 4;

    ui::TextBox Status, Text1, Text2, Text3, Text4, Text5, Text6, Text7;
    double ProgressBar1 = 0;  // 0 .. 100
    ui::Label lab_HexLenght;
    ui::Button Start_Load, Soft_Load, Panel_Force_Load;

    void AppendStatus(const std::string& text) { ui::AppendBounded(Status, text, StatusLines); }
    void ReplaceStatus(const std::string& text) { ui::ReplaceBounded(Status, text, StatusLines); }
    void AppendText1(const std::string& text) { ui::AppendBounded(Text1, text, Text1Lines); }
    void AppendText2(const std::string& text) { ui::AppendBounded(Text2, text, Text2Lines); }
};

// Idle captions of the start buttons (English, Chinese).
std::string IdleCaption(int16_t mode, int16_t chineseTexts);

}  // namespace firmware
