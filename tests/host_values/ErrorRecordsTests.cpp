// Error texts, the hour meter's breakdown, the view's values and the error log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/link/ErrorRecords.h"
#include "host/link/RuntimeErrorStates.h"
#include "host/views/ErrorView.h"
#include "tests/host_values/BoxRecorder.h"
#include "tests/support/PlantedFiles.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

// Checks the host's error records: codes become texts from a fixed table, blank for unknown ones;
// four hex bytes become an hour-meter count of seconds, broken into years of 365 days, days,
// hours, minutes and seconds; the error view takes its newest mark from the position stored in
// buffer slot 8; and the error log's entry is built as CRLF lines and appended in a fresh folder
// per test, refused with a box when that place is no regular writable file.
TEST(ErrorTexts, TableAndUnknownCodes)
{
    EXPECT_EQ(ErrorTextTable().size(), 62u);
    EXPECT_EQ(ErrorTextOf(0x4E), "0x4E - Brush Short-Circuit Protection");
    EXPECT_EQ(ErrorTextOf(0x12), "0x12 - Bad Personality");
    EXPECT_EQ(ErrorTextOf(0xA2), "0xA2 - High Battery Protect");
    EXPECT_EQ(ErrorTextOf(0x33), "0x33 - Tra Solenoid didn't Close");
    // A code missing from the table, and zero, give a single space rather than an empty text.
    EXPECT_EQ(ErrorTextOf(0x13), " ");
    EXPECT_EQ(ErrorTextOf(0), " ");
    for (const ErrorTextRow& r : ErrorTextTable()) {
        char prefix[8];
        // prefix holds "0x4E - " and its terminator in 8 bytes; rfind at 0 is a starts-with test,
        // so each row's text must open with its own code in two upper-case hex digits.
        std::snprintf(prefix, sizeof prefix, "0x%02X - ", r.code);
        EXPECT_EQ(std::string(r.text).rfind(prefix, 0), 0u) << r.text;
    }
}

TEST(HourMeter, BytesAndBreakdown)
{
    struct Case {
        std::array<std::string, 4> bytes;
        uint32_t seconds;
        std::array<const char*, 5> texts;
    };
    // The bytes are hex, most significant first: 00 01 51 80 is 0x15180 = 86400 s, one day;
    // 0x05F5E100 = 100000000 s is 3 years of 365 days (94608000 s), then 62 days, 9 h, 46 min and
    // 40 s. A zero part reads "  0", others bare; empty bytes read as 0.
    const Case cases[] = {
        {{"0", "1", "51", "80"}, 86400, {"  0", "1", "  0", "  0", "  0"}},
        {{"5", "F5", "E1", "0"}, 100000000, {"3", "62", "9", "46", "40"}},
        {{"0", "0", "1", "5"}, 261, {"  0", "  0", "  0", "4", "21"}},
        {{"0", "0", "0", "3B"}, 59, {"  0", "  0", "  0", "  0", "59"}},
        {{"", "", "", ""}, 0, {"  0", "  0", "  0", "  0", "  0"}},
    };
    for (const Case& c : cases) {
        const uint32_t s = HourMetersFromBytes(c.bytes);
        EXPECT_EQ(s, c.seconds);
        const HourMeterParts p = BreakDownHourMeter(s);
        const uint32_t parts[] = {p.Years, p.Days, p.Hours, p.Minutes, p.Seconds};
        for (size_t k = 0; k < 5; ++k) EXPECT_EQ(HourMeterPartText(parts[k]), c.texts[k]) << s << " part " << k;
    }
}

TEST(ErrorViewFill, NewestMarkAndStoredPosition)
{
    struct Case {
        const char* position;
        const char* first;  // code of box 1
        int marked;
        const char* stored;
    };
    // Positions 1 to 8 in buffer[8] mark that box; 0, 9 or empty mark none and are stored back as
    // "0". A position on a box whose code has no text (13) marks none but stays stored.
    const Case cases[] = {{"3", "4E", 3, "3"}, {"8", "4E", 8, "8"}, {"1", "4E", 1, "1"}, {"1", "13", 0, "1"},
                          {"0", "4E", 0, "0"}, {"9", "4E", 0, "0"}, {"", "4E", 0, "0"}};
    for (const Case& c : cases) {
        std::array<std::string, 256> buffer{};
        buffer[0] = c.first;
        buffer[1] = "13";
        buffer[8] = c.position;
        std::array<std::string, 16> hours{};
        const ErrorViewFill fill = ErrorViewFillFrom(buffer, hours);
        EXPECT_EQ(fill.newestBox, c.marked) << c.position;
        EXPECT_EQ(buffer[8], c.stored) << c.position;
        EXPECT_EQ(fill.errorTexts[1], " ");
        EXPECT_EQ(fill.errorTexts[2], " ");  // empty reads as 0
    }
}

class ErrorLog : public ::testing::Test {
protected:
    fs::path dir;
    BoxRecorder boxes;
    ErrorHourMeterView view;

    void SetUp() override
    {
        // The process id and test name keep each test's folder apart, and one left from an earlier
        // run is removed first.
        dir = fs::temp_directory_path() / ("host_errorlog_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // One day on the meter, matching the part texts set below.
        view.HourMeters = 86400;
        view.Txt_Years.Text = "  0";
        view.Txt_Days.Text = "1";
        view.Txt_Hours.Text = "  0";
        view.Txt_Minutes.Text = "  0";
        view.Txt_Seconds.Text = "  0";
        view.Txt_error[0].box.Text = "0x4E - Brush Short-Circuit Protection";
        view.Txt_error[1].box.Text = " ";
    }
    void TearDown() override
    {
        // Write permission comes back first: the read-only case leaves the folder unwritable, and
        // remove_all would fail on it.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ErrorLog, EntryBytes)
{
    ErrorLogValues v;
    v.savedAt = "2026-12-12 21:05:09";
    v.hourMeters = 86400;
    v.years = "  0";
    v.days = "1";
    v.hours = v.minutes = v.seconds = "  0";
    v.errors[0] = "0x4E - Brush Short-Circuit Protection";
    v.errors[1] = " ";
    const std::string b74(74, ' ');
    // Every line ends in CRLF; the raw meter is hex without padding, and all eight error lines
    // appear, unset ones as empty quotes while " " is kept as it is.
    const std::string expected =
        "\"Date & Time Saved :\",\"2026-12-12 21:05:09\"\r\n"
        "\"" +
        b74 +
        "\"\r\n"
        "\"                    -- Hour Meters --\"\r\n"
        "\"Raw Hour Meter Values -> 0x15180\"\r\n"
        "\"  0Years 1Days   0Hours   0Minutes   0Seconds \"\r\n"
        "\"" +
        b74 +
        "\"\r\n"
        "\"                    -- Error Codes --                                     \"\r\n"
        "\"Error Code 1\",\"0x4E - Brush Short-Circuit Protection\"\r\n"
        "\"Error Code 2\",\" \"\r\n"
        "\"Error Code 3\",\"\"\r\n\"Error Code 4\",\"\"\r\n\"Error Code 5\",\"\"\r\n"
        "\"Error Code 6\",\"\"\r\n\"Error Code 7\",\"\"\r\n\"Error Code 8\",\"\"\r\n"
        "\"                        -- END --  \"\r\n"
        "\"" +
        std::string(74, '-') + "\"\r\n";
    EXPECT_EQ(ErrorLogEntry(v), expected);
    v.hourMeters = 0;
    EXPECT_NE(ErrorLogEntry(v).find("\"Raw Hour Meter Values -> 0x0\"\r\n"), std::string::npos);
}

TEST_F(ErrorLog, SavesAppendAndKeepWhatWasThere)
{
    const fs::path file = dir / "ErrorLog.log";
    // Bytes that are not ASCII and no final newline: the entries must follow them directly, with
    // nothing rewritten or inserted.
    const std::string before = "older entries\r\n\xE4\xB8\xAD no newline at the end";
    std::ofstream(file, std::ios::binary) << before;
    ASSERT_TRUE(CMD_Save_Click(view, dir.string(), false));
    // After clearing, the boxes save as empty texts.
    for (ColouredTextBox& b : view.Txt_error) b.box.Text.clear();
    ASSERT_TRUE(CMD_Save_Click(view, dir.string(), false));
    const std::string text = Read(file);
    ASSERT_EQ(text.compare(0, before.size(), before), 0);
    const std::string added = text.substr(before.size());
    size_t lines = 0;
    for (size_t p = added.find("\r\n"); p != std::string::npos; p = added.find("\r\n", p + 2)) ++lines;
    // Each entry is 17 lines (six for the date and the meter, the error heading, 8 error lines,
    // END and the dashes), so two saves add 34.
    EXPECT_EQ(lines, 34u);
    EXPECT_NE(added.find("\"Error Code 1\",\"0x4E - Brush Short-Circuit Protection\""), std::string::npos);
    // The cleared boxes save as empty texts, not as the blank " ".
    EXPECT_NE(added.find("\"Error Code 1\",\"\"\r\n"), std::string::npos);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A link, a dangling link, a FIFO or a folder in the log's place: the save is
// refused at once with the box naming the file, and nothing is followed or
// made.
TEST_F(ErrorLog, OnlyARegularFileIsAppendedTo)
{
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        const fs::path path = dir / "ErrorLog.log", target = dir / "elsewhere.log";
        // Both paths are cleared so each kind starts with nothing left from the previous one.
        fs::remove_all(path);
        fs::remove_all(target);
        Plant(kind, path.string(), target.string());
        boxes.boxes.clear();
        bool saved = true;
        // The save must return without waiting on the path: opening a FIFO for writing blocks
        // until it has a reader.
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path.string(), [&] { saved = CMD_Save_Click(view, dir.string(), false); }));
        EXPECT_FALSE(saved);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Error log not saved");
        EXPECT_NE(boxes.boxes[0].text.find(path.string()), std::string::npos);
        ExpectPlantedUntouched(kind, path.string(), target.string());
    }
}

TEST_F(ErrorLog, UnwritableLogIsReportedAndNothingChanges)
{
    // A directory in the file's place.
    fs::create_directory(dir / "ErrorLog.log");
    EXPECT_FALSE(CMD_Save_Click(view, dir.string(), false));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error log not saved");
    EXPECT_NE(boxes.boxes[0].text.find((dir / "ErrorLog.log").string()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "ErrorLog.log"));
    EXPECT_EQ(view.Txt_Days.Text, "1");
    fs::remove(dir / "ErrorLog.log");

    // A folder that is not there is not made.
    boxes.boxes.clear();
    // A missing folder fails with one box and is not created.
    EXPECT_FALSE(CMD_Save_Click(view, (dir / "missing").string(), false));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A read-only folder (the superuser writes anyway: nothing to test there).
    if (::geteuid() == 0) GTEST_SKIP() << "running as root";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    boxes.boxes.clear();
    // With the last argument true the box title comes out in Chinese.
    EXPECT_FALSE(CMD_Save_Click(view, dir.string(), true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "错误记录未保存");
    EXPECT_FALSE(fs::exists(dir / "ErrorLog.log"));
}

}  // namespace
