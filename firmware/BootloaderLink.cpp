/*
 * Builds the bootloader download's CAN request frames and turns the replies into flags in the
 * shared DownloadState, which the download machine polls each step. BuildRequest maps a request
 * code to an identifier at NodeBase plus an offset and an 8-byte payload. IAP_Can_Send transmits
 * that frame and sets Asked, and Awaited accepts a reply only while its state is current and Asked
 * is set. IAP_Can_Receive reads one batch, counts empty reads toward failure and passes the
 * device's frames to HandleFrame. There, acknowledgements advance chunks and pages or rewind a
 * page, and version replies fix the page size.
 */
#include "firmware/BootloaderLink.h"

#include <cstring>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "firmware/StatusLines.h"
#include "protocol/Bootloader.h"
#include "ui/NumberText.h"

namespace firmware {

namespace {

constexpr const char* CrLf = "\r\n";

// Most significant byte first: 0x12345678 gives 12 34 56 78.
void PutBigEndian(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// Least significant byte first: 0x12345678 gives 78 56 34 12.
void PutLittleEndian(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

// A control request on base + 0x08: D0 the request, D1..D4 a 32-bit value,
// D5 its marker.
void Control(uint8_t* d, uint8_t code, uint8_t marker, uint32_t value, bool leastSignificantFirst = false)
{
    // D6 and D7 are not written here, so they keep whatever the caller had, zeros from
    // BuildRequest.
    d[0] = code;
    if (leastSignificantFirst)
        PutLittleEndian(d + 1, value);
    else
        PutBigEndian(d + 1, value);
    d[5] = marker;
}

bool Matches(const uint8_t* d, const protocol::BootPayload& pattern)
{
    // Only the first pattern.size() payload bytes are compared, so any bytes past the pattern do
    // not affect a match.
    return std::memcmp(d, pattern.data(), pattern.size()) == 0;
}

// Which device the download mode talks to.
struct Talks {
    bool selective, controller, panel;
};
Talks TalksTo(int16_t mode)
{
    // A selective download also counts as a controller download, so every controller check applies
    // to it too. An unknown mode yields all three false.
    const bool selective = mode == ModeSelectiveController;
    return {selective, selective || mode == ModeForcedController, mode == ModeForcedPanel};
}

}  // namespace

int32_t ImagePageSum(const FirmwareImage& image, int32_t pageStart, int32_t pageBytes)
{
    return protocol::PageSum(image.FwImage.data(), image.HexLength, pageStart, pageBytes);
}

bool HasPageChecks(const DownloadState& s)
{
    return protocol::HasPageChecks(s.BootVersionMajor, s.BootVersionMinor);
}

std::string IdleCaption(int16_t mode, int16_t chineseTexts)
{
    // Any nonzero chineseTexts selects Chinese. A mode outside the three returns an empty caption.
    const bool zh = chineseTexts != 0;
    switch (mode) {
    case ModeForcedController: return zh ? "强制下载控制器固件" : "Forced Controller FW Download";
    case ModeSelectiveController: return zh ? "选择下载控制器固件" : "Selective Controller FW Download";
    case ModeForcedPanel: return zh ? "强制下载控制面板固件" : "Forced Panel FW Download";
    default: return {};
    }
}

bool BuildRequest(int16_t cmd, const DownloadState& s, const FirmwareImage& image, const uint8_t* data,
                  CanFrameRecord& frame)
{
    using namespace protocol;
    uint8_t d[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t length = 8;
    // NodeBase passes through uint16_t, so a negative value wraps instead of sign-extending: -1
    // becomes 0xFFFF.
    const uint32_t base = uint32_t(uint16_t(s.NodeBase));
    // Probe, Prepare and every Control request keep this identifier. Only the enter, version and
    // data requests replace it.
    uint32_t id = base + BootOffsetControl;  // the probe and the control requests
    switch (cmd) {
    case req::EnterSelected: {
        // The hand-over frame brings its own identifier and length. It is the only request whose
        // length does not stay 8.
        const CanFrameRecord handOver = HandOverRequestFrame(uint8_t(s.ModelCode));
        id = handOver.Identifier;
        length = handOver.PayloadLength;
        std::memcpy(d, handOver.Payload, 8);
        break;
    }
    case req::Probe: break;
    case req::EnterDownload: id = base + BootOffsetEnter; break;
    case req::ReadVersion: id = base + BootOffsetVersion; break;
    case req::Prepare: std::memset(d, BootPrepareByte, sizeof d); break;
    case req::StartAddress: Control(d, BootCtlStartAddress, BootMarkStartAddress, image.FwStartAddress); break;
    case req::ByteSum: Control(d, BootCtlByteSum, BootMarkByteSum, uint32_t(image.FwByteSum)); break;
    case req::ByteCount: Control(d, BootCtlByteCount, BootMarkByteCount, uint32_t(image.FwByteCount)); break;
    // Unlike the start address, byte sum and byte count, the final check sends its sum least
    // significant byte first.
    case req::FinalCheck: Control(d, BootCtlFinalCheck, BootMarkFinalCheck, uint32_t(image.FwByteSum), true); break;
    // The last chunk's byte count goes in the top byte, so it lands in D1 with D2..D4 zero. For
    // example, LastChunkBytes 20 gives 0x14000000, so D1 = 0x14.
    case req::DataEnd: Control(d, BootCtlDataEnd, BootMarkDataEnd, uint32_t(uint8_t(s.LastChunkBytes)) << 24); break;
    case req::PageCheck:
        Control(d, BootCtlPageCheck, BootMarkPageCheck, uint32_t(s.PageSum));
        // Only the low 8 bits of PageNumber fit in D6.
        d[6] = uint8_t(s.PageNumber);
        break;
    default:
        // The code's distance from the set's first code is the identifier's distance from the
        // set's offset. For example, DataSetA1 + 2 is sent on base + BootOffsetDataSetA + 2. Here
        // data must supply 8 bytes.
        if (cmd >= req::DataSetA1 && cmd < req::DataSetA1 + BootChunkFrames) {
            id = base + BootOffsetDataSetA + uint32_t(cmd - req::DataSetA1);
        } else if (cmd >= req::DataSetB1 && cmd < req::DataSetB1 + BootChunkFrames) {
            id = base + BootOffsetDataSetB + uint32_t(cmd - req::DataSetB1);
        } else {
            // On false, frame is left as it was, and IAP_Can_Send neither sets Asked nor
            // transmits.
            return false;
        }
        std::memcpy(d, data, 8);
        break;
    }
    frame.Identifier = id;
    frame.PayloadLength = length;
    frame.IsExtended = 0;
    frame.IsRemote = 0;
    std::memcpy(frame.Payload, d, 8);
    return true;
}

BootloaderLink::BootloaderLink(DownloadState& state, const FirmwareImage& image, DownloadBoxes& boxes)
    : state_(state), image_(image), boxes_(boxes)
{
}

void BootloaderLink::IAP_Can_Send(int16_t cmd, const uint8_t* data)
{
    if (!BuildRequest(cmd, state_, image_, data, sendFrame_)) return;
    // Asked is set only after a frame was built. Awaited needs it, so a reply that arrives before
    // the state's request is ignored.
    state_.Asked = true;
    const connection::ConnectionState& c = connection::Conn();
    connection::Adapter().Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &sendFrame_, 1);
    boxes_.AppendText1(protocol::BootSendLine(sendFrame_));
}

void BootloaderLink::IAP_Can_Receive()
{
    // Downloading is sampled before the events run, so only a stop during them returns early. A
    // receive called when no download is running still reads.
    const bool wasDownloading = state_.Downloading;
    if (processEvents) processEvents();
    // A stop click among those events ends the download: nothing more is read.
    if (wasDownloading && !state_.Downloading) return;
    const connection::ConnectionState& c = connection::Conn();
    connection::CanAdapter& a = connection::Adapter();
    const int32_t pending = a.GetReceiveNum(c.AdapterDeviceType, 0, c.AdapterChannel);
    int32_t count = 0;
    if (pending > 0) {
        // The slots are cleared before each read, so the trace and the handlers see no frames left
        // over from an earlier batch.
        for (auto& f : buffer_) f = CanFrameRecord{};
        // The read asks for at most ReceiveCapacity frames. For example, pending 100 gives
        // capacity 61.
        const int32_t capacity = pending < ReceiveCapacity ? pending : ReceiveCapacity;
        count = a.Receive(c.AdapterDeviceType, 0, c.AdapterChannel, buffer_, capacity, 10);
    }
    // Text3 shows how many frames were waiting, and Text4 how many were read.
    boxes_.Text3.Text = ui::text::DecimalText(pending);
    boxes_.Text4.Text = ui::text::DecimalText(count);

    if (count <= 0) {
        CanErrorRecord error{};
        a.ReadErrInfo(c.AdapterDeviceType, 0, c.AdapterChannel, &error);
        // The counter saturates at INT16_MAX. The failure branch runs once, on the 501st empty
        // call in a row, and later empty calls only keep counting.
        if (state_.NoDataTicks < INT16_MAX) ++state_.NoDataTicks;
        if (state_.NoDataTicks == MaxEmptyReads + 1) {
            if (deviceLost) deviceLost();
            EndDownload();
            boxes_.AppendStatus(std::string(Chinese() ? " 下载失败！没有收到任何控制器的数据，请检查通讯和电源"
                                                      : " Download Faile! Don't receivev any data from "
                                                        "controller, please check communication and power") +
                                CrLf);
            // EndDownload has already cleared Downloading, so the machine's next Step returns
            // before Stop. That is why the progress bar is reset here.
            EnterState(state_, iap::Failed);
            boxes_.ProgressBar1 = 0;
        }
        return;
    }
    if (count > ReceiveCapacity - 1) {
        // An overflowing batch (or an adapter that filled more than it was
        // given) is dropped unexamined.
        CanErrorRecord error{};
        a.ReadErrInfo(c.AdapterDeviceType, 0, c.AdapterChannel, &error);
        a.ClearBuffer(c.AdapterDeviceType, 0, c.AdapterChannel);
        // A dropped batch still counts as hearing the bus, so it does not add to the empty-read
        // count.
        state_.NoDataTicks = 0;
        return;
    }
    // Any frame read resets the count, even frames from other nodes. Device silence is tracked
    // separately, through SilentSteps.
    state_.NoDataTicks = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Only the device's frames are answers; the traces list every frame.
        if (protocol::IsControllerFrame(buffer_[i])) HandleFrame(buffer_[i]);
        TraceFrame(buffer_[i]);
    }
}

void BootloaderLink::HandleFrame(const CanFrameRecord& f)
{
    using namespace protocol;
    DownloadState& s = state_;
    const uint32_t id = f.Identifier;
    const uint8_t* d = f.Payload;
    const auto [selective, controller, panel] = TalksTo(s.DownloadMode);
    // Resetting SilentSteps here keeps DeviceStopped from ending a download whose device is
    // answering.
    if (FromDevice(s, f)) s.SilentSteps = 0;

    // 1. The application accepts the hand-over.
    if (id == IdServiceReply && selective && d[0] == s.ModelCode && d[1] == ServiceGroup && d[2] == ServiceHandOver &&
        s.ModelMatched)
        s.HandOverAcked = true;
    // 2. The bootloader's first status after the hand-over.
    if (id == IdBootStatusSelective && d[0] == BootStatusReady && selective) s.HandOverAcked = true;
    // Only the first ready status marks the device found. BootStatusReady also clears
    // VersionAccepted, so the version is asked again; BootStatusReadyAlt leaves it. Other codes do
    // not mark the device found.
    auto deviceFound = [&] {
        if (s.DeviceFound) return;
        if (d[0] == BootStatusReady) {
            s.DeviceFound = true;
            s.VersionAccepted = false;
        } else if (d[0] == BootStatusReadyAlt) {
            s.DeviceFound = true;
        }
    };
    // 3. Panel status.
    if (id == IdBootStatusPanel && panel) {
        deviceFound();
        // A final-check failure counts only after the device was found and while the final check
        // is awaited.
        if (s.DeviceFound && d[0] == BootStatusFinalFailed && Awaited(iap::FinalCheck)) s.FinalCheckFailed = true;
        if (d[0] == BootStatusPageReport) s.PageCheckDue = true;
    }
    // 4. Controller status.
    if ((id == IdBootStatusForced || id == IdBootStatusSelective) && controller) {
        deviceFound();
        if (id == IdBootStatusForced && s.DeviceFound) {
            // The answer to the enter request; a forced bootloader's status
            // at any other time (another device's, in a selective download)
            // neither enters nor moves the requests to its base.
            if (Awaited(iap::EnterDownload)) {
                s.DownloadEntered = true;
                s.NodeBase = int16_t(BootBaseController);
            }
            if (d[0] == BootStatusFinalFailed && Awaited(iap::FinalCheck)) s.FinalCheckFailed = true;
        }
        // A controller status whose byte 0 equals the model code lets WaitModel go on to the
        // hand-over.
        if (d[0] == s.ModelCode) s.ModelMatched = true;
        // Step 2 runs first, so one ready status on the selective identifier both acknowledges and
        // completes the hand-over. Clearing HandOverAcked keeps a later ready status from rebasing
        // again.
        if (d[0] == BootStatusReady && s.HandOverAcked) {
            s.HandOverDone = true;
            s.NodeBase = int16_t(BootBaseHandedOver);
            s.HandOverAcked = false;
        }
        if (d[0] == BootStatusPageReport) s.PageCheckDue = true;
    }
    // 5. Acknowledgements.
    if (((id == IdBootAckForced || id == IdBootAckSelective) && controller) || (id == IdBootAckPanel && panel))
        HandleAck(d);
    // 6, 7. Version replies.
    if ((id == IdBootVersionForced || id == IdBootVersionSelective) && controller) VersionReply(d, false);
    // The panel flag picks the panel's page-size rule and the device class code it expects.
    if (id == IdBootVersionPanel && panel) VersionReply(d, true);
}

void BootloaderLink::TraceFrame(const CanFrameRecord& f)
{
    using namespace protocol;
    const uint32_t id = f.Identifier;
    // Status traces follow the mode, while the listed replies are traced in every mode.
    const Talks to = TalksTo(state_.DownloadMode);
    // Status frames.
    if (id == IdBootStatusPanel && to.panel) Trace(boxes_.Text2, DownloadBoxes::Text2Lines, "receive:", f);
    if ((id == IdBootStatusForced || id == IdBootStatusSelective) && to.controller)
        Trace(boxes_.Text2, DownloadBoxes::Text2Lines, "Receive:", f);
    // Replies.
    if (id == IdBootVersionForced || id == IdBootAckForced || id == IdBootVersionSelective ||
        id == IdBootAckSelective || id == IdBootAckPanel)
        Trace(boxes_.Text1, DownloadBoxes::Text1Lines, "Receive:", f);
}

namespace {
// The acknowledgements that set a flag, and the state that waits for each.
struct AckRow {
    const protocol::BootPayload& pattern;
    int16_t state;
    bool DownloadState::*flag;
};
// The first row whose pattern matches decides the outcome and returns even when its state is not
// awaited. A row match therefore never reaches the chunk and page checks.
const AckRow kAckRows[] = {
    {protocol::AckPrepare, iap::Prepare, &DownloadState::PrepareAcked},
    {protocol::AckStartAddress, iap::StartAddress, &DownloadState::StartAddressAcked},
    {protocol::AckByteSum, iap::ByteSum, &DownloadState::ByteSumAcked},
    {protocol::AckByteCount, iap::ByteCount, &DownloadState::ByteCountAcked},
    {protocol::AckDataEnd, iap::DataEnd, &DownloadState::DataEndAcked},
    {protocol::AckFinalCheck, iap::FinalCheck, &DownloadState::FinalCheckPassed},
};
}  // namespace

bool FromDevice(const DownloadState& s, const CanFrameRecord& f)
{
    using namespace protocol;
    // Frames that fail IsControllerFrame never count as the device's, whatever their identifier.
    if (!IsControllerFrame(f)) return false;
    const uint32_t id = f.Identifier;
    const uint8_t* d = f.Payload;
    switch (s.DownloadMode) {
    case ModeForcedController: return id == IdBootStatusForced || id == IdBootVersionForced || id == IdBootAckForced;
    case ModeForcedPanel: return id == IdBootStatusPanel || id == IdBootVersionPanel || id == IdBootAckPanel;
    case ModeSelectiveController:
        // 0x080 also carries every controller application's status page: only
        // the bootloader's status codes are the device's answers there.
        if (id == IdBootStatusSelective)
            return d[0] == BootStatusReady || d[0] == BootStatusReadyAlt || d[0] == BootStatusFinalFailed ||
                   d[0] == BootStatusPageReport;
        // On the service identifier, only this model's hand-over echo counts.
        if (id == IdServiceReply) return d[0] == s.ModelCode && d[1] == ServiceGroup && d[2] == ServiceHandOver;
        return id == IdBootVersionSelective || id == IdBootAckSelective;
    default: return false;
    }
}

void BootloaderLink::HandleAck(const uint8_t* d)
{
    using namespace protocol;
    DownloadState& s = state_;
    for (const AckRow& r : kAckRows) {
        if (!Matches(d, r.pattern)) continue;
        if (Awaited(r.state)) s.*r.flag = true;
        return;
    }
    if (Matches(d, AckChunk)) {
        // One acknowledgement per chunk sent; none while no chunk is out.
        if (s.ByteCountAcked && s.IapState == iap::DataPhase && s.ChunkSent) ChunkAcknowledged();
    } else if (Matches(d, AckPageGood) || Matches(d, AckPageBad)) {
        // Page verdicts are ignored for bootloaders without page checks, and outside PageCheck.
        if (HasPageChecks(s) && Awaited(iap::PageCheck)) PageVerdict(Matches(d, AckPageGood));
    }
}

void BootloaderLink::ChunkAcknowledged()
{
    DownloadState& s = state_;
    const int32_t length = image_.HexLength;
    // Position p advances by one chunk while p plus a chunk is still short of HexLength. For
    // example, if chunks were 32 bytes and HexLength 100: 0, 32, 64, 96; then 96 + 32 >= 100 ends
    // the data, with LastChunkBytes 4.
    if (s.ChunkPosition + protocol::BootChunkBytes < length) {
        s.ChunkPosition += protocol::BootChunkBytes;
        s.ChunkSent = false;
        if (HasPageChecks(s)) {
            s.ChunkRepeat = false;
            // A page check starts when the position lands on a page boundary. For example, with
            // 256-byte pages and 32-byte chunks, that is after the eighth acknowledgement. A
            // PageBytes of 0 never triggers a check.
            if (s.PageBytes > 0 && s.ChunkPosition % s.PageBytes == 0) {
                s.PageCheckDone = false;
                s.PageCheckTicks = 0;
                EnterState(s, iap::PageCheck);
            }
        }
        s.ChunkWaitTicks = 0;
        return;
    }
    // The final chunk may be partial. Its byte count travels in the DataEnd request.
    s.LastChunkBytes = int16_t(length - s.ChunkPosition);
    s.ChunkPosition = length;
    s.ChunkSent = false;
    const std::string done = Chinese() ? " 正在下载固件程序数据，已下载：" : " Downloading Firmware Data, Completed:";
    boxes_.ReplaceStatus(s.StatusBase + done + ui::text::DecimalText(s.ChunkPosition) + " Bytes " + CrLf);
    EnterState(s, iap::DataEnd);
    // Cleared after the state change, so only an acknowledgement of the data-end request sets it
    // again.
    s.DataEndAcked = false;
    boxes_.AppendStatus(std::string(Chinese() ? " 发送固件程序数据结束信号给控制器/面板"
                                              : " Send FW-Data-End command to Controller/Pane") +
                        CrLf);
}

void BootloaderLink::PageVerdict(bool good)
{
    DownloadState& s = state_;
    // PageCheckDone lets DataPhase send chunks again on its next call.
    s.PageCheckDone = true;
    s.PageCheckTries = 0;
    if (good) {
        s.PageFailures = 0;
        ++s.PageNumber;
        // ChunkPosition already points at the next page's start, so this is that page's sum. On
        // the last page, ChunkPosition equals HexLength, so the final check comes next instead of
        // more data.
        s.PageSum = ImagePageSum(image_, s.ChunkPosition, s.PageBytes);
        EnterState(s, s.ChunkPosition == image_.HexLength ? iap::FinalCheck : iap::DataPhase);
        return;
    }
    EnterState(s, iap::DataPhase);
    RejectPage();
}

void BootloaderLink::RejectPage()
{
    DownloadState& s = state_;
    // The page is sent again from its start, its first chunk as set A;
    // PageNumber and PageSum keep describing it.
    int64_t start = (int64_t(s.PageNumber) - 1) * s.PageBytes;
    if (start < 0) start = 0;
    if (start > image_.HexLength) start = image_.HexLength;
    s.ChunkPosition = int32_t(start);
    s.ChunkRepeat = false;
    s.ChunkSent = false;
    s.ChunkWaitTicks = 0;
    // A page the device never accepts ends the download as failed.
    if (++s.PageFailures >= MaxPageFailures) {
        EnterState(s, iap::Failed);
        boxes_.ReplaceStatus(s.StatusBase + StatusLine(19, s));
    }
}

void BootloaderLink::VersionReply(const uint8_t* d, bool panel)
{
    DownloadState& s = state_;
    // Only the answer to the version request counts: a stray reply neither
    // changes the bootloader's class nor ends the download.
    if (!Awaited(iap::ReadVersion)) return;
    s.BootVersionMajor = d[0];
    s.BootVersionMinor = d[1];
    // The page-size code is D3 as the high byte and D4 as the low byte: D3 0x01, D4 0x02 gives
    // 0x0102. The version fields are stored before the device class is checked.
    s.PageBytes = int16_t(protocol::PageBytesForCode(unsigned(d[3]) << 8 | d[4], panel));
    const uint8_t expected = panel ? protocol::BootDevicePanel : protocol::BootDeviceController;
    // D2 is the device class, and it must match the download's target (panel or controller).
    if (d[2] == expected) {
        s.VersionAccepted = true;
        return;
    }
    EnterState(s, iap::Failed);
    const char* text =
        panel ? (Chinese() ? " 版本信息显示，不是控制面板" : " Rev information proves it is not control panel")
              : (Chinese() ? " 版本信息显示，不是电机控制器" : " Rev information proves it is not controller");
    boxes_.AppendStatus(std::string(text) + CrLf);
}

void BootloaderLink::Trace(ui::TextBox& box, size_t maxLines, const char* prefix, const CanFrameRecord& f)
{
    // AppendBounded keeps the box within maxLines lines.
    ui::AppendBounded(box, protocol::BootReceiveLine(prefix, f), maxLines);
}

void CloseAdapterIfOpen()
{
    connection::CloseAdapterIfOpen(connection::Conn(), connection::Adapter());
}

void BootloaderLink::EndDownload()
{
    // Closing the adapter first means no later call reads or sends on the channel.
    CloseAdapterIfOpen();
    state_.Downloading = false;
    if (stopTimer) stopTimer();
    state_.ChunkPosition = 0;
    RestoreIdleButtons();
}

void BootloaderLink::RestoreIdleButtons()
{
    // Button index m stands for mode m. The running mode's button only gets its idle caption back,
    // and the other two are re-enabled.
    ui::Button* buttons[3] = {&boxes_.Start_Load, &boxes_.Soft_Load, &boxes_.Panel_Force_Load};
    const int16_t mode = state_.DownloadMode;
    for (int16_t m = 0; m < 3; ++m) {
        if (m == mode)
            buttons[m]->Caption = IdleCaption(m, state_.ChineseTexts);
        else
            buttons[m]->Enabled = true;
    }
}

}  // namespace firmware
