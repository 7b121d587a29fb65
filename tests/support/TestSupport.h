// Shared helpers for tests: a scripted adapter and temporary folders.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connection/CanAdapter.h"

// Adapter that records every call and hands out scripted receive batches.
// Every call holds the adapter's lock, so a machine running on its own thread
// can use it while the test reads the records or queues frames with Locked().
class FakeAdapter : public connection::CanAdapter {
public:
    struct Call {
        std::string name;
        int32_t type, index, channel;
    };

    int32_t openResult = 1, initResult = 1, startResult = 1, transmitResult = 1;
    // Scripted Transmit results, one per call; without one transmitResult.
    std::deque<int32_t> transmitResults;
    // When set, a transmit whose first frame it accepts returns 0 (refused),
    // whatever the results above say.
    std::function<bool(const CanFrameRecord&)> refuses;
    std::string bindError;
    std::vector<Call> calls;
    std::vector<CanFrameRecord> transmitted;
    // The transmitted frames of calls that returned above 0 (what went out).
    std::vector<CanFrameRecord> taken;
    std::deque<std::vector<CanFrameRecord>> receiveBatches;  // one batch per Receive call
    // An adapter's queue: a receive that takes less than its batch leaves
    // the rest as the next batch (else the rest is lost), GetReceiveNum
    // tells every frame waiting (else the next batch's), and a clear empties
    // it (else it changes nothing).
    bool keepRest = false;
    // Scripted GetReceiveNum results, one per call; without one it tells the
    // size of the next batch.
    std::deque<int32_t> receiveNums;
    // Scripted Receive results (negative: a failed read that takes no batch);
    // without one Receive returns the frames it copied.
    std::deque<int32_t> receiveResults;
    // Receive hands out the first batch on every call instead of using it up
    // (benchmarks); its calls are not recorded.
    bool repeatBatch = false;
    std::vector<CanInitRecord> initRecords;

    // Options for tests that look at the order of calls and at the receive
    // array a caller hands over.
    // When set, each transmit ("transmit <identifier>"), receive and clear is
    // also written here, so a test can interleave its own events (pauses,
    // timer switches) in one list.
    std::vector<std::string>* events = nullptr;
    // What the last receive call asked for.
    int32_t lastReceiveCapacity = -1, lastReceiveWait = -1;
    // When set, every receive checks that the array it is handed (capacity
    // plus one records) is all zero, and clears receiveArraysZero otherwise.
    bool checkReceiveArrays = false;
    bool receiveArraysZero = true;
    // When set, a receive fills the whole array (capacity plus one records)
    // with junk and reports one record, as a careless library might.
    bool scribbleReceive = false;

    int Count(const std::string& name) const;

    // Runs f(*this) under the adapter's lock and returns what it returns.
    template <class F>
    auto Locked(F&& f)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return f(*this);
    }

    int32_t OpenDevice(int32_t type, int32_t index, int32_t reserved) override;
    int32_t CloseDevice(int32_t type, int32_t index) override;
    int32_t InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init) override;
    int32_t StartCAN(int32_t type, int32_t index, int32_t channel) override;
    int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                     int32_t count) override;
    int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                    int32_t waitMs) override;
    int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel) override;
    int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error) override;
    int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel) override;
    std::string BindError() const override { return bindError; }

private:
    mutable std::recursive_mutex mutex_;
};

// The fixtures' folder: `built`, the source tree's that a test target names,
// or the copy that TEST_FIXTURE_DIR names, for a user who cannot read the
// tree (scripts/test.sh runs the cases that root would pass as nobody).
std::string FixtureFolder(const char* built);

// A fresh empty directory under the system's temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
