/*
 * Runs a reading function in a forked child and collects its bytes through a pipe, within a time
 * limit and a size limit. The child writes the work's result and leaves with a status that tells
 * success, a thrown exception or a failed write. The parent polls the pipe against a monotonic
 * deadline, kills the child if it has not finished, reaps it and sorts out the outcome. Bytes are
 * handed back only after a normal exit with status 0.
 */
#include "host/link/IsolatedRead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ui/Clock.h"

namespace host {

namespace {

[[noreturn]] void ChildMain(const std::function<std::string()>& work, int out)
{
    const struct rlimit noCore {
        0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);
    // What the reader says about a damaged file on its own is not for the
    // program's output: the answer (or the child's end) tells it.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    int status = 0;
    try {
        const std::string bytes = work();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
            // A write interrupted by a signal is retried, and a partial write carries on from
            // where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                status = 3;
                break;
            }
            done += std::size_t(n);
        }
    } catch (...) {
        // The exit status tells the parent what happened: 2 for an exception from work, 3 for a
        // failed write.
        status = 2;
    }
    _exit(status);
}

// Waits for the child's end; -1 when it cannot be known (children reaped by
// the system, SIGCHLD ignored).
int Reap(pid_t pid)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

IsolatedAnswer RunIsolated(const std::function<std::string()>& work, int64_t limitNanoseconds, std::size_t maxBytes)
{
    IsolatedAnswer answer;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        answer.problem = std::strerror(errno);
        return answer;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ChildMain(work, pipeFds[1]);
    }
    // errno is saved at once, before the close below can change it.
    const int forkError = errno;
    ::close(pipeFds[1]);
    const int in = pipeFds[0];
    if (pid < 0) {
        ::close(in);
        answer.problem = std::strerror(forkError);
        return answer;
    }

    ui::SystemClock clock;
    const int64_t deadline = clock.MonotonicNanoseconds() + limitNanoseconds;
    bool ended = false, timedOut = false, tooLong = false;
    constexpr std::size_t kChunk = 65536;
    while (!ended && !timedOut && !tooLong) {
        const int64_t left = deadline - clock.MonotonicNanoseconds();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{in, POLLIN, 0};
        // The wait is the time left in whole milliseconds plus one, capped at 60 s; for example,
        // 2.5 ms left gives a 3 ms poll.
        const int ready = ::poll(&p, 1, int(std::min<int64_t>(left / 1'000'000 + 1, 60'000)));
        if (ready < 0 && errno != EINTR) break;
        // A poll timeout or an interrupted poll loops back to check the deadline again.
        if (ready <= 0) continue;
        // Straight into the answer: one more byte than allowed tells a
        // longer one.
        const std::size_t had = answer.bytes.size();
        // With maxBytes 10 and 8 bytes held, at most 3 more are read; reaching 11 bytes marks the
        // answer as too long.
        const std::size_t room = std::min(kChunk, maxBytes + 1 - had);
        answer.bytes.resize(had + room);
        const ssize_t n = ::read(in, answer.bytes.data() + had, room);
        answer.bytes.resize(had + std::size_t(std::max<ssize_t>(n, 0)));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A read of 0 means the child closed its end of the pipe; a read error also ends the
        // reading.
        if (n <= 0) {
            ended = true;
        } else if (answer.bytes.size() > maxBytes) {
            tooLong = true;
        }
    }
    ::close(in);
    // A child still running after a timeout, an overlong answer or a poll error is killed first,
    // so Reap does not block.
    if (!ended) ::kill(pid, SIGKILL);
    const int status = Reap(pid);

    // Timeouts and overlong answers are judged before the exit status, because the child was
    // killed in those cases.
    if (timedOut) {
        answer.end = IsolatedAnswer::End::TimedOut;
    } else if (tooLong) {
        answer.problem = "an answer longer than " + std::to_string(maxBytes) + " bytes";
    } else if (!ended) {
        answer.problem = "the answer could not be read";
    } else if (status != -1 && WIFSIGNALED(status)) {
        answer.end = IsolatedAnswer::End::Signalled;
        answer.signal = WTERMSIG(status);
    } else if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        answer.problem = "the reader ended with status " + std::to_string(WEXITSTATUS(status));
    } else {
        answer.end = IsolatedAnswer::End::Answered;
        return answer;
    }
    // Every outcome other than Answered drops whatever bytes had been read.
    answer.bytes.clear();
    return answer;
}

}  // namespace host
