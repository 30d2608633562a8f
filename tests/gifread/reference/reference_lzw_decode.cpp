// The LZW decoder of GIF image data (variable-width codes of up to 12 bits,
// least significant bit first) and the building of lines, plain or in the
// four-pass interlaced order.
//
// For speed the work area keeps each string's length beside its prefix,
// suffix and first byte, so a string that fits into the line under
// construction is written there back to front in one walk of its chain,
// with no per-pixel call; only a string that completes a line goes through
// string_stack. A code is unused exactly when it is at or above next_code
// (clear and end codes aside), so a table reset touches the roots only.
#include <cstring>

#include "reference_gifread.h"

namespace reference_gif {

namespace {

constexpr int LZW_CODES = 4096;
constexpr uint16_t LZW_WIDTH_MAX = 12;
constexpr int16_t CODE_ROOT = -1;  // prefix of a one-byte string
constexpr int16_t NO_CODE = -1;    // prev_code after a clear and at the start
constexpr int BYTE_BITS = 8;
constexpr uint8_t LOWEST_BIT = 0x01;
constexpr uint8_t ALL_BITS = 0xFF;
constexpr uint16_t INTERLACE_PASSES = 4;

// The fifth entries take any line that arrives after the fourth pass.
constexpr uint16_t pass_step[INTERLACE_PASSES + 1] = {8, 8, 4, 2, 0};
constexpr uint16_t pass_start[INTERLACE_PASSES + 1] = {0, 4, 2, 1, 0};

// One string of the table.
struct LzwString {
  int16_t prefix;   // the string without its last byte; CODE_ROOT for one byte
  uint16_t length;  // bytes in the string
  uint8_t suffix;   // its last byte
  uint8_t first;    // its first byte
};

// The work area. With a two-entry colour table the roots hold their bytes
// already reduced to the lowest bit, so every string is emitted reduced.
LzwString code_table[LZW_CODES];
uint8_t string_stack[LZW_CODES];

uint16_t pixels_left;
uint16_t interlace_pass;
uint32_t lines_reported;  // lines handed to the line handler in this image

// The table after a clear code: the roots alone; returns the next free code.
uint16_t lzw_reset_table(uint16_t clear, uint8_t mask) {
  for (uint16_t code = 0; code < clear; ++code) {
    auto byte = static_cast<uint8_t>(code & mask);
    code_table[code] = {CODE_ROOT, 1, byte, byte};
  }
  return static_cast<uint16_t>(clear + 2);
}

void gif_advance_row() {
  uint32_t row = gif_image.row;
  uint32_t height = gif_image.height;
  if (!gif_image.interlaced) {
    ++row;
    if (row >= height) row = 0;
  } else {
    row += pass_step[interlace_pass];
    if (row >= height) {
      while (interlace_pass < INTERLACE_PASSES) {
        ++interlace_pass;
        row = pass_start[interlace_pass];
        if (row < height) break;
      }
    }
  }
  gif_image.row = static_cast<uint16_t>(row);
}

// The line under construction has all its pixels.
void gif_line_complete() {
  // An image of no rows has no place for a line.
  if (gif_image.height > 0) {
    gif_handlers.line();
    ++lines_reported;
  }
  gif_image.column = 0;
  pixels_left = gif_image.width;
  if (gif_image.height > 0) gif_advance_row();
}

}  // namespace

void lzw_clear_state() {
  std::memset(code_table, 0, sizeof code_table);
  std::memset(string_stack, 0, sizeof string_stack);
  pixels_left = interlace_pass = 0;
  lines_reported = 0;
}

bool lzw_all_lines_reported() {
  return lines_reported >= gif_image.height;
}

// The image data's bytes as the decoder takes them: straight from the read
// buffer while the current sub-block and the buffer both hold bytes, else
// one at a time through the sub-block reader, which may end the data.
struct DataInput {
  const uint8_t* next = read_buffer + read_pos;  // an empty window to start with
  const uint8_t* end = next;

  // Hands the bytes taken so far over to the byte and sub-block readers.
  void settle() {
    auto taken = static_cast<uint16_t>(next - (read_buffer + read_pos));
    read_pos = static_cast<uint16_t>(read_pos + taken);
    read_count = static_cast<uint16_t>(read_count - taken);
    block_left = static_cast<uint16_t>(block_left - taken);
  }
  uint8_t byte() {
    if (next != end) return *next++;
    settle();
    auto value = static_cast<uint8_t>(gif_next_data_byte());
    next = read_buffer + read_pos;
    end = next + (block_left < read_count ? block_left : read_count);
    return value;
  }
};

// The caller has checked the code size (1 to 11) and the width (1 to the line
// buffer's size). The decoder's state lives in locals, which byte stores
// into the line cannot alias.
void lzw_decode_image(int16_t code_size, int16_t colour_bits) {
  const uint8_t mask = colour_bits == 1 ? LOWEST_BIT : ALL_BITS;
  const auto clear_code = static_cast<uint16_t>(1 << code_size);
  const auto end_code = static_cast<uint16_t>(clear_code + 1);
  const auto first_width = static_cast<uint16_t>(code_size + 1);
  uint16_t code_width = first_width;
  uint16_t code_limit = static_cast<uint16_t>(2 * clear_code);
  uint16_t next_code = lzw_reset_table(clear_code, mask);
  int16_t prev_code = NO_CODE;

  interlace_pass = 0;
  pixels_left = gif_image.width;
  gif_image.column = 0;
  gif_image.row = 0;
  lines_reported = 0;

  DataInput input;
  uint32_t bit_buffer = 0;  // bits_held bits waiting, least significant first
  uint16_t bits_held = 0;
  uint16_t column = 0;
  uint16_t left = pixels_left;
  uint8_t* const line = gif_image.line;

  for (;;) {
    // Whole bytes until the code's bits are there: the same bytes, in the
    // same order, as taking its low 8 bits and then the rest would take.
    while (bits_held < code_width) {
      bit_buffer |= static_cast<uint32_t>(input.byte()) << bits_held;
      bits_held = static_cast<uint16_t>(bits_held + BYTE_BITS);
    }
    auto cur_code = static_cast<uint16_t>(bit_buffer & ((1u << code_width) - 1));
    bit_buffer >>= code_width;
    bits_held = static_cast<uint16_t>(bits_held - code_width);
    if (data_status != DATA_OPEN) return;  // the data ended or was refused

    if (cur_code == clear_code) {
      next_code = lzw_reset_table(clear_code, mask);
      code_width = first_width;
      code_limit = static_cast<uint16_t>(2 * clear_code);
      prev_code = NO_CODE;
      continue;
    }
    if (cur_code == end_code) {
      input.settle();
      gif_skip_data_blocks();
      return;
    }

    // The new string: the previous one followed by the first byte of the
    // current one, or, for the code the encoder is defining right now, of
    // the previous one. A full table stays as it is until a clear code.
    int16_t last_from = static_cast<int16_t>(cur_code);
    if (cur_code >= next_code) {
      // Only that code may be sent unused, and only after a previous string.
      if (cur_code != next_code || prev_code == NO_CODE) {
        input.settle();
        gif_data_error(GIF_TEXT_BAD_CODE);
        return;
      }
      last_from = prev_code;
    }
    if (prev_code != NO_CODE && next_code < LZW_CODES) {
      const LzwString& p = code_table[prev_code];
      code_table[next_code] = {prev_code, static_cast<uint16_t>(p.length + 1),
                               code_table[last_from].first, p.first};
      ++next_code;
    }
    // Wider codes once the table reaches the limit of the current width.
    // With a code size of 1 the first free entry already sits on that limit,
    // so the width grows after the first code, before any string is added.
    if (next_code >= code_limit && code_width < LZW_WIDTH_MAX) {
      ++code_width;
      code_limit = static_cast<uint16_t>(2 * code_limit);
    }
    prev_code = static_cast<int16_t>(cur_code);

    // The string, first byte to last, written back to front in one walk of
    // its chain: into the line when it leaves the line unfinished, else onto
    // the stack, from where it fills the line and those after it.
    uint16_t length = code_table[cur_code].length;
    bool fits = length < left;
    uint8_t* start = fits ? line + column : string_stack;
    uint8_t* out = start + length;
    for (auto code = static_cast<int16_t>(cur_code); out != start;) {
      const LzwString& s = code_table[code];
      *--out = s.suffix;
      code = s.prefix;
    }
    if (fits) {
      column = static_cast<uint16_t>(column + length);
      left = static_cast<uint16_t>(left - length);
      continue;
    }
    for (const uint8_t* from = string_stack; length > 0;) {
      uint16_t take = length < left ? length : left;
      std::memcpy(line + column, from, take);
      column = static_cast<uint16_t>(column + take);
      left = static_cast<uint16_t>(left - take);
      from += take;
      length = static_cast<uint16_t>(length - take);
      if (left > 0) break;
      gif_image.column = column;
      pixels_left = 0;
      gif_line_complete();
      column = gif_image.column;
      left = pixels_left;
    }
    gif_image.column = column;
    pixels_left = left;
  }
}

}  // namespace reference_gif
