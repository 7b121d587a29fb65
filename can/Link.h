// What a started channel talks through: the virtual bus (UNIX datagram
// sockets in a directory) or a SocketCAN interface. Internal to the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"
#include "can/CanWire.h"

namespace controlcan {

struct LinkCounters {
    std::atomic<uint64_t> malformed{0};
    std::atomic<uint64_t> undelivered{0};  // frames a receiver that did not keep up lost
    std::atomic<uint64_t> endpointsRemoved{0};
    std::atomic<uint64_t> unreachable{0};      // frames not delivered to endpoints that refuse them
    std::atomic<uint64_t> notAcknowledged{0};  // frames sent while no other endpoint was on the bus
    std::atomic<uint64_t> rebinds{0};          // times this endpoint was bound again after its removal

    std::atomic<uint64_t> interfaceDown{0};
    std::atomic<uint32_t> socketDropped{0};  // the kernel's count for the socket (SO_RXQ_OVFL)

    // The first endpoint that cannot be reached, with the reason (empty
    // while every endpoint can be).
    void SetUnreachableNote(std::string note)
    {
        std::lock_guard lock(noteMutex_);
        unreachableNote_ = std::move(note);
    }
    std::string UnreachableNote()
    {
        std::lock_guard lock(noteMutex_);
        return unreachableNote_;
    }

private:
    std::mutex noteMutex_;
    std::string unreachableNote_;
};

// Records a text for ControlCAN_LastErrorText from inside the library (also
// from its threads): an event worth a look that made no call fail.
void NoteLinkEvent(std::string text);

struct ReceivedFrame {
    uint32_t canId = 0;  // with flags, for the acceptance filter
    CanFrameRecord record;
};

class Link {
public:
    virtual ~Link() = default;
    // Readable when frames wait.
    virtual int ReadFd() const = 0;
    // Reads at most one batch of what waits, without blocking; appends the
    // good frames to out and counts the others. Returns the number of
    // datagrams consumed (0 when nothing waited), -1 on a socket failure.
    virtual int ReadBatch(std::vector<ReceivedFrame>& out) = 0;
    // Once per transmit call, before the frames: brings the link up to date
    // and returns false (with the reason) when the bus refuses this call
    // (fault injection).
    virtual bool BeginTransmit(std::string& why) = 0;
    // Puts one frame on the bus. False with the reason when it could not.
    virtual bool Send(const CanFrameRecord& frame, std::string& why) = 0;
    // Called by the channel's drain thread at least every kMaintainNs: checks
    // that the link still reaches its bus and mends it where it can. Returns
    // true when ReadFd() changed.
    virtual bool Maintain() { return false; }
    // Hands what the transmits queued to the receivers, waiting for them at
    // most until deadlineNs (CLOCK_MONOTONIC), then sends nothing more.
    // Before the link goes (its destructor finishes this way too).
    virtual void Finish(int64_t deadlineNs) { (void)deadlineNs; }
};

inline constexpr int64_t kMaintainNs = 100'000'000;

// Reads, without blocking, at most one batch of 16-byte can_frame datagrams
// (the kernel's raw CAN frames and the virtual bus's share that layout) from
// fd: appends the good frames to out and counts the others as malformed;
// takes the socket's drop count where the socket reports it (SO_RXQ_OVFL).
// Returns the number of datagrams consumed, -1 on a socket failure.
int ReadFrameBatch(int fd, std::vector<ReceivedFrame>& out, LinkCounters& counters);

// Virtual bus ------------------------------------------------------------

// Creates the bus directory (and its parents) when missing.
bool PrepareBusDirectory(const std::string& dir, std::string& why);
// Binds this endpoint's socket in dir.
std::unique_ptr<Link> OpenVirtualLink(const std::string& dir, LinkCounters& counters, std::string& why);

// SocketCAN --------------------------------------------------------------

// True when the interface exists and raw CAN sockets can be made.
bool SocketCanReachable(const std::string& interfaceName, std::string& why);
// A raw CAN socket on the interface with the init record's filter, mode and
// bit rate. A bit rate or mode the process may not apply leaves the interface
// as configured, describes the difference in warning and sets actualBitRate
// to the interface's rate (0 when it has none, as a virtual interface).
std::unique_ptr<Link> OpenSocketCanLink(const std::string& interfaceName, const CanInitRecord& init,
                                        LinkCounters& counters, std::string& why, std::string& warning,
                                        uint32_t& actualBitRate);

}  // namespace controlcan
