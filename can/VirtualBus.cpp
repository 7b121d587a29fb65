// The virtual bus: every endpoint (one per initialised channel, in any
// process) binds one UNIX datagram socket in the bus directory. A frame goes
// as one 16-byte struct can_frame datagram to every other socket there.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "can/ControlCanCore.h"
#include "can/Link.h"

namespace controlcan {
namespace {

constexpr int kSocketBuffer = 4 * 1024 * 1024;
constexpr int64_t kRescanNs = 100'000'000;      // refresh the endpoint list at least this often
constexpr int64_t kStatNs = 2'000'000;          // look at the directory's time at most this often
constexpr int64_t kCoarseMtimeNs = 50'000'000;  // directory times this recent may hide a change

std::atomic<unsigned> g_endpointCounter{0};

int64_t NowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t Ns(const timespec& ts)
{
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string Errno(int e)
{
    return std::strerror(e);
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The pid in one of our endpoint names ("ep-<pid>-<n>.sock"), 0 for other names.
pid_t PidInName(const std::string& name)
{
    if (name.compare(0, 3, "ep-") != 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 3, &end, 10);
    if (pid <= 0 || !end || *end != '-') return 0;
    return pid_t(pid);
}

bool ProcessAlive(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

class VirtualLink final : public Link {
public:
    VirtualLink(std::string dir, LinkCounters& counters) : dir_(std::move(dir)), counters_(counters) {}

    ~VirtualLink() override
    {
        for (Peer& p : peers_) close(p.fd);
        if (fd_ >= 0) {
            close(fd_);
            unlink(path_.c_str());
        }
    }

    bool Bind(std::string& why)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            why = "cannot create a socket for bus directory " + dir_ + ": " + Errno(errno);
            return false;
        }
        int size = kSocketBuffer;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            name_ = "ep-" + std::to_string(getpid()) + "-" + std::to_string(g_endpointCounter++) + ".sock";
            path_ = dir_ + "/" + name_;
            sockaddr_un addr;
            if (!FillAddress(path_, addr)) {
                why = "bus directory path too long for a socket: " + dir_;
                break;
            }
            if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
            if (errno == EADDRINUSE) continue;  // a name left by an earlier process with our pid
            why = "cannot bind endpoint in bus directory " + dir_ + ": " + Errno(errno);
            break;
        }
        if (why.empty()) why = "no free endpoint name in bus directory " + dir_;
        close(fd_);
        fd_ = -1;
        path_.clear();
        return false;
    }

    int ReadFd() const override { return fd_; }

    int ReadBatch(std::vector<ReceivedFrame>& out) override { return ReadFrameBatch(fd_, out, counters_); }

    bool BeginTransmit(std::string& why) override
    {
        RefreshPeers();
        // The file is looked for only when the last listing showed it: its
        // creation changes the directory, a rewrite in place does not matter.
        if (ProcessExemptFromFaults() || !refuseFilePresent_) return true;
        const std::string path = dir_ + "/" + kRefuseTransmitFile;
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            refuseFilePresent_ = false;
            return true;
        }
        bool refuse = false;
        if (flock(fd, LOCK_EX) == 0) {
            char text[32] = {};
            const ssize_t got = pread(fd, text, sizeof text - 1, 0);
            char* end = nullptr;
            const long long count = got > 0 ? std::strtoll(text, &end, 10) : 0;
            if (count > 0) {
                refuse = true;
                const std::string rest = std::to_string(count - 1) + "\n";
                // The refusal stands even when the count cannot be written back.
                const bool rewritten =
                    ftruncate(fd, 0) == 0 && pwrite(fd, rest.data(), rest.size(), 0) == ssize_t(rest.size());
                why = "transmit refused by " + path + " (" + std::to_string(count - 1) + " more to refuse" +
                      (rewritten ? ")" : "; the count could not be written back)");
            }
            flock(fd, LOCK_UN);
        }
        close(fd);
        return !refuse;
    }

    bool Send(const CanFrameRecord& frame, std::string& why) override
    {
        uint8_t bytes[kWireSize];
        if (!EncodeWire(frame, bytes, &why)) return false;
        bool lostPeer = false;
        for (Peer& p : peers_)
            if (!SendTo(p, bytes)) lostPeer = true;
        if (lostPeer) DropGonePeers();
        return true;
    }

private:
    struct Peer {
        std::string name;
        int fd = -1;
        bool congested = false;
        bool gone = false;
    };

    // False when the peer's socket is gone.
    bool SendTo(Peer& p, const uint8_t* bytes)
    {
        int64_t deadline = 0;
        int spins = 0;
        for (;;) {
            if (send(p.fd, bytes, kWireSize, MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(kWireSize)) {
                p.congested = false;
                return true;
            }
            const int e = errno;
            if (e == EINTR) continue;
            if (e == EAGAIN || e == EWOULDBLOCK) {
                if (p.congested) break;
                const int64_t now = NowNs(CLOCK_MONOTONIC);
                if (deadline == 0) deadline = now + int64_t(kCongestedReceiverWaitMs) * 1'000'000;
                if (now >= deadline) {
                    p.congested = true;
                    break;
                }
                if (spins++ < 20) {  // the receiver's drain thread is usually about to empty it
                    sched_yield();
                    continue;
                }
                pollfd pfd{p.fd, POLLOUT, 0};
                poll(&pfd, 1, int((deadline - now + 999'999) / 1'000'000));
                continue;
            }
            if (e == ECONNREFUSED || e == ENOENT || e == ENOTCONN) {
                p.gone = true;
                return false;
            }
            break;  // any other failure loses this frame for this receiver only
        }
        counters_.undelivered++;
        return true;
    }

    // Connects to an endpoint; -1 when it is not there. A socket file nobody
    // listens on any more is unlinked, unless its name says its process still
    // runs (it may be binding right now).
    int Connect(const std::string& name)
    {
        const std::string path = dir_ + "/" + name;
        sockaddr_un addr;
        if (!FillAddress(path, addr)) return -1;
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        int size = kSocketBuffer;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        const int e = errno;
        close(fd);
        if (e == ECONNREFUSED) {
            const pid_t pid = PidInName(name);
            if (pid == 0 || !ProcessAlive(pid)) {
                if (unlink(path.c_str()) == 0) counters_.endpointsRemoved++;
            }
        }
        return -1;
    }

    void DropGonePeers()
    {
        for (Peer& p : peers_) {
            if (!p.gone) continue;
            close(p.fd);
            p.fd = Connect(p.name);  // a live socket under the same name stays a peer
            p.gone = p.fd < 0;
        }
        std::erase_if(peers_, [](const Peer& p) { return p.gone; });
        forceScan_ = true;
    }

    // Lists the directory again when it changed (looked at every 2 ms at
    // most), when a send failed, and at least every 100 ms. Directory times have the kernel's coarse clock, so
    // a time this recent may hide a second change: keep looking until it is
    // old enough.
    void RefreshPeers()
    {
        const int64_t now = NowNs(CLOCK_MONOTONIC);
        if (!forceScan_ && now - lastStat_ < kStatNs) return;
        lastStat_ = now;
        struct stat st {};
        if (stat(dir_.c_str(), &st) != 0) st = {};
        const int64_t mtime = Ns(st.st_mtim);
        if (!forceScan_ && mtime == dirMtime_ && now - lastScan_ < kRescanNs && lastScanReal_ - mtime > kCoarseMtimeNs)
            return;
        forceScan_ = false;
        dirMtime_ = mtime;
        lastScan_ = now;
        lastScanReal_ = NowNs(CLOCK_REALTIME);

        std::unordered_set<std::string> present;
        refuseFilePresent_ = false;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == kRefuseTransmitFile) refuseFilePresent_ = true;
                if (name == name_ || name == "." || name == "..") continue;
                bool socketFile = e->d_type == DT_SOCK;
                if (e->d_type == DT_UNKNOWN) {
                    struct stat es {};
                    socketFile = lstat((dir_ + "/" + name).c_str(), &es) == 0 && S_ISSOCK(es.st_mode);
                }
                if (socketFile) present.insert(std::move(name));
            }
            closedir(d);
        }
        std::erase_if(peers_, [&](Peer& p) {
            if (present.erase(p.name)) return false;
            close(p.fd);
            return true;
        });
        for (const std::string& name : present) {
            const int fd = Connect(name);
            if (fd >= 0) peers_.push_back(Peer{name, fd, false, false});
        }
    }

    std::string dir_, name_, path_;
    int fd_ = -1;
    LinkCounters& counters_;
    std::vector<Peer> peers_;
    bool forceScan_ = true;
    bool refuseFilePresent_ = false;
    int64_t dirMtime_ = 0, lastStat_ = 0, lastScan_ = 0, lastScanReal_ = 0;
};

}  // namespace

bool PrepareBusDirectory(const std::string& dir, std::string& why)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        why = "cannot create bus directory " + dir + ": " + Errno(ec.value());
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        why = "cannot create bus directory " + dir + ": " + Errno(ENOTDIR);
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        why = "cannot write to bus directory " + dir + ": " + Errno(errno);
        return false;
    }
    return true;
}

std::unique_ptr<Link> OpenVirtualLink(const std::string& dir, LinkCounters& counters, std::string& why)
{
    if (!PrepareBusDirectory(dir, why)) return nullptr;
    auto link = std::make_unique<VirtualLink>(dir, counters);
    if (!link->Bind(why)) return nullptr;
    return link;
}

int ReadFrameBatch(int fd, std::vector<ReceivedFrame>& out, LinkCounters& counters)
{
    constexpr int kBatch = 64;
    uint8_t buffers[kBatch][32];
    iovec iov[kBatch];
    mmsghdr msgs[kBatch];
    // The socket's drop count (SO_RXQ_OVFL) where the socket gives it.
    alignas(cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(uint32_t))];
    std::memset(msgs, 0, sizeof msgs);
    for (int i = 0; i < kBatch; ++i) {
        iov[i].iov_base = buffers[i];
        iov[i].iov_len = sizeof buffers[i];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_control = control[i];
        msgs[i].msg_hdr.msg_controllen = sizeof control[i];
    }
    const int n = recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    if (n > 0)
        for (cmsghdr* c = CMSG_FIRSTHDR(&msgs[n - 1].msg_hdr); c; c = CMSG_NXTHDR(&msgs[n - 1].msg_hdr, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
                c->cmsg_len >= CMSG_LEN(sizeof(uint32_t))) {
                uint32_t drops = 0;
                std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
                counters.socketDropped = drops;
            }
    for (int i = 0; i < n; ++i) {
        ReceivedFrame f;
        const bool whole = !(msgs[i].msg_hdr.msg_flags & MSG_TRUNC);
        if (!whole || !DecodeWire(buffers[i], msgs[i].msg_len, f.record)) {
            counters.malformed++;
            continue;
        }
        f.canId = uint32_t(buffers[i][0]) | (uint32_t(buffers[i][1]) << 8) | (uint32_t(buffers[i][2]) << 16) |
                  (uint32_t(buffers[i][3]) << 24);
        out.push_back(f);
    }
    return n;
}

}  // namespace controlcan
