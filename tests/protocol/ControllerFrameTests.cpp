// A controller's frames are standard-format data frames: an extended frame
// or a remote frame with the same number is another node's. Every receive
// path of the three kinds of program that decides something about a
// controller is fed one of its frames in each format; only the standard data
// frame counts. What lists or counts every frame (the download tool's receive
// traces, the host's silence count) still takes the other two.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "connection/ConnectionState.h"
#include "connection/ControllerHeard.h"
#include "diag/BaseMonitorBuild.h"
#include "editions/output-test/OutputTestBuild.h"
#include "firmware/BootloaderLink.h"
#include "host/link/Detection.h"
#include "host/link/DetectionValues.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "protocol/Bootloader.h"
#include "protocol/HostProtocol.h"
#include "protocol/Protocol.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HostHarness.h"
#include "tests/support/MonitorHarness.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"

namespace {

enum class Format { Extended, Remote, Standard };
struct FormatCase {
    const char* name;
    Format format;
};
const FormatCase kFormats[] = {
    {"Extended", Format::Extended}, {"Remote", Format::Remote}, {"Standard", Format::Standard}};

// The frame in the format, its identifier's value and its bytes kept (an
// adapter may leave a remote frame's bytes in the record).
CanFrameRecord As(Format format, CanFrameRecord f)
{
    f.IsExtended = format == Format::Extended;
    f.IsRemote = format == Format::Remote;
    return f;
}

// What a receive path made of one frame: whether it took it as the
// controller's, and, on a path that also lists or counts every frame,
// whether that did.
struct Outcome {
    bool controllers = false;
    std::optional<bool> everyFrame;
};

struct ReceivePath {
    const char* name;
    CanFrameRecord frame;  // the controller's, as it sends it
    Outcome (*run)(const CanFrameRecord& frame);
};

// Scrubber page 1 of node 29, its six elements 0x11 .. 0x16.
const CanFrameRecord kScrubberPage =
    MakeDataFrame(protocol::IdHeartbeatPage, {protocol::NodeScrubber, 1, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16});

// ---- the heard rule ----

Outcome Heard(const CanFrameRecord& f)
{
    connection::ControllerHeard heard({{protocol::IdHeartbeatPage}, protocol::NodeScrubber});
    const connection::FrameMoment before = heard.Moment(0);
    heard.Took(&f, 1, 1'000'000'000);
    return {heard.HeardSince(before), std::nullopt};
}

// ---- a monitor build's dispatch: the page in the scrubber's page image ----

Outcome MonitorPage(const diag::MonitorBuild& build, const CanFrameRecord& f)
{
    MonitorHarness h(build);
    h.core.state.identity.GOT_VERSION = 1;
    h.Receive({f});
    const auto& image = h.core.state.scrubber.PageImage;
    const std::array<int16_t, 6> page{0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    return {std::equal(page.begin(), page.end(), image.begin()), std::nullopt};
}

// ---- the host communicator ----

// A link with the drive of code 29 connected, over a fake adapter.
struct HostRig {
    ScopedFakeClock clock;
    FakeAdapter adapter;
    HostHarness harness;
    host::LinkValues values;
    host::DebugFrameModel debug;
    host::HostLink link{adapter, connection::Conn(), values, debug, {}};

    HostRig()
    {
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 1;
        connection::Conn().AdapterOpen = 1;
        values.DriveSelected = 1;
        values.ControllerCodeText = "29";
        values.TotalSetupVariables = 64;
        values.ReadIndex = 4;
        values.no_data_cnt = 50;  // a silence under way
    }
};

// A setup line's first half: variable 4 is id 42 of value 300.
Outcome HostReply(const CanFrameRecord& f)
{
    HostRig rig;
    host::DispatchFrame(f, rig.values);
    return {rig.values.ReplyCode == "85" && rig.values.SetupValues[4].id == 42, std::nullopt};
}

// The drive's heartbeat page taken by the dispatch tick: heard across a
// command; the silence ends with any frame.
Outcome HostHeard(const CanFrameRecord& f)
{
    HostRig rig;
    rig.values.heard.Follow(host::ConnectedControllerFrames(rig.values));
    const connection::FrameMoment sent = connection::MomentNow(rig.values.heard, rig.adapter, connection::Conn());
    rig.adapter.receiveBatches.push_back({f});
    host::DispatchTick(rig.link);
    return {rig.values.heard.HeardSince(sent), rig.values.no_data_cnt == 0};
}

// The drive's heartbeat page before a connection: the drive listed.
Outcome HostDetection(const CanFrameRecord& f)
{
    HostRig rig;
    host::CanInitModel window;
    host::DetectionContext ctx{window, rig.link, nullptr};
    host::DetectFrame(ctx, f);
    const bool listed = window.Text1.Text.find(host::DriveListedText(false)) != std::string::npos;
    return {host::Detection().DriveDetected == 1 && listed, rig.values.no_data_cnt == 0};
}

// ---- the firmware download tool ----

// A download in the mode waiting for the acknowledgement of its prepare
// request, over a fake adapter.
struct DownloadRig {
    FakeAdapter adapter;
    ProgramHarness harness{adapter};
    firmware::DownloadState s;
    firmware::FirmwareImage image;
    firmware::DownloadBoxes boxes;
    firmware::BootloaderLink link{s, image, boxes};

    explicit DownloadRig(int16_t mode)
    {
        connection::Conn().AdapterDeviceType = 4;
        connection::Conn().AdapterChannel = 0;
        connection::Conn().AdapterOpen = 1;
        s.DownloadMode = mode;
        s.IapState = firmware::iap::Prepare;
        s.Asked = true;
        s.NoDataTicks = 7;
    }
    void Receive(const CanFrameRecord& f)
    {
        adapter.receiveBatches.push_back({f});
        link.IAP_Can_Receive();
    }
    // The frame's line in a receive trace, and the empty reads' count ended.
    bool Traced(const ui::TextBox& trace, const CanFrameRecord& f) const
    {
        return trace.Text.find(protocol::BootReceiveLine("Receive:", f)) != std::string::npos && s.NoDataTicks == 0;
    }
};

Outcome Acknowledged(int16_t mode, const CanFrameRecord& f)
{
    DownloadRig rig(mode);
    rig.Receive(f);
    return {rig.s.PrepareAcked, rig.Traced(rig.boxes.Text1, f)};
}

// The selective download's bootloader ready on 0x080: the device found.
Outcome SelectiveStatus(const CanFrameRecord& f)
{
    DownloadRig rig(firmware::ModeSelectiveController);
    rig.Receive(f);
    return {rig.s.DeviceFound, rig.Traced(rig.boxes.Text2, f)};
}

Outcome ForcedFromDevice(const CanFrameRecord& f)
{
    firmware::DownloadState s;
    s.DownloadMode = firmware::ModeForcedController;
    return {firmware::FromDevice(s, f), std::nullopt};
}

const ReceivePath kPaths[] = {
    {"HeardRule", kScrubberPage, Heard},
    {"BaseBuildHeartbeatPage", kScrubberPage,
     [](const CanFrameRecord& f) { return MonitorPage(diag::BaseMonitorBuild(), f); }},
    {"OutputTestPageHandler", kScrubberPage,
     [](const CanFrameRecord& f) { return MonitorPage(output_test::OutputTestBuild(), f); }},
    {"HostDispatchSetupFirstHalf", MakeDataFrame(protocol::HostDriveSetupFirstHalf, {4, 0x00, 0x2A, 0x01, 0x2C}),
     HostReply},
    {"HostDispatchTickHeard", kScrubberPage, HostHeard},
    {"HostDetectionListsTheDrive", kScrubberPage, HostDetection},
    {"DownloadAckForced", protocol::BootFrame(protocol::IdBootAckForced, protocol::AckPrepare),
     [](const CanFrameRecord& f) { return Acknowledged(firmware::ModeForcedController, f); }},
    {"DownloadAckSelective", protocol::BootFrame(protocol::IdBootAckSelective, protocol::AckPrepare),
     [](const CanFrameRecord& f) { return Acknowledged(firmware::ModeSelectiveController, f); }},
    {"DownloadAckPanel", protocol::BootFrame(protocol::IdBootAckPanel, protocol::AckPrepare),
     [](const CanFrameRecord& f) { return Acknowledged(firmware::ModeForcedPanel, f); }},
    {"DownloadSelectiveReadyStatus",
     protocol::BootFrame(protocol::IdBootStatusSelective, {protocol::BootStatusReady, 0, 0, 0, 0, 0, 0, 0}),
     SelectiveStatus},
    {"DownloadFromDevice", protocol::BootFrame(protocol::IdBootAckForced, protocol::AckPrepare), ForcedFromDevice},
};

void PrintTo(const ReceivePath& path, std::ostream* out)
{
    *out << path.name;
}
void PrintTo(const FormatCase& format, std::ostream* out)
{
    *out << format.name;
}

class ControllerFrame : public ::testing::TestWithParam<std::tuple<ReceivePath, FormatCase>> {};

TEST_P(ControllerFrame, OnlyTheStandardDataFrameCounts)
{
    const auto& [path, format] = GetParam();
    const Outcome out = path.run(As(format.format, path.frame));
    EXPECT_EQ(format.format == Format::Standard, out.controllers);
    if (out.everyFrame) {
        EXPECT_TRUE(*out.everyFrame) << "a frame of any format is still listed and counted";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ControllerFrame,
                         ::testing::Combine(::testing::ValuesIn(kPaths), ::testing::ValuesIn(kFormats)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
