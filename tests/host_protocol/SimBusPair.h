// An in-process bus between the host's adapter and a simulated machine: what
// one side transmits, the other receives. The host side behaves as the
// adapter does (a receive takes at most the capacity, a clear drops the rest).
// An end may put what it takes on the bus late, as an adapter's buffer does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "connection/CanAdapter.h"

class BusEnd : public connection::CanAdapter {
public:
    BusEnd* peer = nullptr;
    std::deque<CanFrameRecord> inbox;
    uint64_t transmitted = 0;
    bool refusing = false;  // every transmit refused, as by an adapter pulled out
    bool loopback = false;  // every transmit also comes back, as in the adapter's loopback mode
    uint64_t refused = 0;   // frames refused
    // Sees every frame offered, before it is taken or refused.
    std::function<void(const CanFrameRecord&)> beforeTransmit;
    // Frames taken go on the bus delayNs after their transmit (by nowNs, the
    // test's clock), in order: the other end receives them once the clock
    // has passed that. 0: at once.
    int64_t delayNs = 0;
    std::function<int64_t()> nowNs;

    int32_t OpenDevice(int32_t, int32_t, int32_t) override { return 1; }
    int32_t CloseDevice(int32_t, int32_t) override { return 1; }
    int32_t InitCAN(int32_t, int32_t, int32_t, const CanInitRecord&) override { return 1; }
    int32_t StartCAN(int32_t, int32_t, int32_t) override { return 1; }
    int32_t Transmit(int32_t, int32_t, int32_t, const CanFrameRecord* frames, int32_t count) override
    {
        if (beforeTransmit)
            for (int32_t i = 0; i < count; ++i) beforeTransmit(frames[i]);
        if (refusing) {
            refused += uint64_t(count);
            return 0;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (delayNs > 0)
                held_.push_back({nowNs() + delayNs, frames[i]});
            else
                OnTheBus(frames[i]);
        }
        transmitted += uint64_t(count);
        return count;
    }
    // Puts on the bus the frames held whose time has come.
    void Release()
    {
        while (!held_.empty() && held_.front().dueNs <= nowNs()) {
            OnTheBus(held_.front().frame);
            held_.pop_front();
        }
    }
    int32_t Receive(int32_t, int32_t, int32_t, CanFrameRecord* frames, int32_t capacity, int32_t) override
    {
        if (peer) peer->Release();
        int32_t n = 0;
        while (n < capacity && !inbox.empty()) {
            frames[n++] = inbox.front();
            inbox.pop_front();
        }
        return n;
    }
    int32_t ClearBuffer(int32_t, int32_t, int32_t) override
    {
        inbox.clear();
        return 1;
    }
    int32_t ReadErrInfo(int32_t, int32_t, int32_t, CanErrorRecord*) override { return 1; }
    int32_t GetReceiveNum(int32_t, int32_t, int32_t) override
    {
        if (peer) peer->Release();
        return int32_t(inbox.size());
    }

private:
    void OnTheBus(const CanFrameRecord& frame)
    {
        peer->inbox.push_back(frame);
        if (loopback) inbox.push_back(frame);
    }
    struct Held {
        int64_t dueNs;
        CanFrameRecord frame;
    };
    std::deque<Held> held_;
};

struct SimBusPair {
    BusEnd host, machine;
    SimBusPair()
    {
        host.peer = &machine;
        machine.peer = &host;
    }
};
