/*
 * Builds the program's link once: the link over the process-wide values, the engine over that
 * link, and Timer1 driving the engine. Windows attach their parts later, and the made link is kept
 * until a test resets it.
 */
#include "host/link/protocol/ProgramLink.h"

#include <memory>

namespace host {

ProgramLink::ProgramLink()
    : link{connection::Adapter(), connection::Conn(), Link(), debug, {}}, engine(link), engineTimer(20, [this] {
          engine.Tick();
          if (afterTick) afterTick();
      })
{
    // The link reaches its timer and event pump through these pointers, set after every member is
    // built.
    link.parts.engineTimer = &engineTimer;
    link.parts.pumpEvents = &PumpWindowEvents;
}

void ProgramLink::Attach(MainWindowPart* mainWindow, DetectionWindowPart* detectionWindow, const LinkConfig* config)
{
    link.parts.mainWindow = mainWindow;
    link.parts.detectionWindow = detectionWindow;
    link.parts.config = config;
}

namespace {
std::unique_ptr<ProgramLink> g_programLink;
}

ProgramLink& TheProgramLink()
{
    if (!g_programLink) g_programLink = std::make_unique<ProgramLink>();
    return *g_programLink;
}

bool ProgramLinkMade()
{
    return g_programLink != nullptr;
}

void ResetProgramLinkForTesting()
{
    g_programLink.reset();
}

}  // namespace host
