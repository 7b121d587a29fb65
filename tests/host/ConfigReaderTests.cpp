/*
 * Tests ReadConfigDatabase and LoadConfigTables, which read the configuration database into
 * ConfigValues. That covers the language, the access level, parameter definitions found by number
 * and runtime definitions indexed by item number. It also tests FixedWidthText, ConfigErrorText
 * and ConfigDatabasePath. Every refusal must carry a problem text and a ParamCount of zero, so
 * nothing is half-loaded. The earlier tests use fixture files, including damaged and
 * locale-sensitive copies. The later ones build JetFile tables in memory to reach bad contents no
 * fixture holds, and pass them straight to LoadConfigTables.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "connection/ProgramInfo.h"
#include "host/link/ConfigReader.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using host::ConfigReadResult;
using host::ConfigValues;
using host::JetCell;
using host::JetFile;
using host::JetTable;

namespace {

std::string Fixture(const std::string& name)
{
    return FixtureFolder(FIXTURE_DIR) + "/" + name;
}

// Only the first ParamCount slots are loaded. They hold the numbers in the order their rows were
// read, with duplicates kept.
std::vector<int32_t> ParamNumbers(const ConfigValues& v)
{
    return {v.ParamNumbers.begin(), v.ParamNumbers.begin() + v.ParamCount};
}
// Same as ParamNumbers, bounded by RuntimeCount.
std::vector<int32_t> RuntimeNumbers(const ConfigValues& v)
{
    return {v.RuntimeNumbers.begin(), v.RuntimeNumbers.begin() + v.RuntimeCount};
}
// Builds expected fixed-width fields. For example, Padded("安", 6) is 7 characters, the unit width,
// and an 8-character name plus 13 blanks is 21, the name width.
std::string Padded(const std::string& text, int blanks)
{
    return text + std::string(std::size_t(blanks), ' ');
}

// Find returns nullptr for an unknown number. The test records a failure and returns a shared
// default record, so callers can keep comparing fields without dereferencing null.
const host::ParamRecord& Def(const ConfigValues& v, int number)
{
    const host::ParamRecord* def = v.ParamDefs.Find(number);
    EXPECT_NE(def, nullptr) << number;
    static const host::ParamRecord none;
    return def ? *def : none;
}

// Default options read the Runtime table; MissingRuntimeTable shows the default refuses a database
// that has none.
ConfigReadResult Load(const std::string& fixture, host::ConfigReadOptions options = {})
{
    return host::ReadConfigDatabase(Fixture(fixture), options);
}

// Whole bytes of the sample database, used to make damaged copies.
std::string SampleBytes()
{
    std::ifstream in(Fixture("config.mdb"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectRefused(const ConfigReadResult& r, const std::string& problem)
{
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem, problem);
    // A refusal must leave ParamCount at zero, not at however many rows were read before the
    // problem.
    EXPECT_EQ(r.values.ParamCount, 0);  // nothing half-loaded
}

}  // namespace

// Widths count characters, not UTF-8 bytes. "转/分" is 3 characters and gets 4 blanks to reach 7.
// "安培小时(Ah)" is 8 characters and loses ")". An empty text becomes 7 blanks.
TEST(ConfigReader, FixedWidthCountsCharacters)
{
    struct Case {
        const char* text;
        int width;
        const char* fixed;
    } cases[] = {
        {"转/分", 7, "转/分    "},  {"安培小时(Ah)", 7, "安培小时(Ah"},
        {"°C", 7, "°C     "},       {"", 7, "       "},
        {"litres/h", 7, "litres/"}, {"Maximum Traction Current", 21, "Maximum Traction Curr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::FixedWidthText(c.text, c.width), c.fixed);
    }
}

TEST(ConfigReader, SampleDatabase)
{
    ConfigReadResult r = Load("config.mdb");
    ASSERT_TRUE(r.ok) << r.problem;
    const ConfigValues& v = r.values;
    EXPECT_EQ(v.LanguageSetting, "CHIN");
    EXPECT_EQ(v.AccessLevel, "2");
    std::vector<int32_t> expected;
    // 41 numbers from 1 to 41, plus 176 to 181 and 500, make the 48 parameters the other tests
    // expect.
    for (int n = 1; n <= 41; ++n) expected.push_back(n);
    for (int n : {176, 177, 178, 179, 180, 181, 500}) expected.push_back(n);
    EXPECT_EQ(ParamNumbers(v), expected);
    EXPECT_EQ(Def(v, 12).ParamName, Padded("刷盘电机最大电流", 13));
    EXPECT_EQ(Def(v, 12).ParamUnit, Padded("安", 6));
    EXPECT_EQ(Def(v, 12).DbMin, 5);
    EXPECT_EQ(Def(v, 12).DbMax, 60);
    std::vector<int32_t> runtime;
    for (int n = 0; n <= 25; ++n) runtime.push_back(n);
    EXPECT_EQ(RuntimeNumbers(v), runtime);
    // RuntimeDefs is indexed by item number directly, not by row position.
    EXPECT_EQ(v.RuntimeDefs[10].ParamUnit, Padded("°C", 5));
    EXPECT_EQ(v.RuntimeHexFlags[18], 2);
}

TEST(ConfigReader, EnglishDatabaseCutsNamesToTwentyOneCharacters)
{
    ConfigReadResult r = Load("config-english.mdb");
    ASSERT_TRUE(r.ok) << r.problem;
    const ConfigValues& v = r.values;
    EXPECT_EQ(v.LanguageSetting, "ENG");
    EXPECT_EQ(v.AccessLevel, "0");
    EXPECT_EQ(v.ParamCount, 48);
    // "Maximum Traction Current" is 24 characters and is cut to 21. The cut keeps a trailing blank
    // where one falls, as with Def 13.
    EXPECT_EQ(Def(v, 11).ParamName, "Maximum Traction Curr");
    EXPECT_EQ(Def(v, 12).ParamName, "Maximum Brush Motor C");
    EXPECT_EQ(Def(v, 13).ParamName, "Maximum Vacuum Motor ");
    EXPECT_EQ(v.RuntimeDefs[2].ParamName, "Traction Motor Curren");
    EXPECT_EQ(v.RuntimeDefs[10].ParamName, "Controller Temperatur");
    int hidden = 0;
    // Only a HideMark of exactly "Y" counts as hidden here.
    for (int32_t n : ParamNumbers(v)) hidden += Def(v, n).HideMark == "Y";
    EXPECT_EQ(hidden, 10);
}

// The databases made from another by changing the stored access level load
// that level and, apart from it, what their source loads.
TEST(ConfigReader, DatabasesOfAnotherAccessLevelLoadAsTheirSource)
{
    struct Case {
        const char* file;
        const char* source;
        const char* level;
    } cases[] = {{"config-generic.mdb", "config-english.mdb", "1"}, {"config-production.mdb", "config.mdb", "3"}};
    // Compares every loaded field of a definition except the access level, which is the field the
    // databases differ in.
    const auto same = [](const host::ParamRecord& a, const host::ParamRecord& b) {
        return a.ParamName == b.ParamName && a.ParamUnit == b.ParamUnit && a.HideMark == b.HideMark &&
               a.DbMin == b.DbMin && a.DbMax == b.DbMax;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConfigReadResult r = Load(c.file), from = Load(c.source);
        ASSERT_TRUE(r.ok) << r.problem;
        ASSERT_TRUE(from.ok) << from.problem;
        const ConfigValues &v = r.values, &u = from.values;
        EXPECT_EQ(v.AccessLevel, c.level);
        // Checks the source really has another level, so a match with the expected level cannot
        // come from the source.
        EXPECT_NE(u.AccessLevel, c.level);
        EXPECT_EQ(v.LanguageSetting, u.LanguageSetting);
        ASSERT_EQ(ParamNumbers(v), ParamNumbers(u));
        for (int32_t n : ParamNumbers(v)) EXPECT_TRUE(same(Def(v, n), Def(u, n))) << n;
        ASSERT_EQ(RuntimeNumbers(v), RuntimeNumbers(u));
        for (int32_t n : RuntimeNumbers(v)) {
            EXPECT_TRUE(same(v.RuntimeDefs[size_t(n)], u.RuntimeDefs[size_t(n)])) << n;
            EXPECT_EQ(v.RuntimeDivisors[size_t(n)], u.RuntimeDivisors[size_t(n)]) << n;
            EXPECT_EQ(v.RuntimeHexFlags[size_t(n)], u.RuntimeHexFlags[size_t(n)]) << n;
        }
    }
}

TEST(ConfigReader, EdgeDatabase)
{
    ConfigReadResult r = Load("config-edge.mdb");
    ASSERT_TRUE(r.ok) << r.problem;
    const ConfigValues& v = r.values;
    // Only the first Config row counts.
    EXPECT_EQ(v.LanguageSetting, "CHIN");
    EXPECT_EQ(v.AccessLevel, "4");
    // Row 10's lower-case "v" is selected, as the database's own comparison
    // selects it; "N" and NULL rows are not.
    EXPECT_EQ(ParamNumbers(v),
              (std::vector<int32_t>{30, 1, 12, 8, 46, 20, 20, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 500, 59}));
    // Find gives a record for 47 even though no selected row has it: a number in range with no
    // selected row has an empty name.
    EXPECT_EQ(v.ParamDefs.Find(47)->ParamName, "");

    struct Case {
        int number;
        std::string name, unit, hide;
        int32_t min, max;
    } cases[] = {
        {1, Padded("最大前进速度", 15), Padded("%", 6), "N", 0, 100},
        {8, Padded("电机转速限制", 15), Padded("转/分", 4), "N", 0, 6000},
        {46, Padded("电池容量", 17), "安培小时(Ah", "N", 20, 1000},
        {20, Padded("节能模式限速", 15), Padded("%", 6), "N", 20, 100},  // the later row wins
        {49, Padded("小写v行", 17), Padded("-", 6), "N", 0, 1},
        {50, Padded("隐藏标记小写y", 14), Padded("-", 6), "y", 0, 1},
        {51, Padded("隐藏标记Y加空格", 13), Padded("-", 6), "Y ", 0, 1},
        {52, Padded("隐藏标记空串", 15), Padded("-", 6), "", 0, 1},
        {53, Padded("隐藏标记大写Y", 14), Padded("-", 6), "Y", 0, 1},
        {54, Padded("半数限值偶", 16), Padded("-", 6), "N", 12, 14},
        {55, Padded("半数限值负", 16), Padded("-", 6), "N", -2, 2},
        {56, Padded("32位极值", 16), Padded("-", 6), "N", INT32_MIN, INT32_MAX},
        {57, "刷盘电机过流保护延时时间设定值（仅用于双刷", Padded("毫秒", 5), "N", 0, 5000},
        {58, Padded("水泵\"增压\",时间", 12), Padded("秒", 6), "N", 0, 10},
        {500, Padded("最大编号", 17), Padded("-", 6), "N", 0, 65535},
        {59, Padded("空单位", 18), Padded("", 7), "N", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const host::ParamRecord& d = Def(v, c.number);
        EXPECT_EQ(d.ParamName, c.name);
        EXPECT_EQ(d.ParamUnit, c.unit);
        EXPECT_EQ(d.HideMark, c.hide);
        EXPECT_EQ(d.DbMin, c.min);
        EXPECT_EQ(d.DbMax, c.max);
    }

    // Runtime items also keep row order and duplicates. Item 7 appears twice, and its second row
    // supplies the definition checked below.
    EXPECT_EQ(RuntimeNumbers(v), (std::vector<int32_t>{300, 0, 500, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    struct RuntimeCase {
        int item;
        std::string name, unit;
        int32_t divisor, format;
    } runtime[] = {
        {0, Padded("零号项", 18), Padded("V", 6), 1, 1},     {300, Padded("乱序项", 18), Padded("-", 6), 1, 1},
        {500, Padded("五百号项", 17), Padded("-", 6), 1, 1}, {7, Padded("重复新行", 17), Padded("A", 6), 100, 0},
        {8, Padded("除数12.5", 15), Padded("-", 6), 12, 1},  {9, Padded("除数13.5", 15), Padded("-", 6), 14, 1},
        {10, Padded("除数为零", 17), Padded("-", 6), 0, 1},  {11, Padded("十六进制2", 16), Padded("-", 6), 1, 2},
        {12, Padded("十六进制3", 16), Padded("-", 6), 1, 3}, {13, Padded("格式代码4", 16), Padded("-", 6), 1, 4},
        {14, Padded("空单位", 18), Padded("", 7), 1, 1},     {15, Padded("长单位", 18), "litres/", 10, 1},
    };
    for (const auto& c : runtime) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(v.RuntimeDefs[std::size_t(c.item)].ParamName, c.name);
        EXPECT_EQ(v.RuntimeDefs[std::size_t(c.item)].ParamUnit, c.unit);
        EXPECT_EQ(v.RuntimeDivisors[std::size_t(c.item)], c.divisor);
        EXPECT_EQ(v.RuntimeHexFlags[std::size_t(c.item)], c.format);
    }
}

// Checks that Find matches definitions by exact number, with no rounding, range mapping or
// fallback to a nearby number.
TEST(ConfigReader, DefinitionsAreFoundByNumberOnly)
{
    ConfigReadResult r = Load("config-edge.mdb");
    ASSERT_TRUE(r.ok) << r.problem;
    // Outside 1 to 500, only the four lock-code numbers give a record; their neighbours, such as
    // 1069, 1071 and 1101, give none.
    for (int32_t outside : {0, -1, 501, 1069, 1071, 1101, INT32_MIN, INT32_MAX})
        EXPECT_EQ(r.values.ParamDefs.Find(outside), nullptr);
    // The lock-code characters have definitions of their own: blank name and
    // unit, no database limits.
    for (int32_t lock : {1070, 1080, 1090, 1100}) {
        const host::ParamRecord* def = r.values.ParamDefs.Find(lock);
        ASSERT_NE(def, nullptr) << lock;
        EXPECT_EQ(def->ParamName, std::string(21, ' '));
        EXPECT_EQ(def->ParamUnit, std::string(7, ' '));
        EXPECT_EQ(def->DbMax, 0);
        EXPECT_EQ(def->DbMin, 0);
        // Each lock record is distinct from the next lock number's record, with 1100 compared
        // against 1070.
        EXPECT_NE(def, r.values.ParamDefs.Find(lock == 1100 ? 1070 : lock + 10));
    }
    // Number 1 and number 2 are different definitions: no neighbour's name.
    EXPECT_EQ(r.values.ParamDefs.Find(1)->ParamName, Padded("最大前进速度", 15));
    EXPECT_EQ(r.values.ParamDefs.Find(2)->ParamName, "");
}

TEST(ConfigReader, MissingRuntimeTable)
{
    ExpectRefused(Load("config-no-runtime.mdb"), "Table Runtime is missing");

    // With readRuntime false the same database loads. The level and parameters are read, and
    // RuntimeCount stays 0.
    ConfigReadResult earlier = Load("config-no-runtime.mdb", {.readRuntime = false});
    ASSERT_TRUE(earlier.ok) << earlier.problem;
    EXPECT_EQ(earlier.values.LanguageSetting, "chin");
    // Chinese() is false for the lower-case "chin" kept as stored, so English names load. "Max
    // Forward Speed" is 17 characters, plus 4 blanks to make 21.
    EXPECT_FALSE(earlier.values.Chinese());
    EXPECT_EQ(earlier.values.AccessLevel, "1");
    EXPECT_EQ(earlier.values.ParamCount, 48);
    EXPECT_EQ(earlier.values.RuntimeCount, 0);
    EXPECT_EQ(Def(earlier.values, 1).ParamName, Padded("Max Forward Speed", 4));
}

TEST(ConfigReader, NullInReadColumnStopsTheLoad)
{
    ConfigReadResult r = Load("config-bad-null.mdb");
    ExpectRefused(r, "Table Parameter, row 33, column 9 (Max_Value): empty value");
    // ConfigErrorText joins the heading, the path and the problem with CRLF, the same text the
    // window's error box shows.
    EXPECT_EQ(
        host::ConfigErrorText("/x/config.mdb", r.problem),
        "Configuration database error\r\n/x/config.mdb\r\nTable Parameter, row 33, column 9 (Max_Value): empty value");
}

// Files that are not a readable database: a clear problem, no crash.
TEST(ConfigReader, UnreadableFiles)
{
    TempDir dir;
    const std::string sample = SampleBytes();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.path() + "/" + name, std::ios::binary) << bytes;
        return dir.path() + "/" + name;
    };
    std::string zeroPage2 = sample;
    // Zeroes the third 4096-byte page, bytes 8192 to 12287.
    std::fill(zeroPage2.begin() + 2 * 4096, zeroPage2.begin() + 3 * 4096, '\0');
    struct Case {
        std::string path;
        std::string problem;
    } cases[] = {
        {dir.path() + "/absent.mdb", "The file does not exist"},
        {write("empty.mdb", ""), "The file is empty"},
        {write("text.mdb", "ID,Language,Access_Level\n1,\"CHIN\",\"2\"\n"), "The file is not an Access database"},
        {write("cut.mdb", sample.substr(0, 8192)),
         "The file is incomplete (too short or not a whole number of database pages)"},
        {write("odd.mdb", sample.substr(0, 20000)),
         "The file is incomplete (too short or not a whole number of database pages)"},
        {write("zero2.mdb", zeroPage2), "The list of tables cannot be read (the file is damaged)"},
        {dir.path(), "It is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectRefused(host::ReadConfigDatabase(c.path), c.problem);
    }
}

// Every page of the sample zero-filled in turn: the read either works or
// names a problem; it never crashes or loads half.
TEST(ConfigReader, ZeroFilledPagesNeverCrash)
{
    TempDir dir;
    const std::string sample = SampleBytes();
    int refused = 0;
    // One pass per whole 4096-byte page, each starting from an undamaged copy.
    for (std::size_t page = 0; page < sample.size() / 4096; ++page) {
        std::string bytes = sample;
        std::fill(bytes.begin() + std::ptrdiff_t(page * 4096), bytes.begin() + std::ptrdiff_t((page + 1) * 4096), '\0');
        std::string path = dir.path() + "/config.mdb";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        ConfigReadResult r = host::ReadConfigDatabase(path);
        if (!r.ok) {
            ++refused;
            EXPECT_FALSE(r.problem.empty()) << page;
        } else {
            // A read that succeeds despite a zeroed page must still give all 48 parameters.
            EXPECT_EQ(r.values.ParamCount, 48) << page;
        }
    }
    // More than three pages must matter, so the read is shown to check the data rather than load
    // blindly.
    EXPECT_GT(refused, 3);
}

TEST(ConfigReader, LockFileBesideIsNoReasonToRefuse)
{
    TempDir dir;
    fs::copy_file(Fixture("config.mdb"), dir.path() + "/config.mdb");
    // A lock file next to the database must not make the read refuse.
    std::ofstream(dir.path() + "/config.ldb") << "locked by another program";
    ConfigReadResult r = host::ReadConfigDatabase(host::ConfigDatabasePath(dir.path()));
    EXPECT_TRUE(r.ok) << r.problem;
}

// However the program was started, the database's path (the one the error box
// names) is its folder and the file's name with one slash between.
TEST(ConfigReader, DatabaseBesideTheProgramIsNamedWithOneSlash)
{
    TempDir dir;
    fs::create_directory(dir.path() + "/sub");
    const fs::path cwd = fs::current_path();
    // Relative invocations are resolved against the current folder, so it is moved into the
    // temporary folder for the loop and restored afterwards.
    fs::current_path(dir.path());
    ProgramHarness program;  // the folder the program's start gives, none set by a test
    const std::string beside = dir.path() + "/config.mdb";
    const struct {
        std::string argv0;
        std::string path;
    } cases[] = {
        {dir.path() + "/VELKOR_HOST_CAN", beside},
        {dir.path() + "/./VELKOR_HOST_CAN", beside},
        {dir.path() + "/sub/../VELKOR_HOST_CAN", beside},
        {"./VELKOR_HOST_CAN", beside},
        {"sub/../VELKOR_HOST_CAN", beside},
        {"/VELKOR_HOST_CAN", "/config.mdb"},
    };
    for (const auto& c : cases) {
        connection::SetProgramInvocation(c.argv0);
        EXPECT_EQ(c.path, host::ConfigDatabasePath(connection::ProgramFolder())) << c.argv0;
    }
    // Clears the invocation so later tests get no folder from this one.
    connection::SetProgramInvocation("");
    fs::current_path(cwd);
}

TEST(ConfigReader, FileWithoutReadPermission)
{
    TempDir dir;
    std::string path = dir.path() + "/config.mdb";
    fs::copy_file(Fixture("config.mdb"), path);
    chmod(path.c_str(), 0);
    // Skipped when the file can still be read with no permissions, as for root.
    if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "running as a user that reads any file (root)";
    ExpectRefused(host::ReadConfigDatabase(path), "The file cannot be read: Permission denied");
}

// Numbers read the same whatever the process's numeric locale.
TEST(ConfigReader, CommaLocaleChangesNothing)
{
    ConfigReadResult plain = Load("config-edge.mdb");
    ASSERT_TRUE(plain.ok);
    const char* saved = std::getenv("LOCPATH");
    std::string savedLocpath = saved ? saved : "";
    TempDir localeDir;
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    // Tries installed comma locales first. Failing that, it builds de_DE into the temporary folder
    // with localedef and points LOCPATH at it.
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    if (!chosen &&
        std::system(("localedef -i de_DE -f UTF-8 " + localeDir.path() + "/de_DE.UTF-8 >/dev/null 2>&1").c_str()) ==
            0) {
        setenv("LOCPATH", localeDir.path().c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8")) chosen = "de_DE.UTF-8";
    }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed, and none can be built";
    char buf[16];
    // Confirms that the chosen locale really formats 12.5 with a comma before trusting the
    // comparison.
    std::snprintf(buf, sizeof buf, "%.1f", 12.5);
    EXPECT_STREQ(buf, "12,5") << "the locale " << chosen << " has no decimal comma";
    ConfigReadResult comma = Load("config-edge.mdb");
    // The locale and LOCPATH are restored before any ASSERT can return early, so a failure never
    // leaves the process in the comma locale.
    std::setlocale(LC_ALL, "C");
    if (saved)
        setenv("LOCPATH", savedLocpath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    ASSERT_TRUE(comma.ok) << comma.problem;
    EXPECT_EQ(ParamNumbers(comma.values), ParamNumbers(plain.values));
    for (int32_t n : ParamNumbers(plain.values)) {
        EXPECT_EQ(Def(comma.values, n).DbMin, Def(plain.values, n).DbMin) << n;
        EXPECT_EQ(Def(comma.values, n).DbMax, Def(plain.values, n).DbMax) << n;
    }
    EXPECT_EQ(comma.values.RuntimeDivisors, plain.values.RuntimeDivisors);
    // The comma read gives the same divisors as the plain read, shown here for items 8 and 9.
    EXPECT_EQ(comma.values.RuntimeDivisors[8], 12);
    EXPECT_EQ(comma.values.RuntimeDivisors[9], 14);
}

// Bad contents no fixture file holds, handed in as tables.
namespace {

JetCell T(const std::string& text)
{
    return {JetCell::Kind::Text, text, 0, 0};
}
JetCell I(int64_t value)
{
    return {JetCell::Kind::Integer, "", value, 0};
}
JetCell R(double value)
{
    return {JetCell::Kind::Real, "", 0, value};
}
JetCell Null()
{
    // A default JetCell stands for a NULL cell.
    return {};
}

JetTable Table(std::vector<std::string> names, std::vector<std::vector<JetCell>> rows)
{
    JetTable t;
    // Every column gets the type name "Text"; the Yes/No case below changes one of them.
    for (auto& n : names) t.columns.push_back({n, "Text"});
    t.rows = std::move(rows);
    return t;
}

// Ten cells in kParamColumns order: the number at column 1, the filter at 7, and the limits at 8
// and 9. The default filter "V" selects the row.
std::vector<JetCell> ParamRow(JetCell number, JetCell filter = T("V"), JetCell min = I(0), JetCell max = I(10))
{
    return {I(1), number, T("Name"), T("名称"), T("N"), T("u"), T("单位"), filter, min, max};
}
// Ten cells in kRuntimeColumns order, with the item at column 0 and the divisor at 5.
std::vector<JetCell> RuntimeRow(JetCell item, JetCell divisor = I(1))
{
    return {item, T("Item"), T("项"), Null(), Null(), divisor, Null(), Null(), T("V"), I(1)};
}

const std::vector<std::string> kParamColumns = {"ID",       "Param_No", "Name_Eng",    "Name_Chn",  "Hide",
                                                "Unit_Eng", "Unit_Chn", "Open_To_Eng", "Min_Value", "Max_Value"};
const std::vector<std::string> kRuntimeColumns = {"Item_No", "Name_Eng", "Name_Chn", "Raw_Min", "Raw_Max",
                                                  "Divisor", "Decimals", "Remark",   "Unit",    "Display_Format"};

// Defaults give one runtime item 0 and one Config row with ENG and level 2. ok is set, so
// LoadConfigTables treats the tables as read.
JetFile Database(std::vector<std::vector<JetCell>> params,
                 std::vector<std::vector<JetCell>> runtime = {RuntimeRow(I(0))},
                 std::vector<std::vector<JetCell>> config = {{I(1), T("ENG"), T("2")}})
{
    JetFile f;
    f.ok = true;
    f.tables["Config"] = Table({"ID", "Language", "Access_Level"}, std::move(config));
    f.tables["Parameter"] = Table(kParamColumns, std::move(params));
    f.tables["Runtime"] = Table(kRuntimeColumns, std::move(runtime));
    return f;
}

}  // namespace

TEST(ConfigReader, BadContents)
{
    // 502 rows with the default filter: one more selected row than the 501 allowed. The runtime
    // copy likewise has one more row than its limit.
    std::vector<std::vector<JetCell>> tooMany(502, ParamRow(I(5)));
    std::vector<std::vector<JetCell>> runtimeTooMany(502, RuntimeRow(I(5)));
    JetFile noFilter = Database({ParamRow(I(1))});
    // Renaming column 7 shows the filter column is found by name, not by position.
    noFilter.tables["Parameter"].columns[7].name = "Open";
    JetFile shortParameter = Database({ParamRow(I(1))});
    // Dropping Max_Value from both the columns and every row leaves 9 columns, so position 9 is
    // missing.
    shortParameter.tables["Parameter"].columns.pop_back();
    for (auto& row : shortParameter.tables["Parameter"].rows) row.pop_back();
    JetFile noConfig = Database({ParamRow(I(1))});
    noConfig.tables.erase("Config");
    JetFile yesNo = Database({ParamRow(I(1))});
    yesNo.tables["Parameter"].columns[8].typeName = "Yes/No";
    yesNo.tables["Parameter"].rows[0][8] = JetCell{JetCell::Kind::Unsupported, "", 0, 0};

    struct Case {
        const char* what;
        JetFile file;
        std::string problem;
    } cases[] = {
        {"config table missing", noConfig, "Table Config is missing"},
        {"missing column position", shortParameter, "Table Parameter has no column 9 (it has 9 columns)"},
        {"no filter column", noFilter, "Table Parameter has no column Open_To_Eng"},
        {"empty Config", Database({ParamRow(I(1))}, {RuntimeRow(I(0))}, {}), "Table Config has no rows"},
        {"NULL language", Database({ParamRow(I(1))}, {RuntimeRow(I(0))}, {{I(1), Null(), T("2")}}),
         "Table Config, row 1, column 1 (Language): empty value"},
        {"no selected row", Database({ParamRow(I(1), T("N")), ParamRow(I(2), Null())}),
         "Table Parameter has no row with Open_To_Eng V"},
        {"empty Runtime", Database({ParamRow(I(1))}, {}), "Table Runtime has no rows"},
        {"number is abc", Database({ParamRow(I(1)), ParamRow(I(2), T("V"), T("abc"))}),
         "Table Parameter, row 2, column 8 (Min_Value): not a number: \"abc\""},
        {"decimal comma", Database({ParamRow(I(1), T("V"), T("12,5"))}),
         "Table Parameter, row 1, column 8 (Min_Value): not a number: \"12,5\""},
        {"blank number text", Database({ParamRow(I(1), T("V"), T("  "))}),
         "Table Parameter, row 1, column 8 (Min_Value): empty value"},
        {"parameter 0", Database({ParamRow(I(0))}),
         "Table Parameter, row 1, column 1 (Param_No): parameter number outside 1 to 500: \"0\""},
        {"parameter 501", Database({ParamRow(T("501"))}),
         "Table Parameter, row 1, column 1 (Param_No): parameter number outside 1 to 500: \"501\""},
        {"runtime -1", Database({ParamRow(I(1))}, {RuntimeRow(I(-1))}),
         "Table Runtime, row 1, column 0 (Item_No): runtime item number outside 0 to 500: \"-1\""},
        {"runtime 501", Database({ParamRow(I(1))}, {RuntimeRow(I(0)), RuntimeRow(I(501))}),
         "Table Runtime, row 2, column 0 (Item_No): runtime item number outside 0 to 500: \"501\""},
        {"limit above 32 bits", Database({ParamRow(I(1), T("V"), I(0), T("3000000000"))}),
         "Table Parameter, row 1, column 9 (Max_Value): outside the 32-bit range: \"3000000000\""},
        {"divisor above 32 bits", Database({ParamRow(I(1))}, {RuntimeRow(I(0), R(2147483647.5))}),
         "Table Runtime, row 1, column 5 (Divisor): outside the 32-bit range: \"2147483647.5\""},
        {"502 selected rows", Database(tooMany), "Table Parameter has more than 501 selected rows"},
        {"502 runtime rows", Database({ParamRow(I(1))}, runtimeTooMany), "Table Runtime has more than 501 rows"},
        {"Yes/No column", yesNo,
         "Table Parameter, row 1, column 8 (Min_Value): a column of type Yes/No holds no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(host::LoadConfigTables(c.file), c.problem);
    }
}

TEST(ConfigReader, FiltersBeforeConverting)
{
    // Unselected rows with unreadable cells, and 501 selected rows (the most).
    std::vector<std::vector<JetCell>> rows(501, ParamRow(I(7)));
    // An unselected row with a non-numeric number and NULL limits: its cells are never converted.
    rows.insert(rows.begin() + 3, ParamRow(T("abc"), T("N"), Null(), Null()));
    // An all-NULL row has a NULL filter, so it is not selected and not read.
    rows.push_back({Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null()});
    ConfigReadResult r = host::LoadConfigTables(Database(rows));
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.values.ParamCount, 501);
}
