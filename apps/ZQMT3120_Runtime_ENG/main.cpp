// Runtime-monitor tool: connection dialog and the monitor without a panel.
#include "connection/ProgramStart.h"
#include "editions/runtime-monitor/Editions.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(runtime_monitor::RuntimeMonitorEditions(), argc, argv);
}
