// Virtual-bus throughput: VCI_Transmit in this process, VCI_Receive in a
// forked receiver process. Reports frames per second and the CPU time per
// frame of the sender and of the receiver (all their threads).
// Transmit cost: the time of one VCI_Transmit call with 0 or 30 receivers on
// the bus that never read, back to back or one call a millisecond.
// Close: the time of VCI_CloseDevice with nothing queued and right after a
// burst, with a receiver in another process reading all the time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"
#include "can/ControlCAN.h"

namespace {

// Each benchmark round is this many frames. The receiver writes one acknowledgement byte per this
// many frames, so the sender can wait for one byte per round.
constexpr int kFramesPerRound = 1000;

// Adds the user and system time of the whole process, all threads together, and converts it to
// nanoseconds. For example, user 1 s 500 us plus system 250 us gives 1,000,750,000.
int64_t CpuNs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (int64_t(ru.ru_utime.tv_sec) + ru.ru_stime.tv_sec) * 1'000'000'000 +
           (int64_t(ru.ru_utime.tv_usec) + ru.ru_stime.tv_usec) * 1000;
}

// Sender and receiver both start from this record, so both ends of the virtual bus use the same
// two timing bytes on top of the default record.
CanInitRecord Init()
{
    CanInitRecord init = DefaultInitRecord();
    init.BusTiming0 = 0x00;
    init.BusTiming1 = 0x14;
    return init;
}

// Device type 3, index 0, channel 0. The && chain stops at the first step that does not return 1,
// so a failed open skips init and start.
bool Start()
{
    const CanInitRecord init = Init();
    return VCI_OpenDevice(3, 0, 0) == 1 && VCI_InitCAN(3, 0, 0, &init) == 1 && VCI_StartCAN(3, 0, 0) == 1;
}

// A single write call with no retry. A short write counts as failure.
bool WriteAll(int fd, const void* data, size_t size)
{
    return write(fd, data, size) == ssize_t(size);
}

// Loops until every byte has arrived. The timeout applies to each poll and not to the whole read.
// It returns false on timeout, poll error, end of file (read returns 0) or read error, and bytes
// read before a failure stay in the buffer.
bool ReadAll(int fd, void* data, size_t size, int timeoutMs)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) return false;
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The receiver: acknowledges every kFramesPerRound frames with one byte; when
// its command pipe closes it sends its CPU time and frame count and ends.
[[noreturn]] void Receiver(int commands, int acks)
{
    // On failure the child exits before it writes the ready byte. Its write end closes, so the
    // parent's read of the ready byte sees end of file and Ready() stays false.
    if (!Start()) _exit(1);
    const char ready = 'r';
    if (!WriteAll(acks, &ready, 1)) _exit(1);
    // This runs in the forked child, so RUSAGE_SELF here counts only the receiver's threads.
    const int64_t cpuStart = CpuNs();
    int64_t total = 0, sinceAck = 0;
    CanFrameRecord frames[256];
    for (;;) {
        const int n = VCI_Receive(3, 0, 0, frames, 256, 0);
        if (n > 0) {
            total += n;
            sinceAck += n;
            // A loop and not an if, so a batch that crosses the round boundary still gets its
            // acknowledgement. For example, 990 pending plus 256 received gives 1246: one 'a' is
            // written and 246 remain.
            while (sinceAck >= kFramesPerRound) {
                sinceAck -= kFramesPerRound;
                const char ack = 'a';
                if (!WriteAll(acks, &ack, 1)) _exit(1);
            }
            continue;
        }
        // The parent never writes on this pipe. poll reports only when the parent closes its end
        // in Finish(). The check runs only after a receive that returned no frames.
        pollfd pfd{commands, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0) break;  // end of the command pipe
        // The idle wait keeps an empty bus from spinning the receiver's CPU, which is counted in
        // its report.
        usleep(20);
    }
    // The two values go out in one 16-byte write, which matches the std::array Finish() reads.
    const int64_t report[2] = {CpuNs() - cpuStart, total};
    WriteAll(acks, report, sizeof report);
    VCI_CloseDevice(3, 0);
    // _exit ends the forked copy without running the atexit handlers and static destructors
    // inherited from the parent.
    _exit(0);
}

// A receiver process on a fresh bus (CONTROLCAN_CHANNEL0 points there):
// Ready() once its channel runs; Finish() ends it and returns its report.
class ReceiverProcess {
public:
    ReceiverProcess()
    {
        if (!mkdtemp(dir_)) return;
        made_ = true;
        // The variable is set before fork, so the child inherits it. The sender's later Start() in
        // this process also opens the same fresh bus.
        setenv("CONTROLCAN_CHANNEL0", (std::string("virtual:") + dir_ + "/bus").c_str(), 1);
        int commands[2], acks[2];
        if (pipe(commands) != 0 || pipe(acks) != 0) return;
        child_ = fork();
        // Receiver() never returns. The child closes the write end of the command pipe so that
        // Finish() closing the parent's copy is seen as a hang-up.
        if (child_ == 0) {
            close(commands[1]);
            close(acks[0]);
            Receiver(commands[0], acks[1]);
        }
        // The parent drops the child's ends, so a dead child shows as end of file on acks_ instead
        // of a read that waits forever.
        close(commands[0]);
        close(acks[1]);
        commands_ = commands[1];
        acks_ = acks[0];
        char ready = 0;
        // Waits up to 10 s for the ready byte. When fork failed, child_ is -1 and the read is
        // skipped.
        ready_ = child_ > 0 && ReadAll(acks_, &ready, 1, 10000);
    }
    ~ReceiverProcess()
    {
        // The child is stopped and reaped before its bus directory is removed.
        Finish();
        if (acks_ >= 0) close(acks_);
        if (made_) std::filesystem::remove_all(dir_);
    }
    bool Ready() const { return ready_; }
    // The acknowledgements: one byte per kFramesPerRound frames received.
    int Acks() const { return acks_; }
    // {receiver CPU ns, frames received}
    std::array<int64_t, 2> Finish()
    {
        std::array<int64_t, 2> report{0, 0};
        // Setting commands_ to -1 makes a second call, for example from the destructor, return {0,
        // 0} without touching the child.
        if (commands_ < 0) return report;
        close(commands_);
        commands_ = -1;
        // If this read times out or fails, the report keeps whatever was filled, starting from
        // zeros.
        ReadAll(acks_, report.data(), sizeof report, 10000);
        int status = 0;
        // waitpid blocks until the child exits. SIGKILL is sent only when waitpid itself fails.
        if (child_ > 0 && waitpid(child_, &status, 0) != child_) kill(child_, SIGKILL);
        return report;
    }

private:
    // mkdtemp rewrites the six X's in place. The 21 characters plus the terminating NUL fill the
    // 22 bytes.
    char dir_[22] = "/tmp/bench-bus-XXXXXX";
    pid_t child_ = -1;
    int commands_ = -1, acks_ = -1;
    bool made_ = false, ready_ = false;
};

void BM_VirtualBusTransmitToReceive(benchmark::State& state)
{
    const int perCall = int(state.range(0));
    // The receiver is built first, so CONTROLCAN_CHANNEL0 already names its fresh bus when Start()
    // opens the sender.
    ReceiverProcess receiver;
    if (!receiver.Ready() || !Start()) {
        state.SkipWithError("receiver or sender did not start");
    } else {
        CanFrameRecord frames[64];
        // 64 frames with identifiers 0x080 to 0x0BF. Each call sends the first perCall of them.
        // With perCall 16, a round is 62 calls of 16 and a final call of min(16, 8) = 8.
        for (int i = 0; i < 64; ++i) {
            frames[i] = MakeDataFrame(0x080, {0x29, 1, 2, 3, 4, 5, 6, 7});
            frames[i].Identifier = 0x080 + uint32_t(i);
        }
        const int64_t cpuStart = CpuNs();
        int64_t sent = 0;
        for (auto _ : state) {
            for (int done = 0; done < kFramesPerRound;) {
                const int n = std::min(perCall, kFramesPerRound - done);
                const int r = VCI_Transmit(3, 0, 0, frames, n);
                if (r != n) {
                    state.SkipWithError("transmit failed");
                    break;
                }
                done += n;
            }
            sent += kFramesPerRound;
            char ack = 0;
            // Waiting for one acknowledgement per round means that after k rounds the receiver has
            // counted at least k x 1000 frames, so frames_per_s measures frames delivered rather
            // than frames queued.
            if (!ReadAll(receiver.Acks(), &ack, 1, 10000)) {
                state.SkipWithError("receiver did not get every frame");
                break;
            }
        }
        const int64_t senderCpu = CpuNs() - cpuStart;
        // Finish() stops the receiver and collects its CPU time. Receiver CPU is divided by frames
        // sent, and "received" allows a comparison.
        const std::array<int64_t, 2> report = receiver.Finish();
        state.SetItemsProcessed(sent);
        state.counters["frames_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
        if (sent > 0) {
            state.counters["sender_cpu_ns_per_frame"] = double(senderCpu) / double(sent);
            state.counters["receiver_cpu_ns_per_frame"] = double(report[0]) / double(sent);
            state.counters["received"] = double(report[1]);
        }
    }
    VCI_CloseDevice(3, 0);
}

// Real time, because the sender spends much of each round blocked waiting for acknowledgements.
BENCHMARK(BM_VirtualBusTransmitToReceive)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Arguments: receivers that never read, microseconds between two calls.
void BM_TransmitCostWithSilentReceivers(benchmark::State& state)
{
    const int silent = int(state.range(0));
    const int pauseUs = int(state.range(1));
    // Bus directory is tmpl/bus. The silent sockets are bound there before the channel starts.
    char tmpl[] = "/tmp/bench-bus-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = std::string(tmpl) + "/bus";
    std::filesystem::create_directories(dir);
    std::vector<int> sockets;
    for (int i = 0; i < silent; ++i) {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/silent-%d.sock", dir.c_str(), i);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            state.SkipWithError("cannot bind a silent receiver");
            return;
        }
        sockets.push_back(fd);
    }
    setenv("CONTROLCAN_CHANNEL0", ("virtual:" + dir).c_str(), 1);
    if (!Start()) {
        state.SkipWithError("channel did not start");
    } else {
        const CanFrameRecord frame = MakeDataFrame(0x000, {0, 0, 0});
        std::vector<int64_t> ns;
        // 1 << 20 entries (1,048,576) are reserved so that growing the vector rarely reallocates
        // between timed calls.
        ns.reserve(1 << 20);
        for (auto _ : state) {
            const int64_t begin = MonotonicNs();
            const int r = VCI_Transmit(3, 0, 0, &frame, 1);
            const int64_t took = MonotonicNs() - begin;
            // Manual time covers only the transmit call, so the optional pause below does not
            // enter the figures.
            state.SetIterationTime(double(took) / 1e9);
            if (r != 1) {
                state.SkipWithError("transmit failed");
                break;
            }
            ns.push_back(took);
            if (pauseUs > 0) usleep(unsigned(pauseUs));
        }
        if (!ns.empty()) {
            std::sort(ns.begin(), ns.end());
            // Nearest rank by truncation at index q x (size - 1). With 1001 samples, p50 is
            // element 500 and p99 is element 990.
            auto at = [&](double q) { return double(ns[std::size_t(q * double(ns.size() - 1))]) / 1000.0; };
            state.counters["p50_us"] = at(0.50);
            state.counters["p99_us"] = at(0.99);
            state.counters["max_us"] = double(ns.back()) / 1000.0;
        }
    }
    VCI_CloseDevice(3, 0);
    for (int fd : sockets) close(fd);
    // Removing the directory after the sockets are closed also deletes their socket files.
    std::filesystem::remove_all(tmpl);
}

BENCHMARK(BM_TransmitCostWithSilentReceivers)
    ->Args({0, 0})
    ->Args({30, 0})
    ->Args({0, 1000})
    ->Args({30, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Argument: frames transmitted back to back just before the close. Each
// iteration opens the device, transmits and times the close alone.
void BM_CloseDevice(benchmark::State& state)
{
    const int queued = int(state.range(0));
    ReceiverProcess receiver;
    if (!receiver.Ready()) {
        state.SkipWithError("receiver did not start");
        return;
    }
    // Non-blocking, so the drain loop below ends when the pipe is empty. Draining each iteration
    // keeps the receiver's acknowledgement writes from filling the pipe and stalling it.
    fcntl(receiver.Acks(), F_SETFL, O_NONBLOCK);
    const CanFrameRecord frame = MakeDataFrame(0x080, {0x29, 1, 2, 3, 4, 5, 6, 7});
    std::vector<int64_t> ns;
    for (auto _ : state) {
        if (!Start()) {
            state.SkipWithError("channel did not start");
            break;
        }
        // The transmit results are ignored. Only the close is timed.
        for (int i = 0; i < queued; ++i) VCI_Transmit(3, 0, 0, &frame, 1);
        const int64_t begin = MonotonicNs();
        VCI_CloseDevice(3, 0);
        const int64_t took = MonotonicNs() - begin;
        state.SetIterationTime(double(took) / 1e9);
        ns.push_back(took);
        char acks[256];
        while (read(receiver.Acks(), acks, sizeof acks) > 0) {}
    }
    if (!ns.empty()) {
        std::sort(ns.begin(), ns.end());
        // The upper median: with 4 samples it is element 2.
        state.counters["p50_ms"] = double(ns[ns.size() / 2]) / 1e6;
        state.counters["max_ms"] = double(ns.back()) / 1e6;
    }
}

BENCHMARK(BM_CloseDevice)->Arg(0)->Arg(400)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
