// The adapter device: open/init/start rules, one receive queue and drain
// thread per initialised channel, the last error text and the counters.
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "can/ControlCanCore.h"
#include "can/Device.h"
#include "can/Link.h"

namespace controlcan {
namespace {

// Process-wide flag set by SetProcessExemptFromFaults and read by ProcessExemptFromFaults. It is
// atomic so any thread can read it without taking a lock.
std::atomic<bool> g_exempt{false};
// Guards g_lastError, which the callers' threads, the drain threads and NoteLinkEvent all write.
std::mutex g_errorMutex;
std::string g_lastError;

// Replaces the text; it does not append. Every failure, a link event or an error read with flags
// set overwrites whatever was there before.
void SetLastError(std::string text)
{
    std::lock_guard lock(g_errorMutex);
    g_lastError = std::move(text);
}

}  // namespace

// Unlike SetLastError this has external linkage. It keeps no history: the event text simply
// becomes the last error text.
void NoteLinkEvent(std::string text)
{
    SetLastError(std::move(text));
}

namespace {

// CLOCK_MONOTONIC does not jump when the wall clock is set. For example, 2 s and 5 ns gives
// 2'000'000'005.
int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A count into two little-endian bytes, saturating.
void PutCount16(uint8_t* at, uint64_t n)
{
    // For example, n = 300 is 0x012C and is stored as 2C 01, while n = 70000 saturates to FF FF.
    const uint16_t v = uint16_t(std::min<uint64_t>(n, 0xFFFF));
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// Bounded FIFO of received frames shared by the drain thread and the caller.
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : ring_(capacity) {}

    // Returns how many of the frames did not fit (they are dropped).
    std::size_t Push(const CanFrameRecord* frames, std::size_t n)
    {
        std::lock_guard lock(mutex_);
        // New frames that find no room are the ones dropped; queued frames are never evicted. For
        // example, with capacity 4, size 3 and n = 3, only one frame is stored and Push returns 2.
        const std::size_t room = ring_.size() - size_;
        const std::size_t take = std::min(n, room);
        // Writes start just past the newest frame and wrap. For example, with capacity 4, head_ 3
        // and size_ 1, the first slot written is index 0.
        for (std::size_t i = 0; i < take; ++i) ring_[(head_ + size_ + i) % ring_.size()] = frames[i];
        size_ += take;
        return n - take;
    }

    std::size_t Pop(CanFrameRecord* out, std::size_t max)
    {
        std::lock_guard lock(mutex_);
        // Takes the oldest frames first. For example, with head_ 3, size_ 2, capacity 4 and max 8,
        // slots 3 then 0 are returned and head_ becomes 1.
        const std::size_t take = std::min(max, size_);
        for (std::size_t i = 0; i < take; ++i) out[i] = ring_[(head_ + i) % ring_.size()];
        head_ = (head_ + take) % ring_.size();
        size_ -= take;
        return take;
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        // Only the indexes are reset; old records stay in ring_ until later pushes overwrite them.
        head_ = size_ = 0;
    }

    std::size_t Size()
    {
        std::lock_guard lock(mutex_);
        return size_;
    }

private:
    std::mutex mutex_;
    std::vector<CanFrameRecord> ring_;
    std::size_t head_ = 0, size_ = 0;
};

// There is one Channel per initialised channel. The drain thread feeds Keep, while Transmit, Queue
// and FillError run on the caller's thread under Device's mutex.
class Channel {
public:
    // The filters are built once from the init record. epochNs is the device's open time, the base
    // of every ReceiveTime stamp.
    Channel(const CanInitRecord& init, int64_t epochNs)
        : init_(init), filters_(FiltersFor(init)), epochNs_(epochNs), queue_(kReceiveQueueCapacity)
    {
    }

    ~Channel()
    {
        // The thread is joinable only after Attach succeeded. Writing to the eventfd makes Drain's
        // poll see the stop descriptor and return. The join comes before close so Drain never
        // polls a closed descriptor.
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);  // cannot fail on an eventfd
            thread_.join();
        }
        if (stopFd_ >= 0) close(stopFd_);
        // The link's own threads count into linkCounters_: end them first.
        link_.reset();
    }

    // Takes the link and starts draining it (frames are kept once started).
    bool Attach(std::unique_ptr<Link> link, std::string& why)
    {
        // The stop event must exist before the thread starts, because Drain puts it in its poll
        // set. On failure no thread runs, and the link passed in is destroyed with the parameter.
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        if (stopFd_ < 0) {
            why = std::string("cannot create the channel's stop event: ") + std::strerror(errno);
            return false;
        }
        link_ = std::move(link);
        // Draining starts at once, before Start. Until then Keep still filters and counts frames
        // but queues none.
        thread_ = std::thread([this] { Drain(); });
        return true;
    }

    void Start()
    {
        // Only the first Start clears the queue, so calling StartCAN again keeps the frames
        // already queued.
        if (!started_.exchange(true)) queue_.Clear();
    }
    bool Started() const { return started_; }
    // Mode 1 is listen-only, as Device::Init's message lists: 0 normal, 1 listen only, 2 loopback.
    bool ListenOnly() const { return init_.OperatingMode == 1; }
    FrameQueue& Queue() { return queue_; }

    // BeginTransmit runs once per call, then frames go out in order until the first one that
    // fails. For example, with count 5 and frame 3 refused, the call returns 3 and sets the text
    // "frame 3 not sent: ...".
    int32_t Transmit(const CanFrameRecord* frames, int32_t count)
    {
        std::string why;
        if (!link_->BeginTransmit(why)) {
            SetLastError(why);
            return -1;
        }
        int32_t sent = 0;
        for (; sent < count; ++sent) {
            if (!link_->Send(frames[sent], why)) {
                SetLastError("frame " + std::to_string(sent) + " not sent: " + why);
                break;
            }
            // In loopback mode (2), each frame that was sent is also fed into this channel's own
            // receive path, through the filters.
            if (init_.OperatingMode == 2) Loop(frames[sent]);
        }
        // -1 only when nothing at all went out; a partial send returns the number sent.
        return sent == 0 && count > 0 ? -1 : sent;
    }

    // Each field is read on its own while the drain and link threads may still be counting, so the
    // fields can come from slightly different moments.
    ChannelCounters Counters() const
    {
        ChannelCounters c;
        c.received = received_;
        c.queueOverflow = overflow_;
        c.malformed = linkCounters_.malformed;
        c.filteredOut = filtered_;
        c.undelivered = linkCounters_.undelivered;
        c.endpointsRemoved = linkCounters_.endpointsRemoved;
        c.unreachable = linkCounters_.unreachable;
        c.notAcknowledged = linkCounters_.notAcknowledged;
        c.rebinds = linkCounters_.rebinds;
        c.interfaceDown = linkCounters_.interfaceDown;
        c.socketOverflow = linkCounters_.socketDropped;
        return c;
    }

    // The link counts into this object from its own threads. Members are destroyed in reverse
    // order, so linkCounters_ would go before link_; the explicit link_.reset() in ~Channel
    // prevents that.
    LinkCounters& LinkCountersRef() { return linkCounters_; }

    // Lets the link hand over what was transmitted, until deadlineNs at most.
    void FinishTransmits(int64_t deadlineNs)
    {
        // link_ is empty only if Attach never ran.
        if (link_) link_->Finish(deadlineNs);
    }

    // The error record, for what happened since the last read:
    //   byte 0  flags: bit 0 frames dropped for want of room (in the receive
    //           queue or the socket), bit 1 malformed datagrams, bit 2 frames
    //           a receiver that did not keep up lost, bit 3 bit rate differs
    //           from the one asked for (actual 0: the interface has no bit
    //           rate that can be set, as a virtual CAN interface), bit 4 the
    //           endpoint was bound again (virtual bus), bit 5 frames endpoints
    //           that refuse them did not get, bit 6 frames no other node
    //           acknowledged (nobody else on the bus), bit 7 the CAN interface
    //           went down (SocketCAN);
    //   byte 1  acknowledgement errors (at most 255);
    //   bytes 2-3  frames so dropped (at most 65535);
    //   with bit 3: bytes 4-5 and 6-7 the asked and the actual bit rate in
    //           kbit/s; otherwise bytes 4-5 frames refused by unreachable
    //           endpoints (at most 65535) and byte 6 the re-binds (at most 255).
    // Counts are little-endian. Whenever a flag is set the full figures go to
    // the last error text too, as the record cuts them.
    void FillError(CanErrorRecord& e)
    {
        // Every figure is the difference from the snapshot taken at the previous read, so each
        // event is reported once. For example, queueOverflow going from 10 to 13 gives overflow 3,
        // bit 0 set and bytes 2-3 = 03 00.
        const ChannelCounters now = Counters();
        const uint64_t overflow =
            now.queueOverflow - reported_.queueOverflow + now.socketOverflow - reported_.socketOverflow;
        const uint64_t malformed = now.malformed - reported_.malformed;
        const uint64_t undelivered = now.undelivered - reported_.undelivered;
        const uint64_t rebinds = now.rebinds - reported_.rebinds;
        const uint64_t unreachable = now.unreachable - reported_.unreachable;
        const uint64_t noAck = now.notAcknowledged - reported_.notAcknowledged;
        const uint64_t interfaceDown = now.interfaceDown - reported_.interfaceDown;
        uint8_t flags = 0;
        if (overflow) flags |= 1;
        if (malformed) flags |= 2;
        if (undelivered) flags |= 4;
        // Unlike the others, this flag is not a difference. It is fixed at Init and shows on every
        // read.
        if (rateDiffers_) flags |= 8;
        if (rebinds) flags |= 16;
        if (unreachable) flags |= 32;
        if (noAck) flags |= 64;
        if (interfaceDown) flags |= 128;
        reported_ = now;
        std::memset(e.Bytes, 0, sizeof e.Bytes);
        e.Bytes[0] = flags;
        // For example, 300 unacknowledged frames give byte 1 = 255, while the text still says 300.
        e.Bytes[1] = uint8_t(std::min<uint64_t>(noAck, 0xFF));
        PutCount16(e.Bytes + 2, overflow);
        if (rateDiffers_) {
            PutCount16(e.Bytes + 4, askedRate_ / 1000);
            PutCount16(e.Bytes + 6, actualRate_ / 1000);
        } else {
            PutCount16(e.Bytes + 4, unreachable);
            e.Bytes[6] = uint8_t(std::min<uint64_t>(rebinds, 0xFF));
        }
        // Bit 3 is left out, so a bit-rate mismatch alone leaves the last error text as it was.
        if (flags & ~8) {
            std::string text;
            auto add = [&text](uint64_t n, const char* what) {
                if (n == 0) return;
                if (!text.empty()) text += "; ";
                text += std::to_string(n) + " " + what;
            };
            add(overflow, "frames dropped: receive queue full");
            add(interfaceDown, "times the CAN interface went down");
            add(malformed, "datagrams dropped: not a CAN frame");
            add(undelivered, "frames lost by receivers that did not keep up");
            add(rebinds, "times the endpoint was bound again after its removal");
            const std::string first = linkCounters_.UnreachableNote();
            // The temporary string lives until the end of the full expression, so the c_str
            // pointer stays valid while add copies it.
            add(unreachable, ("frames not delivered to endpoints that cannot be reached" +
                              (first.empty() ? std::string() : " (first " + first + ")"))
                                 .c_str());
            add(noAck, "frames not acknowledged: no other node on the bus");
            SetLastError("since the last error read: " + text);
        }
    }

    void NoteBitRates(uint32_t asked, uint32_t actual)
    {
        askedRate_ = asked;
        actualRate_ = actual;
        // For example, asked 500000 with actual 0 sets bit 3, and FillError writes F4 01 (500)
        // then 00 00.
        rateDiffers_ = actual != asked;
    }

private:
    // Units of 100 µs since the device was opened; for example, 2.5 s gives 25000. The uint32_t
    // wraps after about 119 hours.
    uint32_t Stamp() const { return uint32_t((MonotonicNs() - epochNs_) / 100'000); }

    // The frame is converted to its wire identifier and decoded back before being kept. A frame
    // that either step rejects is not looped back and is not counted.
    void Loop(const CanFrameRecord& frame)
    {
        uint32_t canId = 0;
        if (!WireIdentifier(frame, canId)) return;
        CanFrameRecord r{};
        if (!DecodeFrame(canId, frame.PayloadLength, frame.Payload, r)) return;
        Keep(&canId, &r, 1);
    }

    // Filters, stamps and queues frames (dropped until the channel is started).
    void Keep(const uint32_t* canIds, CanFrameRecord* records, std::size_t n)
    {
        // One stamp serves the whole batch.
        const uint32_t stamp = Stamp();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!FilterAccepts(filters_, canIds[i])) {
                filtered_++;
                continue;
            }
            // Accepted records are compacted toward the front in place; canIds is left as it was,
            // since it is only read for the filter check. Frames are counted as filtered even
            // before Start.
            records[kept] = records[i];
            records[kept].ReceiveTime = stamp;
            records[kept].ReceiveTimeValid = 1;
            ++kept;
        }
        // Before Start, accepted frames are thrown away without counting as received or
        // overflowed.
        if (!started_ || kept == 0) return;
        const std::size_t dropped = queue_.Push(records, kept);
        // For example, 5 kept with 2 not fitting gives received_ += 3 and overflow_ += 2.
        received_ += kept - dropped;
        overflow_ += dropped;
    }

    void Drain()
    {
        std::vector<ReceivedFrame> batch;
        std::vector<uint32_t> ids;
        std::vector<CanFrameRecord> records;
        batch.reserve(64);
        // fds[0] is the link's socket and fds[1] the stop event. The poll timeout makes Maintain
        // run about every kMaintainNs even on a silent bus.
        pollfd fds[2] = {{link_->ReadFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        int64_t lastMaintain = MonotonicNs();
        for (;;) {
            const int ready = poll(fds, 2, int(kMaintainNs / 1'000'000));
            // Stop wins over pending frames: any event on the stop descriptor ends the thread at
            // once.
            if (fds[1].revents) return;
            const int64_t now = MonotonicNs();
            if (now - lastMaintain >= kMaintainNs) {
                lastMaintain = now;
                // A true result makes the loop fetch ReadFd again, so the poll watches the link's
                // current descriptor.
                if (link_->Maintain()) fds[0].fd = link_->ReadFd();
            }
            // A timeout (0) or a poll error (-1) just goes round again.
            if (ready <= 0) continue;
            for (;;) {
                batch.clear();
                // Reading repeats while a batch comes back full (64), since more may be waiting. A
                // shorter batch returns to poll.
                const int n = link_->ReadBatch(batch);
                if (n < 0) {
                    // A broken socket: do not spin, wait for the stop event.
                    poll(&fds[1], 1, 10);
                    if (fds[1].revents) return;
                    break;
                }
                if (!batch.empty()) {
                    ids.clear();
                    records.clear();
                    // Keep takes parallel arrays of identifiers and records and compacts the
                    // records in place, so both are copied out of the batch.
                    for (const ReceivedFrame& f : batch) {
                        ids.push_back(f.canId);
                        records.push_back(f.record);
                    }
                    Keep(ids.data(), records.data(), records.size());
                }
                if (n < 64) break;
            }
        }
    }

    CanInitRecord init_;
    std::vector<RawFilter> filters_;
    int64_t epochNs_;
    FrameQueue queue_;
    std::unique_ptr<Link> link_;
    LinkCounters linkCounters_;
    std::thread thread_;
    int stopFd_ = -1;
    // Atomic because Start sets it on the caller's thread while Keep reads it on the drain thread.
    std::atomic<bool> started_{false};
    // Written by Keep from the drain thread, or from Transmit's thread in loopback, and read by
    // Counters.
    std::atomic<uint64_t> received_{0}, overflow_{0}, filtered_{0};
    // The counters as of the last FillError; only touched under Device's mutex.
    ChannelCounters reported_;
    uint32_t askedRate_ = 0, actualRate_ = 0;
    bool rateDiffers_ = false;
};

// Any type other than 3 is named USB_CAN2.
const char* TypeName(int32_t type)
{
    return type == 3 ? "USB_CAN" : "USB_CAN2";
}

// One instance per process. Every public method takes mutex_, so VCI calls run one at a time while
// the drain threads work outside the lock.
class Device {
public:
    int32_t Open(int32_t type, int32_t index)
    {
        std::lock_guard lock(mutex_);
        if (type != 3 && type != 4)
            return Fail("device type " + std::to_string(type) + " is not supported (3 USB_CAN, 4 USB_CAN2)");
        if (index != 0) return Fail("device index " + std::to_string(index) + " does not exist (only 0)");
        if (open_) {
            // Opening again with the same type succeeds without reading the settings again.
            if (type == type_) return 1;
            return Fail(std::string("the device is already open as ") + TypeName(type_));
        }
        // Type 4 has two channels, type 3 has one.
        const int count = type == 4 ? 2 : 1;
        std::array<ChannelSetting, 2> settings;
        for (int c = 0; c < count; ++c) {
            // Each channel's setting comes from the environment variable ChannelSettingName gives.
            // One invalid setting fails the whole open before any bus is probed.
            settings[c] = ParseChannelSetting(c, std::getenv(ChannelSettingName(c).c_str()));
            if (settings[c].kind == ChannelSetting::Invalid) return Fail(settings[c].error);
        }
        // The device is there when at least one of its channels reaches a bus.
        std::string reasons;
        bool reachable = false;
        // The reasons are reported only if no channel is reachable. An unreachable channel is not
        // remembered; Init tries it again.
        for (int c = 0; c < count; ++c) {
            std::string why;
            const bool ok = settings[c].kind == ChannelSetting::Virtual
                                ? PrepareBusDirectory(settings[c].directory, why)
                                : SocketCanReachable(settings[c].interfaceName, why);
            if (ok) {
                reachable = true;
            } else {
                if (!reasons.empty()) reasons += "; ";
                reasons += why;
            }
        }
        if (!reachable) return Fail(reasons);
        open_ = true;
        type_ = type;
        settings_ = settings;
        // A single epoch for all channels, so stamps from both channels can be compared.
        epochNs_ = MonotonicNs();
        return 1;
    }

    // The end of the process closes an open device as VCI_CloseDevice would.
    ~Device() { CloseChannels(); }

    // Channels are flushed within kCloseWaitMs in all, then destroyed, and the device can be
    // opened again with either type.
    int32_t Close(int32_t type, int32_t index)
    {
        std::lock_guard lock(mutex_);
        if (!CheckDevice(type, index)) return 0;
        CloseChannels();
        open_ = false;
        type_ = 0;
        return 1;
    }

    int32_t Init(int32_t type, int32_t index, int32_t channel, const CanInitRecord* init)
    {
        std::lock_guard lock(mutex_);
        if (!CheckChannel(type, index, channel)) return 0;
        if (!init) return Fail("no init record given");
        // A started channel cannot be set up again; only Close clears it.
        if (channels_[channel] && channels_[channel]->Started())
            return Fail("channel " + std::to_string(channel) + " is running; close the device to set it up again");
        if (init->OperatingMode > 2)
            return Fail("operating mode " + std::to_string(init->OperatingMode) +
                        " is not one of 0 normal, 1 listen only, 2 loopback");
        if (init->FilterMode > 3)
            return Fail("filter mode " + std::to_string(init->FilterMode) +
                        " is not one of 1 all, 2 standard, 3 extended");
        // A second set-up replaces the first once the new one stands; a
        // failed one leaves the channel as it was.
        auto ch = std::make_unique<Channel>(*init, epochNs_);
        // The link receives the new channel's counters, so counts start at zero with each set-up.
        const ChannelSetting& s = settings_[channel];
        std::string why, warning;
        std::unique_ptr<Link> link;
        if (s.kind == ChannelSetting::Virtual) {
            link = OpenVirtualLink(s.directory, ch->LinkCountersRef(), why);
        } else {
            uint32_t actual = 0;
            link = OpenSocketCanLink(s.interfaceName, *init, ch->LinkCountersRef(), why, warning, actual);
            // Called whatever the link result. The asked rate is derived from the two timing
            // bytes.
            ch->NoteBitRates(BitRateFromTiming(init->BusTiming0, init->BusTiming1), actual);
        }
        if (!link) return Fail(ChannelSettingName(channel) + ": " + why);
        if (!ch->Attach(std::move(link), why)) return Fail(why);
        // The call still returns 1, but the warning becomes the last error text.
        if (!warning.empty()) SetLastError(warning);  // set up anyway, on the interface as it is
        // The assignment destroys any earlier, not yet started Channel, stopping its thread after
        // the new link is already open.
        channels_[channel] = std::move(ch);
        return 1;
    }

    int32_t Start(int32_t type, int32_t index, int32_t channel)
    {
        std::lock_guard lock(mutex_);
        if (!CheckChannel(type, index, channel)) return 0;
        if (!channels_[channel]) return Fail("channel " + std::to_string(channel) + " is not initialised");
        channels_[channel]->Start();
        return 1;
    }

    // The running check comes first; a bad count, a null frames pointer or a listen-only channel
    // gives -1. A count of 0 returns 0 without calling BeginTransmit.
    int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames, int32_t count)
    {
        std::lock_guard lock(mutex_);
        Channel* ch = Running(type, index, channel);
        if (!ch) return -1;
        if (count < 0 || (count > 0 && !frames)) return FailTransfer("no frames given");
        if (ch->ListenOnly()) return FailTransfer("channel " + std::to_string(channel) + " is listen-only");
        if (count == 0) return 0;
        return ch->Transmit(frames, count);
    }

    // Never waits; it returns what is queued now, possibly 0. A capacity of 0 with a null frames
    // pointer is allowed.
    int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity)
    {
        std::lock_guard lock(mutex_);
        Channel* ch = Running(type, index, channel);
        if (!ch) return -1;
        if (capacity < 0 || (capacity > 0 && !frames)) return FailTransfer("no room for frames given");
        return int32_t(ch->Queue().Pop(frames, std::size_t(capacity)));
    }

    // Returns 0, not -1, when the channel is not running, as the other 1-on-success calls do.
    int32_t Clear(int32_t type, int32_t index, int32_t channel)
    {
        std::lock_guard lock(mutex_);
        Channel* ch = Running(type, index, channel);
        if (!ch) return 0;
        ch->Queue().Clear();
        return 1;
    }

    int32_t ReceiveNum(int32_t type, int32_t index, int32_t channel)
    {
        std::lock_guard lock(mutex_);
        Channel* ch = Running(type, index, channel);
        if (!ch) return -1;
        return int32_t(ch->Queue().Size());
    }

    // Works on a channel that is initialised but not started. A channel that is not initialised
    // gets a zeroed record, and the call still returns 1.
    int32_t ReadErr(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error)
    {
        std::lock_guard lock(mutex_);
        if (!CheckChannel(type, index, channel)) return 0;
        if (!error) return Fail("no error record given");
        if (channels_[channel])
            channels_[channel]->FillError(*error);
        else
            *error = CanErrorRecord{};
        return 1;
    }

    // Unlike the VCI calls, a false result here leaves the last error text alone.
    bool Counters(int32_t channel, ChannelCounters& out)
    {
        std::lock_guard lock(mutex_);
        if (!open_ || channel < 0 || channel >= ChannelCount() || !channels_[channel]) return false;
        out = channels_[channel]->Counters();
        return true;
    }

private:
    // For calls whose success is 1.
    static int32_t Fail(std::string text)
    {
        SetLastError(std::move(text));
        return 0;
    }

    // For calls that return a count.
    static int32_t FailTransfer(std::string text)
    {
        SetLastError(std::move(text));
        return -1;
    }

    int ChannelCount() const { return type_ == 4 ? 2 : 1; }

    // Every channel's transmitted frames go out first, within one shared
    // bound (the channels still receive meanwhile, so two channels of this
    // device on one bus hear each other's last frames); then the drain
    // threads stop and the endpoints are unlinked.
    void CloseChannels()
    {
        // The bound is shared. For example, with kCloseWaitMs 500, if channel 0 takes 400 ms,
        // channel 1 gets only 100 ms.
        const int64_t deadline = MonotonicNs() + int64_t(kCloseWaitMs) * 1'000'000;
        for (auto& c : channels_)
            if (c) c->FinishTransmits(deadline);
        // A separate loop, so every channel finishes its transmits before any drain thread stops.
        for (auto& c : channels_) c.reset();
    }

    bool CheckDevice(int32_t type, int32_t index)
    {
        // The type must match the one opened, and the index must be 0.
        if (!open_ || type != type_ || index != 0) {
            Fail("device type " + std::to_string(type) + " index " + std::to_string(index) + " is not open");
            return false;
        }
        return true;
    }

    bool CheckChannel(int32_t type, int32_t index, int32_t channel)
    {
        if (!CheckDevice(type, index)) return false;
        if (channel < 0 || channel >= ChannelCount()) {
            Fail(std::string(TypeName(type_)) + " has no channel " + std::to_string(channel));
            return false;
        }
        return true;
    }

    // Succeeds only for a channel that is initialised and started.
    Channel* Running(int32_t type, int32_t index, int32_t channel)
    {
        if (!CheckChannel(type, index, channel)) return nullptr;
        Channel* ch = channels_[channel].get();
        if (!ch || !ch->Started()) {
            Fail("channel " + std::to_string(channel) + " is not started");
            return nullptr;
        }
        return ch;
    }

    std::mutex mutex_;
    bool open_ = false;
    int32_t type_ = 0;
    int64_t epochNs_ = 0;
    std::array<ChannelSetting, 2> settings_;
    std::array<std::unique_ptr<Channel>, 2> channels_;
};

// A function-local static: it is built on first use and destroyed at process exit, when ~Device
// closes the channels.
Device& TheDevice()
{
    static Device device;
    return device;
}

}  // namespace

void SetProcessExemptFromFaults(bool exempt)
{
    g_exempt = exempt;
}
bool ProcessExemptFromFaults()
{
    return g_exempt;
}

// Takes the device lock, so it waits for any VCI call in progress.
bool GetChannelCounters(int32_t channel, ChannelCounters& out)
{
    return TheDevice().Counters(channel, out);
}

// Returns a copy taken under the lock, so a later failure cannot change it while the caller reads
// it.
std::string LastErrorText()
{
    std::lock_guard lock(g_errorMutex);
    return g_lastError;
}

int32_t OpenDevice(int32_t type, int32_t index)
{
    return TheDevice().Open(type, index);
}
int32_t CloseDevice(int32_t type, int32_t index)
{
    return TheDevice().Close(type, index);
}
int32_t InitCan(int32_t type, int32_t index, int32_t channel, const CanInitRecord* init)
{
    return TheDevice().Init(type, index, channel, init);
}
int32_t StartCan(int32_t type, int32_t index, int32_t channel)
{
    return TheDevice().Start(type, index, channel);
}
int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames, int32_t count)
{
    return TheDevice().Transmit(type, index, channel, frames, count);
}
int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity)
{
    return TheDevice().Receive(type, index, channel, frames, capacity);
}
int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel)
{
    return TheDevice().Clear(type, index, channel);
}
int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error)
{
    return TheDevice().ReadErr(type, index, channel, error);
}
int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel)
{
    return TheDevice().ReceiveNum(type, index, channel);
}

// For example, the text "abc" with size 2 fills buffer with "a" and a NUL, and returns 3. A result
// of size or more means the text was cut. With size 1, only the NUL is written.
int32_t CopyLastErrorText(char* buffer, int32_t size)
{
    const std::string text = LastErrorText();
    if (buffer && size > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return int32_t(text.size());
}

}  // namespace controlcan
