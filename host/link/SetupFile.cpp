/*
 * Writes and checks ".stu" setup files, each a header line followed by one hexadecimal data line
 * per received EEPROM line. SetupFileWriter needs Create, then one AppendLine per line, then
 * Finish. Until Finish the lines go to a hidden temporary file, and Finish moves it under the
 * final name only if that name is still free. Abandon, which the destructor and every write
 * failure call, deletes the temporary file. The checking side splits the text into lines, parses
 * the header and the data lines, and stops at the first rule that fails, returning a
 * SetupCheckResult with the message in the chosen language.
 */
#include "host/link/SetupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"
#include "ui/Files.h"
#include "ui/NumberText.h"

namespace host {

namespace {

const char* const kCrLf = "\r\n";
const char* const kInvalidNameTitle = "Invalid File Name";
const char* const kFileErrorTitle = "Setup File Error";

using ui::text::DecimalText;
using ui::text::ReadHexDigits;

// A field of a data line: four upper-case hexadecimal digits.
std::string Hex4(unsigned value)
{
    return ui::text::HexText(value & 0xFFFFu, 4);
}

// Counts UTF-8 characters rather than bytes by skipping continuation bytes (10xxxxxx). For
// example, "é" is the bytes C3 A9 and counts as 1, so the 24-character limit applies to what the
// user typed.
int CharacterCount(const std::string& text)
{
    int count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string Quoted(const std::string& shownName)
{
    return "< " + shownName + " >";
}

SetupFileProblem ExistsProblem(const std::string& shownName)
{
    return {std::string("A setup file of this name already exists") + kCrLf + Quoted(shownName), kInvalidNameTitle};
}

// umask can only be read by setting it, so it is set to 0 and restored at once. With a mask of 022
// the result is 0644, the same as a plain create would give.
mode_t CreatedMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Moves `from` to `to` unless `to` exists; errno on failure (EEXIST when it does).
int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST, so no file can
    // appear between a check and the move.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link fails when the name exists.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    // The link already put the data under the target name, so only the temporary name is removed.
    unlink(from.c_str());
    return 0;
}

}  // namespace

std::string SetupHeaderLine(const SetupIdentity& id)
{
    // The sum wraps as int16_t. For example, 29 + 2 + 27 + 150 gives 208, the fifth field of the
    // header.
    auto sum = static_cast<int16_t>(id.controlCode + id.firmwareMajor + id.firmwareMinor + id.totalParameters);
    return DecimalText(id.controlCode) + ", " + DecimalText(id.firmwareMajor) + ", " + DecimalText(id.firmwareMinor) +
           ", " + DecimalText(id.totalParameters) + ", " + DecimalText(sum) + kCrLf;
}

uint16_t SetupLineSum(const EepromLineBytes& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint16_t>(sum);
}

std::string SetupDataLine(const EepromLineBytes& bytes)
{
    std::string line;
    line.reserve(kSetupLineLength + 2);
    // The eighteen bytes are paired big-endian into nine fields: the address field, then eight
    // words. Ten fields of 4 characters plus nine ", " separators make the 58 characters of
    // kSetupLineLength.
    for (std::size_t k = 0; k < 9; ++k) {
        line += Hex4(unsigned(bytes[2 * k]) << 8 | bytes[2 * k + 1]);
        line += ", ";
    }
    line += Hex4(SetupLineSum(bytes));
    line += kCrLf;
    return line;
}

std::string SetupAddressText(std::string_view addressField)
{
    const std::optional<uint64_t> value = ReadHexDigits(addressField);
    if (!value) return std::string(addressField);
    std::string text = ui::text::HexText(*value);
    // Padding applies only to an all-digit result: "40" becomes "0040", while "A0" stays as it is.
    if (text.find_first_not_of("0123456789") == std::string::npos && text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    return text;
}

SetupFileProblem CheckSetupFileName(const std::string& name)
{
    int count = CharacterCount(name);
    // This is also true for the empty string, but count < 1 already refuses that case.
    const bool blank = name.find_first_not_of(' ') == std::string::npos;
    if (count < 1 || count > kSetupNameMaxChars || blank)
        return {"Please enter a valid file name under " + DecimalText(kSetupNameMaxChars) + " letters long",
                kInvalidNameTitle};
    bool pathLike = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                    name.find("..") != std::string::npos;
    for (std::size_t k = 0; k < name.size(); ++k) {
        // Reads past the end as 0, so the two-byte and three-byte checks below never index outside
        // the name.
        const auto b = [&](std::size_t at) { return at < name.size() ? static_cast<unsigned char>(name[at]) : 0u; };
        if (b(k) < 0x20 || b(k) == 0x7F) pathLike = true;
        // C1 controls U+0080..U+009F.
        if (b(k) == 0xC2 && b(k + 1) >= 0x80 && b(k + 1) <= 0x9F) pathLike = true;
        // Embeddings and overrides U+202A..U+202E, isolates U+2066..U+2069:
        // they show a name other than the one stored.
        if (b(k) == 0xE2 && ((b(k + 1) == 0x80 && b(k + 2) >= 0xAA && b(k + 2) <= 0xAE) ||
                             (b(k + 1) == 0x81 && b(k + 2) >= 0xA6 && b(k + 2) <= 0xA9)))
            pathLike = true;
    }
    if (pathLike) return {"Please enter a file name without path characters", kInvalidNameTitle};
    return {};
}

// The destructor removes the temporary file unless Finish has already moved it and cleared temp_.
SetupFileWriter::~SetupFileWriter()
{
    Abandon();
}

// Builds the message first, then abandons the copy, so every failure leaves neither an open file
// nor a temporary file behind.
SetupFileProblem SetupFileWriter::WriteFailure(int error)
{
    SetupFileProblem problem{
        std::string("Setup file could not be written") + kCrLf + Quoted(shownName_) + kCrLf + std::strerror(error),
        kFileErrorTitle};
    Abandon();
    return problem;
}

SetupFileProblem SetupFileWriter::Create(const std::string& folder, const std::string& name, const SetupIdentity& id)
{
    // Drops any earlier unfinished copy, so the same writer can start again.
    Abandon();
    if (SetupFileProblem refused = CheckSetupFileName(name); refused.any()) return refused;
    shownName_ = name + ".stu";
    const std::string in = folder.empty() ? std::string(".") : folder;
    target_ = ui::PathInFolder(in, shownName_);
    struct stat st {};
    // lstat also sees a dangling symbolic link, so such a name is refused too. Finish still
    // refuses if a file appears later.
    if (lstat(target_.c_str(), &st) == 0) return ExistsProblem(shownName_);
    // A leading dot and a tail after ".stu": never offered as a setup file.
    std::string pattern = ui::PathInFolder(in, "." + shownName_ + "-XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkostemp fills in the six X characters in place, which is why it needs a writable copy of
    // the pattern.
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return WriteFailure(errno);
    temp_ = buf.data();
    // mkostemp creates the file as 0600, so this gives it the mode an ordinary create would.
    fchmod(fd, CreatedMode());
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int error = errno;
        // fdopen failed, so file_ is null and the descriptor must be closed here. WriteFailure
        // then deletes the temporary file.
        close(fd);
        return WriteFailure(error);
    }
    std::string header = SetupHeaderLine(id);
    // Flushing after the header makes a full disk or write error show up at Create rather than
    // later.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0)
        return WriteFailure(errno);
    return {};
}

SetupFileProblem SetupFileWriter::AppendLine(const EepromLineBytes& bytes, std::string* address)
{
    if (!file_) return WriteFailure(EBADF);
    std::string line = SetupDataLine(bytes);
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
        return WriteFailure(errno);
    // The first four characters of the written line are its address field.
    if (address) *address = SetupAddressText(std::string_view(line).substr(0, 4));
    return {};
}

SetupFileProblem SetupFileWriter::Finish(const std::string& accessLevel)
{
    if (!file_) return WriteFailure(EBADF);
    int fd = fileno(file_);
    // fsync runs before the move so the contents are on disk before the final name exists.
    if (std::fflush(file_) != 0 || fsync(fd) != 0) return WriteFailure(errno);
    mode_t mode = CreatedMode();
    // With a mask of 022, levels "0", "1" and "3" give 0444 and level "2" gives 0644.
    if (accessLevel == "0" || accessLevel == "1" || accessLevel == "3")
        mode &= ~mode_t(0222);
    else if (accessLevel == "2")
        mode |= S_IWUSR;
    if (fchmod(fd, mode) != 0) return WriteFailure(errno);
    std::FILE* file = file_;
    // file_ is cleared before fclose so that, if fclose fails, Abandon inside WriteFailure does
    // not close the stream a second time.
    file_ = nullptr;
    if (std::fclose(file) != 0) return WriteFailure(errno);
    if (int error = MoveWithoutReplacing(temp_, target_); error != 0) {
        // EEXIST means another file took the name after Create; the copy is still abandoned and
        // the message is the same one Create gives. For other errors WriteFailure has already
        // abandoned the copy, so the second Abandon does nothing.
        SetupFileProblem problem = error == EEXIST ? ExistsProblem(shownName_) : WriteFailure(error);
        Abandon();
        return problem;
    }
    // The temporary name no longer exists, and clearing it keeps the destructor's Abandon from
    // unlinking anything.
    temp_.clear();
    return {};
}

void SetupFileWriter::Abandon()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

namespace {

const char* const kPassEnglish = "File compatable with controller";
const char* const kPassChinese = "参数文件对该控制器有效";

struct TwoTexts {
    const char* english;
    const char* chinese;
};

std::string Pick(const TwoTexts& t, bool chinese)
{
    return chinese ? t.chinese : t.english;
}

// Accepts CR LF or bare LF line ends. A final LF adds no empty line, so "a\r\nb\r\n" gives "a" and
// "b", while "a\r\n\r\n" gives "a" and "". Empty contents give no lines at all.
std::vector<std::string_view> SplitLines(std::string_view contents)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < contents.size()) {
        std::size_t lf = contents.find('\n', pos);
        std::string_view line = contents.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return lines;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Five whole numbers in -32768..32767 separated by commas.
std::optional<std::array<int, 5>> ReadHeader(std::string_view line)
{
    std::array<int, 5> numbers{};
    std::size_t count = 0;
    for (;;) {
        std::size_t comma = line.find(',');
        std::string_view item = Trimmed(line.substr(0, comma));
        // Checked before a sixth item is parsed, so a line with more than five items fails.
        if (count == numbers.size()) return std::nullopt;
        bool negative = false;
        if (!item.empty() && (item.front() == '-' || item.front() == '+')) {
            negative = item.front() == '-';
            item.remove_prefix(1);
        }
        // Six digits at most keeps the value accumulated below within int before the range check.
        // An empty item, as in "1,,2", fails here.
        if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        int value = 0;
        for (char c : item) value = value * 10 + (c - '0');
        if (negative) value = -value;
        if (value < -32768 || value > 32767) return std::nullopt;
        numbers[count++] = value;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (count != numbers.size()) return std::nullopt;
    return numbers;
}

// The ten fields of a data line by their columns; none when the line is
// short or a field is not four hexadecimal digits.
std::optional<std::array<uint16_t, kSetupFields>> ReadDataLine(std::string_view line)
{
    if (line.size() < kSetupLineLength) return std::nullopt;
    std::array<uint16_t, kSetupFields> fields{};
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // Fields are read at columns 0, 6, …, 54; the characters between them are not examined.
        const std::optional<uint64_t> value = ReadHexDigits(line.substr(6 * k, 4));
        if (!value) return std::nullopt;
        fields[k] = static_cast<uint16_t>(*value);
    }
    return fields;
}

// Takes the result by value, so values filled in before the failure, such as lineCount or
// stuCustomerId, are returned with it.
SetupCheckResult Failed(SetupCheckResult result, SetupCheckFailure failure, std::string text)
{
    result.failure = failure;
    result.text = std::move(text);
    return result;
}

std::string FormatError(int fileLine)
{
    return std::string("Setup file format error") + kCrLf + "Line " + DecimalText(fileLine);
}

SetupCheckResult CheckContents(std::string_view contents, bool longer, const SetupCheckTarget& target)
{
    SetupCheckResult result;
    const bool chinese = target.chinese;
    std::vector<std::string_view> lines = SplitLines(contents);
    std::optional<std::array<int, 5>> header;
    if (!lines.empty()) header = ReadHeader(lines[0]);
    if (!header) return Failed(result, SetupCheckFailure::Format, FormatError(1));

    const SetupIdentity& c = target.connected;
    struct HeaderCheck {
        int read;
        int expected;
        SetupCheckFailure failure;
        TwoTexts text;
    };
    // The checks run in this order and the first mismatch is reported. The fifth check compares
    // the stored sum with the sum of the four values as read, in int without wrapping, so a
    // correct file carries 208 for 29, 2, 27 and 150.
    const HeaderCheck checks[] = {
        {(*header)[0],
         c.controlCode,
         SetupCheckFailure::ControllerCode,
         {"Invalid control for setup file", "参数文件对该控制器无效"}},
        {(*header)[1],
         c.firmwareMajor,
         SetupCheckFailure::FirmwareMajor,
         {"Invalid Control Major version for setup file", "参数文件中控制器主版本号无效"}},
        {(*header)[2],
         c.firmwareMinor,
         SetupCheckFailure::FirmwareMinor,
         {"Invalid Control Minor version for setup file", "参数文件中控制器次版本号无效"}},
        {(*header)[3],
         c.totalParameters,
         SetupCheckFailure::ParameterCount,
         {"Number of setup parameters do not match", "参数文件中参数的数目不匹配"}},
        {(*header)[4],
         (*header)[0] + (*header)[1] + (*header)[2] + (*header)[3],
         SetupCheckFailure::HeaderSum,
         {"File Identity Line Checksum error", "参数文件中行检验和错误"}},
    };
    for (const auto& check : checks)
        if (check.read != check.expected) return Failed(result, check.failure, Pick(check.text, chinese));

    // Every line after the header counts, including a trailing empty one. Contents cut off at the
    // size limit fail here whatever they contain.
    result.lineCount = static_cast<int>(lines.size()) - 1;
    if (longer || result.lineCount != kSetupDataLines)
        return Failed(result, SetupCheckFailure::LineCount,
                      Pick({"File lines are not correct", "参数文件行数不对"}, chinese));

    // Line 3 (the fourth line of the file) carries the customer id in its
    // columns 43-44.
    if (target.checksCustomerId) {
        // The line count of 16 has already been checked, so index 3 exists.
        std::string_view line3 = lines[3];
        const std::optional<uint64_t> customer = line3.size() >= 44 ? ReadHexDigits(line3.substr(42, 2)) : std::nullopt;
        if (!customer) return Failed(result, SetupCheckFailure::Format, FormatError(4));
        result.stuCustomerId = DecimalText(static_cast<long long>(*customer));
        // The customer id must match only for the scrubber node with firmware 2.27 or later. For
        // other controllers it is only read and recorded in the result.
        bool customerRule = c.controlCode == protocol::NodeScrubber &&
                            (c.firmwareMajor > 2 || (c.firmwareMajor == 2 && c.firmwareMinor >= 27));
        if (customerRule && static_cast<unsigned>(target.firmwareCustomerId) != *customer)
            return Failed(result, SetupCheckFailure::CustomerId,
                          chinese ? "STU的Customer_ID和 firmware 的不一致" + std::string(kCrLf) +
                                        "(STU文件的Customer ID= " + result.stuCustomerId + " )"
                                  : "STU Customer ID doesn't match firmware" + std::string(kCrLf) +
                                        "(STU file Customer ID= " + result.stuCustomerId + " )");
    }

    for (int i = 1; i <= kSetupDataLines; ++i) {
        std::optional<std::array<uint16_t, kSetupFields>> fields = ReadDataLine(lines[std::size_t(i)]);
        if (!fields) return Failed(result, SetupCheckFailure::Format, FormatError(i + 1));
        result.lines[std::size_t(i - 1)] = *fields;
        unsigned sum = 0;
        // Adding the high and low bytes of the nine fields gives the same total as SetupLineSum of
        // the eighteen bytes that produced them.
        for (int k = 0; k < 9; ++k) sum += ((*fields)[std::size_t(k)] >> 8) + ((*fields)[std::size_t(k)] & 0xFF);
        const char* wrong = (sum & 0xFFFF) != (*fields)[9] ? "Checksum invalid for "
                            : (*fields)[0] != (i - 1) * 16 ? "Address invalid for "
                                                           : nullptr;
        if (wrong) {
            result.addressText = SetupAddressText(lines[std::size_t(i)].substr(0, 4));
            return Failed(result, *wrong == 'C' ? SetupCheckFailure::LineSum : SetupCheckFailure::Address,
                          wrong + std::string(kCrLf) + "Address line " + result.addressText);
        }
    }
    result.text = chinese ? kPassChinese : kPassEnglish;
    return result;
}

}  // namespace

SetupCheckResult CheckSetupText(std::string_view contents, const SetupCheckTarget& target)
{
    // Longer contents are still parsed up to the limit, so a header failure is reported before the
    // line-count failure.
    bool longer = contents.size() > kSetupFileMaxBytes;
    return CheckContents(contents.substr(0, kSetupFileMaxBytes), longer, target);
}

SetupCheckResult CheckSetupFile(const std::string& path, const SetupCheckTarget& target)
{
    auto unreadable = [&path](const std::string& reason) {
        // Shows only the file name, without its folder, in the message.
        const std::string shown = path.substr(path.find_last_of('/') + 1);  // npos + 1 is 0
        return Failed(SetupCheckResult{}, SetupCheckFailure::Unreadable,
                      std::string("Setup file could not be read") + kCrLf + Quoted(shown) + kCrLf + reason);
    };
    int error = 0;
    const std::optional<std::string> contents = ui::ReadRegularFile(path, kSetupFileMaxBytes, error);
    if (!contents) return unreadable(ui::FileProblemText(error));
    return CheckSetupText(*contents, target);
}

}  // namespace host
