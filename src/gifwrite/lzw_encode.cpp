// The LZW encoder and code packer: variable-width codes, least significant
// bit first, in data sub-blocks of at most 255 bytes.
#include <algorithm>
#include <cstring>

#include "gifwrite/writer_state.h"

uint32_t string_table[LZW_HASH_SIZE];

namespace {

// Pictures of at most 16 colours keep each string's children in a row of
// their own, indexed by pixel: one load finds a child, no hashing.
constexpr uint16_t DIRECT_MAX_COLOURS = 16;
uint16_t child_rows[LZW_TABLE_SIZE * DIRECT_MAX_COLOURS];

bool direct_children() {
  return gif_writer.clear_code <= DIRECT_MAX_COLOURS;
}

void clear_rows(uint32_t first_code, uint32_t count) {
  uint16_t stride = gif_writer.clear_code;
  std::fill_n(child_rows + first_code * stride, count * stride, LZW_NONE);
}

// A sub-block leaves once this many whole bytes are packed: one more code of
// at most 12 bits still fits in the 255-byte buffer.
constexpr uint16_t FLUSH_AT_BYTE = 251;
constexpr int CODE_BITS = LZW_MAX_WIDTH;
constexpr uint32_t CODE_MASK = LZW_TABLE_SIZE - 1;
constexpr int PIXEL_BITS = 8;
constexpr uint32_t HASH_MULTIPLIER = 0x9E3779B1u;  // Fibonacci hashing
constexpr int HASH_SHIFT = 32 - 13;                // 13 bits: LZW_HASH_SIZE slots
static_assert(LZW_HASH_SIZE == 1u << (32 - HASH_SHIFT));

// Forgets every string: the roots need no entry, they are their own codes.
void enc_reset_table() {
  GifWriterState& w = gif_writer;
  w.code_width = static_cast<uint16_t>(w.code_size + 1);
  w.code_limit = static_cast<uint16_t>(2 * w.clear_code);
  if (direct_children())
    clear_rows(0, w.clear_code);
  else
    std::memset(string_table, 0xFF, sizeof string_table);
  w.next_code = static_cast<uint16_t>(w.first_free_code);
}

// The code of the string prefix + pixel, or LZW_NONE; free_slot remembers
// where a new string of that prefix and pixel would go.
uint16_t enc_find_child(uint16_t prefix, uint8_t pixel) {
  GifWriterState& w = gif_writer;
  if (direct_children()) return child_rows[uint32_t(prefix) * w.clear_code + pixel];
  uint32_t key = (uint32_t(prefix) << PIXEL_BITS) | pixel;
  uint32_t slot = (key * HASH_MULTIPLIER) >> HASH_SHIFT;
  for (;; slot = (slot + 1) & (LZW_HASH_SIZE - 1)) {
    uint32_t entry = string_table[slot];
    if (entry == LZW_HASH_EMPTY) break;
    if ((entry >> CODE_BITS) == key) return static_cast<uint16_t>(entry & CODE_MASK);
  }
  w.free_slot = static_cast<uint16_t>(slot);
  return LZW_NONE;
}

// Adds prefix + pixel where enc_find_child stopped; returns the code it got,
// or LZW_TABLE_SIZE when the table is full and nothing was added.
uint16_t enc_add_entry(uint16_t prefix, uint8_t pixel) {
  GifWriterState& w = gif_writer;
  uint16_t n = w.next_code;
  if (n == LZW_TABLE_SIZE) return n;
  if (direct_children()) {
    child_rows[uint32_t(prefix) * w.clear_code + pixel] = n;
    clear_rows(n, 1);
  } else {
    uint32_t key = (uint32_t(prefix) << PIXEL_BITS) | pixel;
    string_table[w.free_slot] = (key << CODE_BITS) | n;
  }
  w.next_code = static_cast<uint16_t>(n + 1);
  return n;
}

// The length byte and the first `length` bytes of block_buffer, in one write.
void enc_write_block(uint16_t length) {
  GifWriterState& w = gif_writer;
  w.sub_block.block_length = static_cast<uint8_t>(length);
  if (!gif_write_bytes(&w.sub_block, static_cast<uint16_t>(length + 1))) w.write_failed = true;
}

void enc_put_code(uint16_t code) {
  GifWriterState& w = gif_writer;
  uint8_t* buffer = w.sub_block.block_buffer;
  uint16_t i = w.bit_position / 8;
  uint16_t o = w.bit_position % 8;
  if (i >= FLUSH_AT_BYTE) {
    enc_write_block(i);
    buffer[0] = buffer[i];  // the bits already placed in the unfinished byte
    i = 0;
    w.bit_position = o;
  }
  // At most 12 + 7 bits: never beyond byte i + 2.
  uint32_t v = static_cast<uint32_t>(code) << o;
  buffer[i] = static_cast<uint8_t>(o != 0 ? buffer[i] | (v & 0xFF) : v & 0xFF);
  buffer[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  buffer[i + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
  w.bit_position = static_cast<uint16_t>(w.bit_position + w.code_width);
}

void enc_widen() {
  GifWriterState& w = gif_writer;
  ++w.code_width;
  w.code_limit = static_cast<uint16_t>(w.code_limit * 2);
}

}  // namespace

// A failed write stops the encoding at once: nothing after it could make the
// file whole.
bool lzw_encode_image() {
  GifWriterState& w = gif_writer;
  enc_reset_table();
  enc_put_code(static_cast<uint16_t>(w.clear_code));
  // The match so far stays in a local on the path of every pixel; the
  // record is brought up to date at each code.
  uint16_t prefix = w.first_pixel;
  for (int16_t value = gif_next_pixel(); value != END_OF_PIXELS; value = gif_next_pixel()) {
    auto pixel = static_cast<uint8_t>(value);
    uint16_t found = enc_find_child(prefix, pixel);
    if (found != LZW_NONE) {
      prefix = found;
      continue;
    }
    w.prefix_code = prefix;
    w.pixel = pixel;
    uint16_t n = enc_add_entry(w.prefix_code, w.pixel);
    enc_put_code(w.prefix_code);
    if (n >= w.code_limit) {
      if (w.code_width < LZW_MAX_WIDTH) {
        enc_widen();
      } else {  // table full: the clear code still in 12 bits
        enc_put_code(static_cast<uint16_t>(w.clear_code));
        enc_reset_table();
      }
    }
    if (w.write_failed) return false;
    prefix = w.pixel;
  }
  w.prefix_code = prefix;

  enc_put_code(w.prefix_code);
  // A decoder adds its last string on reading that code and widens when its
  // next free code reaches the limit, so it reads the end code wider.
  if (w.next_code == w.code_limit && w.code_width < LZW_MAX_WIDTH) enc_widen();
  enc_put_code(static_cast<uint16_t>(w.end_code));
  if (w.bit_position != 0) enc_write_block(static_cast<uint16_t>((w.bit_position + 7) / 8));
  return !w.write_failed;
}
