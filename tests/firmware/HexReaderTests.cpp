/*
 * Tests the firmware HEX reader: small helpers build Intel HEX text, a fixture writes it to a file
 * in a temporary folder and calls ReadHexFile, and captured message boxes show which refusals also
 * raise a dialog. A table of files states, for each case, either the first image bytes or the
 * exact refusal text with its line number. Further tests cover gaps, the largest span, a second
 * reading, paths that give no text, size limits and non-regular files, and random mutations passed
 * to ReadHexFileText.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <numeric>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "firmware/HexReader.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace firmware;
using hexfile::End;
using hexfile::ExtLinear;
using hexfile::Record;

namespace {

// A data record (type 0) at a 16-bit address; with L1 before it the full address is 0x0800 << 16
// plus this value.
std::string D(uint16_t address, std::vector<uint8_t> bytes)
{
    return Record(0, address, bytes);
}
// Every line, the last one included, gets the line end, so "\n" and "\r" files can be built from
// the same records.
std::string Lines(std::initializer_list<std::string> lines, const char* eol = "\r\n")
{
    std::string s;
    for (const auto& l : lines) s += l + eol;
    return s;
}
// Changes the last checksum digit ('0' becomes '1', anything else becomes '0'), so the record
// stays well-formed hex but its checksum no longer matches.
std::string BadSum(std::string record)
{
    record.back() = record.back() == '0' ? '1' : '0';
    return record;
}
// The cast to unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Upper address 0x0800, so D(0x8000, ...) lands on 0x08008000, the start every accepted case
// expects.
const std::string L1 = ExtLinear(0x0800);
const std::vector<uint8_t> FF = {};

struct Box {
    std::string text, title;
};

class HexReaderTest : public ::testing::Test {
protected:
    // Routes every message box into boxes, so a test can count dialogs and check their titles;
    // TearDown puts an empty handler back.
    void SetUp() override
    {
        ui::SetMessageHandler([this](const std::string& t, const std::string& title) { boxes.push_back({t, title}); });
    }
    void TearDown() override { ui::SetMessageHandler({}); }

    // Binary mode keeps the line ends exactly as given, and the stream is a temporary, so the file
    // is closed before ReadHexFile opens it.
    bool Read(const std::string& text, const std::string& name = "f.hex")
    {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return ReadHexFile(path, image, &label);
    }

    // image and label live for the whole test, so successive Read calls use the same objects,
    // which SecondReadingStartsFromAnEmptyImage relies on.
    TempDir dir;
    FirmwareImage image;
    ui::Label label;
    std::vector<Box> boxes;
};

struct Case {
    const char* name;
    std::string text;
    std::string message;          // empty: accepted
    // A value of -1 stands for 0xFF, the filler of unwritten bytes such as those in a gap.
    std::vector<int> image = {};  // expected first bytes (-1: 0xFF) when accepted
};

std::vector<Case> Cases()
{
    // Six bytes at 0x08008000 in two records, used as the base of several line-end and case
    // variants.
    const std::string ok = Lines({L1, D(0x8000, {1, 2, 3, 4}), D(0x8004, {5, 6}), End()});
    using namespace hex_text;
    // In record_runs_past_ffff, D(0xFFFF, {8, 9}) crosses into 0x08010000 without a new type 04
    // record and is still accepted; in beyond_span the address 0x08047C00 lies 0x3FC00 bytes past
    // the start.
    return {
        {"crlf", ok, "", {1, 2, 3, 4, 5, 6}},
        {"lf", Lines({L1, D(0x8000, {1, 2, 3, 4}), D(0x8004, {5, 6}), End()}, "\n"), "", {1, 2, 3, 4, 5, 6}},
        {"lone_cr", Lines({L1, D(0x8000, {1, 2, 3, 4}), D(0x8004, {5, 6}), End()}, "\r"), "", {1, 2, 3, 4, 5, 6}},
        {"lower_case", Lower(ok), "", {1, 2, 3, 4, 5, 6}},
        {"no_line_end_after_end", ok.substr(0, ok.size() - 2), "", {1, 2, 3, 4, 5, 6}},
        {"blank_lines_after_end", ok + "\r\n\r\n", "", {1, 2, 3, 4, 5, 6}},
        {"gap_reads_ff", Lines({L1, D(0x8000, {1, 2}), D(0x8004, {3}), End()}), "", {1, 2, -1, -1, 3}},
        {"out_of_order", Lines({L1, D(0x8000, {1}), D(0x8004, {5}), D(0x8002, {3}), End()}), "", {1, -1, 3, -1, 5}},
        {"start_records_ignored",
         Lines({L1, D(0x8000, {7}), Record(3, 0, {0, 0, 0, 0}), Record(5, 0, {8, 0, 0x80, 1}), End()}),
         "",
         {7}},
        {"same_value_twice", Lines({L1, D(0x8000, {1, 2}), D(0x8001, {2}), End()}), "", {1, 2}},
        {"record_runs_past_ffff", Lines({L1, D(0x8000, {1}), D(0xFFFF, {8, 9}), End()}), "", {1}},
        {"type_02", Lines({L1, D(0x8000, {1}), Record(2, 0, {0x10, 0}), End()}), UnsupportedType(3)},
        {"type_06", Lines({L1, D(0x8000, {1}), Record(6, 0, {}), End()}), UnsupportedType(3)},
        {"type_ff", Lines({L1, D(0x8000, {1}), Record(0xFF, 0, {}), End()}), UnsupportedType(3)},
        {"data_after_end", Lines({L1, D(0x8000, {1}), End(), D(0x8001, {2})}), AfterEnd(4)},
        {"no_end_record", Lines({L1, D(0x8000, {1}), D(0x8001, {2})}), NoEndRecord(3)},
        {"below_start", Lines({L1, D(0x8000, {1}), D(0x7FFF, {2}), End()}), OutOfRange(3)},
        {"beyond_span", Lines({L1, D(0x8000, {1}), ExtLinear(0x0804), D(0x7C00, {2}), End()}), OutOfRange(4)},
        {"ext_8000_beyond_span", Lines({L1, D(0x8000, {1}), ExtLinear(0x8000), D(0, {2}), End()}), OutOfRange(4)},
        {"overlap_other_value", Lines({L1, D(0x8000, {1, 2}), D(0x8001, {9}), End()}), Overlap(3)},
        {"checksum", Lines({L1, D(0x8000, {1}), BadSum(D(0x8001, {2})), End()}), Corrupt(3)},
        {"checksum_before_type_line1", Lines({BadSum(D(0x8000, {1})), D(0x8000, {1}), End()}), Corrupt(1)},
        {"line1_not_04", Lines({D(0x8000, {1}), D(0x8001, {1}), End()}), FirstNot04},
        {"line2_not_00", Lines({L1, L1, D(0x8000, {1}), End()}), SecondNot00},
        {"start_not_page", Lines({L1, D(0x9000, {1}), End()}), StartNotPage},
        {"start_too_low", Lines({L1, D(0x6000, {1}), End()}), StartTooLow},
        {"blank_line_before_end", Lines({L1, D(0x8000, {1}), "", End()}), NotARecord(3)},
        {"no_colon", Lines({L1, D(0x8000, {1}), D(0x8001, {1}).substr(1), End()}), NotARecord(3)},
        {"odd_digits", Lines({L1, D(0x8000, {1}), D(0x8001, {1}) + "0", End()}), NotARecord(3)},
        {"count_mismatch", Lines({L1, D(0x8000, {1}), ":02800000017D", End()}), NotARecord(3)},
        {"too_short", Lines({L1, ":00000001", End()}), NotARecord(2)},
        {"not_hex", Lines({L1, ":0G8000000178", End()}), NotARecord(2)},
        {"end_with_data", Lines({L1, D(0x8000, {1}), Record(1, 0, {1}), End()}), NotARecord(3)},
        {"ext_with_address", Lines({L1, D(0x8000, {1}), Record(4, 4, {8, 0}), End()}), NotARecord(3)},
        {"no_data", Lines({L1, D(0x8000, {}), End()}), NoData},
        {"garbage",
         std::string("\x7f"
                     "ELF\x01\x02\x00\xff binary",
                     15),
         NotARecord(1)},
    };
}

TEST_F(HexReaderTest, TableOfFiles)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // A refused file must leave this caption as it is, which the else branch checks.
        label.Caption = "before";
        const bool ok = Read(c.text);
        if (c.message.empty()) {
            ASSERT_TRUE(ok) << image.IapMessage;
            EXPECT_EQ(image.FwStartAddress, 0x08008000u);
            EXPECT_EQ(image.FwByteCount, image.HexLength);
            EXPECT_EQ(label.Caption, std::to_string(image.HexLength) + " Bytes");
            for (size_t i = 0; i < c.image.size(); ++i)
                EXPECT_EQ(image.FwImage[i], c.image[i] < 0 ? 0xFF : c.image[i]) << "position " << i;
            // The byte sum is taken over all HexLength bytes, 0xFF gap bytes included.
            const int64_t sum = std::accumulate(image.FwImage.begin(), image.FwImage.begin() + image.HexLength, 0ll);
            EXPECT_EQ(image.FwByteSum, sum);
            // The byte just past the data must still be filler.
            EXPECT_EQ(image.FwImage[size_t(image.HexLength)], 0xFF);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(image.IapMessage, c.message);
            EXPECT_EQ(label.Caption, "before");
            // Nothing of a refused file is used.
            EXPECT_EQ(image.HexLength, 0);
            EXPECT_EQ(image.FwByteCount, 0);
            EXPECT_EQ(image.FwByteSum, 0);
            EXPECT_TRUE(std::all_of(image.FwImage.begin(), image.FwImage.end(), [](uint8_t b) { return b == 0xFF; }));
            // Only messages that mention a checksum also raise a dialog, titled as file damaged;
            // every other refusal stays silent.
            const bool checksum = c.message.find("Checksum") != std::string::npos;
            ASSERT_EQ(boxes.size(), checksum ? 1u : 0u);
            if (checksum) {
                EXPECT_EQ(boxes[0].title, "文件损坏");
                EXPECT_EQ(boxes[0].text, c.message);
            }
        }
    }
}

TEST_F(HexReaderTest, LengthsAndSumsOfAGapAndAPastFfffRecord)
{
    // Offsets 2 and 3 are a gap, so length 5 and sum 1 + 2 + 255 + 255 + 3 = 516.
    ASSERT_TRUE(Read(Lines({L1, D(0x8000, {1, 2}), D(0x8004, {3}), End()})));
    EXPECT_EQ(image.HexLength, 5);
    EXPECT_EQ(image.FwByteSum, 1 + 2 + 0xFF + 0xFF + 3);
    EXPECT_EQ(label.Caption, "5 Bytes");

    // 0x0800FFFF is offset 0x7FFF from 0x08008000 and 0x08010000 is offset 0x8000, so the length
    // is 0x8001.
    ASSERT_TRUE(Read(Lines({L1, D(0x8000, {1}), D(0xFFFF, {8, 9}), End()})));
    EXPECT_EQ(image.HexLength, 0x8000 + 1);  // 0x0800FFFF and 0x08010000
    EXPECT_EQ(image.FwImage[0x7FFF], 8);
    EXPECT_EQ(image.FwImage[0x8000], 9);
}

TEST_F(HexReaderTest, LargestSpanIsAcceptedAndOneMoreByteRefused)
{
    // Image writes 16-byte records and adds a type 04 record at each 64K boundary, so the whole
    // MaxImageSpan fills exactly; the extra byte lies one past the span.
    const auto bytes = hexfile::Bytes(MaxImageSpan);
    ASSERT_TRUE(Read(hexfile::Image(0x08008000, bytes)));
    EXPECT_EQ(image.HexLength, MaxImageSpan);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.FwImage.begin()));

    auto more = bytes;
    more.push_back(1);
    EXPECT_FALSE(Read(hexfile::Image(0x08008000, more)));
    EXPECT_NE(image.IapMessage.find("数据地址超出范围"), std::string::npos);
}

TEST_F(HexReaderTest, SecondReadingStartsFromAnEmptyImage)
{
    // A 100-byte image first, then two bytes: positions 2 and 99 must be filler again and the sum
    // 7 + 7 = 14.
    ASSERT_TRUE(Read(hexfile::Image(0x08008000, hexfile::Bytes(100))));
    ASSERT_TRUE(Read(Lines({L1, D(0x8000, {7, 7}), End()})));
    EXPECT_EQ(image.HexLength, 2);
    EXPECT_EQ(image.FwByteSum, 14);
    EXPECT_EQ(image.FwImage[2], 0xFF);
    EXPECT_EQ(image.FwImage[99], 0xFF);
}

TEST_F(HexReaderTest, PathsThatGiveNoText)
{
    // Empty path, missing file and folder are refused without a dialog; only the empty file below
    // raises one.
    EXPECT_FALSE(ReadHexFile("", image, &label));
    EXPECT_EQ(image.IapMessage, "请选择要下载的固件程序");

    const std::string missing = dir.path() + "/missing.hex";
    EXPECT_FALSE(ReadHexFile(missing, image, &label));
    EXPECT_EQ(image.IapMessage, hex_text::CannotRead(missing, "No such file or directory"));

    EXPECT_FALSE(ReadHexFile(dir.path(), image, &label));
    EXPECT_EQ(image.IapMessage, hex_text::NotAFile(dir.path()));
    EXPECT_TRUE(boxes.empty());

    EXPECT_FALSE(Read("", "empty.hex"));
    const std::string warning = "警告：文件‘" + dir.path() + "/empty.hex’是空的！";
    EXPECT_EQ(image.IapMessage, warning);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "文件无内容");
    EXPECT_EQ(boxes[0].text, warning);
}

// Only a regular file of at most the limit is read; anything else is refused
// without waiting for a writer or reading without end.
TEST_F(HexReaderTest, OnlyARegularFileWithinTheLimitIsRead)
{
    const std::string valid = Lines({L1, D(0x8000, {1, 2, 3, 4}), End()});
    const std::string hex = dir.path() + "/fw.hex";
    std::ofstream(hex, std::ios::binary) << valid;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // EXPECT, not ASSERT, because the lambda returns a value and gtest's ASSERT needs a void
    // function.
    const auto sparse = [&](const std::string& name, off_t size) {
        const std::string path = hexfile::SparseFile(dir.path() + "/" + name, size);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    };
    const auto link = [&](const std::string& name, const std::string& target) {
        const std::string path = dir.path() + "/" + name;
        EXPECT_EQ(0, symlink(target.c_str(), path.c_str()));
        return path;
    };
    const off_t limit = off_t(MaxHexFileBytes);
    struct Row {
        const char* name;
        std::string path;
        size_t maxBytes;
        std::string message;  // empty: accepted
    };
    // Sparse files report their full size to the size check while using no disk space.
    const std::string atLimit = sparse("at-limit.hex", limit);
    // Each row passes its own maxBytes, so the limit logic is tested with small values as well as
    // with MaxHexFileBytes.
    const Row rows[] = {
        {"directory", dir.path(), MaxHexFileBytes, hex_text::NotAFile(dir.path())},
        {"FIFO without a writer", fifo, MaxHexFileBytes, hex_text::NotAFile(fifo)},
        {"endless device", "/dev/zero", MaxHexFileBytes, hex_text::NotAFile("/dev/zero")},
        {"link to a FIFO", link("fifo-link.hex", fifo), MaxHexFileBytes,
         hex_text::NotAFile(dir.path() + "/fifo-link.hex")},
        {"sparse 64 GB", sparse("huge.hex", off_t(64) << 30), MaxHexFileBytes,
         hex_text::TooLarge(dir.path() + "/huge.hex", MaxHexFileBytes)},
        {"one byte above the limit", sparse("above.hex", limit + 1), MaxHexFileBytes,
         hex_text::TooLarge(dir.path() + "/above.hex", MaxHexFileBytes)},
        // Read whole (zeros are no record), not refused for its size.
        {"at the limit", atLimit, MaxHexFileBytes, hex_text::NotARecord(1)},
        {"link to a firmware file", link("fw-link.hex", hex), MaxHexFileBytes, ""},
        {"exactly a small limit", hex, valid.size(), ""},
        {"above a small limit", hex, valid.size() - 1, hex_text::TooLarge(hex, valid.size() - 1)},
        // Its size is 0 until it is read: it grows past the limit while read.
        {"grows while read", "/proc/self/maps", 64, hex_text::TooLarge("/proc/self/maps", 64)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared so that a message left over from the previous row cannot match.
        image.IapMessage.clear();
        const bool ok = ReadHexFile(r.path, image, &label, r.maxBytes);
        EXPECT_EQ(r.message.empty(), ok);
        EXPECT_EQ(r.message, ok ? "" : image.IapMessage);
        // The valid file holds four data bytes, so every accepted row gives length 4.
        EXPECT_EQ(ok ? 4 : 0, image.HexLength);
    }
    EXPECT_TRUE(boxes.empty());
}

// Mutations of valid files never crash or hang, and whatever is accepted is a
// consistent image.
TEST(HexReaderMutation, AcceptedFilesStayConsistent)
{
    // A fixed seed makes any failing round repeatable.
    std::mt19937 rng(20261212);
    const std::string bases[] = {
        hexfile::Image(0x08008000, hexfile::Bytes(300, 3), 16),
        hexfile::Image(0x0800A000, hexfile::Bytes(70, 5), 32, "\n"),
        Lines({L1, D(0x8000, {1, 2}), D(0x8010, {3}), Record(5, 0, {8, 0, 0x80, 1}), End()}),
    };
    // Holds hex digits of both cases, the colon, line ends, a space, an explicit NUL and 0xFF;
    // subtracting one from sizeof drops only the terminator.
    const char alphabet[] = "0123456789ABCDEFabcdef:\r\n \x00\xff";
    int accepted = 0;
    FirmwareImage image;
    for (int round = 0; round < 4000; ++round) {
        std::string text = bases[round % 3];
        // One to four edits per round: replace a byte, insert one, erase up to 8, or copy a piece
        // of up to 24 bytes elsewhere.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // at may equal the size, which allows inserts at the end; replace and erase check it
            // first.
            const size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
            case 0:
                if (at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            case 2:
                if (at < text.size()) text.erase(at, 1 + rng() % 8);
                break;
            default: {  // a piece copied elsewhere
                // Skips the copy when everything was erased, since rng() % 0 would be undefined.
                if (text.empty()) break;
                const size_t from = rng() % text.size();
                text.insert(at, text.substr(from, 1 + rng() % 24));
            }
            }
        }
        // The same image is reused across rounds, so a refusal must also clear what an earlier
        // acceptance left.
        if (ReadHexFileText(text, image)) {
            ++accepted;
            ASSERT_EQ(image.FwByteCount, image.HexLength);
            ASSERT_GT(image.HexLength, 0);
            ASSERT_LE(image.HexLength, MaxImageSpan);
            const int64_t sum = std::accumulate(image.FwImage.begin(), image.FwImage.begin() + image.HexLength, 0ll);
            ASSERT_EQ(image.FwByteSum, sum);
        } else {
            ASSERT_FALSE(image.IapMessage.empty());
            ASSERT_EQ(image.HexLength, 0);
        }
    }
    // Some mutations hit only line ends or case, so a part stays valid.
    EXPECT_GT(accepted, 0);
}

}  // namespace
