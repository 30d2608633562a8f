// The LZW decoder of GIF image data (variable-width codes of up to 12 bits,
// least significant bit first) and the building of lines, plain or in the
// four-pass interlaced order.
//
// For speed:
// - the data's sub-blocks are gathered into one buffer; a code is taken
//   from the 8 bytes at its bit position, with one bounds check a code;
// - each string keeps its last 1 to 8 bytes as one 64-bit word, beside the
//   code of the string before them (a multiple of 8 bytes long), so a string
//   is written back to front 8 bytes a step; the last store may run up to 7
//   bytes past the string, into bytes written later or into the slack, so
//   what a word holds after its string's end does not matter;
// - the first code after a clear code makes a string as any other would,
//   into the end code's entry, where nothing reads it: the loop then needs
//   no test for a missing previous string;
// - the table is an array a field, and the roots never change, so they are
//   set once an image and a clear code only resets the counters;
// - the loop calls nothing, so its state stays in registers.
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
constexpr uint32_t CHUNK = 8;  // bytes of a string's word
constexpr uint32_t IN_CHUNK_MASK = CHUNK - 1;
constexpr uint32_t BYTE_BITS = 8;
constexpr uint32_t BIT_IN_BYTE = BYTE_BITS - 1;
constexpr uint8_t LOWEST_BIT = 0x01;
constexpr uint8_t ALL_BITS = 0xFF;
constexpr uint16_t INTERLACE_PASSES = 4;
constexpr uint16_t INPUT_SIZE = 4096;  // gathered data bytes

// The fifth entries take any line that arrives after the fourth pass.
constexpr uint16_t pass_step[INTERLACE_PASSES + 1] = {8, 8, 4, 2, 0};
constexpr uint16_t pass_start[INTERLACE_PASSES + 1] = {0, 4, 2, 1, 0};

// The work area, in one record so that the loop reaches all of it from one
// address. With a two-entry colour table the roots hold their bytes already
// reduced to the lowest bit, so every string is emitted reduced.
struct LzwWork {
  // The image data, out of its sub-blocks; a word may be loaded at any
  // byte of it.
  uint8_t input[INPUT_SIZE + CHUNK];
  // A string's last ((length - 1) % 8) + 1 bytes, then anything.
  alignas(CHUNK) uint8_t tail[LZW_CODES][CHUNK];
  uint32_t shape[LZW_CODES];   // its first byte times 65536 plus its length
  uint16_t before[LZW_CODES];  // the code of the string without its tail
  // A string that completes a line goes here first, then across the lines.
  uint8_t string_stack[LZW_CODES + CHUNK];
};
LzwWork work;
constexpr uint32_t SHAPE_FIRST_SHIFT = 16;
constexpr uint32_t SHAPE_LENGTH_MASK = 0xFFFF;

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
inline void lzw_emit(uint8_t* out, size_t code, size_t length) {
  uint8_t* at = out + ((length - 1) & ~IN_CHUNK_MASK);
  store_word(at, load_word(work.tail[code]));
  while (at != out) {
    code = work.before[code];
    at -= CHUNK;
    store_word(at, load_word(work.tail[code]));
  }
}

// Entry `code`: the string of `prev` followed by `byte`. Its word is prev's
// with the byte after prev's bytes, or, when prev's word is full, the byte
// first (what follows it in the word is never read).
inline void lzw_add(size_t code, size_t prev, uint8_t byte) {
  const uint32_t shape = work.shape[prev];
  const uint32_t used = shape & IN_CHUNK_MASK;  // prev's bytes in its word; 0: full
  store_word(work.tail[code], load_word(work.tail[prev]));
  work.tail[code][used] = byte;
  // A select, not a branch: whether prev's word is full follows no pattern.
  const uint16_t prev_before = work.before[prev];
  work.before[code] = used != 0 ? prev_before : static_cast<uint16_t>(prev);
  work.shape[code] = shape + 1;
}

// The table as after a clear code. The first code's string goes into the
// end code's entry (next_code), after a "previous string" that is the clear
// code's entry: whatever it holds, the entry made is never read.
inline void lzw_reset(size_t clear_code, size_t& code_width, size_t& code_mask, size_t& next_code,
                      size_t& prev_code) {
  code_width = static_cast<size_t>(std::countr_zero(clear_code)) + 1;
  code_mask = (1u << code_width) - 1;
  next_code = clear_code + 1;
  prev_code = clear_code;
}

// The decoder between runs of its loop. Word-sized, as codes index the
// table: 32-bit ones would be widened again at each use.
struct LzwState {
  size_t bit;       // the next code's first bit in work.input
  size_t bit_stop;  // a code may be taken while bit < bit_stop
  size_t code_width;
  size_t code_mask;
  size_t next_code;
  size_t prev_code;
  size_t clear_code;
  uint8_t* out;  // the next pixel's place in the line
  uint8_t* line_end;
  size_t cur_code;  // where the loop stopped at a code
};

// Why the loop stopped.
enum class LzwStop : uint8_t {
  input,     // at bit_stop
  long_one,  // cur_code's string, already in the table, completes the line
  end_code,
  bad_code,
};

// The loop: codes to pixels while the gathered bytes and the line last. It
// takes the state from `s` and puts it back when it stops. ONE_BIT: the
// image has a two-entry colour table.
template <bool ONE_BIT>
[[gnu::noinline]] LzwStop lzw_run(LzwState& s) {
  size_t bit = s.bit;
  const size_t bit_stop = s.bit_stop;
  size_t code_width = s.code_width;
  size_t code_mask = s.code_mask;
  size_t next_code = s.next_code;
  size_t prev_code = s.prev_code;
  const size_t clear_code = s.clear_code;
  uint8_t* out = s.out;
  uint8_t* const line_end = s.line_end;
  LzwWork& w = work;
  LzwStop stop;
  size_t cur_code = 0;

  for (;;) {
    if (bit >= bit_stop) [[unlikely]] {
      stop = LzwStop::input;
      break;
    }
    uint64_t word = load_word(w.input + (bit >> 3));
    cur_code = (word >> (bit & BIT_IN_BYTE)) & code_mask;
    bit += code_width;

    // The new string: the previous one followed by the first byte of the
    // current one, or, for the code the encoder is defining right now, of
    // the previous one; none once the table is full (next_code is then
    // past code_mask, the only time it is at the top of the loop). Wider
    // codes once the next free entry needs a wider code.
    auto add_string = [&](uint8_t added) {
      if (next_code <= code_mask) [[likely]] {
        lzw_add(next_code, prev_code, added);
        ++next_code;
        if (next_code > code_mask && code_width < LZW_WIDTH_MAX) [[unlikely]] {
          ++code_width;
          code_mask = (1u << code_width) - 1;
        }
      }
      prev_code = cur_code;
    };
    uint32_t length;
    if (cur_code < clear_code) [[likely]] {
      // A root, the common case: its byte is the code's low bits.
      const auto byte = static_cast<uint8_t>(cur_code & (ONE_BIT ? LOWEST_BIT : ALL_BITS));
      add_string(byte);
      if (out + 1 < line_end) [[likely]] {
        *out++ = byte;
        continue;
      }
      length = 1;
    } else if (cur_code <= clear_code + 1) [[unlikely]] {
      if (cur_code != clear_code) {
        stop = LzwStop::end_code;
        break;
      }
      lzw_reset(clear_code, code_width, code_mask, next_code, prev_code);
      continue;
    } else if (cur_code < next_code) {
      const uint32_t shape = w.shape[cur_code];
      add_string(static_cast<uint8_t>(shape >> SHAPE_FIRST_SHIFT));
      length = shape & SHAPE_LENGTH_MASK;
    } else {
      // Only that code may be sent unused.
      if (cur_code != next_code) {
        stop = LzwStop::bad_code;
        break;
      }
      const size_t prev = prev_code;
      const uint32_t shape = w.shape[prev];
      const auto first = static_cast<uint8_t>(shape >> SHAPE_FIRST_SHIFT);
      add_string(first);
      length = (shape & SHAPE_LENGTH_MASK) + 1;
      // Written from the previous string's words and its first byte, not
      // from the entry just stored, which a load would have to wait for.
      if (out + length < line_end) [[likely]] {
        lzw_emit(out, prev, length - 1);
        out[length - 1] = first;
        out += length;
        continue;
      }
    }

    // A string that leaves the line unfinished goes straight into it.
    if (out + length < line_end) [[likely]] {
      lzw_emit(out, cur_code, length);
      out += length;
      continue;
    }
    stop = LzwStop::long_one;
    break;
  }
  s.bit = bit;
  s.code_width = code_width;
  s.code_mask = code_mask;
  s.next_code = next_code;
  s.prev_code = prev_code;
  s.out = out;
  s.cur_code = cur_code;
  return stop;
}

// The rest of the gathered bytes moved to the front, and more after them.
// Where a word no longer fits, one code at a time, as long as its bits are
// all there; false once they are not.
bool lzw_more_input(LzwState& s, uint32_t& held_bytes) {
  uint32_t taken = s.bit >> 3;
  uint32_t rest = held_bytes - taken;
  std::memmove(work.input, work.input + taken, rest);
  s.bit &= BIT_IN_BYTE;
  held_bytes = rest + gif_gather_data(work.input + rest, static_cast<uint16_t>(INPUT_SIZE - rest));
  if (held_bytes >= CHUNK) {
    s.bit_stop = (held_bytes - BIT_IN_BYTE) * BYTE_BITS;
    return true;
  }
  s.bit_stop = s.bit + 1;
  return s.bit + s.code_width <= held_bytes * BYTE_BITS;
}

}  // namespace

int32_t gif_interlaced_row(int32_t i, int32_t height) {
  for (uint16_t pass = 0; pass < INTERLACE_PASSES; ++pass) {
    int32_t start = pass_start[pass], step = pass_step[pass];
    int32_t rows = height > start ? (height - start + step - 1) / step : 0;
    if (i < rows) return start + i * step;
    i -= rows;
  }
  return 0;
}

void lzw_clear_state() {
  std::memset(&work, 0, sizeof work);
  pixels_left = interlace_pass = 0;
  lines_reported = 0;
}

// The caller has checked the code size (1 to 11) and the width (1 to the line
// buffer's size).
LzwResult lzw_decode_image(int16_t code_size, int16_t colour_bits) {
  const uint32_t mask = colour_bits == 1 ? LOWEST_BIT : ALL_BITS;
  LzwState s{};
  s.clear_code = 1u << code_size;
  for (uint32_t code = 0; code < s.clear_code; ++code) {
    auto byte = static_cast<uint8_t>(code & mask);
    store_word(work.tail[code], byte);
    work.shape[code] = (uint32_t{byte} << SHAPE_FIRST_SHIFT) | 1;
  }
  lzw_reset(s.clear_code, s.code_width, s.code_mask, s.next_code, s.prev_code);

  interlace_pass = 0;
  pixels_left = gif_image.width;
  gif_image.column = 0;
  gif_image.row = 0;
  lines_reported = 0;

  uint32_t held_bytes = 0;  // gathered bytes in work.input
  uint8_t* const line = gif_image.line;
  s.line_end = line + gif_image.width;
  s.out = line;

  for (;;) {
    switch (mask == LOWEST_BIT ? lzw_run<true>(s) : lzw_run<false>(s)) {
      case LzwStop::end_code:
        return LzwResult::end_code;
      case LzwStop::bad_code:
        return LzwResult::bad_code;
      case LzwStop::input:
        if (lzw_more_input(s, held_bytes)) continue;
        // Encoders that leave out the end code once every pixel is sent.
        if (data_end == DataEnd::terminator && lines_reported >= gif_image.height)
          return LzwResult::complete;
        return LzwResult::data_ended;
      case LzwStop::long_one:
        break;
    }
    // A string that completes the line goes onto the stack, from where it
    // fills the line and those after it.
    uint32_t length = work.shape[s.cur_code] & SHAPE_LENGTH_MASK;
    lzw_emit(work.string_stack, s.cur_code, length);
    auto column = static_cast<uint32_t>(s.out - line);
    auto left = static_cast<uint32_t>(s.line_end - s.out);
    for (const uint8_t* from = work.string_stack; length > 0;) {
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
    s.out = line + column;
  }
}
