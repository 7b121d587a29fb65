// A host link with fake windows, a fake adapter and a fake clock; the harness
// owns the process-wide state.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/ConnectionState.h"
#include "host/link/protocol/LinkSeams.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

// Holds an interval and an active flag that tests set and read directly. It never fires, so a test
// calls Tick itself or uses a timeline timer instead.
struct FakeTimer : host::LinkTimer {
    int interval = 0;
    bool active = false;
    int IntervalMs() const override { return interval; }
    void SetIntervalMs(int ms) override { interval = ms; }
    void Start() override { active = true; }
    void Stop() override { active = false; }
    bool Active() const override { return active; }
};

// Counts repaints and tab-order takes and stores the status and type texts, so tests can check
// what the engine did to the main window.
struct FakeMainWindow : host::MainWindowPart {
    std::string status, typeNVersion;
    int repaints = 0, tabOrderTakes = 0;
    void Repaint() override { ++repaints; }
    void TakeModeButtonsOutOfTabOrder() override { ++tabOrderTakes; }
    std::string Status() const override { return status; }
    void SetStatus(const std::string& t) override { status = t; }
    void SetTypeNVersion(const std::string& t) override { typeNVersion = t; }
};

// Stores the detection window's second text; Hide only clears visible.
struct FakeDetectionWindow : host::DetectionWindowPart {
    std::string text2;
    bool visible = true;
    void SetText2(const std::string& t) override { text2 = t; }
    void Hide() override { visible = false; }
};

// Base fixture: link is declared last, so the values, debug model and adapter it is built on are
// constructed first. Its timers, windows, config and pump hook are attached in SetUp.
class LinkTest : public ::testing::Test {
protected:
    // The link's frames go through the fake adapter, or through the one a
    // fixture of its own gives (its member: bound now, used once it is made).
    LinkTest() : LinkTest(adapter) {}
    // The empty last argument leaves the link's parts unset until SetUp fills them in.
    explicit LinkTest(connection::CanAdapter& linkAdapter) : link{linkAdapter, connection::Conn(), values, debug, {}} {}

    ScopedFakeClock clock;
    FakeAdapter adapter;
    HostHarness harness;
    host::LinkValues values;
    host::DebugFrameModel debug;
    FakeTimer engineTimer, repaintTimer, dispatchTimer;
    FakeMainWindow mainWindow;
    FakeDetectionWindow detection;
    host::FixedLinkConfig config;
    std::function<void()> onPump;  // what runs while events are let run
    // Counts pumpEvents calls. It is raised before onPump runs, so onPump sees 1 on the first pump
    // of a handler.
    int pumps = 0;
    // Each ui pause's length in ms. The pause handler also advances the fake clock by that amount,
    // so pauses take simulated time, not real time.
    std::vector<int> pauses;
    host::HostLink link;

    void SetUp() override
    {
        // Device type 4 and channel 1 are what the unload test expects in the adapter's clear
        // call; AdapterOpen 1 lets unload close the adapter.
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 1;
        connection::Conn().AdapterOpen = 1;
        ui::SetPauseHandler([this](int ms) {
            pauses.push_back(ms);
            clock.AdvanceMilliseconds(ms);
        });
        // Engine 25 ms, dispatch 10 ms and repaint 25 ms are the starting intervals; tests check
        // that the engine comes back to 25.
        engineTimer.interval = 25;
        dispatchTimer.interval = 10;
        repaintTimer.interval = 25;
        link.parts.engineTimer = &engineTimer;
        link.parts.repaintTimer = &repaintTimer;
        link.parts.dispatchTimer = &dispatchTimer;
        link.parts.mainWindow = &mainWindow;
        link.parts.detectionWindow = &detection;
        link.parts.config = &config;
        // The link calls this wherever it lets events run; each call is counted and may run the
        // test's onPump.
        link.parts.pumpEvents = [this] {
            ++pumps;
            if (onPump) onPump();
        };
    }
    // The same link with its frames going through another adapter.
    host::HostLink Through(connection::CanAdapter& other) const
    {
        return {other, link.conn, link.values, link.debug, link.parts, link.commands, link.replies};
    }
    void SelectDrive()
    {
        // Selects the drive with CAN base 0x000, so request identifiers are the bare command
        // numbers (0x006, 0x00B).
        values.DriveSelected = 1;
        values.CanIdBase = 0x000;
        values.ControllerCodeText = "29";
    }
    void SelectCr(int node)
    {
        // Node 1 selects CR1 and any other node selects CR2; both use base 0x300.
        values.Cr1Selected = node == 1;
        values.Cr2Selected = node != 1;
        values.CanIdBase = 0x300;
        values.NodeText = std::to_string(node);
    }
};
