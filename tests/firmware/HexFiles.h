// Builders of Intel HEX text for the firmware tests and benchmarks.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hexfile {

// One record ":LLAAAATT<data>CC" without line end.
inline std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data)
{
    std::string s = ":";
    char buf[3];
    unsigned sum = 0;
    auto put = [&](uint8_t b) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    };
    put(uint8_t(data.size()));
    put(uint8_t(address >> 8));
    put(uint8_t(address));
    put(type);
    for (uint8_t b : data) put(b);
    put(uint8_t(-sum));
    return s;
}

inline std::string ExtLinear(uint16_t upper)
{
    return Record(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
}
inline std::string End()
{
    return Record(1, 0, {});
}

// A whole file: the extended address of `start`, data records of `perLine`
// bytes from `start` in ascending order, the end record; CR LF line ends.
inline std::string Image(uint32_t start, const std::vector<uint8_t>& bytes, size_t perLine = 16,
                         const char* eol = "\r\n")
{
    std::string s = ExtLinear(uint16_t(start >> 16)) + eol;
    uint32_t upper = start >> 16;
    for (size_t i = 0; i < bytes.size(); i += perLine) {
        const uint32_t a = start + uint32_t(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            s += ExtLinear(uint16_t(upper)) + eol;
        }
        const size_t n = bytes.size() - i < perLine ? bytes.size() - i : perLine;
        s += Record(0, uint16_t(a), std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + n))) + eol;
    }
    return s + End() + eol;
}

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return v;
}

// A file of `size` bytes that takes no room (a hole read as zeros), made at
// path; its path, or an empty text when it could not be made.
inline std::string SparseFile(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return made ? path : std::string();
}

}  // namespace hexfile
