// Damaged configuration databases: libmdb reads in a child process, so a
// file that crashes it or keeps it going is refused as damaged, never ends
// the reading process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/link/ConfigReader.h"
#include "host/link/IsolatedRead.h"
#include "host/link/JetTables.h"
#include "tests/support/TestSupport.h"

using host::ConfigReadResult;
using host::IsolatedAnswer;
using host::JetCell;
using host::JetFile;

namespace {

constexpr std::size_t kPage = 4096;

std::string SampleBytes()
{
    std::ifstream in(FixtureFolder(FIXTURE_DIR) + "/config.mdb", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The table definition page that names the column (Jet 4 keeps column names
// in UTF-16).
std::size_t DefinitionPage(const std::string& file, const std::string& column)
{
    std::string wide;
    for (char c : column) wide += {c, '\0'};
    for (std::size_t page = 0; page < file.size() / kPage; ++page)
        if (file[page * kPage] == 0x02 && file.substr(page * kPage, kPage).find(wide) != std::string::npos) return page;
    ADD_FAILURE() << "no definition page names " << column;
    return 0;
}

// The catalog's definition page, then those of Config, Parameter, Runtime.
std::vector<std::size_t> DefinitionPages(const std::string& sample)
{
    return {2, DefinitionPage(sample, "Access_Level"), DefinitionPage(sample, "Open_To_Eng"),
            DefinitionPage(sample, "Display_Format")};
}

// A copy of the sample with single bytes changed in place.
class DamagedCopy {
public:
    explicit DamagedCopy(const std::string& sample) : sample_(sample), path_(dir_.path() + "/config.mdb")
    {
        std::ofstream(path_, std::ios::binary) << sample;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ~DamagedCopy() { ::close(fd_); }
    void Set(std::size_t offset, unsigned char value) { Put(offset, value); }
    void Restore(std::size_t offset) { Put(offset, static_cast<unsigned char>(sample_[offset])); }
    const std::string& path() const { return path_; }

private:
    void Put(std::size_t offset, unsigned char value) { ASSERT_EQ(::pwrite(fd_, &value, 1, off_t(offset)), 1); }
    const std::string& sample_;
    TempDir dir_;
    std::string path_;
    int fd_ = -1;
};

// A refusal names a problem and loads nothing; a load is the sample's.
void ExpectLoadedOrRefused(const ConfigReadResult& r)
{
    if (r.ok) {
        EXPECT_EQ(r.values.ParamCount, 48);
        EXPECT_EQ(r.values.RuntimeCount, 26);
    } else {
        EXPECT_FALSE(r.problem.empty());
        EXPECT_EQ(r.values.ParamCount, 0);
    }
}

// ---- The child ---------------------------------------------------------------

TEST(IsolatedRead, EveryEndOfTheChildIsTold)
{
    struct Case {
        const char* what;
        std::function<std::string()> work;
        IsolatedAnswer::End end;
        int signal;
        std::string bytes;
    } cases[] = {
        {"answers", [] { return std::string("tables\0here", 11); }, IsolatedAnswer::End::Answered, 0,
         std::string("tables\0here", 11)},
        {"answers nothing", [] { return std::string(); }, IsolatedAnswer::End::Answered, 0, ""},
        {"a long answer (more than a pipe holds)", [] { return std::string(1 << 20, 'x'); },
         IsolatedAnswer::End::Answered, 0, std::string(1 << 20, 'x')},
        {"crashes",
         []() -> std::string {
             // Whatever handler the process has (AddressSanitizer's ends
             // the process with a status instead): the child dies of it.
             ::signal(SIGSEGV, SIG_DFL);
             ::raise(SIGSEGV);
             return "never";
         },
         IsolatedAnswer::End::Signalled, SIGSEGV, ""},
        {"aborts", []() -> std::string { std::abort(); }, IsolatedAnswer::End::Signalled, SIGABRT, ""},
        {"throws", []() -> std::string { throw std::runtime_error("damaged"); }, IsolatedAnswer::End::Failed, 0, ""},
        {"ends with a status", []() -> std::string { _exit(3); }, IsolatedAnswer::End::Failed, 0, ""},
        {"answers too much", [] { return std::string(4097, 'x'); }, IsolatedAnswer::End::Failed, 0, ""},
        {"never ends",
         []() -> std::string {
             for (;;) ::pause();
         },
         IsolatedAnswer::End::TimedOut, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t limit = c.bytes.size() > 4096 ? c.bytes.size() : 4096;
        // A minute for the children that end, however busy the machine; the
        // one that never ends shows that a limit is kept.
        const int64_t time = c.end == IsolatedAnswer::End::TimedOut ? 300'000'000 : 60'000'000'000;
        const IsolatedAnswer a = host::RunIsolated(c.work, time, limit);
        EXPECT_EQ(a.end, c.end);
        EXPECT_EQ(a.signal, c.signal);
        EXPECT_EQ(a.bytes, c.bytes);
        EXPECT_EQ(a.problem.empty(), c.end != IsolatedAnswer::End::Failed);
    }
}

// ---- The answer --------------------------------------------------------------

JetFile EveryKindOfCell()
{
    JetFile file;
    file.ok = true;
    host::JetTable& t = file.tables["Parameter"];
    t.columns = {{"ID", "Long Integer"}, {"Name_Chn", "Text"}, {"Max", "Double"}, {"Open", "Text"}, {"Bin", "type 9"}};
    JetCell text, integer, real, null, unsupported;
    text.kind = JetCell::Kind::Text;
    text.text = std::string("参数\0x", 8);
    integer.kind = JetCell::Kind::Integer;
    integer.integer = -2147483648LL * 4;
    real.kind = JetCell::Kind::Real;
    real.real = -12.5;
    unsupported.kind = JetCell::Kind::Unsupported;
    t.rows = {{integer, text, real, null, unsupported}, {}, {text}};
    file.tables["Config"].columns = {{"", ""}};
    return file;
}

TEST(IsolatedRead, AnswerRoundTripAndEveryMalformedAnswer)
{
    const JetFile file = EveryKindOfCell();
    const std::string bytes = host::EncodeJetFile(file);
    const std::optional<JetFile> back = host::DecodeJetFile(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ok, true);
    ASSERT_EQ(back->tables.size(), 2u);
    const host::JetTable& t = back->tables.at("Parameter");
    ASSERT_EQ(t.columns.size(), 5u);
    EXPECT_EQ(t.columns[4].typeName, "type 9");
    ASSERT_EQ(t.rows.size(), 3u);
    ASSERT_EQ(t.rows[0].size(), 5u);
    EXPECT_EQ(t.rows[0][0].integer, -2147483648LL * 4);
    EXPECT_EQ(t.rows[0][1].text, std::string("参数\0x", 8));
    EXPECT_EQ(t.rows[0][2].real, -12.5);
    EXPECT_EQ(t.rows[0][3].kind, JetCell::Kind::Null);
    EXPECT_EQ(t.rows[0][4].kind, JetCell::Kind::Unsupported);
    EXPECT_TRUE(t.rows[1].empty());
    EXPECT_EQ(t.rows[2][0].text, t.rows[0][1].text);

    JetFile refused;
    refused.problem = "Table Runtime cannot be read (the file is damaged)";
    const std::optional<JetFile> refusedBack = host::DecodeJetFile(host::EncodeJetFile(refused));
    ASSERT_TRUE(refusedBack);
    EXPECT_FALSE(refusedBack->ok);
    EXPECT_EQ(refusedBack->problem, refused.problem);

    // Cut anywhere, or followed by anything: no answer.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(host::DecodeJetFile(bytes.substr(0, n))) << n;
    EXPECT_FALSE(host::DecodeJetFile(bytes + '\0'));
    // Any one byte changed: no answer, or a whole file (a changed text).
    for (std::size_t n = 0; n < bytes.size(); ++n)
        for (unsigned char v : {0x00, 0x7F, 0xFF}) {
            std::string changed = bytes;
            changed[n] = char(v);
            if (std::optional<JetFile> f = host::DecodeJetFile(changed)) {
                EXPECT_LE(f->tables.size(), 2u);
            }
        }
}

// ---- Damaged copies of the sample -------------------------------------------

// Byte 55 of the catalog's and of each table's definition page (where the
// definition points at its map of used pages) set to the values that crashed
// libmdb: each refused with a problem, nothing loaded; the reading process
// goes on, and the sample itself still loads after them.
TEST(DamagedDatabase, ByteFiftyFiveOfEachDefinitionPage)
{
    const std::string sample = SampleBytes();
    DamagedCopy copy(sample);
    for (std::size_t page : DefinitionPages(sample))
        for (unsigned char value : {0xC8, 0x40, 0x80, 0xFF}) {
            const std::size_t offset = page * kPage + 55;
            SCOPED_TRACE("offset " + std::to_string(offset) + " = " + std::to_string(value));
            copy.Set(offset, value);
            const ConfigReadResult r = host::ReadConfigDatabase(copy.path());
            EXPECT_FALSE(r.ok);
            ExpectLoadedOrRefused(r);
            copy.Restore(offset);
        }
    EXPECT_TRUE(host::ReadConfigDatabase(copy.path()).ok);
}

// One byte changed at a time over the part of each definition page that
// holds the definition (the zeros after it are never read), one value a byte
// in turn from a few that change it: each read loads the sample whole or
// refuses with a problem, and the reading process goes on. Every read forks
// a reader, so one value a byte keeps the sweep to about 2,400 reads, in
// pieces of 256 bytes that run side by side.
struct SweepPiece {
    const char* table;
    std::size_t page;
    std::size_t first, end;  // bytes of the page
};

void PrintTo(const SweepPiece& piece, std::ostream* os)
{
    *os << piece.table << " page " << piece.page << " bytes " << piece.first << ".." << piece.end - 1;
}

std::vector<SweepPiece> SweepPieces()
{
    const std::string sample = SampleBytes();
    const char* const tables[] = {"Catalog", "Config", "Parameter", "Runtime"};
    const std::vector<std::size_t> pages = DefinitionPages(sample);
    std::vector<SweepPiece> pieces;
    for (std::size_t t = 0; t < pages.size(); ++t) {
        const std::size_t used = sample.substr(pages[t] * kPage, kPage).find_last_not_of('\0') + 1;
        for (std::size_t first = 0; first < used; first += 256)
            pieces.push_back({tables[t], pages[t], first, std::min(used, first + 256)});
    }
    return pieces;
}

class DefinitionPageSweep : public ::testing::TestWithParam<SweepPiece> {};

TEST_P(DefinitionPageSweep, EverySingleByteChange)
{
    const SweepPiece piece = GetParam();
    const std::string sample = SampleBytes();
    DamagedCopy copy(sample);
    for (std::size_t k = piece.first; k < piece.end; ++k) {
        const std::size_t offset = piece.page * kPage + k;
        const auto original = static_cast<unsigned char>(sample[offset]);
        const unsigned char turns[] = {static_cast<unsigned char>(~original),      0x00, 0x80, 0x40, 0xC8, 0xFF,
                                       static_cast<unsigned char>(original ^ 0x01)};
        unsigned char value = turns[k % std::size(turns)];
        if (value == original) value = turns[0];
        SCOPED_TRACE("offset " + std::to_string(offset) + " = " + std::to_string(value));
        copy.Set(offset, value);
        ExpectLoadedOrRefused(host::ReadConfigDatabase(copy.path()));
        copy.Restore(offset);
    }
}

std::string PieceName(const ::testing::TestParamInfo<SweepPiece>& info)
{
    return std::string(info.param.table) + "_" + std::to_string(info.param.first) + "_" +
           std::to_string(info.param.end - 1);
}

INSTANTIATE_TEST_SUITE_P(DamagedDatabase, DefinitionPageSweep, ::testing::ValuesIn(SweepPieces()), PieceName);

}  // namespace
