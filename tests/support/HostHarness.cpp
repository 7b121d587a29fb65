/*
 * Gives each test fresh host state. The constructor and destructor both close the windows and
 * reset the link and host values. The constructor then records through ProgramHarness, and EndRun
 * also closes an open adapter.
 */
#include "tests/support/HostHarness.h"

#include "connection/ConnectionState.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/LinkValues.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/HostStart.h"

HostHarness::HostHarness()
{
    CloseWindows();
    ResetHostValues();
    Record();
}

HostHarness::~HostHarness()
{
    CloseWindows();
    ResetHostValues();
}

void HostHarness::ResetHostValues()
{
    host::ResetHostValuesForTesting();
    host::ResetLinkForTesting();
}

void HostHarness::EndRun()
{
    CloseWindows();
    connection::CloseAdapterIfOpen(connection::Conn(), connection::Adapter());
}

// Silence comes first. The views are then reinstalled from the communicator build with no
// main-window loader, whatever the last test installed.
void HostHarness::CloseWindows()
{
    Silence();
    host::ResetWardexForTesting();
    host::ResetCanInitForTesting();
    host::ResetProgramLinkForTesting();
    host::InstallHostViews(host::HostCommunicatorBuild());
    host::SetMainWindowLoader(nullptr);
}
