// An X server of a test's own (Xvfb): a program under test shows its windows
// there, and the test can take the display away from it. Xvfb takes the first
// display number nobody holds and says which, so that tests running side by
// side never ask for the same one.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestSupport.h"

class XServer {
public:
    XServer()
        : process_("/bin/sh", {"-c", "exec Xvfb -nolisten tcp -displayfd 3 3> '" + folder_.path() + "/ready'"}, {})
    {
    }
    // Once it listens, Xvfb writes its display number and a line end on the
    // descriptor given.
    bool Started()
    {
        return WaitFor(
            [&] {
                std::ifstream in(folder_.path() + "/ready");
                const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (said.size() < 2 || said.back() != '\n') return false;
                display_ = ":" + said.substr(0, said.size() - 1);
                return true;
            },
            std::chrono::seconds(60));
    }
    // A program's environment on it (once started).
    std::vector<std::string> Environment() const { return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_}; }
    // The display goes away.
    void Kill() { kill(process_.pid(), SIGKILL); }

private:
    TempDir folder_;
    std::string display_;
    ChildProcess process_;
};
