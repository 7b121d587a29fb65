/*
 * Tests for writing and checking setup files. A setup file is one header line of four identity
 * numbers and their sum, then sixteen data lines for a 256-byte image. SetupFileWriter must be
 * used as Create, then one AppendLine per line, then Finish with an access level, or Abandon.
 * CheckSetupText and CheckSetupFile return a failure kind, an English or Chinese message and the
 * parsed lines. Helpers build a known good file and edit single lines of it, so each case changes
 * exactly one thing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/link/SetupFile.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using host::EepromLineBytes;
using host::SetupCheckFailure;
using host::SetupCheckResult;
using host::SetupCheckTarget;
using host::SetupFileWriter;
using host::SetupIdentity;

namespace {

// Identity of the good file: control code 29, firmware 2.27, 150 parameters.
const SetupIdentity kIdentity{29, 2, 27, 150};
// 0x12, shown by the checker in decimal as "18".
constexpr int kCustomerId = 0x12;

// The 256-byte image of the examples: varied bytes, the customer id at 0x2C
// and a last line of 0xFF.
EepromLineBytes ImageLine(int line)
{
    EepromLineBytes bytes{};
    bytes[0] = 0;
    bytes[1] = static_cast<uint8_t>(line * 16);
    for (int k = 0; k < 16; ++k) {
        int offset = line * 16 + k;
        bytes[std::size_t(2 + k)] = line == 15 ? 0xFF : static_cast<uint8_t>(offset * 7 + 3);
    }
    if (line == 2) bytes[2 + 12] = kCustomerId;
    return bytes;
}

// The text the writer must produce for kIdentity, built from the same line formatters the checker
// is tested against.
std::string GoodFile(const SetupIdentity& id = kIdentity)
{
    std::string text = host::SetupHeaderLine(id);
    for (int line = 0; line < 16; ++line) text += host::SetupDataLine(ImageLine(line));
    return text;
}

// By default the target matches the good file in identity and customer id and asks for English
// messages.
SetupCheckTarget Target(const SetupIdentity& id = kIdentity, int customer = kCustomerId, bool chinese = false)
{
    return {id, customer, chinese};
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names are sorted so that comparisons do not depend on directory order.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces line n (0 = header) of a file's text, keeping its CR LF.
std::string WithLine(std::string text, int n, const std::string& line)
{
    std::size_t start = 0;
    // Each step moves past the next CR LF, so n must not exceed the number of line ends in text,
    // or find gives npos.
    for (int i = 0; i < n; ++i) start = text.find("\r\n", start) + 2;
    std::size_t end = text.find("\r\n", start);
    return text.replace(start, end - start, line);
}
// Returns line n without its line end, with 0 as the header.
std::string LineOf(const std::string& text, int n)
{
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

}  // namespace

TEST(SetupFile, LinesAndAddressTexts)
{
    // The header's last number is the sum of the other four: 29 + 2 + 27 + 150 = 208.
    EXPECT_EQ(host::SetupHeaderLine(kIdentity), "29, 2, 27, 150, 208\r\n");
    EepromLineBytes ff{};
    ff[1] = 0xF0;
    for (int k = 2; k < 18; ++k) ff[std::size_t(k)] = 0xFF;
    // A data line is the address word, eight big-endian data words, and the sum of all eighteen
    // bytes: 0xF0 + 16 * 0xFF = 0x10E0.
    EXPECT_EQ(host::SetupDataLine(ff), "00F0, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 10E0\r\n");
    EepromLineBytes zero{};
    zero[2] = 0x01;
    // Byte 2 is the high byte of the first data word, so it shows as 0100 and the byte sum is 1.
    EXPECT_EQ(host::SetupDataLine(zero), "0000, 0100, 0000, 0000, 0000, 0000, 0000, 0000, 0000, 0001\r\n");

    struct Case {
        const char* field;
        const char* shown;
    } cases[] = {{"0000", "0000"}, {"0040", "0040"}, {"0090", "0090"}, {"00A0", "A0"},
                 {"00B0", "B0"},   {"00F0", "F0"},   {"0100", "0100"}, {"01A0", "1A0"}};
    for (const auto& c : cases) EXPECT_EQ(host::SetupAddressText(c.field), c.shown) << c.field;
}

TEST(SetupFile, CopyRoundTrip)
{
    TempDir dir;
    SetupFileWriter writer;
    // any() on the returned problem is false when the step succeeded.
    ASSERT_FALSE(writer.Create(dir.path(), "sample", kIdentity).any());
    std::vector<std::string> addresses;
    for (int line = 0; line < 16; ++line) {
        // While the copy runs no "*.stu" file is there.
        for (const auto& name : Entries(dir.path())) EXPECT_FALSE(name.ends_with(".stu")) << name;
        std::string address;
        ASSERT_FALSE(writer.AppendLine(ImageLine(line), &address).any());
        addresses.push_back(address);
    }
    ASSERT_FALSE(writer.Finish("2").any());
    // After Finish only the final file remains; nothing written under another name is left behind.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"sample.stu"});
    EXPECT_EQ(addresses[0], "0000");
    EXPECT_EQ(addresses[4], "0040");
    EXPECT_EQ(addresses[10], "A0");
    EXPECT_EQ(addresses[15], "F0");

    const std::string text = ReadAll(dir.path() + "/sample.stu");
    EXPECT_EQ(text, GoodFile());
    // 21 header characters plus 16 data lines of 60 characters each gives 981.
    EXPECT_EQ(text.size(), 981u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 17);
    EXPECT_TRUE(text.starts_with("29, 2, 27, 150, 208\r\n"));
    EXPECT_TRUE(text.ends_with("00F0, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 10E0\r\n"));
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF, \r\n"), std::string::npos);

    SetupCheckResult check = host::CheckSetupFile(dir.path() + "/sample.stu", Target());
    ASSERT_TRUE(check.passed()) << check.text;
    EXPECT_EQ(check.text, "File compatable with controller");
    EXPECT_EQ(check.lineCount, 16);
    EXPECT_EQ(check.stuCustomerId, "18");
    EXPECT_EQ(check.lines[15][0], 0x00F0);
    EXPECT_EQ(check.lines[15][1], 0xFFFF);
    EXPECT_EQ(check.lines[15][9], 0x10E0);
    EXPECT_EQ(check.lines[2][7] >> 8, kCustomerId);
    // The same text checked with the Chinese flag gives the Chinese form of the pass message.
    EXPECT_EQ(host::CheckSetupText(text, Target(kIdentity, kCustomerId, true)).text, "参数文件对该控制器有效");
}

TEST(SetupFile, CheckFailures)
{
    const std::string good = GoodFile();
    std::string line5 = LineOf(good, 5);
    // Position 8 lies inside the first data word, so flipping it breaks only that line's sum.
    // Position 20 lies in the fourth field and position 50 in the ninth, the last data word.
    line5[8] = line5[8] == '0' ? '1' : '0';
    std::string line12 = LineOf(good, 12);
    line12[20] = line12[20] == '0' ? '1' : '0';
    std::string line11 = LineOf(good, 11);
    line11[50] = line11[50] == '0' ? '1' : '0';
    // Line 2 carrying address 0000 with a sum that fits it.
    EepromLineBytes moved = ImageLine(1);
    moved[1] = 0x00;
    std::string misplaced = host::SetupDataLine(moved);
    misplaced.resize(misplaced.size() - 2);
    std::string customerLine = LineOf(good, 3);
    // Position 42 starts word 7, whose high byte is the customer id, so the id field becomes
    // non-hex.
    customerLine.replace(42, 2, "G1");
    std::string binary(600, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 37);
    // Ten megabytes of 'F' after the final line end give one long extra line; the failure must be
    // the line count, not a format error.
    std::string big = good + std::string(10 * 1024 * 1024, 'F');

    // The same file checked against another control code.
    const SetupIdentity other{30, 2, 27, 150};
    struct Case {
        const char* what;
        std::string text;
        SetupCheckTarget target;
        SetupCheckFailure failure;
        std::string message;
        // Only the line-check failures fill addressText, which uses the same short form as
        // SetupAddressText.
        std::string address = "";
    } cases[] = {
        {"empty file", "", Target(), SetupCheckFailure::Format, "Setup file format error\r\nLine 1"},
        {"four header numbers", WithLine(good, 0, "29, 2, 27, 150"), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 1"},
        {"six header numbers", WithLine(good, 0, "29, 2, 27, 150, 208, 0"), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 1"},
        {"header text", WithLine(good, 0, "29, 2, x7, 150, 208"), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 1"},
        {"header above 16 bits", WithLine(good, 0, "32768, 2, 27, 150, 208"), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 1"},
        {"binary file", binary, Target(), SetupCheckFailure::Format, "Setup file format error\r\nLine 1"},
        {"controller code", good, Target(other), SetupCheckFailure::ControllerCode, "Invalid control for setup file"},
        {"controller code, Chinese", good, Target(other, kCustomerId, true), SetupCheckFailure::ControllerCode,
         "参数文件对该控制器无效"},
        {"major", good, Target({29, 3, 27, 150}), SetupCheckFailure::FirmwareMajor,
         "Invalid Control Major version for setup file"},
        {"minor", good, Target({29, 2, 28, 150}), SetupCheckFailure::FirmwareMinor,
         "Invalid Control Minor version for setup file"},
        {"149 variables", good, Target({29, 2, 27, 149}), SetupCheckFailure::ParameterCount,
         "Number of setup parameters do not match"},
        {"header sum before line count", WithLine(good, 0, "29, 2, 27, 150, 209") + "\r\n", Target(),
         SetupCheckFailure::HeaderSum, "File Identity Line Checksum error"},
        {"15 data lines", good.substr(0, good.rfind("00F0")), Target(), SetupCheckFailure::LineCount,
         "File lines are not correct"},
        {"17 data lines", good + LineOf(good, 16) + "\r\n", Target(), SetupCheckFailure::LineCount,
         "File lines are not correct"},
        {"trailing empty line", good + "\r\n", Target(), SetupCheckFailure::LineCount, "File lines are not correct"},
        {"trailing empty line, Chinese", good + "\r\n", Target(kIdentity, kCustomerId, true),
         SetupCheckFailure::LineCount, "参数文件行数不对"},
        {"10 MB file", big, Target(), SetupCheckFailure::LineCount, "File lines are not correct"},
        {"customer id not hexadecimal", WithLine(good, 3, customerLine), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 4"},
        {"customer id differs at 2.27", good, Target(kIdentity, 0x13), SetupCheckFailure::CustomerId,
         "STU Customer ID doesn't match firmware\r\n(STU file Customer ID= 18 )"},
        {"customer id differs at 2.27, Chinese", good, Target(kIdentity, 0x13, true), SetupCheckFailure::CustomerId,
         "STU的Customer_ID和 firmware 的不一致\r\n(STU文件的Customer ID= 18 )"},
        {"sum in line 5", WithLine(good, 5, line5), Target(), SetupCheckFailure::LineSum,
         "Checksum invalid for \r\nAddress line 0040", "0040"},
        {"sum in line 11", WithLine(good, 11, line11), Target(), SetupCheckFailure::LineSum,
         "Checksum invalid for \r\nAddress line A0", "A0"},
        {"sum in line 12, Chinese", WithLine(good, 12, line12), Target(kIdentity, kCustomerId, true),
         SetupCheckFailure::LineSum, "Checksum invalid for \r\nAddress line B0", "B0"},
        {"address of line 2", WithLine(good, 2, misplaced), Target(), SetupCheckFailure::Address,
         "Address invalid for \r\nAddress line 0000", "0000"},
        {"short data line", WithLine(good, 7, LineOf(good, 7).substr(0, 57)), Target(), SetupCheckFailure::Format,
         "Setup file format error\r\nLine 8"},
        {"field not hexadecimal", WithLine(good, 9, "00G0" + LineOf(good, 9).substr(4)), Target(),
         SetupCheckFailure::Format, "Setup file format error\r\nLine 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupCheckResult r = host::CheckSetupText(c.text, c.target);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.text, c.message);
        EXPECT_EQ(r.addressText, c.address);
    }
}

// Each variant must pass. A missing final line end, LF-only line ends, lower-case hex and blanks
// around header numbers are accepted. No customer id check is made at firmware 2.26 or for control
// code 30, even though 0x55 differs from the id in the file.
TEST(SetupFile, AcceptedVariants)
{
    const std::string good = GoodFile();
    std::string lfOnly;
    // Dropping every CR leaves the same lines with LF endings only.
    for (char c : good)
        if (c != '\r') lfOnly += c;
    const SetupIdentity old{29, 2, 26, 150};
    const SetupIdentity code30{30, 2, 27, 150};
    struct Case {
        const char* what;
        std::string text;
        SetupCheckTarget target;
    } cases[] = {
        {"last line without line end", good.substr(0, good.size() - 2), Target()},
        {"LF line ends", lfOnly, Target()},
        {"lower-case digits",
         WithLine(good, 3,
                  [&] {
                      std::string l = LineOf(good, 3);
                      for (auto& ch : l) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                      return l;
                  }()),
         Target()},
        {"blanks around header numbers", WithLine(good, 0, " 29 ,2,  27, 150 ,208 "), Target()},
        {"customer id not checked at 2.26", GoodFile(old), Target(old, 0x55)},
        {"customer id not checked for code 30", GoodFile(code30), Target(code30, 0x55)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupCheckResult r = host::CheckSetupText(c.text, c.target);
        EXPECT_TRUE(r.passed()) << r.text;
    }
}

TEST(SetupFile, CheckReadsAtMost64KiB)
{
    TempDir dir;
    std::string path = dir.path() + "/big.stu";
    // Ten megabytes of newlines after a good file must still end as a line-count failure.
    std::ofstream(path, std::ios::binary) << GoodFile() << std::string(10 * 1024 * 1024, '\n');
    SetupCheckResult r = host::CheckSetupFile(path, Target());
    EXPECT_EQ(r.failure, SetupCheckFailure::LineCount);
    SetupCheckResult missing = host::CheckSetupFile(dir.path() + "/absent.stu", Target());
    EXPECT_EQ(missing.failure, SetupCheckFailure::Unreadable);
    // An unreadable file's message gives the bare file name in angle brackets and then the system
    // error text.
    EXPECT_EQ(missing.text, "Setup file could not be read\r\n< absent.stu >\r\nNo such file or directory");
}

// A link, a dangling link, a FIFO or a folder in a listed file's place: the
// check answers at once that the file could not be read.
TEST(SetupFile, CheckUsesOnlyARegularFile)
{
    // Each planted kind takes the listed name. A link is refused even when its target is a valid
    // setup file, and ReturnsWithoutWaitingOn fails the case if the check blocks, as a plain open
    // of a FIFO waits for a writer.
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        TempDir dir;
        const std::string path = dir.path() + "/listed.stu", target = dir.path() + "/good.stu.txt";
        Plant(kind, path, target);
        if (kind == Planted::Link) std::ofstream(target, std::ios::binary | std::ios::trunc) << GoodFile();
        SetupCheckResult r;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] { r = host::CheckSetupFile(path, Target()); }));
        EXPECT_EQ(r.failure, SetupCheckFailure::Unreadable);
        EXPECT_EQ(r.text, std::string("Setup file could not be read\r\n< listed.stu >\r\n") + PlantedRefusal(kind));
    }
}

// At most 24 characters, counted as characters, so 24 three-byte Chinese characters pass. Empty or
// all-blank names get the length message. Separators, "..", C0 and C1 controls and the
// bidirectional controls get the path message. U+00A0 and U+202F are accepted as ordinary
// characters.
TEST(SetupFile, NameRules)
{
    const std::string tooLong = "Please enter a valid file name under 24 letters long";
    const std::string path = "Please enter a file name without path characters";
    std::string chinese24;
    for (int i = 0; i < 24; ++i) chinese24 += "参";
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {"", tooLong},
        {std::string(24, 'a'), ""},
        {std::string(25, 'a'), tooLong},
        {chinese24, ""},
        {chinese24 + "x", tooLong},
        {"copy 1", ""},
        {"a/b", path},
        {"a\\b", path},
        {"..", path},
        {"a..b", path},
        {"tab\there", path},
        {"new\nline", path},
        // Blank names, C1 controls and the characters that show a name
        // other than the one stored.
        {" ", tooLong},
        {std::string(24, ' '), tooLong},
        {" a ", ""},
        {"a\xC2\x85"
         "b",
         path},                                // U+0085
        {"a\xC2\x9F", path},                   // U+009F
        {"\xC2\xA0nbsp", ""},                  // U+00A0 is a character like others
        {"invoice\xE2\x80\xAEgpj.exe", path},  // U+202E
        {"a\xE2\x80\xAA"
         "b",
         path},  // U+202A
        {"a\xE2\x81\xA6"
         "b",
         path},                   // U+2066
        {"a\xE2\x81\xA9", path},  // U+2069
        {"a\xE2\x80\xAF"
         "b",
         ""},  // U+202F, a narrow blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::SetupFileProblem p = host::CheckSetupFileName(c.name);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.title, c.text.empty() ? "" : "Invalid File Name");
    }
}

TEST(SetupFile, AttributesByLevel)
{
    // umask can only be read by setting it, so it is set to 0 and the old mask is put straight
    // back.
    mode_t mask = umask(0);
    umask(mask);
    // The writer's files are expected to be created with 0666 less the umask.
    const mode_t created = 0666 & ~mask;
    struct Case {
        const char* level;
        mode_t mode;
    } cases[] = {{"0", created & ~0222},   {"1", created & ~0222}, {"3", created & ~0222},
                 {"2", created | S_IWUSR}, {"4", created},         {"", created}};
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::string name = "level" + std::to_string(n++);
        SetupFileWriter writer;
        ASSERT_FALSE(writer.Create(dir.path(), name, kIdentity).any());
        for (int line = 0; line < 16; ++line) ASSERT_FALSE(writer.AppendLine(ImageLine(line)).any());
        ASSERT_FALSE(writer.Finish(c.level).any());
        struct stat st {};
        ASSERT_EQ(stat((dir.path() + "/" + name + ".stu").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

TEST(SetupFile, ExistingFileIsNeverReplaced)
{
    TempDir dir;
    const std::string target = dir.path() + "/keep.stu";
    std::ofstream(target) << "an earlier copy";
    SetupFileWriter writer;
    host::SetupFileProblem refused = writer.Create(dir.path(), "keep", kIdentity);
    // Create refuses a name that is already taken and writes nothing, not even a temporary file.
    EXPECT_EQ(refused.text, "A setup file of this name already exists\r\n< keep.stu >");
    EXPECT_EQ(refused.title, "Invalid File Name");
    EXPECT_EQ(ReadAll(target), "an earlier copy");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"keep.stu"});

    // A file of the name that appears while the copy runs is kept too.
    ASSERT_FALSE(writer.Create(dir.path(), "late", kIdentity).any());
    for (int line = 0; line < 16; ++line) ASSERT_FALSE(writer.AppendLine(ImageLine(line)).any());
    std::ofstream(dir.path() + "/late.stu") << "written meanwhile";
    // Finish checks the name again and keeps a file that appeared after Create. It reports the
    // same problem, and its own temporary file is gone.
    host::SetupFileProblem late = writer.Finish("2");
    EXPECT_EQ(late.text, "A setup file of this name already exists\r\n< late.stu >");
    EXPECT_EQ(ReadAll(dir.path() + "/late.stu"), "written meanwhile");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"keep.stu", "late.stu"}));
}

TEST(SetupFile, StoppedCopyLeavesNothing)
{
    TempDir dir;
    {
        SetupFileWriter writer;
        ASSERT_FALSE(writer.Create(dir.path(), "stopped", kIdentity).any());
        ASSERT_FALSE(writer.AppendLine(ImageLine(0)).any());
        // Abandon removes the partial copy at once.
        writer.Abandon();
        EXPECT_TRUE(Entries(dir.path()).empty());
        ASSERT_FALSE(writer.Create(dir.path(), "dropped", kIdentity).any());
        ASSERT_FALSE(writer.AppendLine(ImageLine(0)).any());
    }  // destroyed before Finish
    // Destroying a writer that was never finished also removes its partial copy.
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(SetupFile, FolderThatCannotBeWritten)
{
    TempDir dir;
    SetupFileWriter writer;
    host::SetupFileProblem missing = writer.Create(dir.path() + "/absent", "copy", kIdentity);
    // A failed Create gives the file name and the system error text under the title "Setup File
    // Error".
    EXPECT_EQ(missing.text, "Setup file could not be written\r\n< copy.stu >\r\nNo such file or directory");
    EXPECT_EQ(missing.title, "Setup File Error");

    chmod(dir.path().c_str(), 0555);
    // A user who can still write into a 0555 folder makes the permission case meaningless, so the
    // test skips it after restoring the mode.
    if (access(dir.path().c_str(), W_OK) == 0) {
        chmod(dir.path().c_str(), 0755);
        GTEST_SKIP() << "running as a user that writes into any folder (root)";
    }
    host::SetupFileProblem readOnly = writer.Create(dir.path(), "copy", kIdentity);
    // The mode is restored before any expectation, so a failed check still leaves a folder that
    // TempDir can remove.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readOnly.text, "Setup file could not be written\r\n< copy.stu >\r\nPermission denied");
    EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(SetupFile, CustomerIdStepCanBeLeftOut)
{
    SetupCheckTarget t = Target(kIdentity, kCustomerId + 1);
    EXPECT_EQ(host::CheckSetupText(GoodFile(), t).failure, SetupCheckFailure::CustomerId);
    // Switching off checksCustomerId skips only the customer id step; the file passes with all
    // sixteen lines parsed.
    t.checksCustomerId = false;
    const SetupCheckResult passed = host::CheckSetupText(GoodFile(), t);
    EXPECT_TRUE(passed.passed()) << passed.text;
    EXPECT_EQ(passed.lineCount, 16);
    // The header checks stay: a file for another controller is still refused.
    t.connected.controlCode = 30;
    EXPECT_EQ(host::CheckSetupText(GoodFile(), t).failure, SetupCheckFailure::ControllerCode);
}
