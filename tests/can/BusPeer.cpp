// Second process on a bus for the tests and the benchmark:
//   can_bus_peer recv BUS N   receive N numbered frames, check their order
//   can_bus_peer send BUS N   after a line on stdin, send N numbered frames
//   can_bus_peer burst BUS N  the same, then end at once without closing the
//                             device (the library's clean-up at the end)
//   can_bus_peer idle BUS     stay on the bus without reading until stdin ends
//   can_bus_peer slow DIR MS  bind a plain socket in DIR and take one
//                             datagram every MS ms until stdin ends, then
//                             print "took N"
//   can_bus_peer silent DIR N bind N plain sockets in DIR that never read,
//                             until stdin ends (raising its own limit of
//                             open files to make room for them)
//   can_bus_peer probe DIR    send one frame, wait (at most 10 s) until the
//                             error record reports frames endpoints refused,
//                             print "flags F unreachable N text T"
// BUS is a virtual bus directory (a path) or a SocketCAN interface name; DIR
// a virtual bus directory.
// Prints "ready" once its channel (or its sockets) is up, then one result
// line. With CAN_BUS_PEER_UID set it first becomes that user (and group).
// The frames are those of NumberedFrames.h.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "can/AdapterRecords.h"
#include "can/ControlCAN.h"
#include "tests/can/NumberedFrames.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: can_bus_peer recv|send|burst|idle|slow|silent|probe DIR [N]\n");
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

bool InputEnded()
{
    pollfd pfd{0, POLLIN, 0};
    char buf[64];
    return poll(&pfd, 1, 0) > 0 && read(0, buf, sizeof buf) <= 0;
}

std::string RawPath(const std::string& dir, long i)
{
    return dir + "/raw-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".sock";
}

// Plain sockets on the bus, outside the library: receivers that read slowly
// (one datagram every readEveryMs) or not at all (readEveryMs 0).
int RawSockets(const std::string& dir, long count, long readEveryMs)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < rlim_t(count + 64)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(count + 64));
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> fds;
    for (long i = 0; i < count; ++i) {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, RawPath(dir, i).c_str(), sizeof addr.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::printf("failed %s\n", std::strerror(errno));
            return 1;
        }
        fds.push_back(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    long took = 0;
    if (readEveryMs > 0) {
        char datagram[64];
        while (!InputEnded()) {
            if (recv(fds[0], datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++took;
            std::this_thread::sleep_for(std::chrono::milliseconds(readEveryMs));
        }
        std::printf("took %ld\n", took);
        std::fflush(stdout);
    } else {
        WaitForStdinEnd();
    }
    for (long i = 0; i < count; ++i) {
        close(fds[std::size_t(i)]);
        unlink(RawPath(dir, i).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string dir = argv[2];
    const long count = argc > 3 ? std::atol(argv[3]) : 0;
    if (const char* uid = std::getenv("CAN_BUS_PEER_UID")) {
        const uid_t id = uid_t(std::atol(uid));
        if (setgid(id) != 0 || setuid(id) != 0) {
            std::printf("failed cannot become user %s\n", uid);
            return 1;
        }
    }
    if (mode == "silent") return RawSockets(dir, count, 0);
    if (mode == "slow") return RawSockets(dir, 1, count);
    if (!OpenBus(dir)) return 1;

    if (mode == "idle") {
        WaitForStdinEnd();
    } else if (mode == "probe") {
        const CanFrameRecord f = cantest::NumberedFrame(0);
        VCI_Transmit(3, 0, 0, &f, 1);
        CanErrorRecord err;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int flags = 0;
        int unreachable = 0;
        while (!(flags & 32) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            VCI_ReadErrInfo(3, 0, 0, &err);
            flags = err.Bytes[0];
            unreachable = err.Bytes[4] | (err.Bytes[5] << 8);
        }
        char why[512] = {};
        ControlCAN_LastErrorText(why, sizeof why);
        std::printf("flags %d unreachable %d text %s\n", flags, unreachable, why);
        std::fflush(stdout);
        WaitForStdinEnd();
    } else if (mode == "send" || mode == "burst") {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
        long sent = 0;
        for (long i = 0; i < count; ++i) {
            const CanFrameRecord f = cantest::NumberedFrame(uint32_t(i));
            if (VCI_Transmit(3, 0, 0, &f, 1) == 1) ++sent;
        }
        std::printf("sent %ld\n", sent);
        std::fflush(stdout);
        if (mode == "burst") return 0;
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
