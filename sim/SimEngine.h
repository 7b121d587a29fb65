// The simulated machine's behaviour, stepped by its owner with the current
// time: it reads what the bus delivered, answers requests, echoes commands and
// sends the controllers' broadcasts when they are due. It has no clock and no
// thread of its own, so tests step it through simulated time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "connection/CanAdapter.h"
#include "sim/SimFrames.h"
#include "sim/SimHostSide.h"
#include "sim/SimOptions.h"
#include "sim/SimOutputs.h"

namespace sim {

// The adapter calls the machine makes: device type 4, index 0, channel 0.
constexpr int32_t SimDeviceType = 4;
constexpr int32_t SimDeviceIndex = 0;
constexpr int32_t SimChannel = 0;

class SimEngine {
public:
    explicit SimEngine(SimOptions options = {}, SimIdentity identity = {});

    // One pass at time nowMs (milliseconds since start, never decreasing):
    // takes every frame waiting on the bus, answers them, then sends the round
    // of broadcasts that is due, if any.
    void Step(double nowMs, connection::CanAdapter& bus);

    // Handles one received frame at nowMs, transmitting any answer on bus.
    void Receive(const CanFrameRecord& frame, double nowMs, connection::CanAdapter& bus);

    SimOptions& Options() { return options_; }
    const SimOptions& Options() const { return options_; }
    const SimIdentity& Identity() const { return identity_; }

    // Time starts again at 0 (a machine started anew): the next round is due
    // at once and a silence given by SilenceFor is over.
    void RestartClock();

    // Sends nothing from nowMs for ms milliseconds (0 ends a silence early).
    void SilenceFor(double nowMs, double ms);
    bool Silent(double nowMs) const;
    // Takes no frame at all: dropped off the bus by a miss trap, or silent
    // with deafWhileSilent set.
    bool Deaf(double nowMs) const;

    // A one-shot trap: the next frame taken that is a standard data frame
    // with frame's identifier, length and data is missed (nothing acts on
    // it), and from its arrival the machine is silent and deaf for ms
    // milliseconds. With pageFirst it sends one scrubber page, the next of
    // its cycle, as the frame arrives (when it plays the scrubber controller
    // and may send). A new trap replaces an armed one.
    void ArmMiss(const CanFrameRecord& frame, double ms, bool pageFirst);
    void DisarmMiss() { miss_.reset(); }
    bool MissArmed() const { return miss_.has_value(); }
    bool MissPagesFirst() const { return miss_ && miss_->pageFirst; }
    // Called once when the trap fires, with its line, e.g. "missed 449 03 10
    // 00, silent and deaf for 20 ms" ("paged and missed ..." when the page
    // went out first).
    std::function<void(const std::string& line)> onMissed;

    // Transmits one frame at once, whatever the machine's state (a frame the
    // user asks for); false when the transmit failed.
    bool SendNow(const CanFrameRecord& f, connection::CanAdapter& bus) { return Send(f, bus); }
    // Sends f at the next step and every ms milliseconds after it, whatever
    // the machine's state (another node on the bus); ms 0 stops it.
    void SendEvery(double nowMs, double ms, const CanFrameRecord& f)
    {
        everyMs_ = ms;
        every_ = f;
        nextEveryMs_ = nowMs;
    }

    // One scrubber page with this page number in the next round.
    void InjectBadPage(uint8_t page) { pendingBadPage_ = page; }
    // One CR page with an index that is neither CR1 nor CR2 in the next round.
    void InjectCrBadIndex() { pendingCrBadIndex_ = true; }

    // Sees every frame before the application; true when it took the frame
    // (the bootloader of the same node).
    std::function<bool(const CanFrameRecord&, double nowMs, connection::CanAdapter& bus)> intercept;
    // While it says true, the application sends no broadcasts.
    std::function<bool()> broadcastsPaused;
    // The scrubber controller's outputs (the output test's 0x449 commands).
    SimOutputs& Outputs() { return outputs_; }
    const SimOutputs& Outputs() const { return outputs_; }
    // The controllers' side of the host protocol.
    SimHostSide& HostSide() { return host_; }
    const SimHostSide& HostSide() const { return host_; }
    // A host command line (see SimHostSide::Command); nullopt when it is none.
    std::optional<std::string> HostCommand(const std::string& line)
    {
        return host_.Command(line, identity_, options_.customerId);
    }

    // Called for every frame taken from the bus, with its time.
    std::function<void(double nowMs, const CanFrameRecord&)> onReceived;

    uint64_t FramesSent() const { return sent_; }
    uint64_t FramesReceived() const { return received_; }
    uint64_t TransmitFailures() const { return failures_; }
    // Page number of the next scrubber page (1..10).
    int NextScrubberPage() const { return scrubberPage_; }

private:
    bool Send(const CanFrameRecord& f, connection::CanAdapter& bus);
    void SendRound(double nowMs, connection::CanAdapter& bus);
    // The next scrubber page of the cycle, the outputs laid over it.
    void SendScrubberPage(double nowMs, connection::CanAdapter& bus);
    // True when frame sprang the miss trap (then it is handled).
    bool SpringMiss(const CanFrameRecord& frame, double nowMs, connection::CanAdapter& bus);

    struct MissTrap {
        CanFrameRecord frame;
        double ms = 0;
        bool pageFirst = false;
    };
    std::optional<MissTrap> miss_;
    double deafUntilMs_ = -1;

    SimOptions options_;
    SimIdentity identity_;
    SimHostSide host_;
    SimOutputs outputs_;
    double nextRoundMs_ = 0;
    double loadStartMs_ = -1;    // under --load: when the load began
    double loadFramesSent_ = 0;  // frames of whole rounds sent since then
    int FramesPerRound() const;
    double silentUntilMs_ = -1;
    double everyMs_ = 0;  // SendEvery's interval; 0: none
    double nextEveryMs_ = 0;
    CanFrameRecord every_{};
    int scrubberPage_ = 1;
    int sepexPage_ = 1;
    int cr1Page_ = 1;
    int cr2Page_ = 1;
    std::optional<uint8_t> pendingBadPage_;
    bool pendingCrBadIndex_ = false;
    uint64_t sent_ = 0;
    uint64_t received_ = 0;
    uint64_t failures_ = 0;
};

}  // namespace sim
