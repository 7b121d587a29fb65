// Intel HEX reader and the firmware image a download writes into a bootloader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Model.h"

namespace firmware {

// Positions of the image buffer.
constexpr int32_t FwImageSize = 262141;
// Bytes a file may span from its start address: 255 pages of 1,024 bytes,
// so every page number fits the one byte that carries it.
constexpr int32_t MaxImageSpan = 261120;
// Lowest start address a firmware may have, and the alignment of its start.
constexpr uint32_t LowestStartAddress = 0x08008000;
constexpr uint32_t StartAlignment = 8192;

struct FirmwareImage {
    std::vector<uint8_t> FwImage = std::vector<uint8_t>(FwImageSize, 0xFF);
    int32_t FwByteCount = 0;      // bytes sent: equals HexLength after a reading
    uint32_t FwStartAddress = 0;  // address of image position 0
    int32_t HexLength = 0;        // highest data address + 1 - FwStartAddress
    int32_t FwByteSum = 0;        // plain sum of positions 0 .. HexLength - 1
    std::string IapMessage;       // reason of the last refusal
};

// The largest HEX file read: the largest valid image is about 735 KB of text.
constexpr size_t MaxHexFileBytes = size_t(64) * 1024 * 1024;

// Reads the file at path into image. True when the whole file is a complete,
// well-formed image within the bounds; then lab_HexLenght (when given) shows
// "<HexLength> Bytes". False with the reason in IapMessage otherwise, and the
// image then holds nothing of the file (all 0xFF, lengths and sums 0). A
// corrupt line and an empty file also show their message box. Only a regular
// file (a link to one included) of at most maxBytes is read; a directory, a
// FIFO or a device is refused at once, without waiting or reading. Those
// refusals of the path (cannot be read, not a regular file, too large) are in
// the window's language (chineseTexts); the texts about the file's content
// are the same in every edition.
bool ReadHexFile(const std::string& path, FirmwareImage& image, ui::Label* lab_HexLenght = nullptr,
                 size_t maxBytes = MaxHexFileBytes, bool chineseTexts = true);

// The same over a file's text already in memory (no box is shown; the
// checksum text is the one the box would show).
bool ReadHexFileText(std::string_view text, FirmwareImage& image);

// The caption of lab_HexLenght for an image length.
std::string HexLengthCaption(int32_t hexLength);

// Texts of the reader: the same in every edition, but for the refusals of
// the path, which take the window's language.
namespace hex_text {
constexpr const char* EmptyPath = "请选择要下载的固件程序";
constexpr const char* CorruptTitle = "文件损坏";
constexpr const char* EmptyFileTitle = "文件无内容";
constexpr const char* FirstNot04 = "Hex 文件格式错误，第一行的数据格式不是04";
constexpr const char* SecondNot00 = "Hex 文件格式错误，第二行的数据格式不是00";
constexpr const char* StartNotPage = "Hex文件错误，起始地址不是页的起始地址";
constexpr const char* StartTooLow = "Hex文件错误，起始地址必须大于指定地址";
constexpr const char* NoData = "Hex文件中没有数据。";
std::string Corrupt(int line);  // checksum of line N wrong
std::string NotARecord(int line);
std::string UnsupportedType(int line);
std::string AfterEnd(int line);
std::string NoEndRecord(int lastLine);
std::string OutOfRange(int line);
std::string Overlap(int line);
std::string EmptyFile(const std::string& path);
std::string CannotRead(const std::string& path, const std::string& reason, bool chinese = true);
std::string NotAFile(const std::string& path, bool chinese = true);
std::string TooLarge(const std::string& path, size_t maxBytes, bool chinese = true);
}  // namespace hex_text

}  // namespace firmware
