/*
 * A test's endpoint on a bus through the adapter library's calls, always device type 4, index 0.
 * The constructor names the bus in CONTROLCAN_CHANNEL<channel> and then opens, inits and starts
 * the channel, with ok() holding whether all three returned 1. Poll drains receives into frames,
 * CollectUntil and CollectFor repeat it, and With filters what has built up, since frames is never
 * cleared here.
 */
#include "tests/support/BusTap.h"

#include <cstdlib>
#include <thread>

#include "can/ControlCAN.h"

BusTap::BusTap(const std::string& bus, int32_t channel) : channel_(channel)
{
    // A bus string without '/' is taken as an interface name and passed as is; a path becomes
    // "virtual:<path>". The variable is overwritten each time.
    const bool isInterface = bus.find('/') == std::string::npos;
    const std::string setting = isInterface ? bus : "virtual:" + bus;
    setenv(("CONTROLCAN_CHANNEL" + std::to_string(channel)).c_str(), setting.c_str(), 1);
    CanInitRecord init = DefaultInitRecord();
    // An open device of the same type opens again without a change.
    ok_ = VCI_OpenDevice(4, 0, 0) == 1 && VCI_InitCAN(4, 0, channel, &init) == 1 && VCI_StartCAN(4, 0, channel) == 1;
}

BusTap::~BusTap()
{
    // Only channel 0 closes the device; a channel-1 tap leaves that to the program sharing it.
    if (channel_ == 0) VCI_CloseDevice(4, 0);
}

bool BusTap::Send(const CanFrameRecord& frame)
{
    return VCI_Transmit(4, 0, channel_, &frame, 1) == 1;
}

void BusTap::Poll()
{
    CanFrameRecord buf[100];
    int32_t n;
    while ((n = VCI_Receive(4, 0, channel_, buf, 100, 0)) > 0) {
        const auto now = std::chrono::steady_clock::now();
        // Every frame of one receive batch gets the same timestamp, taken after the call returns.
        for (int32_t i = 0; i < n; ++i) frames.push_back({now, buf[i]});
    }
}

bool BusTap::CollectUntil(const std::function<bool(const std::vector<TimedFrame>&)>& done,
                          std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 2 ms; after the deadline a last poll and check, so frames that arrive at the
    // very end still count.
    while (std::chrono::steady_clock::now() < end) {
        Poll();
        if (done(frames)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Poll();
    return done(frames);
}

void BusTap::CollectFor(std::chrono::milliseconds duration)
{
    CollectUntil([](const std::vector<TimedFrame>&) { return false; }, duration);
}

std::vector<TimedFrame> BusTap::With(uint32_t identifier) const
{
    std::vector<TimedFrame> out;
    for (const auto& f : frames)
        if (f.frame.Identifier == identifier) out.push_back(f);
    return out;
}
