/*
 * Implements the scripted adapter's calls plus two small helpers, a fixtures-folder lookup and a
 * temporary folder. Each adapter call takes the recursive lock, appends a Call record (except on
 * the repeatBatch path), and answers from the scripted fields. Per-call queues are used up from
 * the front before the fixed results apply. Receive and GetReceiveNum share receiveBatches, so
 * with keepRest the part a short receive leaves behind is what the next count and receive see.
 * FixtureFolder picks a folder from the environment, and TempDir makes a unique folder and removes
 * it again.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace connection;

int FakeAdapter::Count(const std::string& name) const
{
    // The lock is recursive, so Count can run inside a Locked callback on the same thread without
    // deadlocking.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int n = 0;
    for (const auto& c : calls)
        if (c.name == name) ++n;
    return n;
}

int32_t FakeAdapter::OpenDevice(int32_t type, int32_t index, int32_t)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"open", type, index, -1});
    return openResult;
}

int32_t FakeAdapter::CloseDevice(int32_t type, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"close", type, index, -1});
    return 1;
}

int32_t FakeAdapter::InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"init", type, index, channel});
    initRecords.push_back(init);
    return initResult;
}

int32_t FakeAdapter::StartCAN(int32_t type, int32_t index, int32_t channel)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"start", type, index, channel});
    return startResult;
}

int32_t FakeAdapter::Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames, int32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"transmit", type, index, channel});
    // Only the first frame's identifier is logged, so a multi-frame transmit shows as a single
    // event.
    if (events && count > 0) events->push_back("transmit " + std::to_string(frames[0].Identifier));
    for (int32_t i = 0; i < count; ++i) transmitted.push_back(frames[i]);
    // Precedence runs from transmitResult, to the next queued result, to refuses forcing 0. For
    // example, with transmitResults {2} and a refuses that accepts the frame, the call returns 0
    // and the queued 2 is still used up.
    int32_t result = transmitResult;
    if (!transmitResults.empty()) {
        result = transmitResults.front();
        transmitResults.pop_front();
    }
    if (refuses && count > 0 && refuses(frames[0])) result = 0;
    // transmitted keeps every attempted frame, while taken gets the frames only when the final
    // result is positive.
    if (result > 0)
        for (int32_t i = 0; i < count; ++i) taken.push_back(frames[i]);
    return result;
}

int32_t FakeAdapter::Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                             int32_t waitMs)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // This fast path copies the first batch without recording the call or consuming the batch. It
    // also bypasses the events list, the checks, scribbling and receiveResults.
    if (repeatBatch && !receiveBatches.empty()) {
        const auto& batch = receiveBatches.front();
        const int32_t n = std::min<int32_t>(capacity, int32_t(batch.size()));
        std::copy(batch.begin(), batch.begin() + n, frames);
        return n;
    }
    calls.push_back({"receive", type, index, channel});
    if (events) events->push_back("receive");
    lastReceiveCapacity = capacity;
    lastReceiveWait = waitMs;
    // The span covers capacity plus one records. For capacity 10 that is 11 records inspected or
    // overwritten, so a caller must hand over an array one record longer than capacity.
    const std::size_t arrayBytes = std::size_t(capacity + 1) * sizeof(CanFrameRecord);
    if (checkReceiveArrays) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(frames);
        for (std::size_t i = 0; i < arrayBytes; ++i) receiveArraysZero = receiveArraysZero && bytes[i] == 0;
    }
    if (scribbleReceive) {
        std::memset(static_cast<void*>(frames), 0xAA, arrayBytes);
        return 1;
    }
    // A negative scripted result is taken before any batch, so the batch stays for the next call.
    // Non-negative results are applied only after a batch has been copied.
    if (!receiveResults.empty() && receiveResults.front() < 0) {
        const int32_t failed = receiveResults.front();
        receiveResults.pop_front();
        return failed;
    }
    // With no batch left this returns 0, and any non-negative scripted result stays queued.
    if (receiveBatches.empty()) return 0;
    auto batch = std::move(receiveBatches.front());
    receiveBatches.pop_front();
    int32_t n = 0;
    for (const auto& f : batch) {
        if (n >= capacity) break;
        frames[n++] = f;
    }
    // What did not fit waits for the next receive, as in an adapter.
    if (keepRest && std::size_t(n) < batch.size()) receiveBatches.emplace_front(batch.begin() + n, batch.end());
    // A scripted count replaces the copied count. For example, a batch of 3 with result 5 copies
    // three frames but returns 5.
    if (!receiveResults.empty()) {
        n = receiveResults.front();
        receiveResults.pop_front();
    }
    return n;
}

int32_t FakeAdapter::ClearBuffer(int32_t type, int32_t index, int32_t channel)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"clear", type, index, channel});
    if (events) events->push_back("clear");
    // Without keepRest a clear leaves the scripted batches in place.
    if (keepRest) receiveBatches.clear();
    return 1;
}

int32_t FakeAdapter::ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord*)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls.push_back({"readerr", type, index, channel});
    return 1;
}

int32_t FakeAdapter::GetReceiveNum(int32_t type, int32_t index, int32_t channel)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The count is not recorded under repeatBatch, matching Receive's unrecorded fast path.
    if (!repeatBatch) calls.push_back({"receivenum", type, index, channel});
    if (!receiveNums.empty()) {
        const int32_t n = receiveNums.front();
        receiveNums.pop_front();
        return n;
    }
    // With keepRest the count is every frame waiting across all batches, so batches of 3 and 2
    // give 5. Otherwise only the front batch's size is given.
    if (keepRest) {
        std::size_t all = 0;
        for (const auto& batch : receiveBatches) all += batch.size();
        return int32_t(all);
    }
    return receiveBatches.empty() ? 0 : int32_t(receiveBatches.front().size());
}

std::string FixtureFolder(const char* built)
{
    const char* copy = std::getenv("TEST_FIXTURE_DIR");
    // A set but empty TEST_FIXTURE_DIR is treated as unset.
    return copy && *copy ? copy : built;
}

TempDir::TempDir()
{
    // mkdtemp overwrites the trailing X's in place, which is why the template is built in a
    // writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "scrubtools-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    // If mkdtemp fails, path_ keeps the unreplaced template and no folder exists there.
    path_ = p ? p : tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails or the folder
    // is absent.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
