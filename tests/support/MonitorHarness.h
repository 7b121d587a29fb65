// One monitor under test, for the tick tests of every build: a core running
// the given build over the scripted fake adapter, its hooks and pauses written
// down instead of acted on, and a fake clock installed for its lifetime. The
// process-wide state (the program's folder, boxes, ends) is a ProgramHarness's:
// back at program start while the harness lives and after it.
#pragma once

#include <string>
#include <vector>

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/MonitorCore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

class MonitorHarness : public ProgramHarness {
public:
    explicit MonitorHarness(const diag::MonitorBuild& build = diag::BaseMonitorBuild()) : core(adapter, conn, build)
    {
        conn.AdapterDeviceType = 4;
        conn.AdapterChannel = 1;
        adapter.events = &events;
        core.Load();
        core.hooks.AppendPanelLog = [this](const std::string& line) { panelLog.push_back(line); };
        core.hooks.PanelCommandLog = [this]() -> ui::TextBox& {
            ++panelCommandLogUses;
            return panelCommandLog;
        };
        core.hooks.SwitchTimer = [this](std::string_view timer, bool on) {
            if (timer != "Timer5") return;
            keepAliveSwitches.push_back(on);
            events.push_back(on ? "timer5 on" : "timer5 off");
        };
        ui::SetPauseHandler([this](int ms) {
            pauses.push_back(ms);
            events.push_back("pause " + std::to_string(ms));
        });
    }

    // One tick whose receive call returns the batch.
    void Receive(std::vector<CanFrameRecord> batch)
    {
        adapter.receiveBatches.push_back(std::move(batch));
        core.Tick();
    }
    // Ticks whose receive calls return nothing.
    void EmptyTicks(int n)
    {
        for (int i = 0; i < n; ++i) core.Tick();
    }
    // The frames transmitted on an identifier, in order.
    std::vector<CanFrameRecord> Sent(uint32_t id) const
    {
        std::vector<CanFrameRecord> out;
        for (const auto& f : adapter.transmitted)
            if (f.Identifier == id) out.push_back(f);
        return out;
    }

    FakeAdapter adapter;
    connection::ConnectionState conn;
    ScopedFakeClock clock;
    diag::MonitorCore core;

    std::vector<std::string> panelLog;  // lines for the panel's log
    // The panel's command log as the window's accessor hands it out, and how
    // often it was asked for (the window creates its panel at the first).
    ui::TextBox panelCommandLog;
    int panelCommandLogUses = 0;
    std::vector<bool> keepAliveSwitches;  // the keep-alive timer switched off (false) and on (true)
    std::vector<int> pauses;              // pauses asked for, in milliseconds
    // Adapter calls (transmit, receive, clear), pauses and timer switches in the order they came.
    std::vector<std::string> events;
};
