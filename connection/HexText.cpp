/*
 * Reads hexadecimal digits four bits each, skipping blanks and stopping at the first other
 * character.
 */
#include "connection/HexText.h"

HexReading ReadHexText(const std::string& text)
{
    HexReading r;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        // Another digit would overflow 64 bits, so the value pins at UINT64_MAX, where it then
        // stays and any smaller maximum fails fits().
        if (r.value > (UINT64_MAX >> 4))
            r.value = UINT64_MAX;
        else
            r.value = (r.value << 4) | uint64_t(d);
    }
    return r;
}
