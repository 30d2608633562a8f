// The writer's module state, shared by the file writer and the LZW encoder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gifwrite/gifwrite.h"

constexpr int16_t LZW_MAX_WIDTH = 12;
constexpr uint16_t LZW_TABLE_SIZE = 4096;  // 1 << LZW_MAX_WIDTH
constexpr uint16_t LZW_NONE = 0xFFFF;      // string not found
constexpr uint16_t SUB_BLOCK_MAX = 255;

// The string table as a hash of (prefix, pixel) pairs: a string is found by
// its parent's code and the pixel it adds, in one or two probes, where a walk
// along the parent's chain of children took up to 2^bits_per_pixel steps.
// The strings in it, and so every code written, are those of that tree.
constexpr uint16_t LZW_HASH_SIZE = 8192;  // twice the codes: short probe runs

// The packer may store 8 bytes at the end of what it has packed.
constexpr uint16_t SUB_BLOCK_SLACK = 8;

// A length byte right before its data, so one write sends both.
struct DataSubBlock {
  uint8_t block_length;
  uint8_t block_buffer[SUB_BLOCK_MAX + SUB_BLOCK_SLACK];
};
static_assert(offsetof(DataSubBlock, block_buffer) == 1);

struct GifWriterState {
  GifWriteRequest request;  // the caller's request, copied at entry
  int16_t code_size;        // LZW minimum code size
  int16_t clear_code;
  int16_t end_code;
  int16_t first_free_code;
  int16_t handle;
  // Taken before the file is created, so that a source with no pixel at all
  // is refused without leaving a file behind.
  uint8_t first_pixel;
  // What a row source gave with the first pixel, after it.
  const uint8_t* first_run;
  uint16_t first_run_left;

  // Encoder.
  uint16_t next_code;   // the code the next added string gets; 4096: table full
  uint16_t code_width;  // bits of the codes now written
  uint16_t code_limit;  // 1 << code_width
  uint16_t prefix_code;
  uint8_t pixel;

  // Packer.
  uint16_t bit_position;  // bits filled in block_buffer
  bool write_failed;
  DataSubBlock sub_block;
};

extern GifWriterState gif_writer;
extern GifPixelSource gif_pixel_source;
extern GifRowSource gif_row_source;  // nullptr while a pixel source is registered

// END_OF_PIXELS, or the next value of the source as a pixel: its low 8 bits,
// and of a value at or above the clear code only its low bits_per_pixel
// bits, so it cannot be taken for a control code and the file stays readable.
constexpr int16_t END_OF_PIXELS = -1;
inline uint8_t gif_pixel_of(uint16_t value) {
  auto pixel = static_cast<uint16_t>(value & 0xFF);
  if (pixel >= gif_writer.clear_code) pixel &= (1u << gif_writer.request.bits_per_pixel) - 1;
  return static_cast<uint8_t>(pixel);
}
inline int16_t gif_next_pixel() {
  int16_t value = gif_pixel_source();
  if (value == END_OF_PIXELS) return END_OF_PIXELS;
  return gif_pixel_of(static_cast<uint16_t>(value));
}

// One write to the open file; false unless every byte was stored.
bool gif_write_bytes(const void* data, uint16_t n);
inline bool gif_put_byte(uint8_t b) {
  return gif_write_bytes(&b, 1);
}
// Low byte first, as two one-byte writes.
inline bool gif_put_word(uint16_t w) {
  return gif_put_byte(static_cast<uint8_t>(w & 0xFF)) && gif_put_byte(static_cast<uint8_t>(w >> 8));
}
// code_size and the codes that follow from request.bits_per_pixel.
void gif_derive_codes();
// The first pixel, before anything of the image is written; false when there is none.
bool gif_take_first_pixel();
// The image data as sub-blocks; false when a write failed.
bool lzw_encode_image();
