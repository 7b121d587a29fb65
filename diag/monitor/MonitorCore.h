// The monitor window's logic without the window: it runs a build's receive
// tick, keep-alive and dispatch table over the monitor's state and model.
#pragma once

#include <memory>

#include "diag/monitor/MonitorBuild.h"
#include "diag/monitor/MonitorContext.h"
#include "diag/monitor/TickSteps.h"

namespace diag {

class MonitorCore {
public:
    MonitorCore(connection::CanAdapter& adapter, connection::ConnectionState& conn, const diag::MonitorBuild& build);
    MonitorCore(const MonitorCore&) = delete;
    MonitorCore& operator=(const MonitorCore&) = delete;

    // Window values set by the load.
    void Load();
    // Timer1: one receive tick, the build's steps in order.
    void Tick();
    // One tick of the build's timer of that name (nothing for a name the
    // build has none of): the keep-alive, the output test's sequencer.
    void TimerTick(std::string_view timer);
    // One received record through the build's dispatch table (as received
    // before any moment: MonitorState::dispatching).
    void Dispatch(const CanFrameRecord& frame);

    // Option buttons: selecting one runs its click handling.
    void SelectScrubber();
    void SelectSepex();

    const diag::MonitorBuild& Build() const { return build_; }
    diag::MonitorContext& Context() { return ctx_; }

    connection::ConnectionState& conn;
    connection::CanAdapter& adapter;
    MonitorModel m;
    MonitorState state;
    diag::MonitorHooks hooks;

    static constexpr std::size_t NoticeLines = diag::NoticeLines;

private:
    const diag::MonitorBuild& build_;
    std::unique_ptr<diag::BuildExtension> extension_;
    diag::MonitorContext ctx_;
};

}  // namespace diag
