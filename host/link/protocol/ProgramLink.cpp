#include "host/link/protocol/ProgramLink.h"

#include <memory>

namespace host {

ProgramLink::ProgramLink()
    : link{Link(), debug, {}}, engine(link), engineTimer(20, [this] {
          engine.Tick();
          if (afterTick) afterTick();
      })
{
    link.parts.engineTimer = &engineTimer;
    link.parts.pumpEvents = &PumpWindowEvents;
}

void ProgramLink::Attach(MainWindowPart* mainWindow, DetectionWindowPart* detectionWindow, const LinkConfig* config)
{
    link.parts.mainWindow = mainWindow;
    link.parts.detectionWindow = detectionWindow;
    link.parts.config = config;
}

ProgramLink& TheProgramLink()
{
    static std::unique_ptr<ProgramLink> link = std::make_unique<ProgramLink>();
    return *link;
}

}  // namespace host
