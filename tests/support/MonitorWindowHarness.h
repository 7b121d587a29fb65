// The diagnostic tool's process-wide state, owned by one test at a time:
// besides what every program shares (ProgramHarness: the adapter binding, the
// connection state, the program's folder, the seams), the build the monitor
// window is made with and the window itself (TheForm1(), its panel with it).
// The harness starts from the base build and no window, and puts both back
// when it goes. Make it after the adapter it binds, so the window goes while
// the adapter still exists.
#pragma once

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/MonitorBuild.h"
#include "tests/support/ProgramHarness.h"

class MonitorWindowHarness : public ProgramHarness {
public:
    MonitorWindowHarness();
    explicit MonitorWindowHarness(connection::CanAdapter& adapter);
    // The adapter bound and the build the window is made with, from the start.
    MonitorWindowHarness(connection::CanAdapter& adapter, const diag::MonitorBuild& build);
    ~MonitorWindowHarness();

    // The build the window is made with until the harness goes.
    void UseBuild(const diag::MonitorBuild& build);
    // The monitor window, made at its first use over the bound adapter, the
    // connection state and the build.
    diag::Form1& Window();
    // The window gone; its next use makes it anew.
    void CloseWindow();
    // The window gone and the connection state back at program start (a
    // table's next row); the binding, the folder, the build and the seams stay.
    void NextRow();
};
