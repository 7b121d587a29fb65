// The virtual bus: every endpoint (one per initialised channel, in any
// process) binds one UNIX datagram socket in the bus directory. A frame goes
// as one 16-byte struct can_frame datagram to every other socket there; a
// sender thread per endpoint does the sending, so a transmit never waits for
// a receiver.
//
// Descriptors: the first receivers get a socket connected to each (the
// fast road, and one that can be waited on); the others, however many
// anyone binds in the directory, are reached through one shared socket with
// the address on every datagram, and a full one is tried again after a
// growing pause. A process never spends more than half its descriptor limit
// on the bus. Receivers that read win the connected sockets from ones that
// took nothing for a second.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "can/ControlCanCore.h"
#include "can/Link.h"

namespace controlcan {
namespace {

constexpr int kSocketBuffer = 4 * 1024 * 1024;
constexpr int64_t kRescanNs = 100'000'000;      // refresh the endpoint list at least this often
constexpr int64_t kStatNs = 2'000'000;          // look at the directory's time at most this often
constexpr int64_t kCoarseMtimeNs = 50'000'000;  // directory times this recent may hide a change

constexpr std::size_t kMaxConnectedPeers = 64;  // receivers with a socket of their own
constexpr int64_t kRetryFirstNs = 1'000'000;    // a full receiver on the shared socket: tried again after 1 ms,
constexpr int64_t kRetryLastNs = 100'000'000;   // doubling while it takes nothing, up to 100 ms
constexpr int64_t kStuckNs = 1'000'000'000;     // a connected receiver that took nothing this long can lose its socket
constexpr int kDatagramCost = 2048;             // what one queued datagram costs the sender's buffer, at most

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

// Whether a new descriptor may stay: the kernel hands out the lowest free
// number, so one below half the process's limit leaves the other half free.
bool DescriptorsToSpare(int fd)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || rlim_t(fd) < limit.rlim_cur / 2;
}

// A datagram socket to send through, with a buffer for a saturated bus.
int SendSocket(int& err)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    int size = kSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return fd;
}

// One UNIX datagram socket bound under a fresh name in dir.
struct BoundSocket {
    int fd = -1;
    std::string name, path;
    dev_t dev = 0;
    ino_t ino = 0;
};

bool BindEndpoint(const std::string& dir, BoundSocket& out, std::string& why)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "cannot create a socket for bus directory " + dir + ": " + Errno(errno);
        return false;
    }
    int size = kSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = "ep-" + std::to_string(getpid()) + "-" + std::to_string(g_endpointCounter++) + ".sock";
        const std::string path = dir + "/" + name;
        sockaddr_un addr;
        if (!FillAddress(path, addr)) {
            why = "bus directory path too long for a socket: " + dir;
            break;
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            struct stat st {};
            lstat(path.c_str(), &st);
            out = BoundSocket{fd, name, path, st.st_dev, st.st_ino};
            return true;
        }
        if (errno == EADDRINUSE) continue;  // a name left by an earlier process with our pid
        why = "cannot bind endpoint in bus directory " + dir + ": " + Errno(errno);
        break;
    }
    if (why.empty()) why = "no free endpoint name in bus directory " + dir;
    close(fd);
    return false;
}

bool IsOurSocketFile(const BoundSocket& s)
{
    struct stat st {};
    return lstat(s.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == s.dev && st.st_ino == s.ino;
}

// The whole content of a refuse-transmit file as a count: digits, then at most
// blanks and line ends. -1 for anything else or a count out of range.
long ParseRefuseCount(const char* text, std::size_t size)
{
    std::size_t i = 0;
    long value = 0;
    while (i < size && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > kRefuseTransmitMax) return -1;
        ++i;
    }
    if (i == 0) return -1;
    for (; i < size; ++i)
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') return -1;
    return value;
}

using WireFrame = std::array<uint8_t, kWireSize>;

class VirtualLink final : public Link {
public:
    VirtualLink(std::string dir, LinkCounters& counters)
        : dir_(std::move(dir)), counters_(counters), ring_(kPeerQueueFrames)
    {
    }

    ~VirtualLink() override
    {
        Finish(NowNs(CLOCK_MONOTONIC) + int64_t(kCloseWaitMs) * 1'000'000);
        for (Peer& p : peers_)
            if (p.fd >= 0) close(p.fd);
        if (shared_ >= 0) close(shared_);
        if (wakeFd_ >= 0) close(wakeFd_);
        if (own_.fd >= 0) {
            close(own_.fd);
            if (IsOurSocketFile(own_)) unlink(own_.path.c_str());
        }
    }

    bool Bind(std::string& why)
    {
        if (!BindEndpoint(dir_, own_, why)) return false;
        ownName_ = own_.name;
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            why = "cannot create the bus sender's wake event: " + Errno(errno);
            return false;
        }
        sender_ = std::thread([this] { SenderLoop(); });
        return true;
    }

    int ReadFd() const override { return own_.fd; }

    void Finish(int64_t deadlineNs) override
    {
        if (!sender_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            stopDeadline_ = deadlineNs;
        }
        Wake();
        sender_.join();
    }

    int ReadBatch(std::vector<ReceivedFrame>& out) override { return ReadFrameBatch(own_.fd, out, counters_); }

    bool BeginTransmit(std::string& why) override
    {
        if (deaf_) {
            std::lock_guard lock(mutex_);
            why = deafReason_;
            return false;
        }
        return !Refused(why);
    }

    // Queues the frame for every other endpoint and returns at once.
    bool Send(const CanFrameRecord& frame, std::string& why) override
    {
        WireFrame bytes;
        if (!EncodeWire(frame, bytes.data(), &why)) return false;
        {
            std::lock_guard lock(mutex_);
            if (inbox_.size() >= std::size_t(kPeerQueueFrames))
                counters_.undelivered++;  // the sender thread is a whole queue behind
            else
                inbox_.push_back(bytes);
        }
        if (sleeping_.exchange(false)) Wake();
        return true;
    }

    // Drain thread: notices a removed socket file (the bus directory removed,
    // or the file deleted) and binds again once the directory is there.
    bool Maintain() override
    {
        if (IsOurSocketFile(own_)) {
            // The directory was moved away and back with our socket file in it:
            // the endpoint is reachable again as it is.
            if (deaf_) Hear("bus directory " + dir_ + " is back: " + own_.path + " sends and receives again");
            return false;
        }
        struct stat ds {};
        if (stat(dir_.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
            BecomeDeaf("bus directory " + dir_ + " is gone: nothing can be sent or received until it is made again");
            return false;
        }
        BoundSocket fresh;
        std::string why;
        if (!BindEndpoint(dir_, fresh, why)) {
            BecomeDeaf(why);
            return false;
        }
        const std::string oldPath = own_.path;
        close(own_.fd);
        own_ = fresh;
        {
            std::lock_guard lock(mutex_);
            ownName_ = own_.name;
        }
        counters_.rebinds++;
        Hear("endpoint " + oldPath + " was removed from the bus directory; bound again as " + own_.path);
        return true;
    }

private:
    struct Peer {
        std::string name;
        sockaddr_un address{};
        int fd = -1;           // a socket connected to it, or -1: reached through the shared socket
        uint64_t next = 0;     // sequence number of the next frame it gets
        bool blocked = false;  // its socket is full: wait until it can take more
        bool progressed = false;
        bool gone = false;
        bool wasFull = false;     // blocked since it last took a frame
        int64_t lastTook = 0;     // when it last took a frame (or became a peer)
        int64_t lastDrained = 0;  // when it last took a frame after being full: it reads
        int64_t retryAt = 0;      // shared: when a full one is tried again
        int64_t retryPause = 0;
    };

    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);  // only fails when the count is huge
    }

    // Ends a deaf spell: transmits go out again and the peers are looked for afresh.
    void Hear(const std::string& event)
    {
        {
            std::lock_guard lock(mutex_);
            deafReason_.clear();
        }
        deaf_ = false;
        rescan_ = true;
        NoteLinkEvent(event);
    }

    void BecomeDeaf(const std::string& why)
    {
        {
            std::lock_guard lock(mutex_);
            if (deaf_ && deafReason_ == why) return;
            deafReason_ = why;
        }
        deaf_ = true;
        NoteLinkEvent(why);
    }

    // Fault injection through the refuse-transmit file. The file is looked for
    // at most every 2 ms while absent.
    bool Refused(std::string& why)
    {
        if (ProcessExemptFromFaults()) return false;
        const int64_t now = NowNs(CLOCK_MONOTONIC);
        if (!refuseFileSeen_ && now - lastRefuseLook_ < kStatNs && lastRefuseLook_ != 0) return false;
        lastRefuseLook_ = now;
        const std::string path = dir_ + "/" + kRefuseTransmitFile;
        // Never through a symbolic link, never a special file, never a file
        // of another user or with other names: only our own small count file.
        const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        refuseFileSeen_ = false;
        if (fd < 0) return false;
        bool refuse = false;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
            st.st_size <= kRefuseFileMaxBytes && flock(fd, LOCK_EX) == 0) {
            char text[kRefuseFileMaxBytes + 1] = {};
            const ssize_t got = pread(fd, text, sizeof text, 0);
            const long count = got > 0 && got <= kRefuseFileMaxBytes ? ParseRefuseCount(text, std::size_t(got)) : -1;
            refuseFileSeen_ = count >= 0;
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
        return refuse;
    }

    // ---- sender thread ----

    void SenderLoop()
    {
        // A woken sender must not push the transmitting thread off its core:
        // as a batch thread it waits for its turn (or another core) instead.
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
        std::vector<WireFrame> batch;
        std::vector<pollfd> fds;
        std::vector<Peer*> polled;
        for (;;) {
            bool stopping = false;
            int64_t deadline = 0;
            {
                std::lock_guard lock(mutex_);
                batch.swap(inbox_);
                stopping = stop_;
                deadline = stopDeadline_;
            }
            if (!batch.empty() || rescan_) RefreshPeers();
            Append(batch);
            batch.clear();
            ReleaseDue(NowNs(CLOCK_MONOTONIC));
            int sent = SendPending();
            if (stopping) {
                FinishSending(deadline);
                return;
            }
            // A receiver that took frames a moment ago is usually about to
            // take more: give it a few turns before sleeping on it.
            for (int spin = 0; spin < kSpins && sent > 0 && !InboxWaiting(); ++spin) {
                bool waiting = false;
                for (Peer& p : peers_)
                    if (p.blocked && p.progressed && p.fd >= 0 && p.next < head_) {
                        p.blocked = false;
                        waiting = true;
                    }
                if (!waiting) break;
                sched_yield();
                sent = SendPending();
            }

            sleeping_ = true;
            {
                std::lock_guard lock(mutex_);
                if (!inbox_.empty() || stop_) {
                    sleeping_ = false;
                    continue;
                }
            }
            const int64_t retryAt = WaitList(fds, polled);
            const int r = poll(fds.data(), nfds_t(fds.size()), TimeoutMs(retryAt));
            sleeping_ = false;
            if (r <= 0) continue;
            if (fds[0].revents) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
            }
            for (std::size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents) polled[i - 1]->blocked = false;
        }
    }

    // The device is closing: goes on until every receiver that reads has
    // what was transmitted, waiting on the full ones, until the deadline at
    // most; what is left then is lost to them. One that has been full for a
    // second already is not waited for.
    void FinishSending(int64_t deadline)
    {
        // The closing thread waits for this one now: no more batch turns.
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
        std::vector<pollfd> fds;
        std::vector<Peer*> polled;
        const int64_t start = NowNs(CLOCK_MONOTONIC);
        auto waitedFor = [&](const Peer& p) { return p.next < head_ && !(p.blocked && start - p.lastTook > kStuckNs); };
        for (;;) {
            if (std::none_of(peers_.begin(), peers_.end(), waitedFor)) break;
            const int64_t now = NowNs(CLOCK_MONOTONIC);
            if (now >= deadline) break;
            const int64_t retryAt = WaitList(fds, polled);
            if (poll(fds.data(), nfds_t(fds.size()), TimeoutMs(std::min(retryAt, deadline))) > 0) {
                if (fds[0].revents) {
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
                }
                for (std::size_t i = 1; i < fds.size(); ++i)
                    if (fds[i].revents) polled[i - 1]->blocked = false;
            }
            ReleaseDue(NowNs(CLOCK_MONOTONIC));
            SendPending();
        }
        uint64_t lost = 0;
        std::string first;
        for (const Peer& p : peers_) {
            if (p.next >= head_) continue;
            lost += head_ - p.next;
            if (first.empty()) first = dir_ + "/" + p.name;
        }
        if (lost == 0) return;
        counters_.undelivered += lost;
        NoteLinkEvent("at close: " + std::to_string(lost) + " frames lost by receivers that did not keep up (first " +
                      first + ")");
    }

    // What to sleep on: the wake event, then the connected receivers that
    // are full with frames waiting for them. Returns when the first full
    // receiver on the shared socket is to be tried again (INT64_MAX: none).
    int64_t WaitList(std::vector<pollfd>& fds, std::vector<Peer*>& polled)
    {
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        polled.clear();
        int64_t retryAt = INT64_MAX;
        for (Peer& p : peers_) {
            if (!p.blocked || p.next >= head_) continue;
            if (p.fd >= 0) {
                fds.push_back(pollfd{p.fd, POLLOUT, 0});
                polled.push_back(&p);
            } else {
                retryAt = std::min(retryAt, p.retryAt);
            }
        }
        return retryAt;
    }

    static int TimeoutMs(int64_t until)
    {
        if (until == INT64_MAX) return -1;
        const int64_t left = until - NowNs(CLOCK_MONOTONIC);
        return left <= 0 ? 0 : int(std::min<int64_t>((left + 999'999) / 1'000'000, 1'000'000));
    }

    // Full receivers on the shared socket whose pause is over are tried again.
    void ReleaseDue(int64_t now)
    {
        for (Peer& p : peers_)
            if (p.blocked && p.fd < 0 && p.retryAt <= now) p.blocked = false;
    }

    bool InboxWaiting()
    {
        std::lock_guard lock(mutex_);
        return !inbox_.empty() || stop_;
    }

    // Puts the new frames behind every receiver's queue. A receiver already a
    // whole queue behind loses its oldest frames.
    void Append(const std::vector<WireFrame>& batch)
    {
        if (batch.empty()) return;
        const uint64_t n = batch.size();
        if (peers_.empty()) counters_.notAcknowledged += n;
        if (!unreachable_.empty()) counters_.unreachable += n * unreachable_.size();
        for (const WireFrame& f : batch) ring_[head_++ % ring_.size()] = f;
        for (Peer& p : peers_) {
            if (head_ - p.next <= ring_.size()) continue;
            const uint64_t lost = head_ - ring_.size() - p.next;
            p.next += lost;
            counters_.undelivered += lost;
        }
    }

    // Hands every receiver what waits for it, without waiting for any.
    // Returns the number of datagrams sent.
    int SendPending()
    {
        constexpr std::size_t kChunk = 64;
        mmsghdr msgs[kChunk];
        iovec iov[kChunk];
        int total = 0;
        bool lostPeer = false;
        const int64_t now = NowNs(CLOCK_MONOTONIC);
        for (Peer& p : peers_) {
            p.progressed = false;
            bool replaced = false;
            while (!p.blocked && p.next < head_) {
                const int fd = p.fd >= 0 ? p.fd : SharedSocket();
                if (fd < 0) {
                    Hold(p, now);
                    break;
                }
                const std::size_t first = std::size_t(p.next % ring_.size());
                const std::size_t count =
                    std::min<std::size_t>({std::size_t(head_ - p.next), ring_.size() - first, kChunk});
                std::memset(msgs, 0, sizeof(mmsghdr) * count);
                for (std::size_t i = 0; i < count; ++i) {
                    iov[i].iov_base = ring_[first + i].data();
                    iov[i].iov_len = kWireSize;
                    msgs[i].msg_hdr.msg_iov = &iov[i];
                    msgs[i].msg_hdr.msg_iovlen = 1;
                    if (p.fd < 0) {
                        msgs[i].msg_hdr.msg_name = &p.address;
                        msgs[i].msg_hdr.msg_namelen = sizeof p.address;
                    }
                }
                const int r = sendmmsg(fd, msgs, unsigned(count), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (r > 0) {
                    p.next += uint64_t(r);
                    total += r;
                    p.progressed = true;
                    p.lastTook = now;
                    p.retryPause = 0;
                    if (p.wasFull) p.lastDrained = now;
                    p.wasFull = false;
                    continue;
                }
                const int e = errno;
                if (e == EINTR) continue;
                if (e == EAGAIN || e == EWOULDBLOCK) {
                    // On the shared socket that may be our own buffer, held
                    // by receivers that never read: a fresh socket sends on.
                    if (p.fd < 0 && !replaced && SharedSocketFull()) {
                        replaced = true;
                        close(shared_);
                        shared_ = -1;
                        continue;
                    }
                    p.blocked = true;
                    p.wasFull = true;
                    if (p.fd < 0) Hold(p, now);
                } else if (e == ECONNREFUSED || e == ENOENT || e == ENOTCONN || e == EACCES || e == EPERM) {
                    p.gone = true;  // looked at again: gone, or refusing our frames
                    lostPeer = true;
                    break;
                } else {
                    // Any other failure loses this frame for this receiver only.
                    p.next++;
                    counters_.undelivered++;
                }
            }
        }
        if (lostPeer) DropGonePeers();
        return total;
    }

    // A full receiver on the shared socket waits a pause that doubles while
    // it takes nothing.
    static void Hold(Peer& p, int64_t now)
    {
        p.blocked = true;
        p.retryPause = p.retryPause == 0 ? kRetryFirstNs : std::min(p.retryPause * 2, kRetryLastNs);
        p.retryAt = now + p.retryPause;
    }

    // The shared socket, made again when it was given up; -1 when no
    // socket can be had just now.
    int SharedSocket()
    {
        if (shared_ < 0) {
            int err = 0;
            shared_ = SendSocket(err);
        }
        return shared_;
    }

    // Whether the shared socket's own buffer is what refuses more.
    bool SharedSocketFull()
    {
        int queued = 0, size = 0;
        socklen_t len = sizeof size;
        return ioctl(shared_, SIOCOUTQ, &queued) == 0 && getsockopt(shared_, SOL_SOCKET, SO_SNDBUF, &size, &len) == 0 &&
               queued + kDatagramCost > size;
    }

    // Connects to an endpoint; -1 (with the reason in err) when it cannot. A
    // socket file nobody listens on any more is unlinked, unless its name
    // says its process still runs (it may be binding right now).
    int Connect(const std::string& name, int& err)
    {
        const std::string path = dir_ + "/" + name;
        err = 0;
        sockaddr_un addr;
        if (!FillAddress(path, addr)) {
            err = ENAMETOOLONG;
            return -1;
        }
        const int fd = SendSocket(err);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            const pid_t pid = PidInName(name);
            if (pid == 0 || !ProcessAlive(pid)) {
                if (unlink(path.c_str()) == 0) counters_.endpointsRemoved++;
            }
        }
        return -1;
    }

    // A receiver for an endpoint: with a socket of its own while there are
    // few and descriptors to spare, else on the shared socket. False when
    // nobody listens there (err ECONNREFUSED or ENOENT) or it refuses our
    // frames (err the reason).
    bool MakePeer(const std::string& name, Peer& out, int& err)
    {
        out = Peer{};
        out.name = name;
        if (!FillAddress(dir_ + "/" + name, out.address)) {
            err = ENAMETOOLONG;
            return false;
        }
        out.next = head_;
        out.lastTook = NowNs(CLOCK_MONOTONIC);
        const int fd = Connect(name, err);
        if (fd < 0) {
            // Out of descriptors: the shared socket finds out whether it listens.
            if (err != EMFILE && err != ENFILE && err != ENOBUFS && err != ENOMEM) return false;
            err = 0;
            return true;
        }
        if (connected_ < kMaxConnectedPeers && DescriptorsToSpare(fd)) {
            out.fd = fd;
            ++connected_;
        } else {
            close(fd);
        }
        return true;
    }

    void Disconnect(Peer& p)
    {
        if (p.fd < 0) return;
        close(p.fd);
        p.fd = -1;
        --connected_;
    }

    // An endpoint that is there but will not take our frames (another
    // user's socket, say): every frame misses it, counted, the first named.
    void MarkUnreachable(const std::string& name, int err)
    {
        if (unreachable_.contains(name)) return;
        const std::string note = dir_ + "/" + name + " cannot be reached: " + Errno(err);
        if (unreachable_.empty()) counters_.SetUnreachableNote(note);
        unreachable_.insert(name);
        NoteLinkEvent("bus endpoint " + note);
    }

    void DropGonePeers()
    {
        for (Peer& p : peers_) {
            if (!p.gone) continue;
            Disconnect(p);
            // A live socket under the same name stays a peer.
            Peer again;
            int err = 0;
            if (MakePeer(p.name, again, err)) {
                again.next = p.next;
                p = std::move(again);
            } else if (err != ECONNREFUSED && err != ENOENT) {
                MarkUnreachable(p.name, err);
            }
        }
        std::erase_if(peers_, [](const Peer& p) { return p.gone; });
        forceScan_ = true;
    }

    // Receivers that read get the connected sockets: one on the shared
    // socket that took frames after being full within the last second takes
    // the socket of a connected one that has been full for a second.
    void GiveSocketsToReaders(int64_t now)
    {
        for (Peer& reader : peers_) {
            if (reader.fd >= 0 || reader.lastDrained == 0 || now - reader.lastDrained > kStuckNs) continue;
            if (connected_ >= kMaxConnectedPeers) {
                auto stuck = std::find_if(peers_.begin(), peers_.end(), [&](const Peer& p) {
                    return p.fd >= 0 && p.blocked && p.next < head_ && now - p.lastTook > kStuckNs;
                });
                if (stuck == peers_.end()) return;
                Disconnect(*stuck);
                stuck->blocked = false;
            }
            int err = 0;
            const int fd = Connect(reader.name, err);
            if (fd < 0) return;
            if (!DescriptorsToSpare(fd)) {
                close(fd);
                return;
            }
            reader.fd = fd;
            reader.blocked = false;
            ++connected_;
        }
    }

    // Lists the directory again when it changed (looked at every 2 ms at
    // most), when a send failed, when the endpoint was bound again, and at
    // least every 100 ms. Directory times have the kernel's coarse clock, so
    // a time this recent may hide a second change: keep looking until it is
    // old enough.
    void RefreshPeers()
    {
        const bool requested = rescan_.exchange(false);
        const int64_t now = NowNs(CLOCK_MONOTONIC);
        if (!forceScan_ && !requested && now - lastStat_ < kStatNs) return;
        lastStat_ = now;
        struct stat st {};
        if (stat(dir_.c_str(), &st) != 0) st = {};
        const int64_t mtime = Ns(st.st_mtim);
        if (!forceScan_ && !requested && mtime == dirMtime_ && now - lastScan_ < kRescanNs &&
            lastScanReal_ - mtime > kCoarseMtimeNs)
            return;
        forceScan_ = false;
        dirMtime_ = mtime;
        lastScan_ = now;
        lastScanReal_ = NowNs(CLOCK_REALTIME);

        std::string ownName;
        {
            std::lock_guard lock(mutex_);
            ownName = ownName_;
        }
        std::unordered_set<std::string> present;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == ownName || name == "." || name == "..") continue;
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
            Disconnect(p);
            return true;
        });
        // The note names the first unreachable endpoint until another one
        // is first: frames counted before it went are still to be read.
        std::erase_if(unreachable_, [&](const std::string& name) { return !present.contains(name); });
        for (const std::string& name : present) {
            Peer peer;
            int err = 0;
            if (MakePeer(name, peer, err)) {
                unreachable_.erase(name);
                peers_.push_back(std::move(peer));
            } else if (err != ECONNREFUSED && err != ENOENT) {
                MarkUnreachable(name, err);
            }
        }
        GiveSocketsToReaders(now);
    }

    static constexpr int kSpins = 20;
    static constexpr int kRefuseFileMaxBytes = 16;

    const std::string dir_;
    LinkCounters& counters_;
    BoundSocket own_;  // replaced only by the drain thread (Maintain)

    // Shared between the callers, the drain thread and the sender thread.
    std::mutex mutex_;
    std::vector<WireFrame> inbox_;
    std::string ownName_;
    std::string deafReason_;
    bool stop_ = false;
    int64_t stopDeadline_ = 0;
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> deaf_{false};
    std::atomic<bool> rescan_{false};
    int wakeFd_ = -1;
    std::thread sender_;

    // The caller's (transmits are made one at a time).
    bool refuseFileSeen_ = false;
    int64_t lastRefuseLook_ = 0;

    // The sender thread's.
    std::vector<WireFrame> ring_;
    uint64_t head_ = 0;  // sequence number of the next frame put in ring_
    std::vector<Peer> peers_;
    std::size_t connected_ = 0;  // peers with a socket of their own
    int shared_ = -1;            // the socket for the others
    std::unordered_set<std::string> unreachable_;
    bool forceScan_ = true;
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
