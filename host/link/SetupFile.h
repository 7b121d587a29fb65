// Setup files (".stu"): a text copy of a controller's 256-byte setup EEPROM
// with the identity it was read from. One header line ("29, 2, 27, 150,
// 208"), then 16 data lines of ten four-digit hexadecimal fields (address,
// eight words, line sum), every line ended by CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

inline constexpr int kSetupDataLines = 16;
inline constexpr int kSetupFields = 10;
inline constexpr std::size_t kSetupLineLength = 58;       // characters before CR LF
inline constexpr std::size_t kSetupFileMaxBytes = 65536;  // a longer file fails the line count
inline constexpr int kSetupNameMaxChars = 24;

// The identity a copy is made from and a file is checked against.
struct SetupIdentity {
    int16_t controlCode = 0;
    int16_t firmwareMajor = 0;
    int16_t firmwareMinor = 0;
    int16_t totalParameters = 0;
};

// The 18 bytes of one received line: address high (00), address low, the
// 16 image bytes.
using EepromLineBytes = std::array<uint8_t, 18>;

// "29, 2, 27, 150, 208" and CR LF.
std::string SetupHeaderLine(const SetupIdentity& id);
// Sum of the 18 bytes.
uint16_t SetupLineSum(const EepromLineBytes& bytes);
// "00F0, FFFF, ..., 10E0" and CR LF.
std::string SetupDataLine(const EepromLineBytes& bytes);
// The address as status texts show it: the field's value in hexadecimal
// without leading zeros, then to four places when that is a number: "0000",
// "0040", "0090", but "A0" ... "F0".
std::string SetupAddressText(std::string_view addressField);

// A refusal or failure shown in a box: text and title.
struct SetupFileProblem {
    std::string text;
    std::string title;
    bool any() const { return !text.empty(); }
};

// The name rule for the file-name box: 1 to 24 characters, no path.
SetupFileProblem CheckSetupFileName(const std::string& name);

// Writing one copy. Nothing appears under the final name until Finish: the
// lines go to a temporary file beside it (its name does not end in ".stu"),
// and Finish moves it there only if no file of that name exists. An
// existing setup file is never replaced. Abandon (or destruction before
// Finish) removes the temporary file.
class SetupFileWriter {
public:
    SetupFileWriter() = default;
    ~SetupFileWriter();
    SetupFileWriter(const SetupFileWriter&) = delete;
    SetupFileWriter& operator=(const SetupFileWriter&) = delete;

    // Checks the name, refuses an existing target, creates the temporary file
    // in `folder` and writes the header line.
    SetupFileProblem Create(const std::string& folder, const std::string& name, const SetupIdentity& id);
    // Appends one data line; returns the address text of the line in
    // `address`. A write failure abandons the copy.
    SetupFileProblem AppendLine(const EepromLineBytes& bytes, std::string* address = nullptr);
    // Flushes, sets the attributes by access level ("0", "1", "3" read-only
    // for everyone, "2" writable, others as created) and puts the file in
    // place.
    SetupFileProblem Finish(const std::string& accessLevel);
    void Abandon();

    bool open() const { return file_ != nullptr; }
    // The final path ("folder/name.stu").
    const std::string& targetPath() const { return target_; }

private:
    SetupFileProblem WriteFailure(int error);

    std::FILE* file_ = nullptr;
    std::string temp_;
    std::string target_;
    std::string shownName_;  // "name.stu"
};

enum class SetupCheckFailure {
    None,
    Unreadable,
    Format,  // header or data line not in the file's format
    ControllerCode,
    FirmwareMajor,
    FirmwareMinor,
    ParameterCount,
    HeaderSum,
    LineCount,
    CustomerId,
    LineSum,
    Address,
};

// What Check compares the file with.
struct SetupCheckTarget {
    SetupIdentity connected;
    int firmwareCustomerId = 0;    // numeric value of the controller's customer id
    bool chinese = false;          // LanguageSetting "CHIN"
    bool checksCustomerId = true;  // false: the customer-id step is left out
};

struct SetupCheckResult {
    SetupCheckFailure failure = SetupCheckFailure::None;
    bool passed() const { return failure == SetupCheckFailure::None; }
    // The pass text, or the failure's message in the chosen language.
    std::string text;
    // For a data-line failure, the address text of the line's field 0.
    std::string addressText;
    // Data lines 1..16 at index 0..15, ten fields each (after a pass).
    std::array<std::array<uint16_t, kSetupFields>, kSetupDataLines> lines{};
    int lineCount = 0;          // data lines counted
    std::string stuCustomerId;  // decimal text of line 3's columns 43-44
};

// Checks a setup file's contents: header format, the five header checks,
// line count, customer id, then each data line's format, sum and address.
SetupCheckResult CheckSetupText(std::string_view contents, const SetupCheckTarget& target);
// Reads at most 64 KiB (plus one byte, to tell a longer file) and checks it;
// nothing stays open.
SetupCheckResult CheckSetupFile(const std::string& path, const SetupCheckTarget& target);

}  // namespace host
