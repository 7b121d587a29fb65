// A stand-in adapter library for the firmware download tool run as a
// process: every call goes on to our libControlCAN.so (FORWARD_LIBRARY), but
// the first VCI_StartCAN, passed on all the same, is reported failed, so the
// tool loads its hidden host windows on a live bus. With
// FAILED_START_PROBE=FILE it writes into FILE, one line each, what a test of
// the program from outside cannot see offscreen:
//   start-failed        the first channel start, reported failed
//   receive             the first receive of the host ticks (60 frames,
//                       100 ms wait) after it: the hidden detection tick runs
//   shown CLASS NAME    a window shown (its class and objectName)
// (On the offscreen platform the programs write their message boxes to the
// error output.)
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/can/ForwardingLibrary.h"

namespace {

using forwarding::Forwarded;

void Note(const std::string& line)
{
    const char* path = std::getenv("FAILED_START_PROBE");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

class WindowProbe : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow()) return false;
        Note(std::string("shown ") + w->metaObject()->className() + " " + w->objectName().toStdString());
        return false;
    }
};

int g_starts = 0;
bool g_received = false;

}  // namespace

EXPORT int32_t VCI_OpenDevice(int32_t t, int32_t i, int32_t r)
{
    return Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_OpenDevice")(t, i, r);
}
EXPORT int32_t VCI_CloseDevice(int32_t t, int32_t i)
{
    return Forwarded<int32_t(int32_t, int32_t)>("VCI_CloseDevice")(t, i);
}
EXPORT int32_t VCI_StartCAN(int32_t t, int32_t i, int32_t c)
{
    const int32_t result = Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_StartCAN")(t, i, c);
    if (g_starts++ > 0) return result;
    if (std::getenv("FAILED_START_PROBE") && QGuiApplication::instance())
        QGuiApplication::instance()->installEventFilter(new WindowProbe);
    Note("start-failed");
    return 0;
}
EXPORT int32_t VCI_Transmit(int32_t t, int32_t i, int32_t c, const void* frames, int32_t count)
{
    return Forwarded<int32_t(int32_t, int32_t, int32_t, const void*, int32_t)>("VCI_Transmit")(t, i, c, frames, count);
}
EXPORT int32_t VCI_Receive(int32_t t, int32_t i, int32_t c, void* frames, int32_t capacity, int32_t waitMs)
{
    if (g_starts > 0 && !g_received && capacity == 60 && waitMs == 100) {
        g_received = true;
        Note("receive");
    }
    return Forwarded<int32_t(int32_t, int32_t, int32_t, void*, int32_t, int32_t)>("VCI_Receive")(t, i, c, frames,
                                                                                                 capacity, waitMs);
}
