// Helpers for the adapter library's tests: channel settings, default set-up,
// waiting for frames, and a second process on the bus.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"

namespace cantest {

// Sets CONTROLCAN_CHANNEL0/1 for one test and restores the previous values.
class ChannelEnv {
public:
    ChannelEnv(const char* channel0, const char* channel1 = nullptr);
    ~ChannelEnv();

private:
    std::string old0_, old1_;
    bool had0_, had1_;
};

// The dialog's defaults: every frame, 250 kbit/s, the given mode.
CanInitRecord DefaultInit(uint8_t mode = 0);

// Opens device type (3 or 4), sets up and starts the channels listed.
// Fails the current test (and returns false) on any failure.
bool OpenAndStart(int32_t type, std::vector<int32_t> channels, uint8_t mode = 0);

// Waits (generously) until done() holds; whether it did.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits (generously) until at least n frames are queued on the channel.
bool WaitQueued(int32_t type, int32_t channel, int n, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Receives everything queued (up to max) on the channel.
std::vector<CanFrameRecord> ReceiveAll(int32_t type, int32_t channel, int max = 100000);

std::string LastError();

// The socket files of endpoints in a bus directory.
std::vector<std::string> Endpoints(const std::string& dir);

// A helper process (can_bus_peer) with its stdin and stdout on pipes.
class Peer {
public:
    Peer(const std::vector<std::string>& args);
    ~Peer();  // ends and reaps the process
    pid_t pid() const { return pid_; }
    // Next line of its output (without the newline); empty on end or timeout.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(30));
    void WriteLine(const std::string& line);
    void CloseInput();
    // Waits for the process to end; its exit status, or -1.
    int Wait();
    void Kill(int signal);

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
    bool reaped_ = false;
};

}  // namespace cantest
