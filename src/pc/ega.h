// The IBM Enhanced Graphics Adapter: an option ROM at C000h whose BIOS has no
// function 1Bh, 64 KB of memory (one plane modelled: a program's byte write
// reaches all four planes alike), colour and monochrome modes.
#pragma once
#include <memory>

#include "pc/video_card.h"

namespace pc {

constexpr uint32_t EGA_MEMORY = 0x10000;
constexpr uint32_t EGA_ROM_SIZE = 0x4000;

// Modes both the EGA and the VGA have.
constexpr VideoMode EGA_MODE_CGA_GRAPHICS{
    MODE_CGA_GRAPHICS, true, false, WINDOW_COLOUR, WINDOW_32K, {640, 200, 80, 2, 0x2000}, {}};
constexpr VideoMode EGA_MODE_MONO_TEXT{MODE_MONO_TEXT, false, true,           WINDOW_MONO,
                                       WINDOW_32K,     {},    {80, 25, 9, 14}};
constexpr VideoMode EGA_MODE_GRAPHICS{
    MODE_EGA_GRAPHICS, true, false, WINDOW_GRAPHICS, WINDOW_64K, {640, 350, 80, 1, 0}, {}};

std::unique_ptr<VideoCard> make_ega();

}  // namespace pc
