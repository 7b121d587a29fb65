#include "host/views/HostStart.h"

#include <memory>

#include "host/link/HostProgram.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/SetupStates.h"
#include "host/views/TransferForm.h"
#include "host/views/ValueViews.h"
#include "host/views/ValueViewsForm.h"
#include "host/views/Wardex.h"

namespace host {

namespace {
std::unique_ptr<Wardex> g_wardex;
std::unique_ptr<TransferViews> g_transfers;
std::unique_ptr<ValueViews> g_values;
std::unique_ptr<ValueViewsForm> g_valuesForm;
const ConfiguredLink g_config;
const HostBuild* g_build = nullptr;
}  // namespace

const HostBuild& HostCommunicatorBuild()
{
    static const HostBuild build;
    return build;
}

const HostBuild& InstalledHostViews()
{
    return g_build ? *g_build : HostCommunicatorBuild();
}

Wardex& TheWardex()
{
    if (!g_wardex) {
        const HostBuild& build = InstalledHostViews();
        ProgramLink& p = TheProgramLink();
        UseLinkTables(p.link, build.link);
        g_wardex = std::make_unique<Wardex>(p.link, g_config, build.design);
        RegisterSetupStates(p.engine, g_wardex->core);
        g_transfers = std::make_unique<TransferViews>(g_wardex->core, build.transfer);
        RegisterTransferStates(p.engine, *g_transfers);
        AttachTransferForm(*g_wardex, *g_transfers);
        g_wardex->unloadSteps.push_back([] { g_transfers->transfer.WindowClosing(); });
        g_values = std::make_unique<ValueViews>(g_wardex->core, Configuration());
        RegisterValueStates(p.engine, *g_values);
        g_valuesForm = std::make_unique<ValueViewsForm>(*g_wardex, *g_values);
        p.afterTick = [] {
            if (g_wardex) g_wardex->Sync();
        };
        g_wardex->Load();
    }
    return *g_wardex;
}

bool WardexMade()
{
    return g_wardex != nullptr;
}

void ResetWardexForTesting()
{
    if (ProgramLinkMade()) TheProgramLink().afterTick = nullptr;
    g_transfers.reset();
    g_valuesForm.reset();
    g_values.reset();
    g_wardex.reset();
}

void InstallHostViews(const HostBuild& build)
{
    g_build = &build;
    InstallHostLink(build.link);
    SetMainWindowLoader([]() -> ConnectedWindowPart* { return &TheWardex(); });
}

const connection::EditionTable& HostCommunicatorEditions()
{
    static const connection::EditionTable table = [] {
        connection::EditionTable t = HostEditions();
        for (connection::Edition& e : t) {
            auto linkLoad = e.dialog.beforeConnect;
            e.dialog.beforeConnect = [linkLoad](const connection::ConnectionState& c) {
                InstallHostViews();
                if (linkLoad) linkLoad(c);
            };
        }
        return t;
    }();
    return table;
}

}  // namespace host
