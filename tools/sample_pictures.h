// The sample pictures shipped for the demo, drawn with integer arithmetic
// only, so every build draws them to the same pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

struct Picture {
  std::string file_name;  // as the DOS program names it
  int width = 0, height = 0;
  int bits_per_pixel = 8;
  std::vector<uint8_t> palette;  // 3 bytes an entry, 2^bits_per_pixel entries
  std::vector<uint8_t> pixels;   // one colour index a pixel, rows top first

  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// 1024 x 768, 256 colours: bigger than every screen both ways, with smooth
// gradients beside fine detail.
Picture large_sample();
// 320 x 200, 16 colours: fits every adapter's screen.
Picture small_sample();

}  // namespace sample
