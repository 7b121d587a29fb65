// A download driven step by step against the simulated bootloader in this
// process: the download window's logic (IapCore) on a fake clock, a timer
// that runs its loop on that clock, and an adapter whose far end is
// sim::SimBootloader, which answers before the next step.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "firmware/IapCore.h"
#include "protocol/Bootloader.h"
#include "sim/SimBootloader.h"
#include "tests/firmware/HexFiles.h"
#include "tests/host_protocol/SimBusPair.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

namespace rig {

// The tool's adapter with the simulated bootloader at the far end.
class PeerBus : public BusEnd {
public:
    explicit PeerBus(sim::BootOptions o, FakeClock& clock) : boot(std::move(o)), clock_(clock)
    {
        boot.SetNode(29);
        reply_.peer = &arrived_;
    }

    sim::SimBootloader boot;
    struct Sent {
        int step;
        CanFrameRecord frame;
    };
    std::vector<Sent> sent;
    int step = 0;  // set by the rig before each timer event
    int opens = 0, closes = 0, inits = 0, starts = 0;
    int32_t openResult = 1, initResult = 1, startResult = 1;
    std::vector<CanInitRecord> initRecords;
    std::vector<int32_t> initChannels, startChannels;
    // The application of model 29 sends its status page while it runs.
    bool applicationStatus = true;
    // Frames dropped on their way to the tool (by a test).
    std::function<bool(const CanFrameRecord&)> dropToTool;
    bool silent = false;  // nothing reaches the tool
    // The step in which the bootloader last sent a frame.
    int lastBootFrameStep = 0;

    int32_t OpenDevice(int32_t, int32_t, int32_t) override { return ++opens, openResult; }
    int32_t CloseDevice(int32_t, int32_t) override { return ++closes, 1; }
    int32_t InitCAN(int32_t, int32_t, int32_t channel, const CanInitRecord& r) override
    {
        ++inits;
        initRecords.push_back(r);
        initChannels.push_back(channel);
        return initResult;
    }
    int32_t StartCAN(int32_t, int32_t, int32_t channel) override
    {
        ++starts;
        startChannels.push_back(channel);
        return startResult;
    }
    int32_t Transmit(int32_t, int32_t, int32_t, const CanFrameRecord* frames, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i) {
            sent.push_back({step, frames[i]});
            boot.Receive(frames[i], NowMs(), reply_);
        }
        Arrive();
        return count;
    }
    int32_t GetReceiveNum(int32_t, int32_t, int32_t) override
    {
        boot.Step(NowMs(), reply_);
        Arrive();
        if (applicationStatus && boot.ApplicationRuns()) {
            CanFrameRecord f = protocol::BootFrame(protocol::IdBootStatusSelective, {29, 0, 0, 0, 0, 0, 0, 0});
            Deliver(f);
        }
        return int32_t(inbox.size());
    }
    void Deliver(const CanFrameRecord& f)
    {
        if (silent || (dropToTool && dropToTool(f))) return;
        inbox.push_back(f);
    }
    // Frames the tool sent on identifier id (optionally from step `from`).
    std::vector<Sent> On(uint32_t id) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.frame.Identifier == id) out.push_back(s);
        return out;
    }

private:
    void Arrive()
    {
        if (!arrived_.inbox.empty()) lastBootFrameStep = step;
        for (const CanFrameRecord& f : arrived_.inbox) Deliver(f);
        arrived_.inbox.clear();
    }
    double NowMs() { return double(clock_.MonotonicNanoseconds()) / 1e6; }
    // The bootloader's end of the bus; what it sends waits in arrived_.
    BusEnd reply_, arrived_;
    FakeClock& clock_;
};

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return v;
}

// The window's logic with a timer on the fake clock.
class Download {
public:
    explicit Download(sim::BootOptions o = {}, const std::string& programName = "Ombril_Yantel_CAN_IAP DEV")
        : bus(std::move(o), clock)
    {
        harness.UseAdapter(bus);
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterOpen = 1;
        connection::Conn().InitRecord.AcceptanceMask = 0xFFFFFFFF;
        connection::Conn().InitRecord.FilterMode = 1;
        connection::Conn().InitRecord.BusTiming0 = 0x01;
        connection::Conn().InitRecord.BusTiming1 = 0x1C;
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            boxes.push_back({text, title});
            if (onBox) onBox(text);
        });
        core.setTimerInterval = [this](int ms) { interval = ms; };
        core.setTimerEnabled = [this](bool on) { SetEnabled(on); };
        core.link.processEvents = [this] {
            if (onEvents) onEvents(step);
        };
        core.Load(programName);
    }
    ~Download() { std::remove(file_.c_str()); }

    // Writes the image as a HEX file and names it in LoadFilePath.
    void Image(const std::vector<uint8_t>& bytes, uint32_t start = 0x08008000)
    {
        image = bytes;
        std::ofstream(file_, std::ios::binary) << hexfile::Image(start, bytes);
        core.LoadFilePath.Text = file_;
    }
    // The flash bytes the bootloader holds for the image.
    bool FlashEqualsImage() const
    {
        const auto& f = bus.boot.Flash();
        return bus.boot.ByteCount() == image.size() && std::equal(image.begin(), image.end(), f.begin());
    }

    void SetEnabled(bool on)
    {
        enabled = on;
        ++switches;
        if (!on) return;
        ++enableCalls;
        if (running) return;
        running = true;
        ++loops;
        firstInterval = interval;
        while (enabled && step < stepLimit) {
            clock.AdvanceMilliseconds(interval + 0.0001);
            bus.step = ++step;
            if (beforeStep) beforeStep(step);
            if (!enabled) break;
            core.machine.Step();
        }
        running = false;
    }

    ScopedFakeClock clock;
    PeerBus bus;
    ProgramHarness harness;
    firmware::IapCore core;
    std::vector<uint8_t> image;
    struct Box {
        std::string text, title;
    };
    std::vector<Box> boxes;
    std::function<void(const std::string&)> onBox;
    std::function<void(int)> onEvents;    // window events inside the receive routine
    std::function<void(int)> beforeStep;  // window events before a step
    int interval = 0, firstInterval = 0, step = 0, stepLimit = 200000;
    bool enabled = false, running = false;
    int loops = 0, switches = 0, enableCalls = 0;

private:
    std::string file_ = [] {
        char name[] = "/tmp/download-rigXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
};

}  // namespace rig
