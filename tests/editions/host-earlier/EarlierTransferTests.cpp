// The earlier build's setup write: no customer-id check, no write-mode pair,
// against the simulated machine with and without the drive asking for write
// mode.
#include <gtest/gtest.h>

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/link/protocol/EngineStates.h"
#include "tests/host_transfer/TransferFixture.h"

using namespace host;

namespace {

class EarlierProgram : public TransferTest {
protected:
    EarlierProgram() : TransferTest(host_earlier::EarlierHostBuild()) {}
    std::array<uint8_t, 256> image{};

    void SetUp() override
    {
        TransferTest::SetUp();
        image = MachineImage();
        for (int a : {0x10, 0x11, 0x7E, 0xF5}) image[size_t(a)] = uint8_t(image[size_t(a)] ^ 0x5A);
        // Another customer's id: the host communicator refuses such a file.
        image[0x2C] = uint8_t(image[0x2C] + 1);
        WriteAll(Path("changed.stu"), SetupText(image));
        values.ReplyCode = "80";
    }
    std::vector<uint8_t> MachineBytes() const
    {
        const auto& img = const_cast<sim::SimEngine&>(machine).HostSide().Drive().image;
        return {img.begin(), img.end()};
    }
};

TEST_F(EarlierProgram, AnotherCustomersFileIsWrittenWithoutTheWriteModePair)
{
    Command("write-mode-needed off");
    StartProgram("changed.stu");
    ASSERT_TRUE(RunUntilState(ST_CONNECTED));
    EXPECT_EQ(mainWindow.status, "Successful Sending of \r\nNew EEPROM Data\r\nLast Address line F0");
    EXPECT_EQ(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    // Sixteen three-frame lines and nothing else: no 0x001 before or after.
    std::vector<uint32_t> order;
    for (const SeenFrame& f : seen) order.push_back(f.id);
    std::vector<uint32_t> expected;
    for (int line = 0; line < 16; ++line) expected.insert(expected.end(), {0x00A, 0x009, 0x00E});
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(views.transfer.WriteModeOpen());
}

TEST_F(EarlierProgram, ADriveThatNeedsWriteModeStaysSilentAndTheWriteTimesOut)
{
    StartProgram("changed.stu");
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECT; }, 60'000));
    const size_t atTimeout = seen.size();
    timeline.RunFor(2'000);
    EXPECT_NE(MachineBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_TRUE(WriteModeRequests().empty());
    for (const SeenFrame& f : seen) EXPECT_NE(f.id, 0x001u);
    // After the time-out the connect state asks for the identity only.
    ASSERT_GT(seen.size(), atTimeout);
    for (size_t k = atTimeout; k < seen.size(); ++k) EXPECT_EQ(seen[k].id, 0x005u) << k;
}

}  // namespace
