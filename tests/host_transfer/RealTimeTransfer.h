// The setup transfers on the adapter library against scrubber_sim as a
// program, in real time: for the end-to-end test and the benchmark. The host's
// transmits are recorded on their way to the library.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/views/SetupTransfer.h"
#include "tests/host_protocol/RealTimeHost.h"
#include "tests/support/HostHarness.h"
#include "ui/Seams.h"

// Passes every call to the library and keeps what the host transmitted.
class RecordingAdapter : public connection::CanAdapter {
public:
    explicit RecordingAdapter(connection::CanAdapter& real) : real_(real) {}
    std::vector<CanFrameRecord> sent;  // taken by the library
    std::vector<std::chrono::steady_clock::time_point> sentAt;

    int32_t OpenDevice(int32_t t, int32_t i, int32_t r) override { return real_.OpenDevice(t, i, r); }
    int32_t CloseDevice(int32_t t, int32_t i) override { return real_.CloseDevice(t, i); }
    int32_t InitCAN(int32_t t, int32_t i, int32_t c, const CanInitRecord& init) override
    {
        return real_.InitCAN(t, i, c, init);
    }
    int32_t StartCAN(int32_t t, int32_t i, int32_t c) override { return real_.StartCAN(t, i, c); }
    int32_t Transmit(int32_t t, int32_t i, int32_t c, const CanFrameRecord* frames, int32_t count) override
    {
        const int32_t taken = real_.Transmit(t, i, c, frames, count);
        sent.insert(sent.end(), frames, frames + std::max(taken, 0));
        sentAt.insert(sentAt.end(), size_t(std::max(taken, 0)), std::chrono::steady_clock::now());
        return taken;
    }
    int32_t Receive(int32_t t, int32_t i, int32_t c, CanFrameRecord* frames, int32_t capacity, int32_t waitMs) override
    {
        return real_.Receive(t, i, c, frames, capacity, waitMs);
    }
    int32_t ClearBuffer(int32_t t, int32_t i, int32_t c) override { return real_.ClearBuffer(t, i, c); }
    int32_t ReadErrInfo(int32_t t, int32_t i, int32_t c, CanErrorRecord* e) override
    {
        return real_.ReadErrInfo(t, i, c, e);
    }
    int32_t GetReceiveNum(int32_t t, int32_t i, int32_t c) override { return real_.GetReceiveNum(t, i, c); }

private:
    connection::CanAdapter& real_;
};

class RealTimeTransfer {
public:
    HostHarness harness;  // first: the library is the adapter the recording wraps
    RecordingAdapter adapter{connection::Adapter()};
    RealTimeHost host{adapter};
    host::FixedLinkConfig config;
    host::TransferPanel panel;
    host::SetupTransfer transfer{host.link, panel};

    explicit RealTimeTransfer(const std::string& workFolder)
    {
        config.access = "0";
        host.link.parts.config = &config;
        // As the program's transfer stop does: a receive tick that took
        // frames sends a write mode's end still owed.
        host.link.parts.afterReceive = [this](bool took) { transfer.AfterReceive(took); };
        transfer.RegisterStates(host.engine);
        transfer.SetWorkingFolder(workFolder);
        ui::SetAskHandler(
            [](const std::string&, const std::string&, const ui::BoxStyle&) { return ui::BoxAnswer::Ok; });
        ui::SetMessageHandler([](const std::string&, const std::string&) {});
    }
    // Joins the bus, connected to a drive with the simulated machine's defaults.
    bool Open(const std::string& busDir)
    {
        if (!host.Open(busDir, 64)) return false;
        host.values.FirmwareMajor = 3;
        host.values.FirmwareMinor = 12;
        return host.MachineHeard(std::chrono::seconds(30));
    }
    bool Copy(const std::string& name, std::chrono::milliseconds limit)
    {
        transfer.EE_read_button_Click();
        panel.EE_save_textbox.Text = name;
        transfer.EE_save_textbox_Change();
        transfer.EE_xfer_button_Click();
        return host.RunUntil([this] { return host.values.CommState != host::ST_EEPROM_READ; }, limit) &&
               host.values.CommState == host::ST_CONNECTED;
    }
    // "Program", the file clicked, "WRITE NOW"; runs until the download ends.
    bool Program(const std::string& name, std::chrono::milliseconds limit)
    {
        transfer.EE_write_button_Click();
        if (!panel.EE_write_fileselect.SelectName(name)) return false;
        transfer.EE_xfer_button_Click();
        return host.RunUntil(
            [this] {
                const int16_t s = host.values.CommState;
                return s == host::ST_CONNECTED || s == host::ST_CONNECT || s == host::ST_EEPROM_WRITE_INIT;
            },
            limit);
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The text of a setup file of this image for the simulated drive's identity.
inline std::string SimSetupText(const std::string& image)
{
    std::string text = host::SetupHeaderLine({29, 3, 12, 64});
    for (int line = 0; line < 16; ++line) {
        host::EepromLineBytes b{};
        b[1] = uint8_t(line * 16);
        for (int k = 0; k < 16; ++k) b[size_t(2 + k)] = uint8_t(image[size_t(line * 16 + k)]);
        text += host::SetupDataLine(b);
    }
    return text;
}
