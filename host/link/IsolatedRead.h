// Reading a file that may be damaged in a way its reader cannot survive:
// the reading runs in a short-lived child process (forked, nothing else
// started) that writes its answer to a pipe and ends. A crash, a hang or a
// partial answer ends only the child; the caller learns which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

struct IsolatedAnswer {
    enum class End {
        Answered,   // the child wrote its answer and ended normally
        Signalled,  // a signal ended the child (a crash)
        TimedOut,   // no end within the limit: the child was killed
        Failed,     // no child, an answer too long, or an exit status other than 0
    };
    End end = End::Failed;
    std::string bytes;    // Answered: what the child wrote
    int signal = 0;       // Signalled: which
    std::string problem;  // Failed: why, as a line
};

// Runs work in a child and hands back what it returned. The child does
// nothing else: it writes the bytes to the pipe and leaves with _exit (no
// exit handlers, no buffers flushed, nothing of the parent's touched); it
// makes no core file, and its standard error goes nowhere. limitNanoseconds counts on the computer's own
// monotonic clock (a child's time is real time, whatever clock the caller's
// waits use). An answer longer than maxBytes is refused (Failed).
IsolatedAnswer RunIsolated(const std::function<std::string()>& work, int64_t limitNanoseconds, std::size_t maxBytes);

}  // namespace host
