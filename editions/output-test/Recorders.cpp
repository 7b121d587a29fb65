/*
 * Hooks the cycle test into the shared recorders. At the start it leaves the diagnostic mode,
 * disables Frame1 and Frame2, remembers Frame5's design geometry, then enlarges and raises Frame5.
 * At the end it puts that geometry back. Both then call the window's sync when one is set.
 */
#include "editions/output-test/Recorders.h"

#include <QGroupBox>
#include <memory>

#include "diag/monitor/MonitorWindowParts.h"
#include "diag/monitor/recorders/Recorders.h"
#include "editions/output-test/OutputTestState.h"
#include "ui/Forms.h"

namespace output_test {

void CycleTestStarts(diag::MonitorContext& ctx)
{
    OutputTestState& own = Own(ctx);
    own.BeforeFrame2Hidden(ctx);
    own.Frame1.Enabled = false;
    own.Frame2.Enabled = false;
}

void AddCycleTestSteps(diag::MonitorWindowParts& window)
{
    // Without recorders or a context nothing is hooked, so a cycle test leaves the frames and
    // Frame5 as they are.
    if (!window.recorders || !window.context) return;
    diag::MonitorContext* ctx = window.context;
    QGroupBox* frame5 = window.Frame5;
    // The design place, taken when the test starts (the design has placed it by then).
    auto designed = std::make_shared<QRect>();
    window.recorders->CycleTestStarted = [ctx, frame5, designed, sync = window.sync] {
        CycleTestStarts(*ctx);
        if (frame5) {
            *designed = frame5->geometry();
            frame5->resize(ui::Px(kCycleTestFrameWidth), ui::Px(kCycleTestFrameHeight));
            frame5->raise();
        }
        if (sync) sync();
    };
    window.recorders->CycleTestEnded = [frame5, designed, sync = window.sync] {
        if (frame5) frame5->setGeometry(*designed);
        if (sync) sync();
    };
}

}  // namespace output_test
