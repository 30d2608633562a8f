/*
 * Draws two test pictures in memory as palette indices, with no input, so each run gives the same
 * pixels. Both palettes grow lighter with the index, which lets the drawing code use an index
 * directly as a brightness. The large picture is four independent fields, each painted at an
 * offset into one shared buffer; the small one is a landscape painted from back to front. Later
 * drawing overwrites earlier drawing, so frames, rulers and lettering come after the backgrounds.
 * The buffer must have its full size before anything is drawn.
 */
#include "sample_pictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sample {

namespace {

// ---- Colours ---------------------------------------------------------------

struct Rgb {
  int r, g, b;
};
// From black through deep blue, magenta and orange to cream: the luminance
// rises along every stretch, so the tones follow the indices.
constexpr Rgb RAMP[] = {{0, 0, 0}, {20, 20, 110}, {170, 40, 120}, {250, 150, 40}, {255, 255, 230}};
// Five colours bound four stretches; the last colour only ever serves as the end of one.
constexpr int RAMP_STRETCHES = sizeof(RAMP) / sizeof(RAMP[0]) - 1;

// Returns red, green and blue bytes for each entry, and needs at least two entries, since it
// divides by entries - 1. With 16 entries, entry 5 has at = 20, so k = 1 and f = 5: a third of the
// way from the second colour to the third, (70, 26, 113).
std::vector<uint8_t> ramp_palette(int entries) {
  std::vector<uint8_t> p;
  int last = entries - 1;
  for (int i = 0; i < entries; ++i) {
    // Position along the ramp in units of 1/last of a stretch.
    int at = i * RAMP_STRETCHES;
    // The last entry would give k = 4 and read past the ramp's end. Held at 3 it gets f = last,
    // which is exactly the final colour.
    int k = std::min(at / last, RAMP_STRETCHES - 1);
    int f = at - k * last;
    const Rgb& a = RAMP[k];
    const Rgb& b = RAMP[k + 1];
    p.push_back(static_cast<uint8_t>(a.r + (b.r - a.r) * f / last));
    p.push_back(static_cast<uint8_t>(a.g + (b.g - a.g) * f / last));
    p.push_back(static_cast<uint8_t>(a.b + (b.b - a.b) * f / last));
  }
  return p;
}

// The square root rounded down, for v of zero or more: 1599 gives 39. The floating-point root is
// only a first guess; the two loops correct any rounding, so the result is exact.
int isqrt(int64_t v) {
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<int>(r);
}

// ---- Lettering: a 5 x 7 font of the characters the pictures use ------------

struct Glyph {
  char c;
  uint8_t rows[7];  // bit 4 is the leftmost column
};
// A character without a glyph here, such as the space, draws nothing but still moves the pen on in
// lettering.
constexpr Glyph FONT[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
};
// The advance is one more than the width, leaving a blank column between letters.
constexpr int GLYPH_W = 5, GLYPH_H = 7, GLYPH_ADVANCE = 6;

// Clips to the picture, so callers may pass rectangles that overhang it: x0 = -3 with w = 5 paints
// columns 0 and 1.
void fill(Picture& p, int x0, int y0, int w, int h, uint8_t colour) {
  for (int y = std::max(y0, 0); y < std::min(y0 + h, p.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, p.width); ++x) p.at(x, y) = colour;
}

void lettering(Picture& p, int x, int y, int scale, std::string_view text, uint8_t colour) {
  for (char c : text) {
    for (const Glyph& g : FONT) {
      if (g.c != c) continue;
      for (int row = 0; row < GLYPH_H; ++row)
        for (int col = 0; col < GLYPH_W; ++col)
          if (g.rows[row] & (0x10 >> col))
            fill(p, x + col * scale, y + row * scale, scale, scale, colour);
    }
    x += GLYPH_ADVANCE * scale;
  }
}

// Lettering with a dark shadow, legible on any background.
void label(Picture& p, int x, int y, int scale, std::string_view text, uint8_t colour,
           uint8_t shadow) {
  // The shadow lies one font pixel down and to the right, and goes first so that the letter covers
  // it where they overlap.
  lettering(p, x + scale, y + scale, scale, text, shadow);
  lettering(p, x, y, scale, text, colour);
}

// Bresenham's line in whole numbers, for any direction, both ends included. dy is kept negative so
// that one error term serves both axes. From (0, 0) to (4, 2) it visits (1, 1), (2, 1) and (3, 2)
// on the way.
void line(Picture& p, int x0, int y0, int x1, int y1, uint8_t colour) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // Clipping is done pixel by pixel, so a line that leaves the picture still runs on to its end
    // point and stops.
    if (x0 >= 0 && x0 < p.width && y0 >= 0 && y0 < p.height) p.at(x0, y0) = colour;
    if (x0 == x1 && y0 == y1) return;
    // Both tests use the error from before the step; that is what lets x and y move together on a
    // diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// The border lies inside the rectangle, so two frames side by side make a line two pixels wide.
void frame(Picture& p, int x0, int y0, int w, int h, uint8_t colour) {
  fill(p, x0, y0, w, 1, colour);
  fill(p, x0, y0 + h - 1, w, 1, colour);
  fill(p, x0, y0, 1, h, colour);
  fill(p, x0 + w - 1, y0, 1, h, colour);
}

// ---- The large picture, four fields of 512 x 384 ----------------------------

constexpr int LARGE_W = 1024, LARGE_H = 768;
constexpr int FIELD_W = 512, FIELD_H = 384;
constexpr uint8_t BLACK = 0, DARK = 16, WHITE = 255;

// The Mandelbrot set, in 24-bit fixed point: smooth outside, endless
// detail along its edge.
void mandelbrot(Picture& p, int x0, int y0) {
  constexpr int FRACTION = 24;
  constexpr int64_t ONE = int64_t(1) << FRACTION;
  // This divides exactly, to 98304. The same step serves both axes, so the field spans -2.25 to
  // 0.75 across and starts at -1.125 at the top.
  constexpr int64_t STEP = 3 * ONE / FIELD_W;  // 3 units across the field
  constexpr int64_t LEFT = -9 * ONE / 4, TOP = -(STEP * FIELD_H) / 2;
  // The squared distance is compared, so 4 stands for a radius of 2 and no root is needed.
  constexpr int64_t ESCAPE = 4 * ONE;
  constexpr int MAX_ITERATIONS = 255;
  for (int y = 0; y < FIELD_H; ++y)
    for (int x = 0; x < FIELD_W; ++x) {
      int64_t cx = LEFT + x * STEP, cy = TOP + y * STEP;
      int64_t zx = 0, zy = 0, zx2 = 0, zy2 = 0;
      // The loop runs at least once, as z starts at zero. Escaping after 1 round gives tone 38,
      // after 254 rounds 242.
      int n = 0;
      while (zx2 + zy2 <= ESCAPE && n < MAX_ITERATIONS) {
        // zy goes first because it needs the old zx; zx then needs only the squares saved from the
        // round before.
        zy = ((2 * zx * zy) >> FRACTION) + cy;
        zx = zx2 - zy2 + cx;
        zx2 = (zx * zx) >> FRACTION;
        zy2 = (zy * zy) >> FRACTION;
        ++n;
      }
      // Brighter towards the edge, black inside.
      p.at(x0 + x, y0 + y) =
          n == MAX_ITERATIONS ? BLACK : static_cast<uint8_t>(255 - 231 * 16 / (n + 16));
    }
}

// A zone plate: rings that narrow outwards to two or three pixels, where
// scaling and dithering show their faults.
void zone_plate(Picture& p, int x0, int y0) {
  constexpr int64_t RING_AREA = 1600;  // r^2 units for one light-dark-light cycle
  constexpr int CYCLE = 512;
  int cx = FIELD_W / 2, cy = FIELD_H / 2;
  for (int y = 0; y < FIELD_H; ++y)
    for (int x = 0; x < FIELD_W; ++x) {
      int64_t r2 = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
      // t runs through 0 to 511 in each cycle and is folded below, so the tones meet without a
      // jump: r2 = 0 gives 255, 400 gives 127, 800 gives 0, and 1600 is back at 255.
      int t = static_cast<int>(r2 * CYCLE / RING_AREA % CYCLE);
      p.at(x0 + x, y0 + y) = static_cast<uint8_t>(t < 256 ? 255 - t : t - 256);
    }
}

// Ramps both ways, a stepped ramp, patterns of single pixels, and the name.
void ramps_and_patterns(Picture& p, int x0, int y0) {
  constexpr int BAND = 64;
  for (int x = 0; x < FIELD_W; ++x) {
    fill(p, x0 + x, y0, 1, BAND, static_cast<uint8_t>(x / 2));
    fill(p, x0 + x, y0 + BAND, 1, BAND, static_cast<uint8_t>(255 - x / 2));
    // Sixteen steps of 32 pixels; 15 * 17 = 255, so the last one reaches the lightest tone.
    fill(p, x0 + x, y0 + 2 * BAND, 1, BAND, static_cast<uint8_t>(x / 32 * 17));
  }
  constexpr int BLOCK = 128, PATTERN_H = 96;
  int py = y0 + 3 * BAND;
  for (int y = 0; y < PATTERN_H; ++y)
    for (int x = 0; x < FIELD_W; ++x) {
      bool lit;
      switch (x / BLOCK) {
        case 0:
          lit = (x + y) % 2 == 0;
          break;  // one-pixel checks
        case 1:
          lit = (x / 2 + y / 2) % 2 == 0;
          break;  // two-pixel checks
        case 2:
          lit = x % 3 == 0;
          break;  // thin columns
        default:
          lit = (x + y) % 4 == 0;
          break;  // thin diagonals
      }
      p.at(x0 + x, py + y) = lit ? 230 : 40;
    }
  int ty = py + PATTERN_H;
  // Three bands of 64 and 96 rows of patterns leave 96 rows, with tones 60 to 155 behind the name.
  int text_h = FIELD_H - (ty - y0);
  for (int y = 0; y < text_h; ++y) fill(p, x0, ty + y, FIELD_W, 1, static_cast<uint8_t>(60 + y));
  constexpr int TITLE_SCALE = 7;
  label(p, x0 + 24, ty + 10, TITLE_SCALE, "SNIPORA", WHITE, BLACK);
  // The title's shadow ends at row 65 of this strip, so a start at row 67 keeps the second line
  // clear of it.
  label(p, x0 + 26, ty + 18 + TITLE_SCALE * GLYPH_H, 2, "SAMPLE 1024 X 768", WHITE, BLACK);
}

// A light at the centre, dark rings every 32 pixels and rays that crowd
// together towards the middle.
void rays(Picture& p, int x0, int y0) {
  constexpr int RING = 32, RAY_SPACING = 12, RAY_START = 24;
  int cx = FIELD_W / 2, cy = FIELD_H / 2;
  for (int y = 0; y < FIELD_H; ++y)
    for (int x = 0; x < FIELD_W; ++x) {
      int r = isqrt(int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy));
      uint8_t tone = static_cast<uint8_t>(std::max(0, 255 - r * 230 / 320));
      // Without r > 0 the centre itself would count as a ring and turn dark.
      p.at(x0 + x, y0 + y) = (r > 0 && r % RING == 0) ? DARK : tone;
    }
  // Takes an end point on the field's edge, so r is never zero. Rays start 24 pixels out, leaving
  // the middle light: towards (0, 0) r is 320 and the start is (237, 178).
  auto ray_to = [&](int ex, int ey) {
    int r = isqrt(int64_t(ex - cx) * (ex - cx) + int64_t(ey - cy) * (ey - cy));
    int sx = cx + (ex - cx) * RAY_START / r, sy = cy + (ey - cy) * RAY_START / r;
    line(p, x0 + sx, y0 + sy, x0 + ex, y0 + ey, DARK);
  };
  for (int x = 0; x < FIELD_W; x += RAY_SPACING) {
    ray_to(x, 0);
    ray_to(FIELD_W - 1 - x, FIELD_H - 1);
  }
  for (int y = 0; y < FIELD_H; y += RAY_SPACING) {
    ray_to(FIELD_W - 1, y);
    ray_to(0, FIELD_H - 1 - y);
  }
}

// Ticks every 16 pixels along the top and left edges, longer every 64,
// labelled every 128, so a fragment's place can be read off the picture.
void rulers(Picture& p) {
  constexpr int TICK = 16, MEDIUM = 64, LABELLED = 128;
  for (int x = TICK; x < p.width; x += TICK) {
    // The widest spacing is tested first, since every multiple of 128 is also one of 64: 128 gets
    // 14 pixels, 192 gets 8, 208 gets 4.
    int len = x % LABELLED == 0 ? 14 : x % MEDIUM == 0 ? 8 : 4;
    fill(p, x + 1, 0, 1, len + 1, BLACK);
    fill(p, x, 0, 1, len, WHITE);
    if (x % LABELLED == 0) label(p, x + 3, 4, 1, std::to_string(x), WHITE, BLACK);
  }
  for (int y = TICK; y < p.height; y += TICK) {
    int len = y % LABELLED == 0 ? 14 : y % MEDIUM == 0 ? 8 : 4;
    fill(p, 0, y + 1, len + 1, 1, BLACK);
    fill(p, 0, y, len, 1, WHITE);
    if (y % LABELLED == 0) label(p, 4, y + 3, 1, std::to_string(y), WHITE, BLACK);
  }
}

// ---- The small picture --------------------------------------------------------

constexpr int SMALL_W = 320, SMALL_H = 200, SMALL_COLOURS = 16;

}  // namespace

Picture large_sample() {
  Picture p;
  p.file_name = "sample.gif";
  p.width = LARGE_W;
  p.height = LARGE_H;
  p.bits_per_pixel = 8;
  p.palette = ramp_palette(256);
  p.pixels.assign(size_t(LARGE_W) * LARGE_H, BLACK);
  mandelbrot(p, 0, 0);
  zone_plate(p, FIELD_W, 0);
  ramps_and_patterns(p, 0, FIELD_H);
  rays(p, FIELD_W, FIELD_H);
  for (int fx : {0, FIELD_W})
    for (int fy : {0, FIELD_H}) frame(p, fx, fy, FIELD_W, FIELD_H, WHITE);
  // Last, so that the ticks and numbers lie on top of the fields and their frames.
  rulers(p);
  return p;
}

// The sky goes from tone 2 at the top to 11 at the bottom, 20 rows to a tone. The sun ends at row
// 94, above both hills, so nothing cuts into it.
Picture small_sample() {
  constexpr uint8_t S_BLACK = 0, S_WHITE = SMALL_COLOURS - 1;
  Picture p;
  p.file_name = "small.gif";
  p.width = SMALL_W;
  p.height = SMALL_H;
  p.bits_per_pixel = 4;
  p.palette = ramp_palette(SMALL_COLOURS);
  p.pixels.assign(size_t(SMALL_W) * SMALL_H, S_BLACK);
  // A sky of sixteen steps, a sun, hills, and the name.
  for (int y = 0; y < SMALL_H; ++y)
    fill(p, 0, y, SMALL_W, 1, static_cast<uint8_t>(2 + y * 10 / SMALL_H));
  constexpr int SUN_X = 240, SUN_Y = 60, SUN_R = 34;
  for (int y = 0; y < SMALL_H; ++y)
    for (int x = 0; x < SMALL_W; ++x) {
      int r = isqrt(int64_t(x - SUN_X) * (x - SUN_X) + int64_t(y - SUN_Y) * (y - SUN_Y));
      if (r <= SUN_R) p.at(x, y) = static_cast<uint8_t>(S_WHITE - r / 12);
      // Two rolling hills, the nearer one darker.
      int far_top = 130 + isqrt(int64_t(std::abs(x - 90)) * 40) / 2;
      // The crest is at x = 250, row 150, and the root makes the slope flatten with distance: at x
      // = 0 the top is row 193. This hill is tested first below, so it hides the far one.
      int near_top = 150 + isqrt(int64_t(std::abs(x - 250)) * 30) / 2;
      if (y >= near_top)
        p.at(x, y) = static_cast<uint8_t>(1 + (x / 2 + y) % 2);
      else if (y >= far_top)
        p.at(x, y) = static_cast<uint8_t>(4 + (y - far_top) / 8 % 2);
    }
  // One swatch for each palette entry, from x = 8 to 199, drawn over the hills.
  for (int i = 0; i < SMALL_COLOURS; ++i) fill(p, 8 + i * 12, 186, 12, 8, static_cast<uint8_t>(i));
  label(p, 16, 16, 4, "SNIPORA", S_WHITE, S_BLACK);
  label(p, 18, 52, 1, "SMALL 320 X 200", S_WHITE, S_BLACK);
  frame(p, 0, 0, SMALL_W, SMALL_H, S_WHITE);
  return p;
}

}  // namespace sample
