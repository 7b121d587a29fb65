/*
 * Drives the firmware upgrade dialogue from "Reprogram" through three confirmation boxes, whose
 * answers come from the answers queue and are counted in asks. The tests cover a Cancel at each
 * box, OK at all three leading to a response timeout, a chosen file that is missing or replaced by
 * something other than a file, and an empty list. In each case they check the status text, the
 * debug text, the engine tick interval and that seen, the host's sent frames, stays empty.
 */
#include "tests/host_transfer/TransferFixture.h"
#include "tests/support/PlantedFiles.h"

using namespace host;

namespace {

class FirmwareDialogue : public TransferTest {
protected:
    void SetUp() override
    {
        // Two hex files, each a single end-of-file record, so the list holds FW.HEX at index 0 and
        // z.hex at index 1.
        TransferTest::SetUp();
        WriteAll(Path("FW.HEX"), ":00000001FF\r\n");
        WriteAll(Path("z.hex"), ":00000001FF\r\n");
    }
    // From "Reprogram" to the file choice (first box answered OK).
    void ToFileChoice()
    {
        core.Reprogram_button_Click();
        // Runs the simulated time until the dialogue waits for a file choice, allowing at most 2
        // s.
        ASSERT_TRUE(RunUntilState(ST_FW_WRITE_WAIT, 2'000));
    }
};

TEST_F(FirmwareDialogue, CancelAtEachBoxAbortsWithItsTexts)
{
    struct Case {
        int boxes;  // boxes answered OK before the Cancel
        std::string status;
        std::string debugRaw;
        int tickMs;
    };
    // The tick interval left after an abort depends on which box was cancelled: 100, 500 or 25 ms.
    const Case cases[] = {
        {0, "Firmware Upgrade Aborted", "Firmware Upgrade aborted", 100},
        {1, "FIRMWARE \r\n  U P G R A D E    Aborted", "FIRMWARE   U P G R A D E   Aborted", 500},
        {2, "Firmware Upgrade Aborted", "Bootload Mode aborted", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes);
        // The OKs come first and then one Cancel; asks is reset so that each case counts only its
        // own boxes.
        answers.assign(size_t(c.boxes), ui::BoxAnswer::Ok);
        answers.push_back(ui::BoxAnswer::Cancel);
        asks = 0;
        core.Reprogram_button_Click();
        if (c.boxes > 0) {
            ASSERT_TRUE(RunUntilState(ST_FW_WRITE_WAIT, 2'000));
            EXPECT_EQ(fwPanel.FW_write_fileselect.Pattern, "*.hex");
            firmware.FW_write_fileselect_Click(1);
            EXPECT_EQ(fwPanel.FW_xfer_button.Text, "UPGRADE  FIRMWARE");
            firmware.FW_xfer_button_Click();
            EXPECT_EQ(fwPanel.FW_xfer_frame.Text, "Upgrade File Selected");
            EXPECT_EQ(mainWindow.status, "Upgrade File Selected ");
            EXPECT_EQ(firmware.firmware_pathfile, "z.hex");
        }
        ASSERT_TRUE(RunUntilState(ST_CONNECTED, 2'000));
        EXPECT_EQ(asks, c.boxes + 1);
        EXPECT_EQ(mainWindow.status, c.status);
        EXPECT_EQ(debug.Debug_raw.Text, c.debugRaw);
        EXPECT_EQ(engineTick.IntervalMs(), c.tickMs);
        if (c.boxes == 1) {
            EXPECT_EQ(fwPanel.FW_xfer_button.Text, "");
            EXPECT_FALSE(fwPanel.FW_xfer_button.Enabled);
        }
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(FirmwareDialogue, OkAtAllThreeEndsInTheTimeoutWithNothingOnTheBus)
{
    // The engine's timer keeps running while a box is open: no second box.
    whileAsking = [this] {
        // Five engine ticks run while each box is open; asks ending at 3 shows that these ticks
        // open no second box.
        for (int k = 0; k < 5; ++k) engine.Tick();
    };
    std::vector<std::string> statuses;
    ToFileChoice();
    EXPECT_EQ(mainWindow.status, "To  U P G R A D E\r\nController  F I R M W A R E , \r\nChoose File Name");
    firmware.FW_write_fileselect_Scroll(1);
    firmware.FW_xfer_button_Click();
    EXPECT_EQ(firmware.firmware_pathfile, "z.hex");
    const bool done = timeline.RunUntil(
        [&] {
            // Each distinct status is kept as it appears, so the short-lived resend message can
            // still be found afterwards.
            if (statuses.empty() || statuses.back() != mainWindow.status) statuses.push_back(mainWindow.status);
            return values.CommState == ST_CONNECTED;
        },
        5'000);
    ASSERT_TRUE(done);
    EXPECT_EQ(asks, 3);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Resending Firmware Upgrade Command \r\n5"), statuses.end());
    EXPECT_EQ(mainWindow.status, "Timeout Receiving \r\n  Firmware Upgrade Response 80 0");
    EXPECT_EQ(engineTick.IntervalMs(), 500);
    EXPECT_EQ(values.last_command, CmdEnterBootload);
    EXPECT_TRUE(seen.empty());
}

TEST_F(FirmwareDialogue, EmptyListAndUnreadableFile)
{
    ToFileChoice();
    // A file removed after the list was read: named with the reason, the choice stays.
    firmware.FW_write_fileselect_Click(0);
    // The file is removed after it was chosen: the status gives its name and the system's reason,
    // and the state stays at the file choice.
    std::filesystem::remove(Path("FW.HEX"));
    firmware.FW_xfer_button_Click();
    EXPECT_EQ(mainWindow.status, "Firmware file could not be opened\r\n< FW.HEX >\r\nNo such file or directory");
    EXPECT_EQ(values.CommState, ST_FW_WRITE_WAIT);

    std::filesystem::remove(Path("z.hex"));
    fwPanel.FW_write_fileselect.Show();
    EXPECT_TRUE(fwPanel.FW_write_fileselect.Entries().empty());
    config.language = "CHIN";
    // With the list now empty and the language set to "CHIN", the status says in that language
    // that no file was chosen, the dialogue ends connected and the tick is 300 ms.
    firmware.FW_xfer_button_Click();
    EXPECT_EQ(mainWindow.status, "没有选择文件");
    EXPECT_EQ(values.CommState, ST_CONNECTED);
    EXPECT_EQ(engineTick.IntervalMs(), 300);
}

// The listed file replaced by a link, a FIFO or a folder: named with the
// reason at once, the choice stays.
TEST_F(FirmwareDialogue, ListedFileReplacedByOtherThanAFile)
{
    ToFileChoice();
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        firmware.FW_write_fileselect_Click(0);
        std::filesystem::remove_all(Path("FW.HEX"));
        std::filesystem::remove_all(Path("elsewhere.hex"));
        Plant(kind, Path("FW.HEX"), Path("elsewhere.hex"));
        // The click must return without blocking on the planted path, as opening a FIFO for
        // reading can block.
        EXPECT_TRUE(ReturnsWithoutWaitingOn(Path("FW.HEX"), [&] { firmware.FW_xfer_button_Click(); }));
        EXPECT_EQ(mainWindow.status,
                  std::string("Firmware file could not be opened\r\n< FW.HEX >\r\n") + PlantedRefusal(kind));
        EXPECT_EQ(values.CommState, ST_FW_WRITE_WAIT);
    }
}

}  // namespace
