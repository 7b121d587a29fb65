// Child processes for end-to-end tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts program with args; env entries "NAME=value" are added to the
    // environment. With pipeStdin the child's standard input is a pipe that
    // Send() writes to.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 bool pipeStdin = false);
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
