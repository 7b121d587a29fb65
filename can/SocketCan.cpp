// SocketCAN channels: a raw CAN socket bound to the interface, the adapter's
// acceptance filter as CAN_RAW_FILTER entries, the bit rate and listen-only
// mode applied through rtnetlink when the process may change the interface.
// Error frames and CAN FD frames are never asked for, so the kernel does not
// deliver them to the channel.
#include <linux/can.h>
#include <linux/can/netlink.h>
#include <linux/can/raw.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "can/Link.h"

namespace controlcan {
namespace {

constexpr int kSendWaitMs = 100;
// Opening an adapter can take the driver a while (commands over USB or a
// serial line) before the kernel answers.
constexpr int kNetlinkWaitMs = 5000;
// The bit rate a driver reports when the adapter keeps its own (slcan).
constexpr uint32_t kBitRateUnknown = 0xFFFFFFFFu;

std::string Errno(int e)
{
    return std::strerror(e);
}

// One rtnetlink request about a link, built in place.
class LinkMessage {
public:
    LinkMessage(uint16_t type, uint16_t flags, int ifindex)
    {
        header()->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        header()->nlmsg_type = type;
        header()->nlmsg_flags = uint16_t(NLM_F_REQUEST | flags);
        info()->ifi_family = AF_UNSPEC;
        info()->ifi_index = ifindex;
    }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(buf_); }
    ifinfomsg* info() { return static_cast<ifinfomsg*>(NLMSG_DATA(header())); }
    rtattr* Add(uint16_t type, const void* data, std::size_t len)
    {
        auto* a = reinterpret_cast<rtattr*>(buf_ + NLMSG_ALIGN(header()->nlmsg_len));
        a->rta_type = type;
        a->rta_len = uint16_t(RTA_LENGTH(len));
        if (len) std::memcpy(RTA_DATA(a), data, len);
        header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + RTA_ALIGN(a->rta_len);
        return a;
    }
    rtattr* Begin(uint16_t type) { return Add(type, nullptr, 0); }
    void End(rtattr* a) { a->rta_len = uint16_t(buf_ + header()->nlmsg_len - reinterpret_cast<char*>(a)); }

private:
    alignas(nlmsghdr) char buf_[512] = {};
};

struct CanLinkState {
    bool up = false;
    bool isCan = false;    // a CAN controller's interface (kind "can"), false for vcan
    uint32_t bitrate = 0;  // 0 while none is set
    bool listenOnly = false;
};

// Sends the request; 0 or the errno the kernel answered. With state, parses
// the link reply into it.
int Transact(LinkMessage& msg, CanLinkState* state)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int result = 0;
    if (sendto(fd, msg.header(), msg.header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        result = errno;
        close(fd);
        return result;
    }
    alignas(nlmsghdr) char reply[16384];
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kNetlinkWaitMs) <= 0) {
        close(fd);
        return ETIMEDOUT;
    }
    const ssize_t got = recv(fd, reply, sizeof reply, 0);
    close(fd);
    if (got < 0) return errno;
    int len = int(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            result = -static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
            break;
        }
        if (h->nlmsg_type != RTM_NEWLINK || !state) continue;
        auto* ifi = static_cast<ifinfomsg*>(NLMSG_DATA(h));
        state->up = ifi->ifi_flags & IFF_UP;
        int alen = int(IFLA_PAYLOAD(h));
        for (rtattr* a = IFLA_RTA(ifi); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
            if (a->rta_type != IFLA_LINKINFO) continue;
            int ilen = int(RTA_PAYLOAD(a));
            for (rtattr* i = static_cast<rtattr*>(RTA_DATA(a)); RTA_OK(i, ilen); i = RTA_NEXT(i, ilen)) {
                if (i->rta_type == IFLA_INFO_KIND)
                    state->isCan = RTA_PAYLOAD(i) >= 3 && std::memcmp(RTA_DATA(i), "can", 3) == 0 &&
                                   (RTA_PAYLOAD(i) == 3 || static_cast<const char*>(RTA_DATA(i))[3] == '\0');
                if (i->rta_type != IFLA_INFO_DATA) continue;
                int dlen = int(RTA_PAYLOAD(i));
                for (rtattr* d = static_cast<rtattr*>(RTA_DATA(i)); RTA_OK(d, dlen); d = RTA_NEXT(d, dlen)) {
                    if (d->rta_type == IFLA_CAN_BITTIMING && RTA_PAYLOAD(d) >= sizeof(can_bittiming)) {
                        can_bittiming bt;
                        std::memcpy(&bt, RTA_DATA(d), sizeof bt);
                        state->bitrate = bt.bitrate == kBitRateUnknown ? 0 : bt.bitrate;
                    } else if (d->rta_type == IFLA_CAN_CTRLMODE && RTA_PAYLOAD(d) >= sizeof(can_ctrlmode)) {
                        can_ctrlmode cm;
                        std::memcpy(&cm, RTA_DATA(d), sizeof cm);
                        state->listenOnly = cm.flags & CAN_CTRLMODE_LISTENONLY;
                    }
                }
            }
        }
    }
    return result;
}

int SetLinkUp(int ifindex, bool up)
{
    LinkMessage m(RTM_NEWLINK, NLM_F_ACK, ifindex);
    m.info()->ifi_change = IFF_UP;
    m.info()->ifi_flags = up ? IFF_UP : 0;
    return Transact(m, nullptr);
}

int SetCanTiming(int ifindex, uint32_t bitrate, bool listenOnly)
{
    LinkMessage m(RTM_NEWLINK, NLM_F_ACK, ifindex);
    rtattr* linkinfo = m.Begin(IFLA_LINKINFO);
    m.Add(IFLA_INFO_KIND, "can", 4);
    rtattr* data = m.Begin(IFLA_INFO_DATA);
    can_bittiming bt{};
    bt.bitrate = bitrate;  // the driver works out the segments
    m.Add(IFLA_CAN_BITTIMING, &bt, sizeof bt);
    can_ctrlmode cm{};
    cm.mask = CAN_CTRLMODE_LISTENONLY;
    cm.flags = listenOnly ? CAN_CTRLMODE_LISTENONLY : 0;
    m.Add(IFLA_CAN_CTRLMODE, &cm, sizeof cm);
    m.End(data);
    m.End(linkinfo);
    return Transact(m, nullptr);
}

// Applies the bit rate and listen-only mode when they differ (the interface
// must be down to change them) and brings the interface up.
void ConfigureInterface(const std::string& name, int ifindex, uint32_t wanted, bool listenOnly, std::string& warning,
                        uint32_t& actual)
{
    CanLinkState state;
    LinkMessage query(RTM_GETLINK, 0, ifindex);
    const int queryErr = Transact(query, &state);
    if (queryErr != 0 || !state.isCan) {
        // The channel runs on the interface as it is; the caller learns that
        // the rate asked for was not set (a virtual CAN interface has none).
        actual = 0;
        warning = "interface " + name + " has no bit rate that can be set; the " + std::to_string(wanted) +
                  " bit/s asked for is not applied" + (queryErr ? " (" + Errno(queryErr) + ")" : "");
        return;
    }
    actual = state.bitrate;
    const bool change = state.bitrate != wanted || state.listenOnly != listenOnly;
    int err = 0;
    if (change) {
        if (state.up) err = SetLinkUp(ifindex, false);
        if (err == 0) err = SetCanTiming(ifindex, wanted, listenOnly);
        if (err == 0) actual = wanted;
    }
    // Up again after a change, and up at all: an adapter just plugged in
    // stays down until someone configures it.
    const int upErr = change || !state.up ? SetLinkUp(ifindex, true) : 0;
    if (err != 0 && state.bitrate != wanted)
        warning = "interface " + name + " runs at " + std::to_string(state.bitrate) + " bit/s, not the " +
                  std::to_string(wanted) + " bit/s asked for (cannot change it: " + Errno(err) + ")";
    else if (err != 0)
        warning = "interface " + name + " cannot be switched " + (listenOnly ? "to" : "from") +
                  " listen-only mode: " + Errno(err);
    else if (upErr != 0)
        warning = "interface " + name + " is down and cannot be brought up: " + Errno(upErr);
}

class SocketCanLink final : public Link {
public:
    SocketCanLink(int fd, std::string name, LinkCounters& counters)
        : fd_(fd), name_(std::move(name)), counters_(counters)
    {
    }
    ~SocketCanLink() override { close(fd_); }

    int ReadFd() const override { return fd_; }

    int ReadBatch(std::vector<ReceivedFrame>& out) override
    {
        const int n = ReadFrameBatch(fd_, out, counters_);
        // The kernel reports an interface going down (or being removed) once
        // as a socket error, to whichever call on the socket comes first:
        // this read or a transmit. The socket stays bound and receives again
        // when the interface comes back up.
        if (n < 0 && InterfaceGone(errno)) return 0;
        return n;
    }

    bool BeginTransmit(std::string&) override { return true; }

    bool Send(const CanFrameRecord& record, std::string& why) override
    {
        can_frame frame{};
        if (!WireIdentifier(record, frame.can_id, &why)) return false;
        frame.len = record.PayloadLength;
        std::memcpy(frame.data, record.Payload, record.PayloadLength);
        for (int waited = 0;;) {
            if (write(fd_, &frame, sizeof frame) == ssize_t(sizeof frame)) return true;
            const int e = errno;
            if (e == EINTR) continue;
            if ((e == ENOBUFS || e == EAGAIN) && waited < kSendWaitMs) {
                pollfd pfd{fd_, POLLOUT, 0};
                poll(&pfd, 1, 10);
                waited += 10;
                continue;
            }
            InterfaceGone(e);
            why = "cannot send on " + name_ + ": " + Errno(e);
            return false;
        }
    }

private:
    // Counts the interface as gone when the error says so.
    bool InterfaceGone(int e)
    {
        if (e != ENETDOWN && e != ENODEV) return false;
        counters_.interfaceDown++;
        return true;
    }

    int fd_;
    std::string name_;
    LinkCounters& counters_;
};

}  // namespace

bool SocketCanReachable(const std::string& interfaceName, std::string& why)
{
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        why = "SocketCAN is not available for " + interfaceName + ": " + Errno(errno);
        return false;
    }
    close(fd);
    if (if_nametoindex(interfaceName.c_str()) == 0) {
        why = "no CAN interface " + interfaceName + ": " + Errno(errno);
        return false;
    }
    return true;
}

std::unique_ptr<Link> OpenSocketCanLink(const std::string& interfaceName, const CanInitRecord& init,
                                        LinkCounters& counters, std::string& why, std::string& warning,
                                        uint32_t& actualBitRate)
{
    const int fd = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        why = "SocketCAN is not available for " + interfaceName + ": " + Errno(errno);
        return nullptr;
    }
    auto fail = [&](const std::string& text) -> std::unique_ptr<Link> {
        why = text + ": " + Errno(errno);
        close(fd);
        return nullptr;
    };
    const unsigned ifindex = if_nametoindex(interfaceName.c_str());
    if (ifindex == 0) return fail("no CAN interface " + interfaceName);

    ConfigureInterface(interfaceName, int(ifindex), BitRateFromTiming(init.BusTiming0, init.BusTiming1),
                       init.OperatingMode == 1, warning, actualBitRate);

    std::vector<can_filter> filters;
    for (const RawFilter& f : FiltersFor(init)) filters.push_back(can_filter{f.id, f.mask});
    if (setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, filters.data(), socklen_t(filters.size() * sizeof(can_filter))) !=
        0)
        return fail("cannot set the receive filter on " + interfaceName);
    // Loopback mode: the channel queues its own frames as it sends them, as
    // on the virtual bus; the kernel's copy (CAN_RAW_RECV_OWN_MSGS) would
    // make every frame arrive twice.
    //
    // A receive buffer for about 5,000 frames, beyond the system's limit
    // where the process may (a virtual CAN interface delivers as fast as a
    // sender writes); what the kernel still drops is counted.
    int size = 4 * 1024 * 1024;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = int(ifindex);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("cannot bind to CAN interface " + interfaceName);
    return std::make_unique<SocketCanLink>(fd, interfaceName, counters);
}

}  // namespace controlcan
