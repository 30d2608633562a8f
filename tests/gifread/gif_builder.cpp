/*
 * Builds GIF byte streams piece by piece, with no check that the result is a well-formed file, so
 * tests can make broken ones too. The GifBuilder methods append to the shared `bytes` and return
 * the builder, so call order is file order. Pixels or raw values first become a list of codes with
 * optional widths; `data` packs that list into bits and cuts it into sub-blocks, while
 * `data_blocks` takes bytes already packed and cut.
 */
#include "gifread/gif_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace gif_test {

namespace {
constexpr uint8_t INTRO_IMAGE = 0x2C;
constexpr uint8_t INTRO_EXTENSION = 0x21;
constexpr uint8_t INTRO_TRAILER = 0x3B;
constexpr uint8_t FLAG_COLOUR_TABLE = 0x80;
constexpr uint8_t FLAG_INTERLACED = 0x40;
constexpr size_t SUB_BLOCK_MAX = 255;

void put_word(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_table(std::vector<uint8_t>& out, uint8_t bits) {
  for (int i = 0; i < (1 << bits); ++i)
    for (int c = 0; c < 3; ++c) out.push_back(table_colour(bits, i, c));
}

// Spells each pixel as its own root code and clears often enough that the width stays at code_size
// + 1. With code size 2, clear is 4 and a new clear comes before every third pixel, so all codes
// stay 3 bits wide. Pixels must be below the clear code.
Codes roots(uint8_t code_size, const std::vector<uint8_t>& pixels, bool end) {
  if (code_size < 2) throw std::invalid_argument("root_codes needs a code size of 2 or more");
  const uint16_t clear = static_cast<uint16_t>(1 << code_size);
  // After a clear, the (clear - 1)th code widens the codes that follow it.
  const size_t per_clear = clear - 2;
  Codes codes;
  // Starting at the limit makes the first pixel emit the opening clear.
  size_t since_clear = per_clear;
  for (uint8_t p : pixels) {
    if (since_clear == per_clear) {
      codes.push_back({clear});
      since_clear = 0;
    }
    codes.push_back({p});
    ++since_clear;
  }
  // The loop emits no clear when there are no pixels, so it is added here.
  if (pixels.empty()) codes.push_back({clear});
  if (end) codes.push_back({static_cast<uint16_t>(clear + 1)});
  return codes;
}
}  // namespace

Codes root_codes(uint8_t code_size, const std::vector<uint8_t>& pixels) {
  return roots(code_size, pixels, true);
}

Codes root_codes_no_end(uint8_t code_size, const std::vector<uint8_t>& pixels) {
  return roots(code_size, pixels, false);
}

// Gives the values the widths a decoder expects as its table grows by one entry per code. A clear
// among the values does not restart the count.
Codes counted_codes(uint8_t code_size, const std::vector<uint16_t>& values, bool end) {
  const uint16_t clear = static_cast<uint16_t>(1 << code_size);
  auto width_at = [&](size_t k) {
    // The k-th code after the opening clear needs room for clear + k: with code size 2, k = 3
    // gives 7 and 3 bits, k = 4 gives 8 and 4 bits. The cap of 12 is the widest code GIF allows.
    uint32_t highest = clear + static_cast<uint32_t>(k);
    uint8_t bits = 0;
    while (highest >> bits) ++bits;
    return static_cast<uint8_t>(std::min<uint8_t>(bits, 12));
  };
  Codes codes{{clear, static_cast<uint8_t>(code_size + 1)}};
  for (size_t k = 1; k <= values.size(); ++k) codes.push_back({values[k - 1], width_at(k)});
  if (end) codes.push_back({static_cast<uint16_t>(clear + 1), width_at(values.size() + 1)});
  return codes;
}

// Reads each character as one hex digit, so "1F" gives 1 and 15; std::stoi throws on a character
// that is not one.
std::vector<uint8_t> pixels_of(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const std::string& row : rows)
    for (char c : row)
      out.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
  return out;
}

// The table size enters the sum so that tables of different sizes start with different colours;
// results wrap at 256.
uint8_t table_colour(uint8_t table_bits, int entry, int component) {
  return static_cast<uint8_t>(table_bits * 31 + entry * 3 + component);
}

// Packs codes lowest bit first. With code size 2, the codes 4, 1, 5 at 3 bits each give 4Ch, 01h.
// Values are not masked, so one wider than its width spills into the next code.
std::vector<uint8_t> pack_codes(uint8_t code_size, const Codes& codes) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int held = 0;
  for (const Code& code : codes) {
    // A width of zero stands for the starting width.
    int width = code.width ? code.width : code_size + 1;
    acc |= static_cast<uint32_t>(code.value) << held;
    held += width;
    while (held >= 8) {
      out.push_back(static_cast<uint8_t>(acc & 0xFF));
      acc >>= 8;
      held -= 8;
    }
  }
  // Leftover bits go out as a last byte padded with zeros above.
  if (held > 0) out.push_back(static_cast<uint8_t>(acc & 0xFF));
  return out;
}

// `more` must not be `bytes` itself, as a vector cannot insert a range of its own elements.
GifBuilder& GifBuilder::raw(const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

GifBuilder& GifBuilder::header(const char* signature) {
  bytes.insert(bytes.end(), signature, signature + std::strlen(signature));
  return *this;
}

// Screen descriptor: width, height (low byte first), flags, background, aspect.
GifBuilder& GifBuilder::screen(uint16_t width, uint16_t height, uint8_t table_bits,
                               uint8_t background) {
  put_word(bytes, width);
  put_word(bytes, height);
  // The low three bits hold the table bits less one, so 3 gives 82h and 8 entries; zero means no
  // table.
  bytes.push_back(table_bits ? static_cast<uint8_t>(FLAG_COLOUR_TABLE | (table_bits - 1)) : 0);
  bytes.push_back(background);
  bytes.push_back(0);
  if (table_bits) put_table(bytes, table_bits);
  return *this;
}

// Image descriptor: 2Ch, left, top, width, height, flags.
GifBuilder& GifBuilder::image(uint16_t width, uint16_t height, uint8_t table_bits, bool interlaced,
                              uint16_t left, uint16_t top) {
  bytes.push_back(INTRO_IMAGE);
  put_word(bytes, left);
  put_word(bytes, top);
  put_word(bytes, width);
  put_word(bytes, height);
  uint8_t flags = interlaced ? FLAG_INTERLACED : 0;
  if (table_bits) flags = static_cast<uint8_t>(flags | FLAG_COLOUR_TABLE | (table_bits - 1));
  bytes.push_back(flags);
  if (table_bits) put_table(bytes, table_bits);
  return *this;
}

GifBuilder& GifBuilder::data(uint8_t code_size, const Codes& codes, size_t block, bool terminate) {
  bytes.push_back(code_size);
  std::vector<uint8_t> packed = pack_codes(code_size, codes);
  // A sub-block's length is one byte and a zero length ends the data, so 300 bytes with block 0 go
  // out as 255 and 45.
  if (block == 0 || block > SUB_BLOCK_MAX) block = SUB_BLOCK_MAX;
  for (size_t at = 0; at < packed.size(); at += block) {
    size_t n = std::min(block, packed.size() - at);
    bytes.push_back(static_cast<uint8_t>(n));
    bytes.insert(bytes.end(), packed.begin() + static_cast<long>(at),
                 packed.begin() + static_cast<long>(at + n));
  }
  if (terminate) bytes.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::data_blocks(uint8_t code_size,
                                    const std::vector<std::vector<uint8_t>>& blocks) {
  bytes.push_back(code_size);
  for (const auto& b : blocks) {
    // Blocks should hold 1 to 255 bytes: an empty one writes the same zero byte as the terminator.
    bytes.push_back(static_cast<uint8_t>(b.size()));
    raw(b);
  }
  bytes.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::extension(uint8_t label, const std::vector<std::vector<uint8_t>>& blocks) {
  bytes.push_back(INTRO_EXTENSION);
  bytes.push_back(label);
  for (const auto& b : blocks) {
    bytes.push_back(static_cast<uint8_t>(b.size()));
    raw(b);
  }
  bytes.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::trailer() {
  bytes.push_back(INTRO_TRAILER);
  return *this;
}

}  // namespace gif_test
