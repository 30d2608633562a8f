// What every video adapter shares: the windows of the video area, pictures
// drawn from memory into a frame, the option-ROM layout, and retrace timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/adapter.h"
#include "pc/memory.h"

namespace pc {

// Linear addresses of the video windows.
constexpr uint32_t VIDEO_AREA = 0xA0000;  // A0000-BFFFF, all of it the adapter's
constexpr uint32_t VIDEO_AREA_SIZE = 0x20000;
constexpr uint32_t WINDOW_GRAPHICS = 0xA0000;  // EGA/VGA planes, 64 KB
constexpr uint32_t WINDOW_MONO = 0xB0000;      // MDA and Hercules, monochrome text
constexpr uint32_t WINDOW_COLOUR = 0xB8000;    // CGA, colour text
constexpr uint32_t WINDOW_64K = 0x10000;
constexpr uint32_t WINDOW_32K = 0x8000;
constexpr uint32_t OPTION_ROM = 0xC0000;
constexpr uint8_t VIDEO_PAGES = PAGE_READ | PAGE_WRITE | PAGE_VIDEO;

// What a port that no device decodes reads.
constexpr uint8_t PORT_NOT_DECODED = 0xFF;

// A space on the normal attribute: what a BIOS clears text memory to.
constexpr uint16_t BLANK_CELL = 0x0720;

// A text screen: cell (row, column) is the character and attribute bytes at
// (row * columns + column) * 2.
struct TextLayout {
  uint16_t columns, rows;
  uint8_t cell_width, cell_height;
};

// `memory` is the whole video memory, a power of two in size; addresses wrap.
Frame render_pixels(const std::vector<uint8_t>& memory, uint32_t base, const PixelLayout& l);
Frame render_text(const std::vector<uint8_t>& memory, uint32_t base, const TextLayout& l);
Frame dark_frame(uint16_t width, uint16_t height);
void fill_cells(std::vector<uint8_t>& memory, uint32_t words, uint16_t cell);

// Option ROM header, as the system BIOS scans for it:
//   offset 0, 2 bytes: signature 55h AAh
//   offset 2, 1 byte:  size in 512-byte blocks
//   offset 3, 3 bytes: entry of the initialisation (here a far return)
//   last byte:         makes the sum of all bytes 0 mod 256
constexpr uint8_t ROM_SIGNATURE_0 = 0x55;
constexpr uint8_t ROM_SIGNATURE_1 = 0xAA;
constexpr uint16_t ROM_OFFSET_SIZE = 2;
constexpr uint16_t ROM_OFFSET_ENTRY = 3;
constexpr uint32_t ROM_BLOCK = 512;
std::vector<uint8_t> make_option_rom(uint32_t size);
void seal_option_rom(std::vector<uint8_t>& rom);

// True during the vertical retrace of a picture repeated every frame_us.
bool in_vertical_retrace(uint64_t now_us, uint32_t frame_us, uint32_t retrace_us);

}  // namespace pc
