// The runtime monitor's state and the states that read, show and clear the
// controller's error store and hour meter.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/link/ErrorRecords.h"
#include "host/link/protocol/ProtocolEngine.h"

namespace host {

// What the error view shows after a read: the eight error texts, the box
// marked as newest (1..8, 0 for none) and the hour meter with its breakdown
// (hourMeterShown false: the hour meter was too large and its boxes stay
// empty).
struct ErrorViewFill {
    std::array<std::string, 8> errorTexts;
    int newestBox = 0;
    bool hourMeterShown = true;
    uint32_t hourMeters = 0;
    HourMeterParts parts;
};

// What these states ask of the main window.
class RuntimeErrorWindow {
public:
    virtual ~RuntimeErrorWindow() = default;
    // Every runtime value of a pass has arrived: scale and show them, the
    // runtime frame visible and repainted.
    virtual void RuntimePassComplete() = 0;
    virtual void SetModeChanged() = 0;
    // The older four-value runtime display shows " " in every box.
    virtual void BlankOldRuntimeDisplay() = 0;
    // The error read has begun: the action button enabled, the mode buttons
    // and the transfer controls disabled.
    virtual void ErrorReadStarted() = 0;
    virtual void SetProgressBarValue(int value) = 0;
    virtual void HideTransferFrame() = 0;
    // Shows the view with these values (every tick while they stand).
    virtual void ShowErrorView(const ErrorViewFill& fill) = 0;
    // The controller has cleared its store.
    virtual void ErrorsCleared() = 0;
};

// "Timeout receiving Controller" ... with the code, or its Chinese text.
std::string ErrorTimeoutText(const std::string& code, bool chinese);

// The values of one error view from the receive buffers: the error texts
// (entries 0..7), the newest position (entry 8; empty or above 8 is stored
// back as "0") and the hour meter.
ErrorViewFill ErrorViewFillFrom(std::array<std::string, 256>& errorBuffer,
                                const std::array<std::string, 16>& hourMeterBytes);

// The slots an error read asks for: 0..ErrorCount, at most the ten the
// buffer holds.
constexpr int kLastErrorSlot = 9;

// Kept between ticks by the error states.
struct RuntimeErrorSession {
    RuntimeErrorWindow* window = nullptr;
    bool tooLargeReported = false;  // the hour meter box of this read was shown
    int busyPauseMs = 5;            // the window does not respond meanwhile
    int readsAgain = 0;             // the error codes read again, some in doubt after the first
};

// Registers 400, 500, 501 and 520 into the engine; session must outlive it.
void RegisterRuntimeErrorStates(ProtocolEngine& engine, RuntimeErrorSession& session);

}  // namespace host
