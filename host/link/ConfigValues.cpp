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
    while (pos < text.size() && count < width) {
        ++pos;
        while (pos < text.size() && IsContinuationByte(text[pos])) ++pos;
        ++count;
    }
    std::string out = text.substr(0, pos);
    out.append(static_cast<std::size_t>(width - count), ' ');
    return out;
}

const ParamRecord* ParamDefinitions::Find(int32_t number) const
{
    if (number < kFirstParamNumber || number > kLastParamNumber) return nullptr;
    return &defs_[static_cast<std::size_t>(number - kFirstParamNumber)];
}

ParamRecord* ParamDefinitions::Find(int32_t number)
{
    return const_cast<ParamRecord*>(static_cast<const ParamDefinitions&>(*this).Find(number));
}

ConfigValues& Configuration()
{
    static ConfigValues values;
    return values;
}

}  // namespace host
