// A test's own endpoint on a bus, through the adapter library's calls.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"

struct TimedFrame {
    std::chrono::steady_clock::time_point at;
    CanFrameRecord frame;
};

class BusTap {
public:
    // Joins the bus as channel 0 of device type 4: a virtual bus directory
    // (a path) or a SocketCAN interface name. With channel 1 the tap shares
    // the device with a program of this process that opened it with
    // CONTROLCAN_CHANNEL1 on the same bus, and leaves closing it to that program.
    explicit BusTap(const std::string& bus, int32_t channel = 0);
    ~BusTap();
    bool ok() const { return ok_; }

    bool Send(const CanFrameRecord& frame);
    // Collects frames until done() says so or the limit passes; returns
    // whether done() was satisfied.
    bool CollectUntil(const std::function<bool(const std::vector<TimedFrame>&)>& done, std::chrono::milliseconds limit);
    void CollectFor(std::chrono::milliseconds duration);

    std::vector<TimedFrame> frames;
    std::vector<TimedFrame> With(uint32_t identifier) const;

private:
    void Poll();
    int32_t channel_ = 0;
    bool ok_ = false;
};
