/*
 * Turns Intel HEX text into a flat firmware image. Parse walks the text line by line, checks each
 * record's frame and checksum, and copies data bytes to offsets counted from the start address
 * that the second line sets. A parallel map of written positions refuses two records that put
 * different bytes on the same offset. On any refusal the image is reset to all 0xFF with zero
 * lengths and sums, and the reason is kept in IapMessage. ReadHexFile first reads the file under
 * type and size limits, shows a box for an empty or checksum-corrupt file and fills the length
 * caption on success; ReadHexFileText runs Parse alone.
 */
#include "firmware/HexReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "ui/Files.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace firmware {

namespace hex_text {
namespace {
std::string AtLine(const char* head, int line, const char* tail)
{
    return std::string(head) + ui::text::DecimalText(line) + tail;
}
}  // namespace
std::string Corrupt(int line)
{
    return AtLine("文件第 ", line, " 行损坏，无法通过Checksum校验。");
}
std::string NotARecord(int line)
{
    return AtLine("文件第 ", line, " 行格式错误，不是有效的Hex记录。");
}
std::string UnsupportedType(int line)
{
    return AtLine("文件第 ", line, " 行的记录类型不受支持。");
}
std::string AfterEnd(int line)
{
    return AtLine("文件第 ", line, " 行位于文件结束记录之后。");
}
std::string NoEndRecord(int lastLine)
{
    return AtLine("Hex文件不完整：第 ", lastLine, " 行之后没有文件结束记录。");
}
std::string OutOfRange(int line)
{
    return AtLine("文件第 ", line, " 行的数据地址超出范围。");
}
std::string Overlap(int line)
{
    return AtLine("文件第 ", line, " 行的数据地址与前面的数据重叠。");
}
std::string EmptyFile(const std::string& path)
{
    return "警告：文件‘" + path + "’是空的！";
}
std::string CannotRead(const std::string& path, const std::string& reason, bool chinese)
{
    if (!chinese) return "Cannot read the file: " + path + " (" + reason + ")";
    return "无法读取文件：" + path + " (" + reason + ")";
}
std::string NotAFile(const std::string& path, bool chinese)
{
    if (!chinese) return "Cannot read the file: " + path + " (not a regular file; please choose a HEX file)";
    return "无法读取文件：" + path + " (不是普通文件，请选择Hex文件)";
}
// The limit is shown in whole mebibytes, truncated: 64 * 1024 * 1024 gives "64", while any limit
// under 1 MiB would show 0.
std::string TooLarge(const std::string& path, size_t maxBytes, bool chinese)
{
    const std::string megabytes = ui::text::DecimalText(static_cast<long long>(maxBytes / (1024 * 1024)));
    if (!chinese) return "File too large: " + path + " (over " + megabytes + " MB, not a firmware HEX file)";
    return "文件太大：" + path + " (超过 " + megabytes + " MB，不是固件的Hex文件)";
}
}  // namespace hex_text

namespace {

// Parse accepts only Data, EndOfFile, ExtLinear and the two start-address types; ExtSegment
// reaches the default branch and is refused as unsupported.
enum RecordType : uint8_t { Data = 0, EndOfFile = 1, ExtSegment = 2, StartSegment = 3, ExtLinear = 4, StartLinear = 5 };

struct HexDigits {
    int8_t value[256];
    // Built at compile time so a digit is looked up by its raw unsigned byte: '7' gives 7, 'b' and
    // 'B' give 11, and every other byte gives -1.
    constexpr HexDigits() : value()
    {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = int8_t(10 + i);
            value['a' + i] = int8_t(10 + i);
        }
    }
};
constexpr HexDigits kHex;

// A record has at most 255 data bytes plus five of frame.
constexpr size_t MaxRecordBytes = 255 + 5;

// IapMessage is left as it is, so a refusal reason set just before the call survives the reset.
void Clear(FirmwareImage& image)
{
    std::fill(image.FwImage.begin(), image.FwImage.end(), uint8_t(0xFF));
    image.FwByteCount = 0;
    image.HexLength = 0;
    image.FwByteSum = 0;
    image.FwStartAddress = 0;
}

// The reading itself; corruptLine is set when a checksum failed.
bool Parse(std::string_view text, FirmwareImage& image, int& corruptLine)
{
    corruptLine = 0;
    // The whole buffer is refilled with 0xFF so nothing of an earlier reading stays behind;
    // written has one mark per offset up to MaxImageSpan, the largest offset range accepted.
    image.FwImage.assign(FwImageSize, 0xFF);
    std::vector<uint8_t> written(MaxImageSpan, 0);

    auto refuse = [&](std::string message) {
        image.IapMessage = std::move(message);
        Clear(image);
        return false;
    };

    const char* p = text.data();
    const char* const end = p + text.size();
    int line = 0;
    bool ended = false;
    uint32_t extended = 0;
    uint32_t start = 0;
    // -1 means no data byte seen yet; after the loop it decides the NoData refusal.
    int64_t highest = -1;
    uint8_t bytes[MaxRecordBytes];

    while (p < end) {
        // One line: up to CR LF, LF or a lone CR.
        const char* e = p;
        while (e < end && *e != '\r' && *e != '\n') ++e;
        const char* next = e;
        if (next < end) {
            // CR LF is taken as one break, so "...\r\n" advances by two; a lone CR or a lone LF
            // advances by one.
            if (*next == '\r' && next + 1 < end && next[1] == '\n')
                next += 2;
            else
                ++next;
        }
        ++line;
        const size_t length = size_t(e - p);
        const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
        p = next;

        // Empty lines are tolerated only after the end record (trailing blank lines); before it
        // they refuse the file.
        if (length == 0) {
            if (ended) continue;
            return refuse(hex_text::NotARecord(line));
        }
        if (ended) return refuse(hex_text::AfterEnd(line));

        // ':' and pairs of hexadecimal digits, at least five bytes.
        if (s[0] != ':' || (length - 1) % 2 != 0) return refuse(hex_text::NotARecord(line));
        // Each byte takes two digits after the colon: ":00000001FF" has length 11, giving 5 bytes.
        const size_t n = (length - 1) / 2;
        if (n < 5 || n > MaxRecordBytes) return refuse(hex_text::NotARecord(line));
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const int hi = kHex.value[s[1 + 2 * i]];
            const int lo = kHex.value[s[2 + 2 * i]];
            // A -1 from either digit makes the OR negative, since -1 has every bit set.
            if ((hi | lo) < 0) return refuse(hex_text::NotARecord(line));
            bytes[i] = uint8_t(hi << 4 | lo);
            sum += bytes[i];
        }
        // All bytes, checksum included, must sum to a multiple of 256: 0x00+0x00+0x00+0x01+0xFF =
        // 256 passes. Only this refusal sets corruptLine, which is what makes ReadHexFile show a
        // box.
        if (sum % 256 != 0) {
            corruptLine = line;
            return refuse(hex_text::Corrupt(line));
        }
        const unsigned count = bytes[0];
        // The count byte must match the record length: 16 data bytes need 21 bytes in all.
        if (count + 5 != n) return refuse(hex_text::NotARecord(line));
        const uint8_t type = bytes[3];
        if (line == 1 && type != ExtLinear) return refuse(hex_text::FirstNot04);
        if (line == 2 && type != Data) return refuse(hex_text::SecondNot00);
        const uint32_t address = uint32_t(bytes[1]) << 8 | bytes[2];

        switch (type) {
        case Data: {
            if (line == 2) {
                // The second line fixes the image start. After ":020000040800F2" sets extended to
                // 0x08000000, an offset of 0x8000 gives 0x08008000: aligned to 8192 and not below
                // LowestStartAddress, so accepted.
                if (address % StartAlignment != 0) return refuse(hex_text::StartNotPage);
                start = extended + address;
                if (start < LowestStartAddress) return refuse(hex_text::StartTooLow);
                image.FwStartAddress = start;
            }
            // Linear addresses run on past 0xFFFF within a record.
            const int64_t first = int64_t(extended) + address - int64_t(start);
            // first is negative for a record below the start. The last byte must stay inside
            // MaxImageSpan: offset 261112 with 16 bytes would end at 261128 and is refused.
            if (first < 0 || first + count > MaxImageSpan) return refuse(hex_text::OutOfRange(line));
            uint8_t* out = image.FwImage.data() + first;
            uint8_t* mark = written.data() + first;
            for (unsigned k = 0; k < count; ++k) {
                const uint8_t v = bytes[4 + k];
                // Writing the same value twice is accepted; only a differing byte counts as
                // overlap.
                if (mark[k] && out[k] != v) return refuse(hex_text::Overlap(line));
                out[k] = v;
                mark[k] = 1;
            }
            // Records with no data bytes leave the highest offset unchanged.
            if (count > 0) highest = std::max<int64_t>(highest, first + count - 1);
            break;
        }
        case EndOfFile:
            if (count != 0) return refuse(hex_text::NotARecord(line));
            ended = true;
            break;
        case ExtLinear:
            // Exactly two data bytes with a zero address field; they become the upper 16 bits of
            // every later Data address.
            if (count != 2 || address != 0) return refuse(hex_text::NotARecord(line));
            extended = (uint32_t(bytes[4]) << 8 | bytes[5]) << 16;
            break;
        case StartSegment:
        case StartLinear:
            // Start addresses mean nothing to a bootloader; toolchains write one.
            if (count != 4) return refuse(hex_text::NotARecord(line));
            break;
        default: return refuse(hex_text::UnsupportedType(line));
        }
    }
    // Reached only for empty text, which can come only through ReadHexFileText because ReadHexFile
    // refuses an empty file first.
    if (line == 0) return refuse(hex_text::NoData);
    if (!ended) return refuse(hex_text::NoEndRecord(line));
    if (highest < 0) return refuse(hex_text::NoData);

    // Gaps between records stay 0xFF and are counted in the length and in the sum: data at offsets
    // 0..3 and 8..9 gives HexLength 10, with offsets 4..7 adding 4 * 255.
    image.HexLength = int32_t(highest + 1);
    image.FwByteCount = image.HexLength;
    uint32_t total = 0;
    // At most 261120 * 255 = 66,585,600, which fits in the 32-bit total.
    for (int32_t i = 0; i < image.HexLength; ++i) total += image.FwImage[size_t(i)];
    image.FwByteSum = int32_t(total);
    return true;
}

}  // namespace

std::string HexLengthCaption(int32_t hexLength)
{
    return ui::text::DecimalText(hexLength) + " Bytes";
}

bool ReadHexFileText(std::string_view text, FirmwareImage& image)
{
    // The corrupt line is dropped here: no box is shown for text in memory.
    int corruptLine = 0;
    return Parse(text, image, corruptLine);
}

namespace {

// Reads a regular file whole, at most maxBytes: false with the reason when
// path names anything else, when the file is larger, or when it grows past
// maxBytes while it is read. A link is followed (the user chose the name);
// a FIFO or a device is refused without being waited on.
bool ReadFirmwareFile(const std::string& path, size_t maxBytes, bool chinese, std::string& text, std::string& error)
{
    const ui::OpenedFile file = ui::OpenRegularFile(path, ui::Links::Followed);
    if (!file) {
        // These two error codes get the not-a-file text; every other failure reports the file's
        // own problem text.
        const bool other = file.error() == EISDIR || file.error() == ENXIO;
        error = other ? hex_text::NotAFile(path, chinese) : hex_text::CannotRead(path, file.problem(), chinese);
        return false;
    }
    struct stat st {};
    // A size known from fstat refuses the file before any read; if fstat fails, only the read
    // limit below applies.
    if (::fstat(file.fd(), &st) == 0 && uint64_t(st.st_size) > maxBytes) {
        error = hex_text::TooLarge(path, maxBytes, chinese);
        return false;
    }
    std::optional<std::string> bytes = ui::ReadUpTo(file, maxBytes);
    if (!bytes) {
        error = hex_text::CannotRead(path, std::strerror(errno), chinese);
        return false;
    }
    // One byte more than allowed: the file grew past the limit.
    if (bytes->size() > maxBytes) {
        error = hex_text::TooLarge(path, maxBytes, chinese);
        return false;
    }
    text = std::move(*bytes);
    return true;
}

}  // namespace

bool ReadHexFile(const std::string& path, FirmwareImage& image, ui::Label* lab_HexLenght, size_t maxBytes,
                 bool chineseTexts)
{
    auto refuse = [&](std::string message) {
        image.IapMessage = std::move(message);
        Clear(image);
        return false;
    };
    // An empty path is refused before the file system is touched.
    if (path.empty()) return refuse(hex_text::EmptyPath);

    try {
        std::string text, error;
        if (!ReadFirmwareFile(path, maxBytes, chineseTexts, text, error)) return refuse(error);
        if (text.empty()) {
            const std::string message = hex_text::EmptyFile(path);
            ui::ShowWarning(message, hex_text::EmptyFileTitle);
            return refuse(message);
        }
        int corruptLine = 0;
        // Parse has already cleared the image and set IapMessage, so only the box remains to show.
        if (!Parse(text, image, corruptLine)) {
            if (corruptLine > 0) ui::ShowWarning(image.IapMessage, hex_text::CorruptTitle);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // The file's text is released by now: the message has room.
        return refuse(hex_text::CannotRead(path, std::strerror(ENOMEM), chineseTexts));
    }
    // On any refusal the label is not touched and keeps its earlier caption.
    if (lab_HexLenght) lab_HexLenght->Caption = HexLengthCaption(image.HexLength);
    return true;
}

}  // namespace firmware
