// Pictures to write, a pixel source over them, and three ways to read the
// written file back: its block layout, a tracing LZW decoder, and giflib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gifwrite/gifwrite.h"

namespace gifwrite_test {

struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t depth = 8;
  std::vector<int16_t> values;     // what the source delivers, row by row
  int32_t transparent_index = -1;  // -1: no transparent colour
};

enum class Content { smooth, noisy };
Picture make_picture(uint16_t width, uint16_t height, int16_t depth, Content content,
                     uint32_t seed = 1);

// Registers a source that delivers `values`, then -1 (and -1 ever after).
void serve(const std::vector<int16_t>& values);
// How many times the source has been called since serve().
size_t source_calls();

// 768 palette bytes, each distinct from its neighbours, so a table written
// from the wrong place or of the wrong length shows.
const uint8_t* test_palette();

// A request for `picture` written to `file_name` (a DOS name), screen the
// picture's size, image at (0, 0).
GifWriteRequest request_for(const Picture& picture, const char* file_name);

// serve() + gif_write().
int16_t write_picture(const Picture& picture, const char* file_name);

// The blocks of a file the writer made.
struct GifLayout {
  // Header (GIF87a, or GIF89a and a Graphic Control Extension), sub-blocks,
  // terminator, trailer, end of file.
  bool ok = false;
  std::vector<uint8_t> graphic_control;  // the extension's 8 bytes, when there is one
  size_t image_descriptor = 0;           // offset T
  uint8_t code_size = 0;
  std::vector<size_t> block_lengths;
  std::vector<uint8_t> data;        // the sub-blocks' bytes, joined
  std::vector<uint8_t> raw_blocks;  // from T+11 to the terminator, length bytes included
};
GifLayout parse_layout(const std::vector<uint8_t>& file);

// Every code a standard GIF decoder reads, with the width it read it at and
// the size its table had then.
struct CodeRead {
  uint16_t code;
  int width;
  int table_size;
};
struct LzwTrace {
  bool ok = false;  // ended on the end code, every code defined
  std::vector<uint8_t> pixels;
  std::vector<CodeRead> codes;
};
LzwTrace trace_lzw(const std::vector<uint8_t>& data, int code_size);

// giflib's reading of the first image; empty when giflib refuses the file.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};
Decoded giflib_decode(const std::string& host_path);

// The pixels a picture should decode to: each value at or above the clear
// code keeps its low code-size bits.
std::vector<uint8_t> expected_pixels(const Picture& picture);

}  // namespace gifwrite_test
