/*
 * Joins a build's description to the monitor's state and model and runs it. The constructor makes
 * the build's extension and the context, and adds models for the rows' boxes and lists. Load,
 * Tick, TimerTick and Dispatch then hand that one context to the build's hooks, steps, timers and
 * table.
 */
#include "diag/monitor/MonitorCore.h"

#include "diag/monitor/ControllerSelect.h"

namespace diag {

MonitorCore::MonitorCore(connection::CanAdapter& a, connection::ConnectionState& c, const diag::MonitorBuild& build)
    : conn(c),
      adapter(a),
      build_(build),
      extension_(build.life.extension ? build.life.extension() : nullptr),
      ctx_{adapter, conn, state, m, hooks, build_, extension_.get()}
{
    state.heard.Follow(build.tick.watched);
    // The models of the controls the build's rows bring.
    for (const WindowRow& row : build.window.rows) {
        // emplace keeps the first model when two rows share a name.
        if (const auto* box = std::get_if<ui::TextBox>(&row.model)) m.boxes.emplace(row.name, *box);
        if (const auto* list = std::get_if<ui::ListBox>(&row.model)) m.lists.emplace(row.name, *list);
    }
}

void MonitorCore::Load()
{
    m.Controller_select.Visible = false;
    m.Debugframe.Visible = false;
    state.link.no_data = 1;
    if (build_.life.load) build_.life.load(ctx_);
}

void MonitorCore::Tick()
{
    ++state.TickNumber;
    // A new zero-filled pass each tick; only MonitorState carries across ticks.
    diag::TickPass pass;
    for (const diag::TickStep& step : build_.tick.steps) step.run(ctx_, build_, pass);
}

void MonitorCore::TimerTick(std::string_view timer)
{
    // A name with no timer, or a timer without a step, does nothing.
    if (const BuildTimer* t = build_.window.Timer(timer); t && t->step) t->step(ctx_);
}

void MonitorCore::Dispatch(const CanFrameRecord& frame)
{
    // A record handed over directly has no place in the adapter's order: it
    // counts as received before everything.
    state.dispatching = {};
    build_.tick.dispatch.Run(ctx_, frame);
}

void MonitorCore::SelectScrubber()
{
    diag::SelectScrubber(m);
}

void MonitorCore::SelectSepex()
{
    diag::SelectSepex(m);
}

}  // namespace diag
