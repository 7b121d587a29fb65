// The firmware download tool against the simulated bootloader of
// scrubber_sim on a virtual bus: the program's start-up under its delivered
// name, the dialog's OK and the window's buttons pressed through their
// widgets, the real timer and libControlCAN.so. Real time; generous limits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "editions/host-earlier/Editions.h"
#include "firmware/IAP.h"
#include "firmware/StatusLines.h"
#include "host/link/Can_Init.h"
#include "host/link/HostProgram.h"
#include "host/views/HostStart.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/DownloadWindowEnd.h"
#include "tests/support/HostHarness.h"
#include "tests/support/HostTickAdapter.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace std::chrono_literals;

namespace {

// An image of random bytes with a gap of 0xFF and a partial last page, and
// its HEX text with the gap left out.
struct GappedImage {
    std::vector<uint8_t> bytes;
    std::string hex;
};
GappedImage MakeImage(size_t length, size_t gapFrom, size_t gapTo, uint32_t seed)
{
    GappedImage g;
    g.bytes = hexfile::Bytes(length, seed);
    std::fill(g.bytes.begin() + long(gapFrom), g.bytes.begin() + long(gapTo), uint8_t(0xFF));
    const uint32_t start = 0x08008000;
    g.hex = hexfile::ExtLinear(uint16_t(start >> 16)) + "\r\n";
    for (size_t i = 0; i < length; i += 16) {
        if (i + 16 > gapFrom && i < gapTo) continue;
        const size_t n = std::min<size_t>(16, length - i);
        g.hex += hexfile::Record(0, uint16_t(start + i),
                                 std::vector<uint8_t>(g.bytes.begin() + long(i), g.bytes.begin() + long(i + n))) +
                 "\r\n";
    }
    g.hex += hexfile::End() + "\r\n";
    return g;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Row {
    const char* name;
    std::vector<std::string> simArgs;
    int16_t button;
    bool succeeds;
    size_t length = 3333;
    bool cycleTwice = false;
    // Another node on the bus sends ten frames a second (through the
    // simulated machine's control input).
    bool chatter = false;
    // The dialog's first channel start fails (not passed on to the library):
    // the earlier host build's detection window is loaded hidden; OK closes
    // the adapter, OK again starts it and opens the download window.
    bool afterFailedStart = false;
};

class DownloadEndToEnd : public ::testing::TestWithParam<Row> {};

TEST_P(DownloadEndToEnd, EndsVerifiedOrWithAFailureLine)
{
    const Row& r = GetParam();
    TempDir bus, files;
    const std::string flash = files.path() + "/flash.bin";
    const std::string hexPath = files.path() + "/固件 image.hex";
    // A gap of 0xFF (left out of the file) in the first page.
    const GappedImage image = MakeImage(r.length, 400, 640, uint32_t(r.length + r.simArgs.size()));
    std::ofstream(hexPath, std::ios::binary) << image.hex;

    std::vector<std::string> args = {"--bus", bus.path(), "--boot-flash", flash};
    args.insert(args.end(), r.simArgs.begin(), r.simArgs.end());
    if (r.chatter) args.push_back("--stdin-control");
    ChildProcess sim(BinFolder() + "/scrubber_sim", args, {}, r.chatter);
    ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), sim.pid()) > 0; }, 60s)) << "the machine on the bus";

    setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
    FailedFirstStartAdapter library(BinFolder() + "/libControlCAN.so", false);
    if (!r.afterFailedStart) library.starts = 1;
    HostHarness harness;  // the hidden windows, gone with the test
    harness.UseAdapter(library);
    std::vector<std::string> boxes;
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });
    int ends = 0;
    ui::SetEndHandler([&](int) { ++ends; });

    // The program's start-up under its delivered name.
    connection::SetProgramInvocation(BinFolder() + "/Ombril_Yantel_CAN_IAP DEV");
    const connection::EditionTable editions = host_earlier::Ombril_Yantel_CAN_IAPEditions();
    connection::Form2 dialog(library, connection::Conn(), EditionFor(editions, connection::ProgramFileName()));
    dialog.Form_Load();
    ASSERT_TRUE(dialog.WaitsForUser());
    dialog.show();
    dialog.Confirm->click();
    if (r.afterFailedStart) {
        ASSERT_FALSE(firmware::IAPMade());
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_TRUE(host::CanInitMade());
        EXPECT_TRUE(host::TheCanInit().Loaded());
        EXPECT_FALSE(host::TheCanInit().isVisible());
        // Its detection tick reads the adapter the failed start left open.
        ASSERT_TRUE(WaitFor([&] { return library.hostTickReceives > 0; }, 30s,
                            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }));
        dialog.Confirm->click();  // closes the adapter
        dialog.Confirm->click();  // starts it
        library.hostTickReceives = 0;
    }
    ASSERT_TRUE(firmware::IAPMade()) << library.BindError() << (boxes.empty() ? "" : boxes[0]);
    firmware::IAP& w = firmware::TheIAP();
    const DownloadWindowEnd end(library);
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(dialog.isVisible());

    w.LoadFilePath->setText(QString::fromStdString(hexPath));
    emit w.LoadFilePath->textEdited(w.LoadFilePath->text());
    w.Combo1->setCurrentIndex(0);  // ZQMT3120, the simulated node 29
    QPushButton* buttons[3] = {w.Start_Load, w.Soft_Load, w.Panel_Force_Load};
    // A watchdog: a download that has not ended within the limit is stopped.
    bool watchdog = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        watchdog = true;
        if (w.core.state.Downloading) buttons[r.button]->click();
    });
    limit.start(r.cycleTwice ? 60000 : 45000);
    QTimer cycles;
    if (r.cycleTwice) {
        w.Check1->setChecked(true);
        // Stopped in the pause after the round that follows the second restart.
        QObject::connect(&cycles, &QTimer::timeout, [&] {
            const firmware::DownloadState& st = w.core.state;
            if (st.CycleCount >= 2 && st.IapState == firmware::iap::FinalCheck && st.FinalCheckPassed && st.Downloading)
                buttons[r.button]->click();
        });
        cycles.start(20);
    }
    QTimer chatter;
    if (r.chatter) {
        QObject::connect(&chatter, &QTimer::timeout, [&] { sim.Send("send 340 1 2 3 4 5 6 7 8"); });
        chatter.start(100);
    }
    buttons[r.button]->click();  // returns when the download has ended
    limit.stop();
    cycles.stop();
    chatter.stop();
    w.Sync();
    EXPECT_FALSE(watchdog) << "no end within the limit";

    const std::string status = w.core.boxes.Status.Text;
    const std::string passed = firmware::StatusLine(20, w.core.state);
    if (r.succeeds) {
        EXPECT_NE(std::string::npos, status.find(passed)) << status;
        // The machine writes its flash file when it gets to it.
        std::vector<uint8_t> flashed;
        WaitFor([&] { return (flashed = ReadFile(flash)) == image.bytes; }, 30s);
        EXPECT_TRUE(flashed == image.bytes) << flashed.size() << " bytes flashed";
    } else {
        EXPECT_EQ(std::string::npos, status.find(passed)) << status;
        EXPECT_EQ("5000", w.Text6->text().toStdString());
        const bool failureLine = status.find(" Checksum data is verified NG") != std::string::npos ||
                                 status.find(" Download Faile!") != std::string::npos ||
                                 status.find(" Rev information proves") != std::string::npos ||
                                 status.find(" Download failed: the controller stopped answering") != std::string::npos;
        EXPECT_TRUE(failureLine) << status;
        if (r.chatter) {
            EXPECT_NE(std::string::npos, status.find(" Download failed: the controller stopped answering")) << status;
        }
    }
    if (r.cycleTwice) {
        EXPECT_EQ("2", w.Text7->text().toStdString());
    }
    // Nothing of the hidden windows read the adapter after the start.
    EXPECT_EQ(library.hostTickReceives, 0);
    if (r.afterFailedStart) {
        EXPECT_FALSE(host::TheCanInit().isVisible());
        EXPECT_FALSE(host::WardexMade());
    }
    // Idle buttons; the adapter closed unless a stop click ended it.
    for (QPushButton* b : buttons) EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(firmware::IdleCaption(r.button, 0), buttons[r.button]->text().toStdString());
    if (!r.cycleTwice) {
        EXPECT_EQ(0, connection::Conn().AdapterOpen);
    }
    EXPECT_EQ(0, ends);
}

using firmware::ButtonPanelForceLoad;
using firmware::ButtonSoftLoad;
using firmware::ButtonStartLoad;

INSTANTIATE_TEST_SUITE_P(
    SimulatedBootloader, DownloadEndToEnd,
    ::testing::Values(
        Row{"PageChecking1KiB", {"--boot", "controller"}, ButtonStartLoad, true},
        Row{"PageChecking2KiB", {"--boot", "controller", "--boot-page-code", "256"}, ButtonStartLoad, true, 5000},
        Row{"Direct", {"--boot", "controller", "--boot-version", "1.5"}, ButtonStartLoad, true},
        Row{"OtherClass", {"--boot", "controller", "--boot-version", "1.2"}, ButtonStartLoad, true},
        Row{"Panel", {"--boot", "panel"}, ButtonPanelForceLoad, true},
        Row{"Selective", {"--boot-echo-with-status"}, ButtonSoftLoad, true},
        Row{"AnswersLate", {"--boot", "controller", "--boot-late-ms", "20"}, ButtonStartLoad, true, 1200},
        // Later than the tool's repeat: a direct bootloader gets every chunk once.
        Row{"DirectAnswersLate",
            {"--boot", "controller", "--boot-version", "1.5", "--boot-late-ms", "45"},
            ButtonStartLoad,
            true,
            1200},
        Row{"DroppedAck", {"--boot", "controller", "--boot-drop-ack", "5"}, ButtonStartLoad, true},
        Row{"LostChunk", {"--boot", "controller", "--boot-lose-chunk", "7"}, ButtonStartLoad, true},
        Row{"CorruptedByte", {"--boot", "controller", "--boot-corrupt", "1100"}, ButtonStartLoad, true},
        Row{"PageAlwaysBad", {"--boot", "controller", "--boot-bad-page", "2"}, ButtonStartLoad, false},
        Row{"FinalCheckFails", {"--boot", "controller", "--boot-fail-final"}, ButtonStartLoad, false},
        Row{"Stall", {"--boot", "controller", "--boot-stall-after", "30"}, ButtonStartLoad, false},
        Row{"StallWhileAnotherNodeTalks",
            {"--boot", "controller", "--boot-stall-after", "30"},
            ButtonStartLoad,
            false,
            3333,
            false,
            true},
        Row{"WrongDeviceType", {"--boot", "controller", "--boot-type", "95"}, ButtonStartLoad, false},
        Row{"CycleTestTwice", {}, ButtonSoftLoad, true, 1000, true},
        Row{"ForcedAfterFailedStart", {"--boot", "controller"}, ButtonStartLoad, true, 3333, false, false, true},
        Row{"SelectiveAfterFailedStart", {"--boot-echo-with-status"}, ButtonSoftLoad, true, 3333, false, false, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
