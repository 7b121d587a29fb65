// A window (or an object holding windows) kept process-wide, one per tool.
// It is never destroyed by a static destructor: an exit() from inside the
// event loop (a display plugin that lost its server) runs those after the
// application is gone, and a widget destroyed then crashes. The object ends
// with the application's quit instead, or through Reset().
#pragma once

#include <functional>
#include <utility>

namespace ui {

// Runs `end` when the application quits (before exec() returns); nothing
// without an application.
void EndWithApplication(std::function<void()> end);

template <class T>
class ProcessWindow {
public:
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

    template <class... Args>
    T& Make(Args&&... args)
    {
        Reset();
        object_ = new T(std::forward<Args>(args)...);
        if (!endsWithApplication_) {
            endsWithApplication_ = true;
            EndWithApplication([this] { Reset(); });
        }
        return *object_;
    }
    void Reset() { delete std::exchange(object_, nullptr); }

private:
    // Plain members only: nothing for a static destructor to do.
    T* object_ = nullptr;
    bool endsWithApplication_ = false;
};

}  // namespace ui
