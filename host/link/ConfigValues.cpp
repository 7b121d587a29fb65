/*
 * Provides padding and cutting of UTF-8 texts to a fixed count of characters, the lookup from a
 * parameter number to its definition slot (numbers 1 to 500 plus the four lock-code ids), and the
 * single process-wide ConfigValues.
 */
#include "host/link/ConfigValues.h"

namespace host {

namespace {
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

std::string FixedWidthText(const std::string& text, int width)
{
    std::size_t pos = 0;
    int count = 0;
    // A character is a lead byte plus the continuation bytes after it. With width 3, "abcdef"
    // becomes "abc" and "ab" becomes "ab " with one blank; a two-byte character counts once.
    while (pos < text.size() && count < width) {
        ++pos;
        while (pos < text.size() && IsContinuationByte(text[pos])) ++pos;
        ++count;
    }
    std::string out = text.substr(0, pos);
    // count never exceeds width, so the number of blanks is never negative.
    out.append(static_cast<std::size_t>(width - count), ' ');
    return out;
}

ParamDefinitions::ParamDefinitions()
{
    // Lock-code slots get their ids and a name and unit that are all blanks.
    for (std::size_t k = 0; k < kLockCodeIds.size(); ++k) {
        lockDefs_[k].ParamId = kLockCodeIds[k];
        lockDefs_[k].ParamName = FixedWidthText("", kNameWidth);
        lockDefs_[k].ParamUnit = FixedWidthText("", kUnitWidth);
    }
}

bool ParamDefinitions::IsLockCodeId(int32_t number)
{
    for (int32_t id : kLockCodeIds)
        if (id == number) return true;
    return false;
}

const ParamRecord* ParamDefinitions::Find(int32_t number) const
{
    // Lock-code ids are checked first, then the range: 250 gives defs_[249], while 0 and 501 give
    // nullptr.
    for (std::size_t k = 0; k < kLockCodeIds.size(); ++k)
        if (kLockCodeIds[k] == number) return &lockDefs_[k];
    if (number < kFirstParamNumber || number > kLastParamNumber) return nullptr;
    return &defs_[static_cast<std::size_t>(number - kFirstParamNumber)];
}

ParamRecord* ParamDefinitions::Find(int32_t number)
{
    return const_cast<ParamRecord*>(static_cast<const ParamDefinitions&>(*this).Find(number));
}

ConfigValues& Configuration()
{
    // Created on the first call, then shared by every caller.
    static ConfigValues values;
    return values;
}

}  // namespace host
