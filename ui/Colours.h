// The colours the windows give lamps, boxes and lists. A colour is a
// 0x00BBGGRR number: red in the low byte, then green, then blue, as the
// windows' designs write them.
#pragma once

#include <cstdint>

namespace ui {

inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kBlue = 0xFF0000;
inline constexpr uint32_t kYellow = 0x00FFFF;

struct Rgb {
    int red, green, blue;
};
// A colour's three parts.
constexpr Rgb RgbOf(uint32_t colour)
{
    return {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
}

}  // namespace ui
