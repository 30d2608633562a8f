// The LZW decoder of GIF image data (variable-width codes of up to 12 bits,
// least significant bit first) and the building of lines, plain or in the
// four-pass interlaced order.
#include <cstring>

#include "gifread/reader_state.h"

namespace {

constexpr int LZW_CODES = 4096;
constexpr int16_t LZW_WIDTH_MAX = 12;
constexpr int16_t CODE_ROOT = -1;    // code_prefix of a one-byte string
constexpr int16_t CODE_UNUSED = -2;  // code_prefix of an entry not in use
constexpr int16_t NO_CODE = -1;      // prev_code after a clear and at the start
constexpr int BYTE_BITS = 8;
constexpr uint8_t LOWEST_BIT = 0x01;
constexpr uint16_t INTERLACE_PASSES = 4;

constexpr uint8_t bit_masks[BYTE_BITS + 1] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
// The fifth entries take any line that arrives after the fourth pass.
constexpr uint16_t pass_step[INTERLACE_PASSES + 1] = {8, 8, 4, 2, 0};
constexpr uint16_t pass_start[INTERLACE_PASSES + 1] = {0, 4, 2, 1, 0};

// The work area.
int16_t code_prefix[LZW_CODES];
uint8_t code_suffix[LZW_CODES];
uint8_t code_first[LZW_CODES];
uint8_t string_stack[LZW_CODES];

int16_t clear_code;
int16_t end_code;
int16_t code_width;
int16_t code_limit;
int16_t next_code;
int16_t cur_code;
int16_t prev_code;
int16_t decode_done;
uint16_t pixels_left;
uint16_t interlace_pass;
uint32_t lines_reported;  // lines handed to the line handler in this image

uint16_t bit_buffer;
uint16_t bits_held;

void lzw_reset_table(int16_t clear) {
  next_code = static_cast<int16_t>(clear + 2);
  code_limit = static_cast<int16_t>(2 * clear);
  for (int16_t code = 0; code < clear; ++code) {
    code_first[code] = static_cast<uint8_t>(code);
    code_suffix[code] = static_cast<uint8_t>(code);
    code_prefix[code] = CODE_ROOT;
  }
  for (int code = clear; code < LZW_CODES; ++code) code_prefix[code] = CODE_UNUSED;
}

// Widens codes once the table reaches the limit of the current width. With a
// code size of 1 the first free entry already sits on that limit, so the
// width grows after the first code, before any string has been added.
void lzw_grow_width() {
  if (next_code >= code_limit && code_width < LZW_WIDTH_MAX) {
    ++code_width;
    code_limit = static_cast<int16_t>(2 * code_limit);
  }
}

void lzw_add_string(int16_t prefix, int16_t last_from) {
  if (next_code >= LZW_CODES) return;  // full: unchanged until a clear code
  code_prefix[next_code] = prefix;
  code_suffix[next_code] = code_first[last_from];
  code_first[next_code] = code_first[prefix];
  ++next_code;
}

uint16_t gif_read_bits(uint16_t count) {
  if (bits_held == 0) {
    bit_buffer = static_cast<uint16_t>(gif_read_data_byte());
    bits_held = BYTE_BITS;
  }
  if (bits_held < count) {
    bit_buffer = static_cast<uint16_t>(bit_buffer | (gif_read_data_byte() << bits_held));
    bits_held = static_cast<uint16_t>(bits_held + BYTE_BITS);
  }
  uint16_t value = bit_buffer & bit_masks[count];
  bits_held = static_cast<uint16_t>(bits_held - count);
  bit_buffer = static_cast<uint16_t>(bit_buffer >> count);
  return value;
}

int16_t gif_read_code(int16_t width) {
  if (width <= BYTE_BITS) return static_cast<int16_t>(gif_read_bits(static_cast<uint16_t>(width)));
  uint16_t low = gif_read_bits(BYTE_BITS);
  uint16_t high = gif_read_bits(static_cast<uint16_t>(width - BYTE_BITS));
  return static_cast<int16_t>(low + (high << BYTE_BITS));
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

void gif_put_pixel(uint8_t value) {
  gif_image.line[gif_image.column] = value;
  ++gif_image.column;
  if (--pixels_left > 0) return;
  // An image of no rows has no place for a line.
  if (gif_image.height > 0) {
    gif_handlers.line();
    ++lines_reported;
  }
  gif_image.column = 0;
  pixels_left = gif_image.width;
  if (gif_image.height > 0) gif_advance_row();
}

void lzw_output_string(int16_t code, int16_t colour_bits) {
  uint16_t depth = 0;
  while (code != CODE_ROOT) {
    string_stack[depth++] = code_suffix[code];
    code = code_prefix[code];
  }
  uint8_t mask = colour_bits == 1 ? LOWEST_BIT : bit_masks[BYTE_BITS];
  while (depth > 0) gif_put_pixel(string_stack[--depth] & mask);
}

}  // namespace

void lzw_clear_state() {
  std::memset(code_prefix, 0, sizeof code_prefix);
  std::memset(code_suffix, 0, sizeof code_suffix);
  std::memset(code_first, 0, sizeof code_first);
  std::memset(string_stack, 0, sizeof string_stack);
  clear_code = end_code = code_width = code_limit = next_code = 0;
  cur_code = prev_code = decode_done = 0;
  pixels_left = interlace_pass = 0;
  lines_reported = 0;
  bit_buffer = bits_held = 0;
}

bool lzw_all_lines_reported() {
  return lines_reported >= gif_image.height;
}

// The caller has checked the code size (1 to 11) and the width (1 to the line
// buffer's size).
void lzw_decode_image(int16_t code_size, int16_t colour_bits) {
  clear_code = static_cast<int16_t>(1 << code_size);
  end_code = static_cast<int16_t>(clear_code + 1);
  code_width = static_cast<int16_t>(code_size + 1);
  lzw_reset_table(clear_code);

  prev_code = NO_CODE;
  decode_done = 0;
  interlace_pass = 0;
  pixels_left = gif_image.width;
  gif_image.column = 0;
  gif_image.row = 0;
  lines_reported = 0;
  bit_buffer = 0;
  bits_held = 0;

  while (!decode_done) {
    cur_code = gif_read_code(code_width);
    if (data_status != DATA_OPEN) return;  // the data ended or was refused

    if (cur_code == clear_code) {
      lzw_reset_table(clear_code);
      code_width = static_cast<int16_t>(code_size + 1);
      prev_code = NO_CODE;
      continue;
    }
    if (cur_code == end_code) {
      gif_skip_data_blocks();
      decode_done = 1;
      continue;
    }

    if (code_prefix[cur_code] == CODE_UNUSED) {
      // Only the string the encoder is defining right now may be sent unused,
      // and only when there is a previous string to build it from.
      if (cur_code != next_code || prev_code == NO_CODE) {
        gif_data_error(GIF_TEXT_BAD_CODE);
        return;
      }
      lzw_add_string(prev_code, prev_code);
    } else if (prev_code != NO_CODE) {
      lzw_add_string(prev_code, cur_code);
    }
    lzw_grow_width();
    lzw_output_string(cur_code, colour_bits);
    prev_code = cur_code;
  }
}
