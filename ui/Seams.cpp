/*
 * Routes message boxes, questions, beeps, pauses and program end through process-wide handlers a
 * form or test installs. An installed handler takes precedence over a default one; without either,
 * a built-in fallback runs or nothing happens. Open boxes are counted while their handler runs,
 * and LookWhilePaused objects chain through g_look for Pause to call between slices of its sleep.
 */
#include "ui/Seams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ui/Clock.h"

namespace ui {
namespace {
MessageHandler g_message;
PauseHandler g_pause;
MessageHandler g_defaultMessage;
MessageHandler g_defaultWarning;
EndHandler g_end;
AskHandler g_ask;
AskHandler g_defaultAsk;
std::function<void()> g_beep;
std::function<void()> g_defaultBeep;
int g_openBoxes = 0;
std::function<void()> g_closeBoxes;
std::function<void()> g_defaultCloseBoxes;
bool g_defaultToErrorOutput = false;
LookWhilePaused* g_look = nullptr;
}  // namespace

void CloseOpenMessageBoxes()
{
    if (g_closeBoxes)
        g_closeBoxes();
    else if (g_defaultCloseBoxes)
        g_defaultCloseBoxes();
}

void SetCloseBoxesHandler(std::function<void()> handler)
{
    g_closeBoxes = std::move(handler);
}

void SetDefaultCloseBoxesHandler(std::function<void()> handler)
{
    g_defaultCloseBoxes = std::move(handler);
}

void SetDefaultMessageHandler(MessageHandler handler)
{
    g_defaultMessage = std::move(handler);
}

bool MessagesWrittenToErrorOutput()
{
    // Only the default route writes to the error output, so an installed message handler makes
    // this false.
    return !g_message && g_defaultToErrorOutput;
}

void SetDefaultMessagesWrittenToErrorOutput(bool written)
{
    g_defaultToErrorOutput = written;
}

int OpenMessageBoxes()
{
    return g_openBoxes;
}

namespace {
// Every box counts as open while its handler runs.
void ShowBox(const MessageHandler& fallback, const std::string& text, const std::string& title)
{
    // The guard's destructor undoes the count even when the handler throws.
    struct Open {
        Open() { ++g_openBoxes; }
        ~Open() { --g_openBoxes; }
    } open;
    if (g_message)
        g_message(text, title);
    else if (fallback)
        fallback(text, title);
}
}  // namespace

void ShowMessage(const std::string& text, const std::string& title)
{
    ShowBox(g_defaultMessage, text, title);
}

void SetDefaultWarningHandler(MessageHandler handler)
{
    g_defaultWarning = std::move(handler);
}

void ShowWarning(const std::string& text, const std::string& title)
{
    // A warning prefers an installed message handler, then the default warning handler, then the
    // default message handler.
    ShowBox(g_defaultWarning ? g_defaultWarning : g_defaultMessage, text, title);
}

BoxAnswer AskMessage(const std::string& text, const std::string& title, const BoxStyle& style)
{
    // Only an OkCancel box with cancelDefault answers Cancel when nothing asks; every other style
    // answers Ok.
    const BoxAnswer byDefault =
        style.buttons == BoxButtons::OkCancel && style.cancelDefault ? BoxAnswer::Cancel : BoxAnswer::Ok;
    // An installed message handler without an ask handler also bypasses the default ask handler,
    // so questions reach it as messages.
    if (!g_ask && (g_message || !g_defaultAsk)) {
        ShowBox(style.icon == BoxIcon::Exclamation && g_defaultWarning ? g_defaultWarning : g_defaultMessage, text,
                title);
        return byDefault;
    }
    struct Open {
        Open() { ++g_openBoxes; }
        ~Open() { --g_openBoxes; }
    } open;
    return g_ask ? g_ask(text, title, style) : g_defaultAsk(text, title, style);
}

void SetAskHandler(AskHandler handler)
{
    g_ask = std::move(handler);
}

void SetDefaultAskHandler(AskHandler handler)
{
    g_defaultAsk = std::move(handler);
}

void Beep()
{
    if (g_beep)
        g_beep();
    else if (g_defaultBeep)
        g_defaultBeep();
}

void SetBeepHandler(std::function<void()> handler)
{
    g_beep = std::move(handler);
}

void SetDefaultBeepHandler(std::function<void()> handler)
{
    g_defaultBeep = std::move(handler);
}

void SetMessageHandler(MessageHandler handler)
{
    g_message = std::move(handler);
}

void Pause(int milliseconds)
{
    if (g_pause) {
        g_pause(milliseconds);
        return;
    }
    if (milliseconds <= 0) return;
    Clock& clock = CurrentClock();
    const int64_t end = clock.MonotonicNanoseconds() + int64_t(milliseconds) * 1'000'000;
    if (!g_look) {
        clock.SleepUntil(end);
        return;
    }
    // With a look registered, the sleep is cut into everyMs slices and the look runs after each,
    // the last included: 25 ms with everyMs 10 sleeps 10, 10 and 5 and looks three times.
    const int64_t slice = int64_t(g_look->everyMs_) * 1'000'000;
    for (int64_t now = clock.MonotonicNanoseconds(); now < end; now = clock.MonotonicNanoseconds()) {
        clock.SleepUntil(std::min(end, now + slice));
        // A look that pauses sleeps in one piece.
        LookWhilePaused* look = std::exchange(g_look, nullptr);
        look->look_();
        g_look = look;
    }
}

// Each instance pushes itself onto g_look and its destructor restores outer_, so instances must
// end in reverse order; a non-positive period becomes 1 ms.
LookWhilePaused::LookWhilePaused(std::function<void()> look, int everyMs)
    : look_(std::move(look)), everyMs_(everyMs > 0 ? everyMs : 1), outer_(g_look)
{
    g_look = this;
}

LookWhilePaused::~LookWhilePaused()
{
    g_look = outer_;
}

void SetPauseHandler(PauseHandler handler)
{
    g_pause = std::move(handler);
}

void EndProgram(int code)
{
    if (g_end) {
        g_end(code);
        return;
    }
    // std::_Exit runs no atexit handlers or static destructors, so all C output streams are
    // flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
}

void SetEndHandler(EndHandler handler)
{
    g_end = std::move(handler);
}

}  // namespace ui
