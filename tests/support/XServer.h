// An X server of a test's own (Xvfb), on a display number of this process's:
// a program under test shows its windows there, and the test can take the
// display away from it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestSupport.h"

class XServer {
public:
    XServer()
        : display_(":" + std::to_string(100 + getpid() % 20000)),
          // Xvfb says it is ready on the descriptor given, once it listens.
          process_("/bin/sh",
                   {"-c", "exec Xvfb " + display_ + " -nolisten tcp -displayfd 3 3> '" + folder_.path() + "/ready'"},
                   {})
    {
    }
    bool Started()
    {
        return WaitFor([&] { return !FileLines(folder_.path() + "/ready").empty(); }, std::chrono::seconds(60));
    }
    // A program's environment on it.
    std::vector<std::string> Environment() const { return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_}; }
    // The display goes away.
    void Kill() { kill(process_.pid(), SIGKILL); }

private:
    TempDir folder_;
    std::string display_;
    ChildProcess process_;
};
