// C++ side of the adapter library for programs that link it statically
// (the simulated machine, tests, benchmarks). Nothing here is exported from
// libControlCAN.so; the VCI_* calls of ControlCAN.h work the same in both.
#pragma once

#include <cstdint>
#include <string>

namespace controlcan {

// Frames a started channel can hold before it drops new ones: about 1.5 s
// of a saturated 1 Mbit/s bus, doubled.
inline constexpr int kReceiveQueueCapacity = 32768;

// Frames that can wait on the virtual bus for one receiver: about one second
// of a saturated 1 Mbit/s bus (8,700 frames/s of eight data bytes, 21,000 of
// none). A transmit never waits for a receiver; the library's sender thread
// hands the frames over, and a receiver that falls further behind loses its
// oldest frames (counted as undelivered), nobody else's.
inline constexpr int kPeerQueueFrames = 16384;

// Closing the device (or the end of the process) goes on handing the queued
// frames to every receiver that still reads, waiting on them at most this
// long in all; what is left then is counted as undelivered.
inline constexpr int kCloseWaitMs = 500;

// The bus-directory file that makes the next N transmits of non-exempt
// endpoints fail (end-to-end tests). Only a regular file of this process's
// user, with one link, holding nothing but a count of 0 to
// kRefuseTransmitMax (and a line end) counts; anything else is left alone.
inline constexpr const char* kRefuseTransmitFile = "refuse-transmit";
inline constexpr long kRefuseTransmitMax = 1'000'000;

// A process whose transmits are never refused by the refuse-transmit file
// (the simulated machine).
void SetProcessExemptFromFaults(bool exempt);
bool ProcessExemptFromFaults();

// Counts kept per channel since it was initialised.
struct ChannelCounters {
    uint64_t received = 0;          // frames queued for the program
    uint64_t queueOverflow = 0;     // frames dropped because the queue was full
    uint64_t socketOverflow = 0;    // frames the kernel dropped because the socket was full (SocketCAN)
    uint64_t malformed = 0;         // datagrams dropped as not a CAN frame (wrong size, bad content)
    uint64_t filteredOut = 0;       // frames the acceptance filter rejected
    uint64_t undelivered = 0;       // frames not delivered to a receiver whose socket stayed full
    uint64_t endpointsRemoved = 0;  // endpoints of gone processes unlinked by this channel
    uint64_t unreachable = 0;       // frames not delivered to endpoints that refuse them (permissions)
    uint64_t notAcknowledged = 0;   // frames sent while no other endpoint was on the bus
    uint64_t rebinds = 0;           // times the endpoint was bound again after its socket file went
    uint64_t interfaceDown = 0;     // times the SocketCAN interface was found down or gone
};

// Counters of one channel of this process's device; false when the device is
// not open or the channel not initialised.
bool GetChannelCounters(int32_t channel, ChannelCounters& out);

// The text ControlCAN_LastErrorText hands out.
std::string LastErrorText();

}  // namespace controlcan
