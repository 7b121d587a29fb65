// The download state machine: one step per event of the download timer.
// A step lets window events run, reads the bootloader's replies, shows the
// state, sets the next interval and performs the current state once.
#pragma once

#include <functional>

#include "firmware/BootloaderLink.h"
#include "firmware/DownloadState.h"
#include "firmware/HexReader.h"

namespace firmware {

// The state waits for an answer of a device that has shown itself (not the
// scanning states 500 and 1000, not the end states nor the cycle test's pause).
bool AwaitsDevice(const DownloadState& s);

class DownloadMachine {
public:
    DownloadMachine(DownloadState& state, const FirmwareImage& image, DownloadBoxes& boxes, BootloaderLink& link);

    // Hooks to the window. processEvents lets pending window events run;
    // setInterval sets the timer's interval in ms; rearmTimer switches the
    // running timer on again (the cycle test); cycleTest tells whether the
    // "Cycle Test" box is ticked; imageVerified runs when the device has
    // verified the whole image (its final check passed).
    std::function<void()> processEvents;
    std::function<void(int)> setInterval;
    std::function<void()> rearmTimer;
    std::function<bool()> cycleTest;
    std::function<void()> imageVerified;
    // The developer edition writes the lines of the start address and the byte sum.
    bool developerEdition = false;

    // One timer event.
    void Step();

    // Steps in a row without a verdict after which a page check is due again,
    // and the tries after which the page is given up.
    static constexpr int16_t PageCheckTicksLimit = 30;
    static constexpr int16_t PageCheckTriesLimit = 5;
    // Chunk steps without an acknowledgement before the chunk is sent again.
    static constexpr int16_t ChunkWaitLimit = 7;
    // Steps in a waiting state without a frame of the device (about 5 s)
    // after which the download fails, naming what the device stopped
    // answering; other nodes' frames do not count.
    static constexpr int16_t DeviceSilenceSteps = 1000;
    // Seconds after the data end before a cycle test starts the next round.
    static constexpr double CyclePauseSeconds = 2.0;

private:
    void Perform();
    void Send(int16_t code) { link_.IAP_Can_Send(code, s_.ChunkFrame1.data()); }
    void Append(int n) { boxes_.AppendStatus(Line(n)); }
    std::string Line(int n) const;
    void RequestStep();
    void UpdateElapsed();
    void DataStart();
    void DataPhase();
    void PageCheck();
    void DataEnd();
    void FinalCheck();
    void Stop();
    bool DeviceStopped();
    bool PageChecks() const { return HasPageChecks(s_); }

    DownloadState& s_;
    const FirmwareImage& image_;
    DownloadBoxes& boxes_;
    BootloaderLink& link_;
};

}  // namespace firmware
