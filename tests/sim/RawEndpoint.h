// A bare endpoint of the virtual bus for tests: one UNIX datagram socket in
// the bus directory, speaking the 16-byte struct can_frame datagrams directly,
// so the machine is checked against the wire format itself.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"

class RawEndpoint {
public:
    explicit RawEndpoint(std::string dir) : dir_(std::move(dir))
    {
        static int counter = 0;
        name_ = "probe-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".sock";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = Address(name_);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawEndpoint()
    {
        if (fd_ >= 0) {
            close(fd_);
            unlink((dir_ + "/" + name_).c_str());
        }
    }
    bool Ok() const { return fd_ >= 0; }

    // Sends the frame to every other socket in the directory; the number reached.
    int Send(const CanFrameRecord& f)
    {
        unsigned char d[16] = {};
        uint32_t id = f.Identifier | (f.IsExtended ? 0x80000000u : 0) | (f.IsRemote ? 0x40000000u : 0);
        for (int i = 0; i < 4; ++i) d[i] = uint8_t(id >> (8 * i));
        d[4] = f.PayloadLength;
        std::memcpy(d + 8, f.Payload, 8);
        int reached = 0;
        DIR* dir = opendir(dir_.c_str());
        if (!dir) return 0;
        while (dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            struct stat st {};
            if (n == name_ || lstat((dir_ + "/" + n).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
            sockaddr_un a = Address(n);
            if (sendto(fd_, d, sizeof d, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof a) == 16) ++reached;
        }
        closedir(dir);
        return reached;
    }

    // Frames that arrive within waitMs (all that are queued, then up to the limit).
    std::vector<CanFrameRecord> Receive(int waitMs)
    {
        std::vector<CanFrameRecord> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left > 0 ? int(left) : 0) <= 0) break;
            unsigned char d[32];
            const ssize_t n = recv(fd_, d, sizeof d, 0);
            if (n != 16) continue;
            uint32_t id = 0;
            for (int i = 0; i < 4; ++i) id |= uint32_t(d[i]) << (8 * i);
            CanFrameRecord f{};
            f.IsExtended = (id & 0x80000000u) ? 1 : 0;
            f.IsRemote = (id & 0x40000000u) ? 1 : 0;
            f.Identifier = id & (f.IsExtended ? 0x1FFFFFFFu : 0x7FFu);
            f.PayloadLength = d[4];
            std::memcpy(f.Payload, d + 8, 8);
            out.push_back(f);
        }
        return out;
    }

    // True once a frame seen so far, or arriving within waitMs, satisfies
    // pred; every frame that arrives is kept in `seen`. The default is
    // generous, for a machine busy with other work.
    template <class Pred>
    bool WaitFor(Pred pred, int waitMs = 30000)
    {
        for (const auto& f : seen)
            if (pred(f)) return true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            bool found = false;
            for (const auto& f : Receive(20)) {
                seen.push_back(f);
                found = found || pred(f);
            }
            if (found) return true;
        }
        return false;
    }

    std::vector<CanFrameRecord> seen;

private:
    sockaddr_un Address(const std::string& name) const
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = dir_ + "/" + name;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }

    std::string dir_;
    std::string name_;
    int fd_ = -1;
};
