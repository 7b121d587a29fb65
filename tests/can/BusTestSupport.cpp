/*
 * Implements the helpers declared beside it. ChannelEnv saves CONTROLCAN_CHANNEL0/1 when built and
 * puts them back when destroyed. The open, wait and receive helpers drive the adapter library
 * through its VCI calls and record failures in the running gtest test. Peer spawns a child with
 * its stdin and stdout on pipes; a test writes lines to it, reads its output a line at a time
 * through a buffer of unread bytes, then closes input, waits or kills. The destructor reaps
 * whatever child is still there.
 */
#include "tests/can/BusTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "can/ControlCAN.h"

// Passed to posix_spawn so the child inherits the current environment, including any channel
// settings a ChannelEnv has made.
extern char** environ;

namespace cantest {

namespace {
// A null value removes the variable instead of setting it empty, so "was unset" can be restored
// exactly.
void SetOrUnset(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}
}  // namespace

ChannelEnv::ChannelEnv(const char* channel0, const char* channel1)
{
    const char* o0 = std::getenv("CONTROLCAN_CHANNEL0");
    const char* o1 = std::getenv("CONTROLCAN_CHANNEL1");
    // Values are copied into strings because the setenv calls below may invalidate the pointers
    // getenv returned.
    had0_ = o0 != nullptr;
    had1_ = o1 != nullptr;
    if (o0) old0_ = o0;
    if (o1) old1_ = o1;
    SetOrUnset("CONTROLCAN_CHANNEL0", channel0);
    SetOrUnset("CONTROLCAN_CHANNEL1", channel1);
}

ChannelEnv::~ChannelEnv()
{
    SetOrUnset("CONTROLCAN_CHANNEL0", had0_ ? old0_.c_str() : nullptr);
    SetOrUnset("CONTROLCAN_CHANNEL1", had1_ ? old1_.c_str() : nullptr);
}

CanInitRecord DefaultInit(uint8_t mode)
{
    CanInitRecord init = DefaultInitRecord();
    init.OperatingMode = mode;
    return init;
}

bool OpenAndStart(int32_t type, std::vector<int32_t> channels, uint8_t mode)
{
    if (VCI_OpenDevice(type, 0, 0) != 1) {
        ADD_FAILURE() << "open: " << LastError();
        return false;
    }
    const CanInitRecord init = DefaultInit(mode);
    for (int32_t c : channels) {
        if (VCI_InitCAN(type, 0, c, &init) != 1 || VCI_StartCAN(type, 0, c) != 1) {
            ADD_FAILURE() << "channel " << c << ": " << LastError();
            return false;
        }
    }
    return true;
}

// done() is tested before the deadline, so a condition that already holds returns true without
// sleeping; otherwise it polls every millisecond.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitQueued(int32_t type, int32_t channel, int n, std::chrono::milliseconds limit)
{
    return WaitUntil([&] { return VCI_GetReceiveNum(type, 0, channel) >= n; }, limit);
}

// Reads up to 512 frames per call without waiting and stops at the first empty read, so it returns
// only what is queued now. max is checked before each batch, so the result can exceed it by up to
// 511.
std::vector<CanFrameRecord> ReceiveAll(int32_t type, int32_t channel, int max)
{
    std::vector<CanFrameRecord> all;
    CanFrameRecord buf[512];
    while (int(all.size()) < max) {
        const int n = VCI_Receive(type, 0, channel, buf, 512, 0);
        if (n <= 0) break;
        all.insert(all.end(), buf, buf + n);
    }
    return all;
}

std::string LastError()
{
    char buf[1024] = {};
    ControlCAN_LastErrorText(buf, sizeof buf);
    return buf;
}

// Bare names of entries that are sockets themselves (lstat does not follow links), in readdir
// order; an unreadable directory gives an empty list.
std::vector<std::string> Endpoints(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st {};
            if (lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

Peer::Peer(const std::vector<std::string>& args)
{
    int toChild[2], fromChild[2];
    // If a pipe cannot be made, pid and both descriptors stay -1: ReadLine returns empty,
    // WriteLine writes nothing and Wait returns -1.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All pipe ends are close-on-exec; these dup2 actions give the child copies at 0 and 1 that
    // survive exec.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // argv[0] must be a path, because posix_spawn does not search PATH the way posix_spawnp does.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so closing in_ gives the child end of input and the
    // child's exit gives ReadLine end of file.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

Peer::~Peer()
{
    CloseInput();
    if (pid_ > 0 && !reaped_) {
        // SIGCONT wakes a child a test may have stopped, so it can see its input end; after about
        // 5 s (500 polls of 10 ms) it is killed.
        kill(pid_, SIGCONT);
        // Give it a moment to leave the bus on its own, then make sure.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                reaped_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) close(out_);
}

// A whole line already in pending_ is returned before anything is read. Bytes after it stay
// buffered, and a partial line left at timeout or end of file stays in pending_.
std::string Peer::ReadLine(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (out_ < 0 || left.count() <= 0) return {};
        pollfd pfd{out_, POLLIN, 0};
        if (poll(&pfd, 1, int(left.count())) <= 0) return {};
        char buf[256];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        pending_.append(buf, std::size_t(n));
    }
}

void Peer::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    // A short write fails the current test; after CloseInput nothing is written.
    if (in_ >= 0 && write(in_, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "peer input";
}

void Peer::CloseInput()
{
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// -1 also when the child was killed by a signal; once reaped, Kill and the destructor leave the
// pid alone.
int Peer::Wait()
{
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Peer::Kill(int signal)
{
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

}  // namespace cantest
