#include "connection/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "ui/Seams.h"

namespace connection {

namespace {
struct Registered {
    const void* owner = nullptr;
    EndStep close, stop;
};
// The owners in the order they came; the latest that registered a step is
// the one that runs. Never destroyed: the safe stop may run at exit, after
// static destructors began.
std::vector<Registered>& Owners()
{
    static auto* owners = new std::vector<Registered>;
    return *owners;
}
Registered& Entry(const void* owner)
{
    for (Registered& r : Owners())
        if (r.owner == owner) return r;
    return Owners().emplace_back(Registered{owner, {}, {}});
}
EndStep Latest(EndStep Registered::*step)
{
    const auto& owners = Owners();
    for (auto r = owners.rbegin(); r != owners.rend(); ++r)
        if ((*r).*step) return (*r).*step;
    return {};
}
bool g_enabled = false;
bool g_armed = false;
bool g_unfinished = false;
bool g_atExit = false;

void SafeStopAtExit()
{
    g_atExit = true;
    // No event loop runs any more (and the display may be gone): what the
    // stop has to say goes to the error output instead of a box.
    ui::SetMessageHandler([](const std::string& text, const std::string&) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    });
    RunSafeStop();
    if (!g_unfinished) return;
    // The status exit() was given is not known here; the machine's state wins.
    std::fflush(nullptr);
    std::_Exit(kExitUnfinished);
}
}  // namespace

void SetProgramClose(const void* owner, EndStep close)
{
    Entry(owner).close = std::move(close);
}

void SetSafeStop(const void* owner, EndStep stop)
{
    Entry(owner).stop = std::move(stop);
}

void ForgetEndSteps(const void* owner)
{
    std::erase_if(Owners(), [owner](const Registered& r) { return r.owner == owner; });
}

OwnsProgramEnd::OwnsProgramEnd(EndStep close, EndStep stop)
{
    SetProgramClose(this, std::move(close));
    if (stop) SetSafeStop(this, std::move(stop));
}

OwnsProgramEnd::~OwnsProgramEnd()
{
    ForgetEndSteps(this);
}

void CloseProgram()
{
    // A copy: the close may make its owner forget it.
    const EndStep close = Latest(&Registered::close);
    if (close)
        close();
    else
        RunSafeStop();
    ui::EndProgram(EndStatus());
}

void MarkEndUnfinished()
{
    g_unfinished = true;
}

void SayEndUnfinished(const std::string& text, const std::string& title)
{
    SayEndUnfinished(text, text, title);
}

void SayEndUnfinished(const std::string& line, const std::string& text, const std::string& title)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    MarkEndUnfinished();
    if (!g_atExit) ui::ShowMessage(text, title);
}

bool EndUnfinished()
{
    return g_unfinished;
}

void ForgetEndUnfinishedForTesting()
{
    g_unfinished = false;
}

int EndStatus()
{
    return g_unfinished ? kExitUnfinished : 0;
}

void RunSafeStop()
{
    // Copies: a stop may make its owner forget it. Every owner's stop runs,
    // in the order they registered: a window made later (the download tool's
    // hidden host windows) does not take away the stop of the one before.
    std::vector<EndStep> stops;
    for (const Registered& r : Owners())
        if (r.stop) stops.push_back(r.stop);
    if (stops.empty()) CloseAdapterIfOpen(Conn(), Adapter());
    for (const EndStep& stop : stops) stop();
}

void EnableSafeStopAtExit()
{
    g_enabled = true;
}

void AdapterOpened()
{
    if (!g_enabled || g_armed) return;
    g_armed = std::atexit(SafeStopAtExit) == 0;
}

bool SafeStopArmed()
{
    return g_armed;
}

}  // namespace connection
