// The download window's two bus routines: the request sender IAP_Can_Send and
// the reply reader IAP_Can_Receive, over the download state, the firmware
// image and the window's box models. Every adapter call goes through
// Adapter() with the process-wide connection state.
#pragma once

#include <cstdint>
#include <functional>

#include "can/AdapterRecords.h"
#include "firmware/DownloadState.h"
#include "firmware/HexReader.h"

namespace firmware {

// The frame of request code cmd (8..26) from the state and the image; data
// (indexes 0..7) feeds the data frames 18..25. False for any other code.
bool BuildRequest(int16_t cmd, const DownloadState& s, const FirmwareImage& image, const uint8_t* data,
                  CanFrameRecord& frame);

// The sum the bootloader checks for the page that starts at pageStart: the
// image bytes up to the page's end or to HexLength, whichever comes first.
int32_t ImagePageSum(const FirmwareImage& image, int32_t pageStart, int32_t pageBytes);

// The frame is the device's own: a standard data frame with a reply
// identifier of the bootloader being downloaded (for the selective download
// also the application's hand-over echo), not another node's frame.
bool FromDevice(const DownloadState& s, const CanFrameRecord& f);

// Closes the adapter when the program holds it open (AdapterOpen 1 -> 0).
void CloseAdapterIfOpen();

class BootloaderLink {
public:
    BootloaderLink(DownloadState& state, const FirmwareImage& image, DownloadBoxes& boxes);

    // Lets pending window events run (the receive routine's first step).
    std::function<void()> processEvents;
    // Switches the download timer off.
    std::function<void()> stopTimer;
    // The download ends because the device is no longer heard (nothing read
    // for MaxEmptyReads calls, or none of its frames for the machine's
    // limit); runs before the end resets ChunkPosition.
    std::function<void()> deviceLost;

    // Builds the request, transmits it once on AdapterChannel (the result is
    // not looked at) and appends its "Send:" line to Text1. Codes outside
    // 8..26 send nothing.
    void IAP_Can_Send(int16_t cmd, const uint8_t* data);
    // Reads the waiting replies (at most 61) and records what they say.
    void IAP_Can_Receive();

    // The end of a download: adapter closed, Downloading cleared, timer off,
    // ChunkPosition 0, the start buttons idle.
    void EndDownload();
    // The two other buttons enabled, the running one back to its idle caption.
    void RestoreIdleButtons();
    // The page being checked was judged bad or given up: ChunkPosition back
    // to the page's start, its chunks sent afresh; the fifth rejection in a
    // row ends the download in the failed state.
    void RejectPage();

    const CanFrameRecord& IapSendFrame() const { return sendFrame_; }

    // Calls with nothing read in a row after which the download ends.
    static constexpr int16_t MaxEmptyReads = 500;
    static constexpr int32_t ReceiveCapacity = 61;

private:
    // A standard data frame: what it answers. TraceFrame: the receive
    // traces, every frame.
    void HandleFrame(const CanFrameRecord& f);
    void TraceFrame(const CanFrameRecord& f);
    void HandleAck(const uint8_t* d);
    void ChunkAcknowledged();
    void PageVerdict(bool good);
    void VersionReply(const uint8_t* d, bool panel);
    void Trace(ui::TextBox& box, size_t maxLines, const char* prefix, const CanFrameRecord& f);
    bool Chinese() const { return state_.ChineseTexts != 0; }
    // The state waits for its reply: it is current and its request went out.
    bool Awaited(int16_t state) const { return state_.IapState == state && state_.Asked; }

    DownloadState& state_;
    const FirmwareImage& image_;
    DownloadBoxes& boxes_;
    CanFrameRecord sendFrame_{};
    CanFrameRecord buffer_[ReceiveCapacity];
};

}  // namespace firmware
