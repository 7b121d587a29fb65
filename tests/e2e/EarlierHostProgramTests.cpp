// The firmware download tool as a process, offscreen, under the name that
// connects at once, with an adapter library whose first channel start the
// program sees fail (tests/can/FailedStartLibrary.cpp, passed on to our
// library): the earlier host build's detection window is loaded hidden and
// reads the bus. On a silent bus and after connect replies nobody asked for,
// no window but the dialog is shown, the tool sends nothing and keeps
// running. The library's probe tells what the program shows; a test endpoint
// on the virtual bus hears every frame and sends the replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Row {
    const char* name;
    std::vector<CanFrameRecord> unasked;  // sent once the hidden window reads the bus
};
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << r.name;
}

class EarlierHostProgram : public ::testing::TestWithParam<Row> {};

TEST_P(EarlierHostProgram, ShowsOnlyTheDialogAndSendsNothing)
{
    TempDir folder, bus;
    fs::copy_file(std::string(FIXTURE_DIR) + "/config-english.mdb", folder.path() + "/config.mdb");
    fs::create_symlink(BinFolder() + "/Ombril_Yantel_CAN_IAP", folder.path() + "/Ombril_Yantel_CAN_IAP");
    const std::string probe = folder.path() + "/probe.txt";
    BusTap tap(bus.path());
    ASSERT_TRUE(tap.ok());
    ChildProcess tool(folder.path() + "/Ombril_Yantel_CAN_IAP", {},
                      {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=virtual:" + bus.path(),
                       "CONTROLCAN_LIBRARY=" + std::string(FAILED_START_LIBRARY), "FAILED_START_PROBE=" + probe});

    // The failed start (its box on the error output), then the hidden
    // detection tick reads.
    ASSERT_TRUE(tap.CollectUntil([&](const auto&) { return Has(Lines(probe), "receive"); }, 60s))
        << "the hidden detection window reads the adapter";
    for (const CanFrameRecord& f : GetParam().unasked) ASSERT_TRUE(tap.Send(f));
    tap.CollectFor(3s);

    EXPECT_TRUE(tool.Running());
    const std::vector<std::string> lines = Lines(probe);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "start-failed"), 1);
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        if (line.rfind("shown ", 0) == 0) shown.push_back(line.substr(6));
    // The dialog stays for another attempt; nothing else is shown.
    EXPECT_EQ(shown, std::vector<std::string>{"connection::Form2 Form2"});
    EXPECT_TRUE(tap.frames.empty()) << tap.frames.size() << " frames, the first 0x" << std::hex
                                    << (tap.frames.empty() ? 0 : tap.frames[0].frame.Identifier);
}

INSTANTIATE_TEST_SUITE_P(
    Bus, EarlierHostProgram,
    ::testing::Values(Row{"Silent", {}},
                      Row{"UnaskedDriveConnectReply", {MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0x00, 0x0F, 64})}},
                      Row{"UnaskedCrConnectReply", {MakeDataFrame(0x347, {1, 1, 4, 0x12, 0x03, 0, 1, 40})}},
                      Row{"BothUnasked",
                          {MakeDataFrame(0x087, {29, 2, 27, 0x0A, 0x05, 0x00, 0x0F, 64}),
                           MakeDataFrame(0x347, {1, 1, 4, 0x12, 0x03, 0, 1, 40})}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
