// What a tick step or a frame handling works on: the adapter and connection
// state, the monitor's state and its window model, the hooks into the
// windows around it, and the build whose rules the handlings read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/MonitorState.h"

namespace diag {

struct MonitorBuild;

// Hooks into the panel window and the window's timers; unset hooks do nothing.
struct MonitorHooks {
    std::function<void()> ApplyPanelLayout;
    // The panel's command log (its window's Text1 model), the panel created
    // hidden on first use. Every writer of that log reaches it here: the
    // logged command senders (diag::SendLoggedFrame) and AppendPanelLog.
    // Unset: the build has no panel.
    std::function<ui::TextBox&()> PanelCommandLog;
    // Appends a line to the panel's command log within its bound.
    std::function<void(const std::string&)> AppendPanelLog;
    // Starts or stops the build's timer of that name (nothing for a name the
    // build has none of).
    std::function<void(std::string_view timer, bool on)> SwitchTimer;
    // The window brings its widgets up to date (at the rate it chooses).
    std::function<void()> RefreshDisplay;
};

// A build's own state and models (those no other build has): the build's
// object derives from this, the core creates and owns it, and the build's
// steps and handlers reach it through the context.
struct BuildExtension {
    virtual ~BuildExtension() = default;
};

struct MonitorContext {
    connection::CanAdapter& adapter;
    connection::ConnectionState& conn;
    MonitorState& state;
    MonitorModel& view;
    MonitorHooks& hooks;
    const MonitorBuild& build;
    // The build's own state; null for a build without one.
    BuildExtension* extension = nullptr;
};

}  // namespace diag
