// Deterministic test pictures, drawn with integer arithmetic only, so every
// run and every machine measures the same pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Kind {
  photo8,  // smooth gradients with a little grain, 256 colours
  noise8,  // every pixel random: the code table fills every few thousand codes
  photo4,  // the photo reduced to 16 colours with a little grain
  photo1,  // the photo randomly dithered to 2 colours
};

struct Picture {
  Kind kind = Kind::photo8;
  int width = 0, height = 0;
  int bits_per_pixel = 8;
  std::vector<uint8_t> palette;  // 3 bytes an entry, 2^bits_per_pixel entries
  std::vector<uint8_t> pixels;   // one colour index a pixel, rows top first

  size_t pixel_count() const { return size_t(width) * size_t(height); }
};

Picture make_picture(Kind kind, int width, int height);
const char* kind_name(Kind kind);

}  // namespace bench
