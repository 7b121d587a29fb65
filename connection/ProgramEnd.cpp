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
    EndStep close, stop, beforeSuspend;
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
    return Owners().emplace_back(Registered{owner, {}, {}, {}});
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
// The owners whose marks are theirs to take back.
std::vector<const void*>& Marks()
{
    static auto* marks = new std::vector<const void*>;
    return *marks;
}
bool g_atExit = false;
bool g_suspending = false;
struct HeldBox {
    std::string text, title;
};
std::vector<HeldBox>& HeldBoxes()
{
    static auto* boxes = new std::vector<HeldBox>;
    return *boxes;
}

// The steps of one kind of every owner, in the order they came: copies, as a
// step may make its owner forget it.
std::vector<EndStep> Every(EndStep Registered::*step)
{
    std::vector<EndStep> steps;
    for (const Registered& r : Owners())
        if (r.*step) steps.push_back(r.*step);
    return steps;
}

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
    if (!EndUnfinished()) return;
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

void SetBeforeSuspend(const void* owner, EndStep step)
{
    Entry(owner).beforeSuspend = std::move(step);
}

void ForgetEndSteps(const void* owner)
{
    std::erase_if(Owners(), [owner](const Registered& r) { return r.owner == owner; });
}

OwnsProgramEnd::OwnsProgramEnd(EndStep close, EndStep stop, EndStep beforeSuspend)
{
    SetProgramClose(this, std::move(close));
    if (stop) SetSafeStop(this, std::move(stop));
    if (beforeSuspend) SetBeforeSuspend(this, std::move(beforeSuspend));
}

OwnsProgramEnd::~OwnsProgramEnd()
{
    ForgetEndSteps(this);
}

void CloseProgram()
{
    // A copy: the close may make its owner forget it.
    const EndStep close = Latest(&Registered::close);
    // A close that ends the program does not come back; one that does (its
    // window already closing, behind a box that a signal's event loop runs
    // under) has left the machine as it is: the safe stop, then the end.
    if (close) close();
    RunSafeStop();
    ui::EndProgram(EndStatus());
}

void RunBeforeSuspend()
{
    g_suspending = true;
    for (const EndStep& step : Every(&Registered::beforeSuspend)) step();
    g_suspending = false;
}

void ShowBoxesHeldBySuspend()
{
    std::vector<HeldBox> boxes;
    boxes.swap(HeldBoxes());
    for (const HeldBox& box : boxes) ui::ShowMessage(box.text, box.title);
}

void MarkEndUnfinished()
{
    g_unfinished = true;
}

void MarkEndUnfinished(const void* owner)
{
    if (owner)
        Marks().push_back(owner);
    else
        MarkEndUnfinished();
}

void SayEndUnfinished(const std::string& text, const std::string& title)
{
    SayEndUnfinished(text, text, title);
}

void SayEndUnfinished(const std::string& line, const std::string& text, const std::string& title)
{
    SayEndUnfinished(line, text, title, nullptr);
}

void SayEndUnfinished(const std::string& line, const std::string& text, const std::string& title, const void* owner)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    MarkEndUnfinished(owner);
    // At exit, and where a box is written to the error output, the line
    // has said it.
    if (g_atExit || ui::MessagesWrittenToErrorOutput()) return;
    if (g_suspending)
        HeldBoxes().push_back({text, title});
    else
        ui::ShowMessage(text, title);
}

void TakeBackEndUnfinished(const void* owner)
{
    std::erase(Marks(), owner);
}

bool EndUnfinished()
{
    return g_unfinished || !Marks().empty();
}

void ForgetEndUnfinishedForTesting()
{
    g_unfinished = false;
    Marks().clear();
    HeldBoxes().clear();
}

int EndStatus()
{
    return EndUnfinished() ? kExitUnfinished : 0;
}

void RunSafeStop()
{
    // Every owner's stop runs, in the order they registered: a window made
    // later (the download tool's hidden host windows) does not take away the
    // stop of the one before.
    const std::vector<EndStep> stops = Every(&Registered::stop);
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
