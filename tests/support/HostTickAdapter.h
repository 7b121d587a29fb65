// The adapter library with the host ticks' receive calls (60 frames, 100 ms
// wait: the detection and dispatch ticks) and the transmits counted, and one
// whose first channel start the program sees fail: the failed start after
// which the firmware download tool loads the earlier host build's detection
// window hidden. Passed on, the channel runs all the same (an adapter whose
// start reply was lost), so the hidden windows work on a live bus.
#pragma once

#include <string>

#include "connection/CanAdapter.h"
#include "host/link/Detection.h"
#include "host/link/protocol/ReceiveDispatcher.h"

class HostTickCountingAdapter : public connection::LibraryAdapter {
public:
    using LibraryAdapter::LibraryAdapter;
    int hostTickReceives = 0;
    int transmits = 0;
    int32_t Receive(int32_t t, int32_t i, int32_t c, CanFrameRecord* f, int32_t capacity, int32_t waitMs) override
    {
        if (capacity == host::kDetectionCapacity && waitMs == host::kReceiveWaitMs) ++hostTickReceives;
        return LibraryAdapter::Receive(t, i, c, f, capacity, waitMs);
    }
    int32_t Transmit(int32_t t, int32_t i, int32_t c, const CanFrameRecord* f, int32_t count) override
    {
        ++transmits;
        return LibraryAdapter::Transmit(t, i, c, f, count);
    }
};

class FailedFirstStartAdapter : public HostTickCountingAdapter {
public:
    FailedFirstStartAdapter(const std::string& library, bool passedOn)
        : HostTickCountingAdapter(library), passedOn_(passedOn)
    {
    }
    int starts = 0;
    int32_t StartCAN(int32_t t, int32_t i, int32_t c) override
    {
        if (starts++ > 0) return LibraryAdapter::StartCAN(t, i, c);
        if (passedOn_) LibraryAdapter::StartCAN(t, i, c);
        return 0;
    }

private:
    bool passedOn_;
};
