/*
 * Starts test programs with fork and execve, setting standard input, priority, process group and
 * signals in the child before the exec. Running and Stop share reaped_ and status_, so a child
 * reaped by one is reported from the saved status by the other. The rest poll with WaitFor, count
 * a process's bus sockets, and pair each simulator command with an image save that marks it taken.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
// Far enough ahead of a processor-bound process of nice 0 (about thirty
// times its share) that a machine's pages keep their pace beside it.
constexpr int kRaisedNice = -15;
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, bool pipeStdin, Priority priority, Group group)
{
    int fds[2] = {-1, -1};
    // A pipe that cannot be made leaves the child reading /dev/null, as without pipeStdin.
    if (pipeStdin && pipe(fds) != 0) fds[0] = fds[1] = -1;
    pid_ = fork();
    if (pid_ == 0) {
        if (fds[0] >= 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
        } else {
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
        }
        if (priority == Priority::Raised) (void)setpriority(PRIO_PROCESS, 0, kRaisedNice);
        if (group == Group::Own) setpgid(0, 0);
        // A program under test starts with the signals' usual actions, even
        // where the test runs under nohup or in a background job; a test that
        // wants one ignored says so (a shell's trap before its exec).
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        // Reached only when execve fails; _exit with 127 skips the exit handlers and stdio
        // flushing that the forked copy shares with the test.
        std::perror(program.c_str());
        _exit(127);
    }
    // The parent keeps only the write end; closing its read end lets the child see end of input
    // once stdinFd_ is closed.
    if (fds[0] >= 0) {
        close(fds[0]);
        stdinFd_ = fds[1];
    }
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Running()
{
    if (pid_ <= 0 || reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void ChildProcess::Send(const std::string& line)
{
    if (stdinFd_ < 0) return;
    std::string text = line + "\n";
    ssize_t r = write(stdinFd_, text.data(), text.size());
    (void)r;
}

int ChildProcess::Stop()
{
    // Standard input is closed first, so a child reading commands sees end of input.
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ <= 0 || reaped_) return status_;
    kill(pid_, SIGTERM);
    // 300 looks 10 ms apart give the child about three seconds to end on SIGTERM.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            reaped_ = true;
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
    return status_;
}

double ChildProcess::CpuSeconds() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = content.rfind(')');
    if (close == std::string::npos) return 0;
    // Fields are counted after the closing parenthesis of the command name, which may hold spaces;
    // the state is the third field, so utime and stime are the 14th and 15th, in clock ticks.
    std::istringstream rest(content.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string BinFolder()
{
    return BUILD_BIN_DIR;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit, const std::function<void()>& between)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // done is asked before the clock, so a condition already true returns true even with a
        // zero limit.
        if (std::chrono::steady_clock::now() >= end) return false;
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int BusEndpointsOf(const std::string& bus, pid_t pid)
{
    int n = 0;
    // The trailing dash keeps pid 12 from counting ep-123-0.sock.
    const std::string prefix = "ep-" + std::to_string(pid) + "-";
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(bus, error))
        if (e.path().filename().string().starts_with(prefix)) ++n;
    return n;
}

std::string SendSimCommand(ChildProcess& sim, const std::string& line, const std::string& folder)
{
    // The counter makes each mark a new file, taken-1.img then taken-2.img, so an earlier save
    // cannot answer a later command.
    static int commands = 0;
    const std::string mark = folder + "/taken-" + std::to_string(++commands) + ".img";
    sim.Send(line);
    sim.Send("image-save " + mark);
    return mark;
}

bool SimCommandTaken(const std::string& mark)
{
    std::error_code error;
    // A missing file sets the error and a save still being written has fewer bytes; both give
    // false.
    return std::filesystem::file_size(mark, error) == 256 && !error;
}
