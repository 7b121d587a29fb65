/*
 * Checks the connection layer without hardware: the byte layout of the frame and init records, how
 * an edition is chosen from the program name, how the program file name is found, and how
 * RunConnect walks open, init and start on a FakeAdapter. The shared ConnectionState and
 * DialogSettings are built fresh in each case, so cases do not affect one another. The last test
 * uses a real LibraryAdapter on a missing path, to show that a load failure comes back as an open
 * failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "connection/ConnectLogic.h"
#include "connection/Edition.h"
#include "connection/ProgramInfo.h"
#include "tests/support/TestSupport.h"

using namespace connection;

TEST(Records, SentFrameHasOnlyIdentifierLengthAndPayload)
{
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    // The identifier bytes 0x01 and 0x23 are stored low byte first at offsets 0 and 1, the length
    // 3 at offset 12 and the payload from offset 13; every other byte of the 24 must be zero.
    const CanFrameRecord r = MakeDataFrame(0, 0, 0x01, 0x23, data, 3);
    uint8_t bytes[24];
    std::memcpy(bytes, &r, 24);
    const uint8_t expected[24] = {0x23, 0x01, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                                  3,    0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 24));
}

TEST(Records, MaskOfAllOnesFillsBytesFourToSeven)
{
    CanInitRecord r;
    std::string message;
    connection::DialogSettings s;  // dialog defaults
    ASSERT_TRUE(connection::BuildInitRecord(s, r, message, false));
    uint8_t bytes[16];
    std::memcpy(bytes, &r, 16);
    // With the dialog defaults, bytes 4 to 7 hold the all-ones mask, byte 13 holds 0x01 and byte
    // 14 holds 0x1C. These match the BusTiming0 and BusTiming1 values checked in
    // CallsCarryTypeChannelAndRecord.
    const uint8_t expected[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0x01, 0x1C, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
}

TEST(Edition, TableEntryByLastFourCharactersElseTheDefault)
{
    // The entry with an empty suffix is the fallback for any name whose last four characters match
    // no other suffix.
    connection::EditionTable table(3);
    table[0].suffix = " DEV";
    table[0].connectWhileLoading = false;
    table[1].suffix = "";
    table[1].title = "default";
    table[2].suffix = " ENG";
    table[2].chineseTexts = false;
    const std::pair<const char*, const connection::Edition*> cases[] = {
        {"tool DEV", &table[0]}, {"tool ENG", &table[2]},  {"tool eng", &table[1]},  // case counts
        {" DEV", &table[0]},                                                         // four characters: compared whole
        {"DEV", &table[1]},  // shorter: compared whole, no match
        {"", &table[1]},         {"tool  DEV", &table[0]},
    };
    // "tool  DEV" ends in " DEV", so it picks table[0], because only the last four characters are
    // compared.
    for (const auto& [name, edition] : cases) EXPECT_EQ(edition, &connection::EditionFor(table, name)) << name;

    // A table without an entry for other names gives a default edition.
    const connection::EditionTable devOnly(table.begin(), table.begin() + 1);
    // devOnly has no empty-suffix entry, so EditionFor builds a default edition: empty suffix and
    // connectWhileLoading true.
    const connection::Edition& other = connection::EditionFor(devOnly, "tool");
    EXPECT_TRUE(other.suffix.empty());
    EXPECT_TRUE(other.connectWhileLoading);
}

TEST(Edition, FileNameStripsPathAndWindowsExtensionOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tools/ZQMT3120_Comunication_mode COM", "ZQMT3120_Comunication_mode COM"},
        {"./Florix Diagnostic Tool V1.7 DEV.exe", "Florix Diagnostic Tool V1.7 DEV"},
        {"tool V1.7", "tool V1.7"},
        {"a.EXE", "a"},
    };
    // Directories are stripped and ".exe" is removed in either case ("a.EXE" gives "a"), while
    // other dots such as "V1.7" are kept.
    for (const auto& [argv0, name] : cases) {
        connection::SetProgramInvocation(argv0);
        EXPECT_EQ(name, connection::ProgramFileName()) << argv0;
    }
}

TEST(HexText, ValuesThatDoNotFitAreRefusedBeforeOpening)
{
    struct Case {
        const char* field;
        // A pointer to member lets one loop put the bad text into a different field in each case.
        std::string connection::DialogSettings::*member;
        const char* text;
        const char* english;
    };
    // Acceptance and mask must fit in 32 bits and the timers in 8 bits, so each text here is one
    // digit too long or too large.
    const Case cases[] = {
        {"acceptance", &connection::DialogSettings::acceptance, "100000000", "Acceptance must be"},
        {"mask", &connection::DialogSettings::mask, "1FFFFFFFF", "Mask must be"},
        {"timer0", &connection::DialogSettings::timer0, "100", "Timer0 must be"},
        {"timer1", &connection::DialogSettings::timer1, "1FF", "Timer1 must be"},
    };
    for (const auto& c : cases) {
        FakeAdapter fake;
        connection::ConnectionState conn;
        conn.AdapterDeviceType = 4;
        connection::DialogSettings s;
        s.*(c.member) = c.text;
        const connection::ConnectResult r = connection::RunConnect(s, fake, conn);
        EXPECT_EQ(connection::ConnectOutcome::BadSetting, r.outcome) << c.field;
        // rfind with position 0 is a starts-with test: the message must begin with the English
        // field name.
        EXPECT_EQ(0u, r.message.rfind(c.english, 0)) << r.message;
        EXPECT_EQ("ERROR", r.title);
        // No adapter calls means the settings are checked before the device is opened.
        EXPECT_TRUE(fake.calls.empty()) << c.field;
    }
}

// open, init and start are the fake's results (1 succeeds, 0 fails); closes is how often the fake
// must see close.
struct FailureCase {
    int chinese;
    int open, init, start;
    connection::ConnectOutcome outcome;
    const char* message;
    const char* title;
    int closes;
};

TEST(Connect, EachFailedStepHasItsMessageAndTitle)
{
    // A failed open has nothing to release, so it has no close; a failed init or start closes
    // once; success closes nothing.
    const FailureCase cases[] = {
        {0, 0, 1, 1, connection::ConnectOutcome::OpenFailed, "Open Device Error", "ERROR", 0},
        {1, 0, 1, 1, connection::ConnectOutcome::OpenFailed, "打开设备错误", "错误提示", 0},
        {0, 1, 0, 1, connection::ConnectOutcome::InitFailed, "CAN Initialization error", "ERROR", 1},
        {1, 1, 0, 1, connection::ConnectOutcome::InitFailed, "初始化CAN错误", "错误提示", 1},
        {0, 1, 1, 0, connection::ConnectOutcome::StartFailed, "CAN Startup Error", "ERROR", 1},
        {1, 1, 1, 0, connection::ConnectOutcome::StartFailed, "启动CAN错误", "错误提示", 1},
        {0, 1, 1, 1, connection::ConnectOutcome::Started, "", "", 0},
    };
    for (const auto& c : cases) {
        FakeAdapter fake;
        fake.openResult = c.open;
        fake.initResult = c.init;
        fake.startResult = c.start;
        connection::ConnectionState conn;
        conn.AdapterDeviceType = 4;
        conn.ChineseTexts = int16_t(c.chinese);
        connection::DialogSettings s;
        s.channelEntry = 1;
        const connection::ConnectResult r = connection::RunConnect(s, fake, conn);
        EXPECT_EQ(c.outcome, r.outcome) << c.message;
        EXPECT_EQ(c.message, r.message);
        EXPECT_EQ(c.title, r.title);
        // An opened device that could not be started is released again.
        EXPECT_EQ(c.closes, fake.Count("close")) << c.message;
        // AdapterOpen becomes 1 only when every step succeeded.
        EXPECT_EQ(c.outcome == connection::ConnectOutcome::Started ? 1 : 0, conn.AdapterOpen) << c.message;
    }
}

TEST(Connect, CallsCarryTypeChannelAndRecord)
{
    FakeAdapter fake;
    connection::ConnectionState conn;
    conn.AdapterDeviceType = 4;
    connection::DialogSettings s;
    s.channelEntry = 1;
    s.acceptance = "80000000";
    s.timer1 = "1c";
    s.filterEntry = 2;
    s.modeEntry = 2;
    // The acceptance text is parsed as hex, and the lower-case "1c" is accepted.
    ASSERT_EQ(connection::ConnectOutcome::Started, connection::RunConnect(s, fake, conn).outcome);
    ASSERT_EQ(3u, fake.calls.size());
    EXPECT_EQ("open", fake.calls[0].name);
    EXPECT_EQ(4, fake.calls[0].type);
    EXPECT_EQ("init", fake.calls[1].name);
    // The channel entry goes unchanged to init, to start and to conn.AdapterChannel.
    EXPECT_EQ(1, fake.calls[1].channel);
    EXPECT_EQ("start", fake.calls[2].name);
    EXPECT_EQ(1, fake.calls[2].channel);
    EXPECT_EQ(1, conn.AdapterChannel);
    const CanInitRecord& r = fake.initRecords.at(0);
    EXPECT_EQ(0x80000000u, r.AcceptanceCode);
    EXPECT_EQ(0xFFFFFFFFu, r.AcceptanceMask);
    // Filter entry 2 becomes FilterMode 3, while mode entry 2 stays OperatingMode 2.
    EXPECT_EQ(3, r.FilterMode);
    EXPECT_EQ(0x01, r.BusTiming0);
    EXPECT_EQ(0x1C, r.BusTiming1);
    EXPECT_EQ(2, r.OperatingMode);
}

// While the adapter is open, RunConnect closes it and returns ClosedInstead without opening again.
TEST(Connect, OkWhileOpenOnlyCloses)
{
    FakeAdapter fake;
    connection::ConnectionState conn;
    conn.AdapterDeviceType = 4;
    conn.AdapterOpen = 1;
    EXPECT_EQ(connection::ConnectOutcome::ClosedInstead,
              connection::RunConnect(connection::DialogSettings{}, fake, conn).outcome);
    EXPECT_EQ(0, conn.AdapterOpen);
    ASSERT_EQ(1u, fake.calls.size());
    EXPECT_EQ("close", fake.calls[0].name);
}

TEST(Connect, MissingLibraryIsAnOpenFailureWithItsReason)
{
    connection::LibraryAdapter lib("/nonexistent/libControlCAN.so");
    connection::ConnectionState conn;
    conn.AdapterDeviceType = 4;
    const connection::ConnectResult r = connection::RunConnect(connection::DialogSettings{}, lib, conn);
    EXPECT_EQ(connection::ConnectOutcome::OpenFailed, r.outcome);
    EXPECT_EQ("Open Device Error", r.message);
    // The reason names the library path that failed to load, although the message is the same one
    // a failed open gives.
    EXPECT_NE(std::string::npos, r.reason.find("/nonexistent/libControlCAN.so")) << r.reason;
}
