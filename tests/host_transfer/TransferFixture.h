// The transfer panels and their engine states against the simulated machine
// on an in-process bus, all on one fake clock, in a temporary working folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/link/CanInitLoad.h"
#include "host/link/Detection.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "host/views/HostBuild.h"
#include "host/views/SetupStates.h"
#include "host/views/TransferViews.h"
#include "sim/SimEngine.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/host_protocol/SimBusPair.h"
#include "tests/host_protocol/SimTimeline.h"

// A download's success in the status, and the line that follows it once the
// drive was heard across the write mode's end.
inline constexpr const char* kWrittenStatus = "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line F0";
inline constexpr const char* kWriteModeEndedLine = "\r\nWrite mode ended";

// A frame the machine took from the bus.
struct SeenFrame {
    uint32_t id;
    std::vector<uint8_t> data;
};

class TransferTest : public LinkTest {
public:
    // The panels of a build (the host communicator's by default).
    explicit TransferTest(const host::HostBuild& build = host::HostCommunicatorBuild())
        : LinkTest(bus.host), build_(build), core{link, config, build.design}, views{core, build.transfer}
    {
    }

protected:
    const host::HostBuild& build_;
    SimBusPair bus;
    sim::SimEngine machine;
    SimTimeline timeline{clock};
    host::ProtocolEngine engine{link};
    TimelineTimer engineTick{clock, 25, [this] { engine.Tick(); }};
    TimelineTimer dispatchTick{clock, 10, [this] { host::DispatchTick(link); }};
    // The detection window's tick, which the connect state starts in place
    // of the dispatch tick.
    struct MainWindowIdentity : host::ConnectedWindowPart {
        host::WardexCore& core;
        explicit MainWindowIdentity(host::WardexCore& c) : core(c) {}
        host::IdentityArea& Identity() override { return core.model; }
        void Apply() override {}
    };
    host::CanInitModel detectionWindow;
    MainWindowIdentity detectionMain{core};
    host::DetectionContext detection{detectionWindow, link, [this] { return &detectionMain; }};
    TimelineTimer detectionTick{clock, 10, [this] { host::DetectionTick(detection); }};
    host::WardexCore core;
    host::TransferViews views;
    host::TransferPanel& panel = core.model;
    host::FirmwarePanel& fwPanel = core.model;
    host::SetupTransfer& transfer = views.transfer;
    host::FirmwareUpgrade& firmware = views.firmware;
    std::string folder;
    std::vector<SeenFrame> seen;
    std::vector<std::string> boxes;     // "title|text", every box
    std::deque<ui::BoxAnswer> answers;  // answers to the asking boxes, OK when none left
    int asks = 0, beeps = 0;
    std::function<void()> whileAsking;
    std::function<void()> whileShowing;   // runs while a plain message box is open
    std::function<void()> onMachineStep;  // runs before each step of the machine
    int64_t start = 0;

    void SetUp() override
    {
        LinkTest::SetUp();
        host::UseLinkTables(link, build_.link);
        char pattern[] = "/tmp/transfer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        start = clock.now;
        machine.Options().scrubber = true;
        machine.onReceived = [this](double, const CanFrameRecord& f) {
            seen.push_back({f.Identifier, std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength)});
        };
        timeline.AddStepper(1, [this] { StepMachine(); });
        RunLinkOnTimeline(timeline, link, engineTick, dispatchTick);
        timeline.Add(detectionTick);
        link.parts.detectionTimer = &detectionTick;
        // The machine goes on while a pause blocks the host (no window timer
        // fires in it): what the host's close and suspend wait for comes.
        ui::SetPauseHandler([this](int ms) {
            pauses.push_back(ms);
            for (int k = 0; k < ms; ++k) {
                clock.AdvanceMilliseconds(1);
                StepMachine();
            }
        });
        ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
            boxes.push_back(title + "|" + text);
            if (whileShowing) whileShowing();
        });
        ui::SetAskHandler([this](const std::string& text, const std::string& title, const ui::BoxStyle& style) {
            EXPECT_EQ(style.buttons, ui::BoxButtons::OkCancel);
            EXPECT_TRUE(style.cancelDefault);
            boxes.push_back(title + "|" + text);
            ++asks;
            if (whileAsking) whileAsking();
            ui::BoxAnswer a = answers.empty() ? ui::BoxAnswer::Ok : answers.front();
            if (!answers.empty()) answers.pop_front();
            return a;
        });
        ui::SetBeepHandler([this] { ++beeps; });
        host::RegisterSetupStates(engine, core);
        host::RegisterTransferStates(engine, views);
        transfer.SetWorkingFolder(folder);
        firmware.SetWorkingFolder(folder);
        config.access = "0";
        SelectDrive();
        values.FirmwareMajor = machine.Identity().firmwareMajor;
        values.FirmwareMinor = machine.Identity().firmwareMinor;
        values.TotalSetupVariables = machine.Identity().setupVariables;
        values.FirmwareCustomerId = machine.Options().customerId;
        values.CommState = host::ST_CONNECTED;
        engineTick.Start();
        dispatchTick.Start();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(folder, ec);
    }

    // Every 1 ms, during the host's pauses too: onMachineStep, then the
    // machine.
    void StepMachine()
    {
        if (onMachineStep) onMachineStep();
        machine.Step(double(clock.now - start) / 1e6, bus.machine);
    }
    void Command(const std::string& line) { ASSERT_EQ(machine.HostCommand(line).value_or("none"), ""); }
    // Runs until the engine is in state, then lets the machine take what was sent.
    bool RunUntilState(int16_t state, double limitMs = 20'000)
    {
        const bool reached = timeline.RunUntil([this, state] { return values.CommState == state; }, limitMs);
        const int16_t now = values.CommState;
        timeline.RunFor(2);
        return reached && values.CommState == now;
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteAll(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // The drive's image as the machine answers a copy.
    std::array<uint8_t, 256> MachineImage()
    {
        std::array<uint8_t, 256> image{};
        for (int a = 0; a < 256; ++a)
            image[size_t(a)] = machine.HostSide().Drive().ImageByte(a, machine.Options().customerId);
        return image;
    }
    host::SetupIdentity Identity() const
    {
        return {29, int16_t(values.FirmwareMajor), int16_t(values.FirmwareMinor), values.TotalSetupVariables};
    }
    // A setup file of this image, as a copy writes it.
    std::string SetupText(const std::array<uint8_t, 256>& image) const
    {
        std::string text = host::SetupHeaderLine(Identity());
        for (int line = 0; line < 16; ++line) {
            host::EepromLineBytes b{};
            b[1] = uint8_t(line * 16);
            for (int k = 0; k < 16; ++k) b[size_t(2 + k)] = image[size_t(line * 16 + k)];
            text += host::SetupDataLine(b);
        }
        return text;
    }

    // "Copy", the name typed, "READ AND SAVE".
    void StartCopy(const std::string& name)
    {
        transfer.EE_read_button_Click();
        panel.EE_save_textbox.Text = name;
        transfer.EE_save_textbox_Change();
        transfer.EE_xfer_button_Click();
    }
    // A copy at the 25 ms tick that saves the drive's image: the time from
    // "READ AND SAVE" to its box in ms, or -1 when it saved none.
    double TimedCopyMs(const std::string& name)
    {
        boxes.clear();
        engineTick.SetIntervalMs(25);  // the copy runs at the tick in force
        values.CommState = host::ST_EEPROM_XFER_MODE;
        int64_t shown = 0;
        whileShowing = [&] { shown = clock.now; };
        timeline.RunFor(1);
        const int64_t clicked = clock.now;
        StartCopy(name);
        const bool ended = RunUntilState(host::ST_CONNECTED);
        whileShowing = nullptr;
        if (!ended || boxes != std::vector<std::string>{"EEPROM READ AND SAVED|New File Name " + name + ".stu"})
            return -1;
        EXPECT_EQ(SplitLines(ReadAll(Path(name + ".stu"))), SplitLines(SetupText(MachineImage())));
        return double(shown - clicked) / 1e6;
    }
    // "Program", the entry clicked, "WRITE NOW".
    void StartProgram(const std::string& name)
    {
        transfer.EE_write_button_Click();
        const auto& entries = panel.EE_write_fileselect.Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        ASSERT_NE(it, entries.end()) << name;
        transfer.EE_write_fileselect_Click(int(it - entries.begin()));
        transfer.EE_xfer_button_Click();
    }
    // Frames the host sent, as identifiers.
    std::vector<uint32_t> SeenIds(uint32_t id) const
    {
        std::vector<uint32_t> out;
        for (const SeenFrame& f : seen)
            if (f.id == id) out.push_back(f.id);
        return out;
    }
    // Requests of one setup line (a copy's read or a download's line) seen.
    size_t LineRequests(int line) const
    {
        size_t n = 0;
        for (const SeenFrame& f : seen)
            if (f.id == 0x00A && f.data.size() == 8 && f.data[3] == line * 16) ++n;
        return n;
    }
    static std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        if (at < text.size()) lines.push_back(text.substr(at));
        return lines;
    }
    // Write-mode requests seen: 1 for a begin, 0 for an end.
    std::vector<int> WriteModeRequests() const
    {
        std::vector<int> out;
        for (const SeenFrame& f : seen)
            if (f.id == 0x001 && f.data.size() == 5 && f.data[1] == 0x03 && f.data[2] == 0x18) out.push_back(f.data[4]);
        return out;
    }
};
