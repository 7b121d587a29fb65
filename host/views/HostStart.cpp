/*
 * Builds the main window on first use and wires it to the program link and engine. It picks the
 * host build (an installed one, or the host communicator's) and registers the setup, transfer and
 * value states on the shared engine. It hangs the transfer and value views on the window and makes
 * the link's after-tick step sync the window. InstallHostViews must come before the window is
 * first asked for, since TheWardex reads the build only then.
 */
#include "host/views/HostStart.h"

#include <memory>
#include <utility>

#include "host/link/HostProgram.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/views/SetupStates.h"
#include "host/views/TransferForm.h"
#include "host/views/ValueViews.h"
#include "host/views/ValueViewsForm.h"
#include "host/views/Wardex.h"
#include "ui/ProcessWindow.h"

namespace host {

namespace {
// The main window and what hangs on it. Never destroyed by a static
// destructor (see ui/ProcessWindow.h): they end with the application's quit.
struct Views {
    std::unique_ptr<Wardex> wardex;
    std::unique_ptr<TransferViews> transfers;
    std::unique_ptr<ValueViews> values;
    std::unique_ptr<ValueViewsForm> valuesForm;
    bool endsWithApplication = false;
};
Views& TheViews()
{
    static auto* views = new Views;
    return *views;
}
const ConfiguredLink g_config;
const HostBuild* g_build = nullptr;
}  // namespace

const HostBuild& HostCommunicatorBuild()
{
    // Made on first call and shared by every caller of InstalledHostViews that has no build
    // installed.
    static const HostBuild build;
    return build;
}

const HostBuild& InstalledHostViews()
{
    return g_build ? *g_build : HostCommunicatorBuild();
}

Wardex& TheWardex()
{
    Views& v = TheViews();
    if (!v.wardex) {
        // The end-of-application hook is registered on the first construction only. A window
        // rebuilt after a test reset does not register it again.
        if (!std::exchange(v.endsWithApplication, true)) ui::EndWithApplication(ResetWardexForTesting);
        const HostBuild& build = InstalledHostViews();
        ProgramLink& p = TheProgramLink();
        // The link tables of the build are put on the link before the window is constructed on it.
        UseLinkTables(p.link, build.link);
        v.wardex = std::make_unique<Wardex>(p.link, g_config, build.design);
        RegisterSetupStates(p.engine, v.wardex->core);
        v.transfers = std::make_unique<TransferViews>(v.wardex->core, build.transfer);
        RegisterTransferStates(p.engine, *v.transfers);
        AttachTransferForm(*v.wardex, *v.transfers);
        // On unload, the transfer closes its window side, found through TheViews at that time.
        v.wardex->unloadSteps.push_back([] { TheViews().transfers->transfer.WindowClosing(); });
        v.values = std::make_unique<ValueViews>(v.wardex->core, Configuration());
        RegisterValueStates(p.engine, *v.values);
        v.valuesForm = std::make_unique<ValueViewsForm>(*v.wardex, *v.values);
        // After each tick the window syncs, but only while it exists; a reset clears the step
        // before the views go.
        p.afterTick = [] {
            if (TheViews().wardex) TheViews().wardex->Sync();
        };
        // Load runs last, once the states and the transfer and value views are in place.
        v.wardex->Load();
    }
    return *v.wardex;
}

bool WardexMade()
{
    return TheViews().wardex != nullptr;
}

void ResetWardexForTesting()
{
    // The after-tick step is dropped first, and the views are then freed with the window last,
    // since the others were made from its core.
    if (ProgramLinkMade()) TheProgramLink().afterTick = nullptr;
    TheViews().transfers.reset();
    TheViews().valuesForm.reset();
    TheViews().values.reset();
    TheViews().wardex.reset();
}

void InstallHostViews(const HostBuild& build)
{
    g_build = &build;
    InstallHostLink(build.link);
    SetMainWindowLoader([]() -> ConnectedWindowPart* { return &TheWardex(); });
}

const connection::EditionTable& HostCommunicatorEditions()
{
    // Built once. Each edition's beforeConnect is wrapped so that the host views are installed
    // before the edition's own step, which still runs when it is set.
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
