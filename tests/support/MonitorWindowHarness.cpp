/*
 * The constructors drop any leftover window and select the base build, then bind the adapter and
 * build they are given; the destructor silences the seams before dropping the window, so its
 * unload records nothing, then restores the base build before ProgramHarness's own reset runs.
 */
#include "tests/support/MonitorWindowHarness.h"

MonitorWindowHarness::MonitorWindowHarness()
{
    CloseWindow();
    diag::UseMonitorBuild(diag::BaseMonitorBuild());
}

MonitorWindowHarness::MonitorWindowHarness(connection::CanAdapter& adapter) : MonitorWindowHarness()
{
    UseAdapter(adapter);
}

MonitorWindowHarness::MonitorWindowHarness(connection::CanAdapter& adapter, const diag::MonitorBuild& build)
    : MonitorWindowHarness(adapter)
{
    UseBuild(build);
}

MonitorWindowHarness::~MonitorWindowHarness()
{
    Silence();
    CloseWindow();
    diag::UseMonitorBuild(diag::BaseMonitorBuild());
}

void MonitorWindowHarness::UseBuild(const diag::MonitorBuild& build)
{
    diag::UseMonitorBuild(build);
}

diag::Form1& MonitorWindowHarness::Window()
{
    return diag::TheForm1();
}

void MonitorWindowHarness::CloseWindow()
{
    diag::ResetForm1ForTesting();
}

void MonitorWindowHarness::NextRow()
{
    CloseWindow();
    ResetConnection();
}
