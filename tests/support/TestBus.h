// Where the programs under test meet: a virtual bus in a fresh folder, or the
// SocketCAN interface that TEST_CAN_INTERFACE names (the VM test sets vcan0).
#pragma once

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
    const std::string& Interface() const { return interface_; }

private:
    TempDir dir_;
    std::string interface_;
};
