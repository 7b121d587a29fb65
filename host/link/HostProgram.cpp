#include "host/link/HostProgram.h"

#include <memory>

#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"
#include "host/link/Can_Init.h"
#include "host/link/ConfigReader.h"
#include "ui/NumberText.h"

namespace host {

namespace {
std::unique_ptr<Can_Init> g_canInit;
}  // namespace

Can_Init& TheCanInit()
{
    if (!g_canInit)
        g_canInit = std::make_unique<Can_Init>(connection::Adapter(), connection::Conn(),
                                               ConfigDatabasePath(connection::ProgramFolder()));
    return *g_canInit;
}

bool CanInitMade()
{
    return g_canInit != nullptr;
}
void ResetCanInitForTesting()
{
    g_canInit.reset();
}

connection::DialogProfile HostDialogProfile()
{
    connection::DialogProfile p;
    p.captions.frame3 = "Initialization of CAN Setting";
    p.messages = connection::SharedDialogMessages(false);
    p.readHexField = ui::text::ReadSignExtendedHexField;
    p.shownAfterAutomaticStart = true;
    p.started = [](const connection::ConnectionState&) { TheCanInit().ShowStarted("CAN Startup Successfully"); };
    return p;
}

const connection::EditionTable& HostEditions()
{
    static const connection::EditionTable table = connection::DevWaitsEditions(HostDialogProfile(), false);
    return table;
}

}  // namespace host
