#include "bench/pictures.h"

namespace bench {

namespace {

// A small linear congruential generator: the same numbers everywhere.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// A smooth landscape of tones 0..255: two crossing ramps and a slow ripple
// from a triangle wave, as a photograph's sky and shading would be.
int smooth_tone(int x, int y, int width, int height) {
  int ramp = (x * 160) / width + (y * 96) / height;
  int phase = (x * 3 + y * 5) % 512;
  int ripple = (phase < 256 ? phase : 511 - phase) / 8;  // 0..31
  int tone = ramp + ripple - 16;
  return tone < 0 ? 0 : tone > 255 ? 255 : tone;
}

int clamp_tone(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

std::vector<uint8_t> grey_palette(int bits) {
  int entries = 1 << bits;
  std::vector<uint8_t> p(size_t(entries) * 3);
  for (int i = 0; i < entries; ++i) {
    auto v = static_cast<uint8_t>(entries == 1 ? 0 : i * 255 / (entries - 1));
    // A warm tint, so the palette is not a plain grey ramp.
    p[size_t(i) * 3] = v;
    p[size_t(i) * 3 + 1] = static_cast<uint8_t>(v * 7 / 8);
    p[size_t(i) * 3 + 2] = static_cast<uint8_t>(v * 3 / 4);
  }
  return p;
}

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::photo8:
      return "photo8";
    case Kind::noise8:
      return "noise8";
    case Kind::photo4:
      return "photo4";
    case Kind::photo1:
      return "photo1";
  }
  return "?";
}

Picture make_picture(Kind kind, int width, int height) {
  Picture p;
  p.kind = kind;
  p.width = width;
  p.height = height;
  p.bits_per_pixel = kind == Kind::photo4 ? 4 : kind == Kind::photo1 ? 1 : 8;
  p.palette = grey_palette(p.bits_per_pixel);
  p.pixels.resize(p.pixel_count());
  Lcg rng{12345u + static_cast<uint32_t>(kind)};
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, ++i) {
      int tone = smooth_tone(x, y, width, height);
      uint32_t r = rng.next();
      switch (kind) {
        case Kind::photo8:
          // Grain of -1..+1 on three pixels in four.
          p.pixels[i] = static_cast<uint8_t>(clamp_tone(tone + int(r % 4) - 1 - (r % 4 == 3)));
          break;
        case Kind::noise8:
          p.pixels[i] = static_cast<uint8_t>(r & 0xFF);
          break;
        case Kind::photo4:
          p.pixels[i] = static_cast<uint8_t>(clamp_tone(tone + int(r % 16) - 8) >> 4);
          break;
        case Kind::photo1:
          p.pixels[i] = static_cast<uint8_t>(tone > int(r & 0xFF) ? 1 : 0);
          break;
      }
    }
  }
  return p;
}

}  // namespace bench
