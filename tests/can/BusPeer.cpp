// Second process on a bus for the tests and the benchmark:
//   can_bus_peer recv BUS N   receive N numbered frames, check their order
//   can_bus_peer send BUS N   after a line on stdin, send N numbered frames
//   can_bus_peer idle BUS     stay on the bus without reading until stdin ends
// BUS is a virtual bus directory (a path) or a SocketCAN interface name.
// Prints "ready" once its channel is started, then one result line.
// The frames are those of NumberedFrames.h.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "can/AdapterRecords.h"
#include "can/ControlCAN.h"
#include "tests/can/NumberedFrames.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: can_bus_peer recv|send|idle DIR [N]\n");
    return 2;
}

bool OpenBus(const std::string& dir)
{
    const bool isInterface = dir.find('/') == std::string::npos;
    setenv("CONTROLCAN_CHANNEL0", (isInterface ? dir : "virtual:" + dir).c_str(), 1);
    CanInitRecord init = DefaultInitRecord();
    if (VCI_OpenDevice(3, 0, 0) != 1 || VCI_InitCAN(3, 0, 0, &init) != 1 || VCI_StartCAN(3, 0, 0) != 1) {
        char why[512];
        ControlCAN_LastErrorText(why, sizeof why);
        std::printf("failed %s\n", why);
        return false;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
}

void WaitForStdinEnd()
{
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {}
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string dir = argv[2];
    const long count = argc > 3 ? std::atol(argv[3]) : 0;
    if (!OpenBus(dir)) return 1;

    if (mode == "idle") {
        WaitForStdinEnd();
    } else if (mode == "send") {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
        long sent = 0;
        for (long i = 0; i < count; ++i) {
            const CanFrameRecord f = cantest::NumberedFrame(uint32_t(i));
            if (VCI_Transmit(3, 0, 0, &f, 1) == 1) ++sent;
        }
        std::printf("sent %ld\n", sent);
        std::fflush(stdout);
        WaitForStdinEnd();
    } else if (mode == "recv") {
        cantest::SequenceChecker checker;
        CanFrameRecord frames[256];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (checker.count < uint32_t(count) && std::chrono::steady_clock::now() < deadline) {
            const int n = VCI_Receive(3, 0, 0, frames, 256, 0);
            for (int i = 0; i < n; ++i) checker.Check(frames[i]);
            if (n <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::printf("received %u errors %u\n", checker.count, checker.errors);
        std::fflush(stdout);
    } else {
        return Usage();
    }
    VCI_CloseDevice(3, 0);
    return 0;
}
