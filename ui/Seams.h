// Points where the windows reach the user or the clock in ways tests must
// control: modal message boxes and blocking pauses.
#pragma once

#include <functional>
#include <string>

namespace ui {

// A modal box with an OK button only, no icon, the given title. Returns when
// the user has closed it.
void ShowMessage(const std::string& text, const std::string& title);
using MessageHandler = std::function<void(const std::string& text, const std::string& title)>;
// Tests answer the boxes; pass {} to go back to real boxes.
void SetMessageHandler(MessageHandler handler);
// What boxes do when no test handler is set (the Qt message box).
void SetDefaultMessageHandler(MessageHandler handler);
// Whether a box shown now is written to the error output instead of shown:
// no test's handler is set and the default one writes there (the offscreen
// platform, where nobody could see or close a box). Set with the default.
bool MessagesWrittenToErrorOutput();
void SetDefaultMessagesWrittenToErrorOutput(bool written);
// The same box with an exclamation icon; tests see it through the message
// handler like any other box.
void ShowWarning(const std::string& text, const std::string& title);
void SetDefaultWarningHandler(MessageHandler handler);
// How many boxes shown through ShowMessage are open now (a box's handler may
// let events run while it is open).
int OpenMessageBoxes();
// Closes the boxes shown through ShowMessage or ShowWarning that are open now,
// as their OK would (a box whose news no longer holds). Tests see it through
// their handler; pass {} to go back.
void CloseOpenMessageBoxes();
void SetCloseBoxesHandler(std::function<void()> handler);
void SetDefaultCloseBoxesHandler(std::function<void()> handler);

// A box with a style and an answer: OK only or OK and Cancel, an icon, and
// which button is the default. Counts as open like every other box.
enum class BoxButtons { Ok, OkCancel };
enum class BoxIcon { None, Information, Exclamation, Critical, Question };
struct BoxStyle {
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    bool cancelDefault = false;
};
// A confirmation: OK and Cancel, exclamation icon, Cancel the default.
constexpr BoxStyle kConfirmStyle{BoxButtons::OkCancel, BoxIcon::Exclamation, true};
enum class BoxAnswer { Ok, Cancel };
BoxAnswer AskMessage(const std::string& text, const std::string& title, const BoxStyle& style);
using AskHandler = std::function<BoxAnswer(const std::string& text, const std::string& title, const BoxStyle& style)>;
// Tests answer the boxes; pass {} to go back. Without an ask handler a test's
// message handler sees the box and the default button is the answer.
void SetAskHandler(AskHandler handler);
void SetDefaultAskHandler(AskHandler handler);

// The system's beep; tests count it.
void Beep();
void SetBeepHandler(std::function<void()> handler);
void SetDefaultBeepHandler(std::function<void()> handler);

// Blocking pause on the UI thread, in milliseconds.
void Pause(int milliseconds);
using PauseHandler = std::function<void(int milliseconds)>;
// Tests make pauses instant (or count them); pass {} for real sleeping.
void SetPauseHandler(PauseHandler handler);
// What the window keeps looking at while pauses block it (the output test's
// link, while its presses block the monitor's tick): while one lives, a pause
// that sleeps (no test's pause handler) sleeps in slices of everyMs and runs
// look after each. A test's pause handler takes the whole pause as before.
class LookWhilePaused {
public:
    LookWhilePaused(std::function<void()> look, int everyMs);
    ~LookWhilePaused();
    LookWhilePaused(const LookWhilePaused&) = delete;
    LookWhilePaused& operator=(const LookWhilePaused&) = delete;

private:
    friend void Pause(int milliseconds);
    std::function<void()> look_;
    int everyMs_;
    LookWhilePaused* outer_;
};

// Ends the program at once: no window's unload handling runs. Tests record
// the call instead.
void EndProgram(int code = 0);
using EndHandler = std::function<void(int code)>;
void SetEndHandler(EndHandler handler);

}  // namespace ui
