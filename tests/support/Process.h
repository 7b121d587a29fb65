// Child processes for end-to-end tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The scheduling priority a child runs at. Raised: ahead of the processes
// of usual priority (its nice value lowered before the program starts, so
// all its threads have it), for a simulated machine whose pages must keep
// coming while every core is busy; where the right to raise it is missing,
// the child runs at the usual priority.
enum class Priority { Usual, Raised };
// The process group a child runs in: the test's, or one of its own, as a
// shell's job runs (the terminal's stop signals, Ctrl+Z, stop it there).
enum class Group { Test, Own };

class ChildProcess {
public:
    // Starts program with args; env entries "NAME=value" are added to the
    // environment. With pipeStdin the child's standard input is a pipe that
    // Send() writes to.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 bool pipeStdin = false, Priority priority = Priority::Usual, Group group = Group::Test);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    void Send(const std::string& line);
    // SIGTERM, then SIGKILL after a grace period; returns the wait status.
    int Stop();
    // CPU seconds (user + system) the child has used so far.
    double CpuSeconds() const;

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Folder of the built programs (build/bin).
std::string BinFolder();

// Waits until done() holds or the limit passes; between looks it runs
// between() (a test's window events) or, without one, sleeps a few ms.
// True when done. Limits are generous: a busy machine is slow, not wrong.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
             const std::function<void()>& between = {});

// The endpoints process pid holds on the virtual bus in folder bus
// ("ep-<pid>-<n>.sock"): a program has joined the bus once it has one.
int BusEndpointsOf(const std::string& bus, pid_t pid);

// Gives scrubber_sim (started with --stdin-control) a command line and
// returns the file that shows it has been taken: the machine takes its
// commands in turn and saves its setup image there after this one.
std::string SendSimCommand(ChildProcess& sim, const std::string& line, const std::string& folder);
// Whether that file is whole (the 256-byte image).
bool SimCommandTaken(const std::string& mark);
