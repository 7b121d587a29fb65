// The sample firmware file the suite ships (samples/sample-firmware.hex),
// downloaded by the firmware download tool into scrubber_sim's simulated
// bootloader as a user would: the delivered " DEV" name, OK in the dialog,
// the file's path in the box and "Forced Controller FW Download". The same
// file moved down to 0x08004000 is refused before anything is sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "editions/host-earlier/Editions.h"
#include "firmware/HexReader.h"
#include "firmware/IAP.h"
#include "firmware/StatusLines.h"
#include "tests/support/DownloadWindowEnd.h"
#include "tests/support/HostHarness.h"
#include "tests/support/HostTickAdapter.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace std::chrono_literals;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes a HEX text holds from its lowest data address to its highest,
// 0xFF where no record gives one; read here record by record (types 00, 01
// and 04 only), independently of the tool's reader.
struct HexData {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};
HexData DataOf(const std::string& text)
{
    std::map<uint32_t, uint8_t> at;
    uint32_t upper = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != ':') continue;
        std::vector<uint8_t> b;
        for (size_t i = 1; i + 1 < line.size(); i += 2) b.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
        const uint8_t type = b.at(3);
        const uint32_t address = uint32_t(b.at(1)) << 8 | b.at(2);
        if (type == 4) upper = uint32_t(b.at(4)) << 24 | uint32_t(b.at(5)) << 16;
        if (type == 0)
            for (size_t i = 0; i < b.at(0); ++i) at[upper + address + uint32_t(i)] = b.at(4 + i);
    }
    HexData d;
    if (at.empty()) return d;
    d.start = at.begin()->first;
    d.bytes.assign(at.rbegin()->first - d.start + 1, 0xFF);
    for (const auto& [a, v] : at) d.bytes[a - d.start] = v;
    return d;
}

// The same records with the extended address's lower half moved down by
// 0x0004: data that starts at 0x08004000 instead of 0x08008000.
std::string MovedDown(const std::string& text)
{
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!first && line.size() > 7 && line.substr(7, 2) == "00") {
            // Address high byte 0x80 -> 0x40, its checksum 0x40 higher.
            const int high = std::stoi(line.substr(3, 2), nullptr, 16) - 0x40;
            const int sum = (std::stoi(line.substr(line.size() - 2), nullptr, 16) + 0x40) & 0xFF;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", high);
            line.replace(3, 2, hex);
            std::snprintf(hex, sizeof hex, "%02X", sum);
            line.replace(line.size() - 2, 2, hex);
        }
        first = false;
        out += line + "\r\n";
    }
    return out;
}

class SampleHex : public ::testing::TestWithParam<bool> {};

// GetParam(): the file as shipped (true), or moved down to 0x08004000.
TEST_P(SampleHex, DownloadsToTheSimulatedBootloaderOrIsRefusedBelow0x08008000)
{
    const bool asShipped = GetParam();
    const std::string shipped = ReadText(SAMPLE_HEX);
    ASSERT_FALSE(shipped.empty()) << SAMPLE_HEX;
    const HexData data = DataOf(shipped);
    ASSERT_EQ(firmware::LowestStartAddress, data.start);
    ASSERT_GT(data.bytes.size(), 1024u);  // more than one page

    TempDir bus, files;
    const std::string flash = files.path() + "/flash.bin";
    std::string hexPath = SAMPLE_HEX;
    if (!asShipped) {
        hexPath = files.path() + "/moved-down.hex";
        std::ofstream(hexPath, std::ios::binary) << MovedDown(shipped);
        ASSERT_EQ(0x08004000u, DataOf(ReadText(hexPath)).start);
    }

    ChildProcess sim(BinFolder() + "/scrubber_sim",
                     {"--bus", bus.path(), "--boot", "controller", "--boot-flash", flash}, {});
    ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), sim.pid()) > 0; }, 60s)) << "the machine on the bus";
    setenv("CONTROLCAN_CHANNEL0", ("virtual:" + bus.path()).c_str(), 1);
    FailedFirstStartAdapter library(BinFolder() + "/libControlCAN.so", false);
    library.starts = 1;
    HostHarness harness;
    harness.UseAdapter(library);
    std::vector<std::string> boxes;
    ui::SetMessageHandler([&](const std::string& text, const std::string&) { boxes.push_back(text); });

    connection::SetProgramInvocation(BinFolder() + "/Ombril_Yantel_CAN_IAP DEV");
    const connection::EditionTable editions = host_earlier::Ombril_Yantel_CAN_IAPEditions();
    connection::Form2 dialog(library, connection::Conn(), EditionFor(editions, connection::ProgramFileName()));
    dialog.Form_Load();
    dialog.show();
    dialog.Confirm->click();
    ASSERT_TRUE(firmware::IAPMade()) << library.BindError();
    firmware::IAP& w = firmware::TheIAP();
    const DownloadWindowEnd end(library);

    w.LoadFilePath->setText(QString::fromStdString(hexPath));
    emit w.LoadFilePath->textEdited(w.LoadFilePath->text());
    bool watchdog = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        watchdog = true;
        if (w.core.state.Downloading) w.Start_Load->click();
    });
    limit.start(45000);
    w.Start_Load->click();  // returns when the download has ended
    limit.stop();
    w.Sync();
    EXPECT_FALSE(watchdog) << "no end within the limit";

    const std::string status = w.core.boxes.Status.Text;
    if (asShipped) {
        EXPECT_NE(std::string::npos, status.find(firmware::StatusLine(20, w.core.state))) << status;
        // The machine writes its flash file when it gets to it.
        const std::string expected(data.bytes.begin(), data.bytes.end());
        WaitFor([&] { return ReadText(flash) == expected; }, 30s);
        const std::string flashed = ReadText(flash);
        EXPECT_TRUE(flashed == expected) << flashed.size() << " bytes flashed of " << expected.size();
        EXPECT_TRUE(boxes.empty()) << boxes[0];
    } else {
        // Refused before anything is sent: the reader's line in the box and
        // the status box, the machine's flash never written.
        const std::string refusal = firmware::hex_text::StartTooLow;
        EXPECT_EQ("Download Failed" + refusal, status);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(refusal, boxes[0]);
        EXPECT_FALSE(std::ifstream(flash).good());
    }
    EXPECT_EQ("Forced Controller FW Download", w.Start_Load->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Shipped, SampleHex, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AsShipped" : "MovedDownTo0x08004000");
                         });

}  // namespace
