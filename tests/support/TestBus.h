// Where the programs under test meet: a virtual bus in a fresh folder, or the
// SocketCAN interface that TEST_CAN_INTERFACE names (the VM test sets vcan0).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

class TestBus {
public:
    TestBus()
    {
        if (const char* name = std::getenv("TEST_CAN_INTERFACE"); name && *name) interface_ = name;
    }
    bool Virtual() const { return interface_.empty(); }
    // CONTROLCAN_CHANNEL0 for a tool on this bus.
    std::string Channel() const { return Virtual() ? "virtual:" + dir_.path() : interface_; }
    // For BusTap.
    std::string Tap() const { return Virtual() ? dir_.path() : interface_; }
    // scrubber_sim's arguments: the bus, then `more`.
    std::vector<std::string> SimArgs(const std::vector<std::string>& more) const
    {
        std::vector<std::string> args = Virtual() ? std::vector<std::string>{"--bus", dir_.path()}
                                                  : std::vector<std::string>{"--interface", interface_};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    const std::string& Dir() const { return dir_.path(); }
    // The refusals the refuse-transmit file still holds, read under the lock
    // the adapter library rewrites it under (unlocked, a read may catch the
    // file between its truncation and its new count); -1 while there is none.
    long RefusalsLeft() const
    {
        const int fd = open((dir_.path() + "/refuse-transmit").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        char text[32] = {};
        ssize_t got = -1;
        if (flock(fd, LOCK_SH) == 0) {
            got = pread(fd, text, sizeof text - 1, 0);
            flock(fd, LOCK_UN);
        }
        close(fd);
        if (got <= 0 || text[0] < '0' || text[0] > '9') return -1;
        return std::strtol(text, nullptr, 10);
    }
    const std::string& Interface() const { return interface_; }

private:
    TempDir dir_;
    std::string interface_;
};
