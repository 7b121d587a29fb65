// An adapter for benchmarks: transmits go nowhere, every receive call hands
// out the same batch, every other call succeeds.
#pragma once

#include <vector>

#include "connection/CanAdapter.h"

// Every receive hands out the same batch again from the start, so a core under test sees the same
// frames on each of its ticks.
class ReplayAdapter : public connection::CanAdapter {
public:
    explicit ReplayAdapter(std::vector<CanFrameRecord> batch = {}) : batch_(std::move(batch)) {}
    void SetBatch(std::vector<CanFrameRecord> batch) { batch_ = std::move(batch); }
    int32_t OpenDevice(int32_t, int32_t, int32_t) override { return 1; }
    int32_t CloseDevice(int32_t, int32_t) override { return 1; }
    int32_t InitCAN(int32_t, int32_t, int32_t, const CanInitRecord&) override { return 1; }
    int32_t StartCAN(int32_t, int32_t, int32_t) override { return 1; }
    int32_t Transmit(int32_t, int32_t, int32_t, const CanFrameRecord*, int32_t count) override { return count; }
    // Copies the batch from its start up to capacity; frames past capacity are dropped for that
    // call and are not kept for the next one. The batch is never used up, and the wait time is
    // ignored.
    int32_t Receive(int32_t, int32_t, int32_t, CanFrameRecord* frames, int32_t capacity, int32_t) override
    {
        int32_t n = 0;
        for (const auto& f : batch_) {
            if (n >= capacity) break;
            frames[n++] = f;
        }
        return n;
    }
    int32_t ClearBuffer(int32_t, int32_t, int32_t) override { return 1; }
    int32_t ReadErrInfo(int32_t, int32_t, int32_t, CanErrorRecord*) override { return 1; }
    // Reports the whole batch, even when it is larger than the capacity that a Receive call will
    // fill.
    int32_t GetReceiveNum(int32_t, int32_t, int32_t) override { return int32_t(batch_.size()); }

private:
    std::vector<CanFrameRecord> batch_;
};
