/*
 * Makes the detection window on first use and joins it to the program's shared link. Detector is
 * built once inside a process window. It takes the installed build, hooks its two timers, its
 * model part and its configuration into the link's parts, and sends ticks and button clicks
 * through Run, which refreshes the window after each step. Its destructor clears those pointers
 * again. The dialog profile and the edition table decide how a start shows the detection window.
 */
#include "host/link/HostProgram.h"

#include <memory>

#include <QPushButton>
#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"

#include "host/link/Can_Init.h"
#include "host/link/ConfigReader.h"
#include "host/link/Detection.h"
#include "host/link/HostLinkBuild.h"
#include "host/link/LinkAdapters.h"
#include "host/link/protocol/ProgramLink.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "ui/NumberText.h"
#include "ui/ProcessWindow.h"

namespace host {

namespace {

// Read each time the context's mainWindow is called, so a loader set after the detector was made
// still takes effect.
std::function<ConnectedWindowPart*()> g_loadMainWindow;

// The detection window with what joins it to the program's link, made as the
// installed build says.
struct Detector {
    // Declared first because members are made in declaration order, and both window's constructor
    // and context read build.
    const HostLinkBuild& build = InstalledHostLink();
    Can_Init window;
    TimerModelLink detectionTimer{window.model.Timer1, [this] { window.Sync(); }};
    TimerModelLink dispatchTimer{window.model.Timer2, [this] { window.Sync(); }};
    DetectionModelPart part{window.model, [this] { window.Sync(); }};
    ConfiguredLink config;
    // When no loader has been set, the lambda gives a null main window.
    DetectionContext context{window.model, TheProgramLink().link,
                             [] { return g_loadMainWindow ? g_loadMainWindow() : nullptr; }, build.detection};

    Detector()
        : window(connection::Adapter(), connection::Conn(), ConfigDatabasePath(connection::ProgramFolder()), build.load)
    {
        ProgramLink& p = TheProgramLink();
        UseLinkTables(p.link, build);
        p.link.parts.detectionTimer = &detectionTimer;
        p.link.parts.dispatchTimer = &dispatchTimer;
        p.link.parts.detectionWindow = &part;
        p.link.parts.config = &config;
        // Ticks and clicks all go through Run, so each one leaves the window synced with its
        // model.
        window.detectionTick = [this] { Run(&DetectionTick); };
        // The dispatch tick works only on the link and is not followed by a window sync here.
        window.dispatchTick = [] { DispatchTick(TheProgramLink().link); };
        QObject::connect(window.DC_Connect, &QPushButton::clicked, [this] { Run(&DC_Connect_Click); });
        QObject::connect(window.CR1_Connect, &QPushButton::clicked, [this] { Run(&CR1_Connect_Click); });
        QObject::connect(window.CR2_Connect, &QPushButton::clicked, [this] { Run(&CR2_Connect_Click); });
    }
    ~Detector()
    {
        ProgramLink& p = TheProgramLink();
        // Clears every pointer the constructor set, so the link keeps none into a destroyed
        // detector.
        p.link.parts.detectionTimer = p.link.parts.dispatchTimer = nullptr;
        p.link.parts.detectionWindow = nullptr;
        p.link.parts.config = nullptr;
    }
    // Runs one detection step on the shared context, then syncs the window with the model.
    void Run(void (*step)(DetectionContext&))
    {
        step(context);
        window.Sync();
    }
};

ui::ProcessWindow<Detector> g_detector;

Detector& TheDetector()
{
    // Made on the first call; later calls get the same detector until ResetCanInitForTesting.
    if (!g_detector) g_detector.Make();
    return *g_detector;
}

}  // namespace

Can_Init& TheCanInit()
{
    return TheDetector().window;
}

DetectionContext& TheDetection()
{
    return TheDetector().context;
}

void SetMainWindowLoader(std::function<ConnectedWindowPart*()> load)
{
    g_loadMainWindow = std::move(load);
}

bool CanInitMade()
{
    return bool(g_detector);
}
void ResetCanInitForTesting()
{
    g_detector.Reset();
}

connection::DialogProfile HostDialogProfile()
{
    connection::DialogProfile p;
    p.captions.frame3 = "Initialization of CAN Setting";
    p.messages = connection::SharedDialogMessages(false);
    p.readHexField = ui::text::ReadSignExtendedHexField;
    p.shownAfterAutomaticStart = true;
    // A successful start makes the detection window if needed and shows the started text in it.
    p.started = [](const connection::ConnectionState&) { TheCanInit().ShowStarted("CAN Startup Successfully"); };
    return p;
}

const connection::EditionTable& HostEditions()
{
    static const connection::EditionTable table = connection::DevWaitsEditions(HostDialogProfile(), false);
    return table;
}

}  // namespace host
