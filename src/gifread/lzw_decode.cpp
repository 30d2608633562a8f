// The LZW decoder of GIF image data (variable-width codes of up to 12 bits,
// least significant bit first) and the building of lines, plain or in the
// four-pass interlaced order.
//
// For speed:
// - the data's sub-blocks are gathered into one buffer, from which the bit
//   reader takes 8 bytes at a time with one bounds check a code;
// - each string keeps its last 1 to 8 bytes as one 64-bit word, beside the
//   code of the string before them (a multiple of 8 bytes long), so a string
//   is written back to front 8 bytes a step; the last store may run up to 7
//   bytes past the string, into bytes written later or into the slack;
// - the table is separate arrays, and the roots never change, so they are
//   set once an image and a clear code only resets the counters.
// A code is unused exactly when it is at or above next_code (clear and end
// codes aside).
#include <bit>
#include <cstring>

#include "gifread/reader_state.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "strings are stored as little-endian words");

constexpr uint32_t LZW_CODES = 4096;
constexpr uint32_t LZW_WIDTH_MAX = 12;
constexpr uint32_t NO_CODE = LZW_CODES;  // prev_code after a clear and at the start
constexpr uint32_t CHUNK = 8;            // bytes of a string's word
constexpr uint32_t IN_CHUNK_MASK = CHUNK - 1;
constexpr uint8_t LOWEST_BIT = 0x01;
constexpr uint8_t ALL_BITS = 0xFF;
constexpr uint16_t INTERLACE_PASSES = 4;
constexpr uint16_t INPUT_SIZE = 4096;  // gathered data bytes

// The fifth entries take any line that arrives after the fourth pass.
constexpr uint16_t pass_step[INTERLACE_PASSES + 1] = {8, 8, 4, 2, 0};
constexpr uint16_t pass_start[INTERLACE_PASSES + 1] = {0, 4, 2, 1, 0};

// The table, an array for each field, in one record so that the loop
// reaches all three from one address. With a two-entry colour table the
// roots hold their bytes already reduced to the lowest bit, so every string
// is emitted reduced.
struct LzwTable {
  uint64_t tail[LZW_CODES];    // the string's last ((length - 1) % 8) + 1 bytes
  uint32_t shape[LZW_CODES];   // its length times 256 plus its first byte
  uint16_t before[LZW_CODES];  // the code of the string without its tail
};
LzwTable table;
constexpr uint32_t SHAPE_LENGTH_SHIFT = 8;
constexpr uint32_t SHAPE_FIRST_MASK = 0xFF;

// A string that completes a line goes here first, then across the lines.
uint8_t string_stack[LZW_CODES + CHUNK];
// The image data, out of its sub-blocks, after a word of room so that the
// last place a word may be loaded from stays inside when there is none.
uint8_t input[CHUNK + INPUT_SIZE];

uint16_t pixels_left;
uint16_t interlace_pass;
uint32_t lines_reported;  // lines handed to the line handler in this image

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

inline uint64_t load_word(const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

inline void store_word(uint8_t* to, uint64_t word) {
  std::memcpy(to, &word, sizeof word);
}

// The string of `code`, `length` bytes, written at `out`, with up to 7
// bytes more after it.
inline void lzw_emit(uint8_t* out, uint32_t code, uint32_t length) {
  uint8_t* at = out + ((length - 1) & ~IN_CHUNK_MASK);
  store_word(at, table.tail[code]);
  while (at != out) {
    code = table.before[code];
    at -= CHUNK;
    store_word(at, table.tail[code]);
  }
}

// Entry `code`: the string of `prev` followed by `byte`.
inline void lzw_add(uint32_t code, uint32_t prev, uint32_t byte) {
  uint32_t shape = table.shape[prev];
  uint32_t used = (shape >> SHAPE_LENGTH_SHIFT) & IN_CHUNK_MASK;  // 0: prev's word is full
  // All ones while prev's word has room; masks, not branches, as the
  // lengths of successive strings follow no pattern.
  uint64_t room = uint64_t{0} - uint64_t{used != 0};
  table.tail[code] = (table.tail[prev] & room) | (uint64_t{byte} << (CHUNK * used));
  table.before[code] =
      static_cast<uint16_t>(prev ^ ((table.before[prev] ^ prev) & static_cast<uint32_t>(room)));
  table.shape[code] = shape + (1u << SHAPE_LENGTH_SHIFT);
}

}  // namespace

void lzw_clear_state() {
  std::memset(&table, 0, sizeof table);
  std::memset(string_stack, 0, sizeof string_stack);
  std::memset(input, 0, sizeof input);
  pixels_left = interlace_pass = 0;
  lines_reported = 0;
}

// The caller has checked the code size (1 to 11) and the width (1 to the line
// buffer's size). The decoder's state lives in 32-bit locals (and pointers),
// which byte stores into the line cannot alias.
LzwResult lzw_decode_image(int16_t code_size, int16_t colour_bits) {
  const uint32_t mask = colour_bits == 1 ? LOWEST_BIT : ALL_BITS;
  const uint32_t clear_code = 1u << code_size;
  const uint32_t first_width = static_cast<uint32_t>(code_size) + 1;
  for (uint32_t code = 0; code < clear_code; ++code) {
    auto byte = static_cast<uint8_t>(code & mask);
    table.tail[code] = byte;
    table.shape[code] = (1u << SHAPE_LENGTH_SHIFT) | byte;
  }
  uint32_t code_width = first_width;
  uint32_t code_mask = (1u << code_width) - 1;
  uint32_t next_code = clear_code + 2;
  uint32_t prev_code = NO_CODE;

  interlace_pass = 0;
  pixels_left = gif_image.width;
  gif_image.column = 0;
  gif_image.row = 0;
  lines_reported = 0;

  // The gathered bytes run from `in` to in_last + 8; a word may be loaded
  // at `in` while in <= in_last.
  uint8_t* const input_start = input + CHUNK;
  const uint8_t* in = input_start;
  const uint8_t* in_last = input;
  uint64_t bits = 0;  // `held` bits waiting, least significant first
  uint32_t held = 0;
  uint8_t* const line = gif_image.line;
  uint8_t* const line_end = line + gif_image.width;
  uint8_t* out = line;

  for (;;) {
    if (in <= in_last) {
      // As many whole bytes as the word takes: 56 to 63 bits held after.
      bits |= load_word(in) << held;
      in += (63 - held) >> 3;
      held |= 56;
    } else if (held < code_width) {
      // Near the gathered bytes' end: the rest moves to the front and more
      // come after it; past the data's end, the bytes one at a time.
      auto rest = static_cast<uint16_t>(in_last + CHUNK - in);
      std::memmove(input_start, in, rest);
      in = input_start;
      uint16_t more = gif_gather_data(input_start + rest, static_cast<uint16_t>(INPUT_SIZE - rest));
      in_last = input_start + rest + more - CHUNK;
      if (in <= in_last) continue;
      const uint8_t* in_end = in_last + CHUNK;
      while (held < code_width && in != in_end) {
        bits |= uint64_t{*in++} << held;
        held += 8;
      }
      if (held < code_width) {
        // Encoders that leave out the end code once every pixel is sent.
        if (data_end == DataEnd::terminator && lines_reported >= gif_image.height)
          return LzwResult::complete;
        return LzwResult::data_ended;
      }
    }
    const auto cur_code = static_cast<uint32_t>(bits) & code_mask;
    bits >>= code_width;
    held -= code_width;

    // The new string: the previous one followed by the first byte of the
    // current one, or, for the code the encoder is defining right now, of
    // the previous one. None after a clear code (prev_code, NO_CODE, has
    // the bit of LZW_CODES set) or once the table is full.
    uint32_t shape;
    if (cur_code < clear_code) {
      // A single byte: the fast way.
      shape = table.shape[cur_code];
      if ((next_code | prev_code) < LZW_CODES) {
        lzw_add(next_code, prev_code, shape & SHAPE_FIRST_MASK);
        ++next_code;
      }
      prev_code = cur_code;
      if (next_code > code_mask && code_width < LZW_WIDTH_MAX) {
        ++code_width;
        code_mask = (1u << code_width) - 1;
      }
      if (out + 1 < line_end) {
        *out++ = static_cast<uint8_t>(shape);
        continue;
      }
    } else if (cur_code <= clear_code + 1) {
      if (cur_code != clear_code) return LzwResult::end_code;
      code_width = first_width;
      code_mask = (1u << code_width) - 1;
      next_code = clear_code + 2;
      prev_code = NO_CODE;
      continue;
    } else {
      uint32_t added;
      if (cur_code < next_code) {
        shape = table.shape[cur_code];
        added = shape & SHAPE_FIRST_MASK;
      } else {
        // Only that code may be sent unused, and only after a previous string.
        if (cur_code != next_code || prev_code == NO_CODE) return LzwResult::bad_code;
        added = table.shape[prev_code] & SHAPE_FIRST_MASK;
      }
      if ((next_code | prev_code) < LZW_CODES) {
        lzw_add(next_code, prev_code, added);
        ++next_code;
      }
      prev_code = cur_code;
      // Wider codes once the next free entry needs a wider code.
      // With a code size of 1 the first free entry already sits on that
      // limit, so the width grows after the first code, before any string
      // is added.
      if (next_code > code_mask && code_width < LZW_WIDTH_MAX) {
        ++code_width;
        code_mask = (1u << code_width) - 1;
      }
      shape = table.shape[cur_code];
    }

    // A string that leaves the line unfinished goes straight into it; one
    // that completes it goes onto the stack, from where it fills the line
    // and those after it.
    uint32_t length = shape >> SHAPE_LENGTH_SHIFT;
    if (out + length < line_end) {
      lzw_emit(out, cur_code, length);
      out += length;
      continue;
    }
    lzw_emit(string_stack, cur_code, length);
    auto column = static_cast<uint32_t>(out - line);
    auto left = static_cast<uint32_t>(line_end - out);
    for (const uint8_t* from = string_stack; length > 0;) {
      uint32_t take = length < left ? length : left;
      std::memcpy(line + column, from, take);
      column += take;
      left -= take;
      from += take;
      length -= take;
      if (left > 0) break;
      gif_image.column = static_cast<uint16_t>(column);
      pixels_left = 0;
      gif_line_complete();
      column = gif_image.column;
      left = pixels_left;
    }
    gif_image.column = static_cast<uint16_t>(column);
    pixels_left = static_cast<uint16_t>(left);
    out = line + column;
  }
}
