// An in-process bus between the host's adapter and a simulated machine: what
// one side transmits, the other receives. The host side behaves as the
// adapter does (a receive takes at most the capacity, a clear drops the rest).
#pragma once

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
            peer->inbox.push_back(frames[i]);
            if (loopback) inbox.push_back(frames[i]);
        }
        transmitted += uint64_t(count);
        return count;
    }
    int32_t Receive(int32_t, int32_t, int32_t, CanFrameRecord* frames, int32_t capacity, int32_t) override
    {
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
    int32_t GetReceiveNum(int32_t, int32_t, int32_t) override { return int32_t(inbox.size()); }
};

struct SimBusPair {
    BusEnd host, machine;
    SimBusPair()
    {
        host.peer = &machine;
        machine.peer = &host;
    }
};
