/*
 * Turns raw video memory into frames of one byte per pixel, and holds the shared helpers for
 * clearing text memory, building option ROMs and timing the retrace. Both renderers start from a
 * dark frame and read through at(), which wraps addresses. A ROM is made first, filled in by its
 * owner and sealed last, since a later change would break its checksum.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr uint8_t ROM_FAR_RETURN = 0xCB;
constexpr uint8_t ATTR_FOREGROUND = 0x07;
constexpr uint8_t ATTR_BACKGROUND_SHIFT = 4;

uint8_t at(const std::vector<uint8_t>& memory, uint32_t address) {
  // The mask acts as a modulo only for a power-of-two size: with 10000h bytes, address 10005h
  // reads 0005h.
  return memory[address & (memory.size() - 1)];
}

// Without a character ROM a visible character shows as a lit block inside its
// cell; blanks, NUL and FFh show nothing.
bool visible_char(uint8_t c) {
  return c != 0x00 && c != ' ' && c != 0xFF;
}
}  // namespace

Frame dark_frame(uint16_t width, uint16_t height) {
  Frame f;
  f.width = width;
  f.height = height;
  f.pixels.assign(size_t(width) * height, 0);
  return f;
}

Frame render_pixels(const std::vector<uint8_t>& memory, uint32_t base, const PixelLayout& l) {
  Frame f = dark_frame(l.width, l.height);
  for (uint32_t y = 0; y < l.height; ++y) {
    uint32_t row = base + l.row_offset(y);
    // The leftmost pixel is bit 7 of its byte: x = 10 reads bit 5 of byte 1.
    for (uint32_t x = 0; x < l.width; ++x)
      f.pixels[y * l.width + x] = (at(memory, row + x / 8) >> (7 - x % 8)) & 1;
  }
  return f;
}

Frame render_text(const std::vector<uint8_t>& memory, uint32_t base, const TextLayout& l) {
  Frame f = dark_frame(static_cast<uint16_t>(l.columns * l.cell_width),
                       static_cast<uint16_t>(l.rows * l.cell_height));
  for (uint32_t row = 0; row < l.rows; ++row) {
    for (uint32_t col = 0; col < l.columns; ++col) {
      uint32_t cell = base + (row * l.columns + col) * 2;
      uint8_t c = at(memory, cell), attr = at(memory, cell + 1);
      // Three bits of each colour count; bits 3 and 7 are ignored, so attribute 08h is black on
      // black and shows no glyph.
      uint8_t fg = attr & ATTR_FOREGROUND, bg = (attr >> ATTR_BACKGROUND_SHIFT) & ATTR_FOREGROUND;
      for (uint32_t dy = 0; dy < l.cell_height; ++dy) {
        for (uint32_t dx = 0; dx < l.cell_width; ++dx) {
          bool glyph = visible_char(c) && fg != bg && dx > 0 && dx + 1 < l.cell_width && dy > 0 &&
                       dy + 1 < l.cell_height;
          uint8_t lit = glyph ? fg != 0 : bg != 0;
          f.pixels[(row * l.cell_height + dy) * f.width + col * l.cell_width + dx] = lit;
        }
      }
    }
  }
  return f;
}

void fill_cells(std::vector<uint8_t>& memory, uint32_t words, uint16_t cell) {
  // Clipped because a mode's window may be larger than the card's memory.
  words = std::min<uint32_t>(words, static_cast<uint32_t>(memory.size() / 2));
  const uint8_t pair[2] = {static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8)};
  uint8_t* bytes = memory.data();  // a byte store could alias the vector itself
  for (uint32_t i = 0; i < words; ++i) std::memcpy(bytes + 2 * i, pair, 2);
}

std::vector<uint8_t> make_option_rom(uint32_t size) {
  std::vector<uint8_t> rom(size, 0);
  rom[0] = ROM_SIGNATURE_0;
  rom[1] = ROM_SIGNATURE_1;
  rom[ROM_OFFSET_SIZE] = static_cast<uint8_t>(size / ROM_BLOCK);
  rom[ROM_OFFSET_ENTRY] = ROM_FAR_RETURN;
  return rom;
}

void seal_option_rom(std::vector<uint8_t>& rom) {
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < rom.size(); ++i) sum = static_cast<uint8_t>(sum + rom[i]);
  // The loop left this byte out, so it can cancel the rest: a sum of 30h stores D0h.
  rom.back() = static_cast<uint8_t>(-sum);
}

bool in_vertical_retrace(uint64_t now_us, uint32_t frame_us, uint32_t retrace_us) {
  // The retrace is the end of each frame: with 16683 and 834, phases 15849 to 16682. retrace_us
  // must not exceed frame_us, or the unsigned difference wraps.
  return now_us % frame_us >= frame_us - retrace_us;
}

}  // namespace pc
