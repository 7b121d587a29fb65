// What the area folders' widget builders get of the monitor window: the group
// boxes they fill, the binder, the model and the window's services. The
// window hands these over; the areas never see the window class itself.
#pragma once

#include <functional>

#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/MonitorWindowDesign.h"
#include "diag/monitor/recorders/RecordLayout.h"
#include "ui/Forms.h"

class QGroupBox;
class QTimer;
class QWidget;

namespace diag {

struct BuildExtension;
struct MonitorContext;
namespace recorders {
class Recorders;
}

struct MonitorWindowParts {
    MonitorWindowParts(QWidget* owner, ui::Binder& b, MonitorModel& model) : window(owner), binder(b), m(model) {}

    QWidget* window;  // owner of the connections
    ui::Binder& binder;
    MonitorModel& m;

    QGroupBox *SC_performance_frame = nullptr, *SC_HB_runtime_frame = nullptr, *Sepex_performance_frame = nullptr,
              *Sepex_HB_runtime_frame = nullptr, *Capture1 = nullptr, *Frame5 = nullptr,
              *CR1_HB_runtime_frame = nullptr, *CR2_HB_runtime_frame = nullptr, *Frame1 = nullptr;
    QTimer* Timer4 = nullptr;

    // Copies the model into the widgets.
    std::function<void()> sync;
    // The same, when the widgets were last brought up to date a display
    // refresh ago (for loops that pass thousands of times a second).
    std::function<void()> syncAtDisplayRate;
    // The build's recorders.
    const recorders::RecorderLayouts* recorderLayouts = nullptr;
    // The build's own state; null for a build without one.
    BuildExtension* extension = nullptr;
    // What the build's steps work on, for the handlers of its own controls.
    MonitorContext* context = nullptr;
    // The recorders' logic, once their controls exist (the build's controls
    // come after them).
    recorders::Recorders* recorders = nullptr;
    // The build's window design; null: the base design.
    const MonitorWindowDesign* design = nullptr;

    // Whether the window has the control of this name.
    bool Has(std::string_view name) const { return !design || design->Has(name); }
};

}  // namespace diag
