// One build's monitor window in this process on the real adapter library,
// connected to a test bus with the simulated machine on it; channel 1 of the
// same device reaches that bus too, for a test's own tap (made before the
// machine starts, if the test wants to see it all). The window's
// process-wide state is the harness's. These run in real time; their limits
// are generous and they wait for events, not for fixed delays.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection/ConnectLogic.h"
#include "connection/ConnectionState.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/MonitorBuild.h"
#include "diag/panel/Form3.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestBus.h"

// Runs the window's timers until the condition holds or the limit passes.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return WaitFor(done, limit, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

class MonitorOnBus : public ::testing::Test {
protected:
    // Both channels of the device reach the test bus from the start.
    MonitorOnBus()
    {
        setenv("CONTROLCAN_CHANNEL0", bus.Channel().c_str(), 1);
        setenv("CONTROLCAN_CHANNEL1", bus.Channel().c_str(), 1);
    }
    // The machine started with simArgs (at the priority given), the channel
    // started through the library as the dialog starts it, and the build's
    // window made and shown.
    void Connect(const diag::MonitorBuild& build, const std::vector<std::string>& simArgs,
                 Priority priority = Priority::Usual)
    {
        sim = std::make_unique<SimMachineProcess>(bus, simArgs, priority);
        library = std::make_unique<connection::LibraryAdapter>(BinFolder() + "/libControlCAN.so");
        harness.UseAdapter(*library);
        connection::Conn().AdapterDeviceType = 4;
        ASSERT_EQ(connection::ConnectOutcome::Started,
                  connection::RunConnect(connection::DialogSettings{}, *library, connection::Conn()).outcome)
            << library->BindError();
        harness.UseBuild(build);
        monitor = &harness.Window();
        monitor->show();
    }
    // The base build's panel, opened by its button once the machine's answers
    // allow it.
    void OpenPanel()
    {
        ASSERT_TRUE(
            PumpUntil([&] { return monitor->core.state.panel.Control_Panel_Allowed == -1; }, std::chrono::seconds(30)));
        EXPECT_EQ("29", connection::Conn().Controller_Code);
        monitor->Control_Panel_Click();
        panel = &monitor->form3();
        ASSERT_TRUE(panel->isVisible());
    }
    // The build's panel shown beside the window (an English build's start
    // shows both), then the machine's identity in.
    void ShowPanelAndWaitForTheIdentity()
    {
        if (monitor->core.Build().panel) {
            panel = &monitor->form3();
            panel->show();
        }
        ASSERT_TRUE(PumpUntil([&] { return monitor->core.state.detected.SC_Detected == 1; }, std::chrono::seconds(30)));
    }
    void TearDown() override
    {
        if (!library) return;
        connection::Conn().AdapterOpen = 0;
        library->CloseDevice(4, 0);
    }

    TestBus bus;
    std::unique_ptr<SimMachineProcess> sim;
    std::unique_ptr<connection::LibraryAdapter> library;
    MonitorWindowHarness harness;  // goes before the library it binds
    diag::Form1* monitor = nullptr;
    diag::Form3* panel = nullptr;
};
