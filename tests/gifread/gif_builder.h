// Writes GIF files block by block, with raw LZW codes, so that a malformed
// file is one line of a test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gif_test {

// One LZW code as it goes into the bit stream; width 0 means the starting
// width of the image's code size.
struct Code {
  uint16_t value;
  uint8_t width = 0;
};

using Codes = std::vector<Code>;

// Pixels as root codes, led by a clear code and followed by the end code,
// with clear codes often enough that codes never grow past the starting width.
Codes root_codes(uint8_t code_size, const std::vector<uint8_t>& pixels);
// The same without the end code.
Codes root_codes_no_end(uint8_t code_size, const std::vector<uint8_t>& pixels);

// A clear code, the given codes, and the end code when `end`, each as wide
// as the highest code that could come next: the k-th code after the clear is
// read when the table's next free entry is clear + k, so it takes the bits of
// clear + k, never more than 12.
Codes counted_codes(uint8_t code_size, const std::vector<uint16_t>& values, bool end = true);

// The pixels of a picture, one row a string of hex digits ("0123", "3210").
std::vector<uint8_t> pixels_of(const std::vector<std::string>& rows);

struct GifBuilder {
  std::vector<uint8_t> bytes;

  GifBuilder& raw(const std::vector<uint8_t>& more);
  GifBuilder& header(const char* signature = "GIF89a");
  // Screen descriptor; a global table of 2^bits entries follows when
  // `table_bits` is not 0.
  GifBuilder& screen(uint16_t width, uint16_t height, uint8_t table_bits, uint8_t background = 0);
  // Image descriptor (and a local table when `table_bits` is not 0).
  GifBuilder& image(uint16_t width, uint16_t height, uint8_t table_bits = 0,
                    bool interlaced = false, uint16_t left = 0, uint16_t top = 0);
  // Code size byte, the codes packed least significant bit first, in
  // sub-blocks of `block` bytes, and the terminator when `terminate`.
  GifBuilder& data(uint8_t code_size, const Codes& codes, size_t block = 255,
                   bool terminate = true);
  // Code size byte and already packed bytes in the given sub-blocks.
  GifBuilder& data_blocks(uint8_t code_size, const std::vector<std::vector<uint8_t>>& blocks);
  GifBuilder& extension(uint8_t label, const std::vector<std::vector<uint8_t>>& blocks);
  GifBuilder& trailer();
};

// Colours of entry i in a table built by the builder: distinct per table size
// and entry, so a palette check sees which table arrived.
uint8_t table_colour(uint8_t table_bits, int entry, int component);

// The codes packed into bytes.
std::vector<uint8_t> pack_codes(uint8_t code_size, const Codes& codes);

}  // namespace gif_test
