// The display adapters the program knows, as 16-bit codes.
#pragma once
#include <cstdint>

constexpr int16_t DISPLAY_NONE = -1;
constexpr int16_t DISPLAY_CGA = 1;         // BIOS mode 6, 640x200
constexpr int16_t DISPLAY_VGA = 2;         // BIOS mode 12h, 640x480
constexpr int16_t DISPLAY_EGA = 3;         // BIOS mode 10h, 640x350
constexpr int16_t DISPLAY_HERCULES = 7;    // 720x348
constexpr int16_t DISPLAY_VGA_FORCED = 9;  // VGA named on the command line
