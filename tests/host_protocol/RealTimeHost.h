// The host link on the adapter library (a virtual bus), with window timers
// and the real clock: for the end-to-end test and the benchmark against the
// simulated machine as a program.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/QtLinkParts.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "tests/host_protocol/TestStates.h"

class RealTimeHost {
public:
    host::LinkValues values;
    host::DebugFrameModel debug;
    host::HostLink link;
    host::ProtocolEngine engine{link};
    hosttest::TestStateLog log;
    host::QtLinkTimer engineTimer{25, [this] { engine.Tick(); }};
    host::QtLinkTimer dispatchTimer{10, [this] { host::DispatchTick(link); }};

    // The link's frames through the given adapter (the adapter library's by default).
    explicit RealTimeHost(connection::CanAdapter& adapter = connection::Adapter())
        : link{adapter, connection::Conn(), values, debug, {}}
    {
        link.parts.engineTimer = &engineTimer;
        link.parts.dispatchTimer = &dispatchTimer;
        link.parts.pumpEvents = &host::PumpWindowEvents;
        // Each resend costs the rule six of its retries: this keeps resending
        // through some twenty seconds of silence, well inside the waits.
        hosttest::RegisterTestStates(engine, log, 1000);
    }
    ~RealTimeHost()
    {
        engineTimer.Stop();
        dispatchTimer.Stop();
        if (connection::Conn().AdapterOpen == 1) link.adapter.CloseDevice(4, 0);
        connection::Conn().AdapterOpen = 0;
    }

    // Joins the virtual bus in dir as channel 0 of device type 4 and starts
    // both ticks, connected to the drive.
    bool Open(const std::string& dir, int setupVariables)
    {
        setenv("CONTROLCAN_CHANNEL0", ("virtual:" + dir).c_str(), 1);
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 0;
        CanInitRecord init = DefaultInitRecord();
        connection::CanAdapter& a = link.adapter;
        if (a.OpenDevice(4, 0, 0) != 1 || a.InitCAN(4, 0, 0, init) != 1 || a.StartCAN(4, 0, 0) != 1) return false;
        connection::Conn().AdapterOpen = 1;
        values.DriveSelected = 1;
        values.CanIdBase = 0;
        values.ControllerCodeText = "29";
        values.TotalSetupVariables = int16_t(setupVariables);
        values.CommState = host::ST_CONNECTED;
        values.no_data_cnt = 1;  // a received frame sets it to 0
        engineTimer.Start();
        dispatchTimer.Start();
        return true;
    }

    // Runs window events until done() or the limit passes.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    bool MachineHeard(std::chrono::milliseconds limit)
    {
        return RunUntil([this] { return values.no_data_cnt == 0; }, limit);
    }
    bool Idle(std::chrono::milliseconds limit)
    {
        return RunUntil([this] { return values.CommState == host::ST_UPDATE_MODE; }, limit);
    }
};
