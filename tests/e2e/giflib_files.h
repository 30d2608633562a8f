// GIF files written and read by giflib, an independent peer of the program's codec.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;          // the Graphic Control Extension's transparent index, or -1
  std::vector<uint8_t> pixels;   // row by row, top first
  std::vector<uint8_t> palette;  // RGB triples of the colour table in force
};

struct GifFile {
  int screen_width = 0, screen_height = 0, background = 0;
  std::vector<uint8_t> global_palette;
  std::vector<GifImage> images;
};

// A picture of `colours` entries (2..256, a power of two) whose pixel (x, y) is f(x, y).
void write_gif(const std::string& path, int width, int height, int colours, bool interlaced,
               uint8_t (*f)(int x, int y));
// The same picture once for each entry of `transparent`, as images one after
// another, each with that index transparent unless it is -1 (GIF89a then).
void write_gif_images(const std::string& path, int width, int height, int colours,
                      const std::vector<int>& transparent, uint8_t (*f)(int x, int y));
// Decodes every image; false when giflib refuses the file.
bool read_gif(const std::string& path, GifFile* out);

}  // namespace testing_support
