// The LZW encoder and code packer: variable-width codes, least significant
// bit first, in data sub-blocks of at most 255 bytes.
#include <algorithm>
#include <bit>
#include <cstring>

#include "gifwrite/writer_state.h"

static_assert(std::endian::native == std::endian::little, "the packer stores its bits as words");

namespace {

// Pictures of at most 16 colours keep each string's children in a row of
// their own, indexed by pixel: one load finds a child, no hashing. A child
// is held as where its own row starts (its code << row_shift), so the next
// pixel's lookup needs no arithmetic but the pixel's add.
constexpr uint16_t DIRECT_MAX_COLOURS = 16;
uint16_t child_rows[LZW_TABLE_SIZE * DIRECT_MAX_COLOURS];
static_assert((LZW_TABLE_SIZE - 1) * DIRECT_MAX_COLOURS < LZW_NONE);

// One-bit pictures spend their time waiting on one dependent lookup a
// pixel. Beside its row of four children each string has a row in
// pair_rows, at the same place, telling what the next two pixels do when
// both are 0 or 1, at 2 x first + second: the grandchild's place; or the
// child's place | ONLY_FIRST when the string ends at the second; or
// LZW_NONE when it ends at the first. One lookup takes two pixels, and the
// one that ends a string says where. Entries change as strings are made:
// pair_entry_of[code] is where the code's own pairs stand in its
// grandparent's row (LZW_NONE for roots and for children by pixel 2 or 3).
constexpr uint16_t PAIR_ROW = 4;    // one-bit pictures have code size 2: rows of 4
constexpr uint16_t ONLY_FIRST = 1;  // places are multiples of 4
uint16_t pair_rows[LZW_TABLE_SIZE * PAIR_ROW];
uint16_t pair_entry_of[LZW_TABLE_SIZE];

// What each byte of a row stands for at the picture's depth (gif_pixel_of).
uint8_t pixel_values[256];

// Larger palettes hash. Each slot: the string's key (prefix code x 256 +
// pixel) above its code in the low 12 bits, or HASH_EMPTY. Emptied at each
// reset: 32 KB stay in the first-level cache, where slots stamped with a
// generation (64 KB, nothing to empty) took 10 % longer on 8-bit photos.
uint32_t string_table[LZW_HASH_SIZE];
constexpr uint32_t HASH_EMPTY = 0xFFFFFFFF;

constexpr int CODE_BITS = LZW_MAX_WIDTH;
constexpr uint32_t CODE_MASK = LZW_TABLE_SIZE - 1;
constexpr int PIXEL_BITS = 8;
constexpr uint32_t HASH_MULTIPLIER = 0x9E3779B1u;  // Fibonacci hashing
constexpr int HASH_SHIFT = 32 - 13;                // 13 bits: LZW_HASH_SIZE slots
static_assert(LZW_HASH_SIZE == 1u << (32 - HASH_SHIFT));

// A sub-block leaves once this many whole bytes are packed: one more code of
// at most 12 bits still fits in the 255-byte buffer.
constexpr uint16_t FLUSH_AT_BYTE = 251;

// The encoder's and packer's running fields, in locals while the pixels
// stream through; gif_writer gets them back at the end.
struct Coder {
  uint16_t prefix;  // the match so far, its code
  uint16_t next_code;
  uint16_t code_width;
  uint16_t code_limit;
  uint16_t row_shift;  // child_rows: a code's row starts at code << row_shift
  bool pairs;          // pair_rows are kept
  uint64_t bits;       // packed but not yet stored, low first
  uint32_t bit_count;  // below 32 between codes
  uint32_t stored;     // bytes stored in block_buffer, 4 at a time
  bool write_failed;
};

// Forgets every string: the roots need no entry, they are their own codes.
// The table is reset only when full (or before the first code), so every
// row goes at once, and a new code's row is found empty.
template <bool DIRECT>
void enc_reset_table(Coder& c) {
  GifWriterState& w = gif_writer;
  c.code_width = static_cast<uint16_t>(w.code_size + 1);
  c.code_limit = static_cast<uint16_t>(2 * w.clear_code);
  c.pairs = DIRECT && w.request.bits_per_pixel == 1;
  c.row_shift = static_cast<uint16_t>(w.code_size);
  if (DIRECT) {
    static_assert(LZW_NONE == 0xFFFF);
    std::memset(child_rows, 0xFF, (size_t(LZW_TABLE_SIZE) << c.row_shift) * sizeof child_rows[0]);
    if (c.pairs) {
      std::memset(pair_rows, 0xFF, sizeof pair_rows);
      std::memset(pair_entry_of, 0xFF, sizeof pair_entry_of);
    }
  } else {
    static_assert(HASH_EMPTY == 0xFFFFFFFF);
    std::memset(string_table, 0xFF, sizeof string_table);
  }
  c.next_code = static_cast<uint16_t>(w.first_free_code);
}

// Where the encoder holds a string in its loop: its code, or in child rows
// where its row starts.
template <bool DIRECT>
inline uint32_t enc_place_of(const Coder& c, uint16_t code) {
  return DIRECT ? uint32_t(code) << c.row_shift : code;
}
template <bool DIRECT>
inline uint16_t enc_code_at(const Coder& c, uint32_t place) {
  return static_cast<uint16_t>(DIRECT ? place >> c.row_shift : place);
}

// The place of the string prefix + pixel, or LZW_NONE; *free_slot tells
// where a new string of that prefix and pixel would go.
template <bool DIRECT>
inline uint16_t enc_find_child(uint32_t prefix_place, uint8_t pixel, uint32_t* free_slot) {
  if (DIRECT) return child_rows[prefix_place + pixel];
  uint32_t key = (prefix_place << PIXEL_BITS) | pixel;
  uint32_t slot = (key * HASH_MULTIPLIER) >> HASH_SHIFT;
  for (;; slot = (slot + 1) & (LZW_HASH_SIZE - 1)) {
    uint32_t entry = string_table[slot];
    // Empty first: an empty slot reads as the key of string 4095 + pixel 255.
    if (entry == HASH_EMPTY) break;
    if ((entry >> CODE_BITS) == key) return static_cast<uint16_t>(entry & CODE_MASK);
  }
  *free_slot = slot;
  return LZW_NONE;
}

// Adds prefix + pixel where enc_find_child stopped; returns the code it got,
// or LZW_TABLE_SIZE when the table is full and nothing was added.
template <bool DIRECT>
inline uint16_t enc_add_entry(Coder& c, uint32_t prefix_place, uint16_t prefix, uint8_t pixel,
                              uint32_t free_slot) {
  uint16_t n = c.next_code;
  if (n == LZW_TABLE_SIZE) return n;
  if (DIRECT) {
    auto place = static_cast<uint16_t>(enc_place_of<DIRECT>(c, n));
    child_rows[prefix_place + pixel] = place;
    if (c.pairs && pixel <= 1) {
      uint32_t pairs = prefix_place + 2 * pixel;
      pair_rows[pairs] = pair_rows[pairs + 1] = static_cast<uint16_t>(place | ONLY_FIRST);
      uint16_t grand = pair_entry_of[prefix];
      if (grand != LZW_NONE) pair_rows[grand + pixel] = place;
      pair_entry_of[n] = static_cast<uint16_t>(pairs);
    }
  } else {
    uint32_t key = (uint32_t(prefix) << PIXEL_BITS) | pixel;
    string_table[free_slot] = (key << CODE_BITS) | n;
  }
  c.next_code = static_cast<uint16_t>(n + 1);
  return n;
}

// The length byte and the first `length` bytes of block_buffer, in one write.
void enc_write_block(Coder& c, uint16_t length) {
  GifWriterState& w = gif_writer;
  w.sub_block.block_length = static_cast<uint8_t>(length);
  if (!gif_write_bytes(&w.sub_block, static_cast<uint16_t>(length + 1))) c.write_failed = true;
}

// The bytes packed so far, whole and unfinished, into block_buffer.
inline void enc_store_bits(const Coder& c) {
  std::memcpy(gif_writer.sub_block.block_buffer + c.stored, &c.bits, sizeof c.bits);
}

// Bits gather in c.bits and go to block_buffer 4 bytes at a time. A
// sub-block leaves with every whole byte packed before the code that finds
// FLUSH_AT_BYTE of them; its unfinished byte starts the next.
inline void enc_put_code(Coder& c, uint16_t code) {
  constexpr uint32_t WORD_BITS = 32, WORD_BYTES = 4;
  if (c.stored + WORD_BYTES > FLUSH_AT_BYTE && c.stored + c.bit_count / 8 >= FLUSH_AT_BYTE) {
    enc_store_bits(c);
    uint32_t whole = c.stored + c.bit_count / 8;
    enc_write_block(c, static_cast<uint16_t>(whole));
    c.bits >>= (c.bit_count / 8) * 8;
    c.bit_count %= 8;
    c.stored = 0;
  }
  c.bits |= uint64_t(code) << c.bit_count;
  c.bit_count += c.code_width;
  if (c.bit_count >= WORD_BITS) {
    uint32_t word = static_cast<uint32_t>(c.bits);
    std::memcpy(gif_writer.sub_block.block_buffer + c.stored, &word, sizeof word);
    c.stored += WORD_BYTES;
    c.bits >>= WORD_BITS;
    c.bit_count -= WORD_BITS;
  }
}

inline void enc_widen(Coder& c) {
  ++c.code_width;
  c.code_limit = static_cast<uint16_t>(c.code_limit * 2);
}

// The string at `place` ends before `pixel`: its code goes out, the string
// and pixel come in, and the next string starts at the pixel. False once a
// write failed: nothing after it could make the file whole.
template <bool DIRECT>
inline bool enc_end_string(Coder& c, uint32_t& place, uint8_t pixel, uint32_t free_slot,
                           uint16_t clear_code) {
  uint16_t prefix = enc_code_at<DIRECT>(c, place);
  uint16_t n = enc_add_entry<DIRECT>(c, place, prefix, pixel, free_slot);
  enc_put_code(c, prefix);
  if (n >= c.code_limit) {
    if (c.code_width < LZW_MAX_WIDTH) {
      enc_widen(c);
    } else {  // table full: the clear code still in 12 bits
      enc_put_code(c, clear_code);
      enc_reset_table<DIRECT>(c);
    }
  }
  place = enc_place_of<DIRECT>(c, pixel);
  return !c.write_failed;
}

// Encodes a run of pixels; false once a write failed. Below 8 bits a byte
// may lie above the table: MAPPED takes it through pixel_values.
template <bool DIRECT, bool MAPPED, bool PAIRS = false>
inline bool enc_run(Coder& c, const uint8_t* pixels, size_t count) {
  const auto clear_code = static_cast<uint16_t>(gif_writer.clear_code);
  uint32_t place = enc_place_of<DIRECT>(c, c.prefix);
  for (const uint8_t *p = pixels, *end = pixels + count; p != end; ++p) {
    if (PAIRS) {  // two pixels a lookup while both are 0 or 1
      while (end - p >= 2) {
        uint8_t first = MAPPED ? pixel_values[p[0]] : p[0];
        uint8_t second = MAPPED ? pixel_values[p[1]] : p[1];
        if ((first | second) > 1) break;
        // The column apart, so the lookup waits on nothing but the last one.
        const uint16_t* column = pair_rows + (2 * first + second);
        uint16_t next = column[place];
        if (!(next & ONLY_FIRST)) {
          place = next;
          p += 2;
          continue;
        }
        bool ends_at_first = next == LZW_NONE;
        place = ends_at_first ? place : uint32_t(next & ~ONLY_FIRST);
        uint8_t ends_at = ends_at_first ? first : second;
        if (!enc_end_string<DIRECT>(c, place, ends_at, 0, clear_code)) return false;
        p += 2 - ends_at_first;
      }
      if (p == end) break;
    }
    uint8_t pixel = MAPPED ? pixel_values[*p] : *p;
    uint32_t free_slot = 0;
    uint16_t found = enc_find_child<DIRECT>(place, pixel, &free_slot);
    if (found != LZW_NONE) {
      place = found;
      continue;
    }
    if (!enc_end_string<DIRECT>(c, place, pixel, free_slot, clear_code)) return false;
  }
  c.prefix = enc_code_at<DIRECT>(c, place);
  return true;
}

// Every pixel after the first, from whichever source is registered.
template <bool DIRECT, bool MAPPED, bool PAIRS = false>
bool enc_all_pixels(Coder& c) {
  GifWriterState& w = gif_writer;
  if (!gif_row_source) {
    for (int16_t value = gif_next_pixel(); value != END_OF_PIXELS; value = gif_next_pixel()) {
      auto pixel = static_cast<uint8_t>(value);
      if (!enc_run<DIRECT, false>(c, &pixel, 1)) return false;
    }
    return true;
  }
  const uint8_t* run = w.first_run;
  uint16_t n = w.first_run_left;
  do {
    if (!enc_run<DIRECT, MAPPED, PAIRS>(c, run, n)) return false;
    n = gif_row_source(&run);
  } while (n != 0);
  return true;
}

bool enc_all_pixels_of_depth(Coder& c) {
  bool direct = gif_writer.clear_code <= DIRECT_MAX_COLOURS;
  if (gif_writer.request.bits_per_pixel == PIXEL_BITS) return enc_all_pixels<false, false>(c);
  for (uint16_t value = 0; value < sizeof pixel_values; ++value)
    pixel_values[value] = gif_pixel_of(value);
  if (!direct) return enc_all_pixels<false, true>(c);
  return c.pairs ? enc_all_pixels<true, true, true>(c) : enc_all_pixels<true, true>(c);
}

// The running fields back into the record.
void enc_store(const Coder& c) {
  GifWriterState& w = gif_writer;
  w.prefix_code = c.prefix;
  w.next_code = c.next_code;
  w.code_width = c.code_width;
  w.code_limit = c.code_limit;
  w.bit_position = static_cast<uint16_t>(c.stored * 8 + c.bit_count);
  w.write_failed = c.write_failed;
}

}  // namespace

bool lzw_encode_image() {
  GifWriterState& w = gif_writer;
  bool direct = w.clear_code <= DIRECT_MAX_COLOURS;
  Coder c{};
  if (direct)
    enc_reset_table<true>(c);
  else
    enc_reset_table<false>(c);
  enc_put_code(c, static_cast<uint16_t>(w.clear_code));
  c.prefix = w.first_pixel;
  bool encoded = enc_all_pixels_of_depth(c);
  if (!encoded) {
    enc_store(c);
    return false;
  }

  enc_put_code(c, c.prefix);
  // A decoder adds its last string on reading that code and widens when its
  // next free code reaches the limit, so it reads the end code wider.
  if (c.next_code == c.code_limit && c.code_width < LZW_MAX_WIDTH) enc_widen(c);
  enc_put_code(c, static_cast<uint16_t>(w.end_code));
  enc_store_bits(c);
  if (c.stored != 0 || c.bit_count != 0)
    enc_write_block(c, static_cast<uint16_t>(c.stored + (c.bit_count + 7) / 8));
  enc_store(c);
  return !c.write_failed;
}
