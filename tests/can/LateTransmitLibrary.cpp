// A stand-in adapter library that puts every frame on the bus late, as a USB
// adapter's buffer does: VCI_Transmit takes the frames and returns at once,
// and a thread of the library hands them on, in order, LATE_TRANSMIT_MS
// (6 by default) after they were taken, to our libControlCAN.so
// (FORWARD_LIBRARY). Every other call goes straight through; closing the
// device first waits (a second at most) for the frames still held for it,
// then drops the rest.
//
// With LATE_TRANSMIT_LOG=FILE it writes into FILE, one line each, on the
// monotonic clock in nanoseconds, what a test needs to tell when the program
// received a frame against when it handed one over:
//   taken NS ID B0 ..         a frame a transmit took (ID and bytes in hex)
//   received LOW HIGH ID B0 ..  a frame a receive returned: our library
//                             received it no earlier than LOW and before HIGH
//                             (its stamp, counted from the device's open,
//                             which lies between the open call's start and
//                             return)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "can/AdapterRecords.h"
#include "tests/can/ForwardingLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

using forwarding::Forwarded;

using TransmitCall = int32_t(int32_t, int32_t, int32_t, const void*, int32_t);

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// LATE_TRANSMIT_LOG's lines. Never destroyed, as the holder below.
class Log {
public:
    Log()
    {
        const char* path = std::getenv("LATE_TRANSMIT_LOG");
        file_ = path ? std::fopen(path, "a") : nullptr;
    }
    void Opened(int64_t fromNs, int64_t toNs)
    {
        std::lock_guard lock(mutex_);
        openFromNs_ = fromNs;
        openToNs_ = toNs;
    }
    void Taken(const CanFrameRecord& frame) { Line("taken " + std::to_string(MonotonicNs()), frame); }
    void Received(const CanFrameRecord& frame)
    {
        // Stamps count tenths of a millisecond.
        const int64_t stampNs = int64_t(frame.ReceiveTime) * 100'000;
        int64_t low = 0, high = 0;
        {
            std::lock_guard lock(mutex_);
            low = openFromNs_ + stampNs;
            high = openToNs_ + stampNs + 100'000;
        }
        Line("received " + std::to_string(low) + " " + std::to_string(high), frame);
    }

private:
    void Line(const std::string& head, const CanFrameRecord& frame)
    {
        if (!file_) return;
        std::lock_guard lock(mutex_);
        std::fprintf(file_, "%s %03X", head.c_str(), unsigned(frame.Identifier));
        for (int k = 0; k < frame.PayloadLength && k < 8; ++k) std::fprintf(file_, " %02X", unsigned(frame.Payload[k]));
        std::fprintf(file_, "\n");
        std::fflush(file_);
    }

    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    int64_t openFromNs_ = 0, openToNs_ = 0;
};

Log& TheLog()
{
    static Log* log = new Log;
    return *log;
}

struct HeldFrame {
    Clock::time_point due;
    int32_t type, index, channel;
    CanFrameRecord frame;
};

// The frames taken and not yet handed on, and the thread that hands them
// on. Never destroyed: the thread may still wait on it while the program
// exits.
class Holder {
public:
    Holder()
    {
        const char* ms = std::getenv("LATE_TRANSMIT_MS");
        delay_ = std::chrono::milliseconds(ms ? std::atoi(ms) : 6);
        std::thread([this] { Run(); }).detach();
    }

    void Take(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames, int32_t count)
    {
        const Clock::time_point due = Clock::now() + delay_;
        {
            std::lock_guard lock(mutex_);
            for (int32_t k = 0; k < count; ++k) held_.push_back({due, type, index, channel, frames[k]});
        }
        changed_.notify_all();
    }

    // Waits until nothing is held for the device nor on its way (until
    // `until` at most), then drops what is still held for it.
    void Drain(int32_t type, int32_t index, Clock::time_point until)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, until, [&] { return !Holds(type, index); });
        std::erase_if(held_, [&](const HeldFrame& f) { return f.type == type && f.index == index; });
    }

private:
    bool Holds(int32_t type, int32_t index) const
    {
        if (sending_ && sending_->type == type && sending_->index == index) return true;
        for (const HeldFrame& f : held_)
            if (f.type == type && f.index == index) return true;
        return false;
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (held_.empty()) {
                changed_.wait(lock);
                continue;
            }
            if (Clock::now() < held_.front().due) {
                changed_.wait_until(lock, held_.front().due);
                continue;
            }
            sending_ = held_.front();
            held_.pop_front();
            lock.unlock();
            if (TransmitCall* transmit = Forwarded<TransmitCall>("VCI_Transmit"))
                transmit(sending_->type, sending_->index, sending_->channel, &sending_->frame, 1);
            lock.lock();
            sending_.reset();
            changed_.notify_all();
        }
    }

    std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<HeldFrame> held_;
    std::optional<HeldFrame> sending_;
};

Holder& Held()
{
    static Holder* holder = new Holder;
    return *holder;
}

}  // namespace

EXPORT int32_t VCI_OpenDevice(int32_t t, int32_t i, int32_t r)
{
    const int64_t from = MonotonicNs();
    const int32_t result = Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_OpenDevice")(t, i, r);
    if (result == 1) TheLog().Opened(from, MonotonicNs());
    return result;
}
EXPORT int32_t VCI_CloseDevice(int32_t t, int32_t i)
{
    Held().Drain(t, i, Clock::now() + std::chrono::seconds(1));
    return Forwarded<int32_t(int32_t, int32_t)>("VCI_CloseDevice")(t, i);
}
EXPORT int32_t VCI_StartCAN(int32_t t, int32_t i, int32_t c)
{
    return Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_StartCAN")(t, i, c);
}
EXPORT int32_t VCI_Transmit(int32_t t, int32_t i, int32_t c, const void* frames, int32_t count)
{
    if (!frames || count <= 0) return Forwarded<TransmitCall>("VCI_Transmit")(t, i, c, frames, count);
    const auto* records = static_cast<const CanFrameRecord*>(frames);
    for (int32_t k = 0; k < count; ++k) TheLog().Taken(records[k]);
    Held().Take(t, i, c, records, count);
    return count;
}
EXPORT int32_t VCI_Receive(int32_t t, int32_t i, int32_t c, void* frames, int32_t capacity, int32_t waitMs)
{
    const int32_t n = Forwarded<int32_t(int32_t, int32_t, int32_t, void*, int32_t, int32_t)>("VCI_Receive")(
        t, i, c, frames, capacity, waitMs);
    for (int32_t k = 0; k < n && k < capacity; ++k) {
        const CanFrameRecord& f = static_cast<const CanFrameRecord*>(frames)[k];
        if (f.ReceiveTimeValid) TheLog().Received(f);
    }
    return n;
}
