#include "tests/support/HostHarness.h"

#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"
#include "host/link/DetectionValues.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/LinkValues.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/HostStart.h"
#include "ui/Seams.h"

HostHarness::HostHarness()
{
    ResetAll();
    ui::SetMessageHandler([this](const std::string& text, const std::string& title) { boxes.push_back({text, title}); });
    ui::SetEndHandler([this](int code) { ends.push_back(code); });
}

HostHarness::~HostHarness()
{
    ResetAll();
}

void HostHarness::UseAdapter(connection::CanAdapter& adapter)
{
    connection::SetAdapterForTesting(&adapter);
}

void HostHarness::UseProgramFolder(const std::string& folder)
{
    connection::SetProgramFolderForTesting(folder);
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

void HostHarness::CloseWindows()
{
    // Quietly: a window's unload may pause or show a box.
    ui::SetPauseHandler([](int) {});
    ui::SetMessageHandler([](const std::string&, const std::string&) {});
    ui::SetEndHandler([](int) {});
    host::ResetWardexForTesting();
    host::ResetCanInitForTesting();
    host::ResetProgramLinkForTesting();
    host::InstallHostViews(host::HostCommunicatorBuild());
    host::SetMainWindowLoader(nullptr);
}

void HostHarness::ResetAll()
{
    CloseWindows();
    ResetHostValues();
    connection::ResetConnectionStateForTesting();
    connection::SetAdapterForTesting(nullptr);
    connection::SetProgramFolderForTesting("");
    ui::SetPauseHandler({});
    ui::SetMessageHandler({});
    ui::SetAskHandler({});
    ui::SetBeepHandler({});
    ui::SetEndHandler({});
}
