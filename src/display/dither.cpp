#include "display/dither.h"

#include <algorithm>
#include <cstring>

#include "control/status.h"
#include "display/dither_vector.h"
#include "gifread/gifread.h"
#include "store/store.h"

// clang-format off
const uint8_t ToneCurve[256] = {
      1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  // 0-15
      1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  // 16-31
      1,   1,   1,   1,   1,   1,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  // 32-47
     11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  // 48-63
     27,  28,  29,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  39,  39,  40,  // 64-79
     41,  42,  43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,  // 80-95
     56,  57,  58,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  // 96-111
     71,  72,  73,  74,  75,  76,  77,  78,  80,  81,  82,  83,  85,  86,  87,  88,  // 112-127
     89,  90,  91,  93,  94,  95,  96,  97,  99, 100, 101, 102, 103, 105, 106, 107,  // 128-143
    108, 110, 112, 114, 115, 116, 118, 120, 122, 124, 126, 128, 130, 132, 134, 136,  // 144-159
    138, 140, 143, 145, 147, 149, 152, 154, 156, 159, 161, 164, 166, 169, 171, 174,  // 160-175
    176, 178, 179, 181, 183, 185, 186, 188, 189, 190, 192, 194, 196, 198, 200, 202,  // 176-191
    204, 206, 208, 210, 212, 214, 217, 219, 221, 224, 227, 230, 232, 235, 237, 239,  // 192-207
    242, 245, 248, 251, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,  // 208-223
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,  // 224-239
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,  // 240-255
};
// clang-format on

const uint8_t BayerMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

GreyMap grey_map = {};

namespace {
constexpr int PALETTE_ENTRIES = 256;
constexpr uint8_t LEFTMOST_PIXEL = 0x80;
constexpr int TONE_TO_THRESHOLD_SHIFT = 2;  // tones 0..255 against thresholds 0..63
constexpr int CELL = 8;                     // the ordered-dither cell, 8 x 8 pixels
// Pixels fetched from a stored row at a time: whole DitherBuffer bytes.
constexpr uint16_t DITHER_CHUNK = 4096;
static_assert(DITHER_CHUNK % CELL == 0);
constexpr uint32_t ROW_BYTES_MAX = 8192;  // dither_row_bytes(65535)
uint8_t dither_in[DITHER_CHUNK];
uint8_t dither_out[ROW_BYTES_MAX];
}  // namespace

uint8_t grey_luminance(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>((30u * red + 59u * green + 11u * blue) / 100u);
}

void build_grey_map() {
  int count = std::clamp<int>(image_store.colour_count, 0, PALETTE_ENTRIES);
  for (int i = 0; i < count; ++i) {
    const uint8_t* rgb = image_store.palette + 3 * i;
    grey_map[i] = ToneCurve[grey_luminance(rgb[0], rgb[1], rgb[2])];
  }
}

void dither_set_pixel(pc::FarPtr buffer, int32_t x, int32_t y, int16_t dark) {
  if (x < 0 || x >= gif_image.width || y < 0 || y >= gif_image.height) return;
  pc::FarPtr row = far_add(buffer, int32_t(y) * dither_row_bytes(gif_image.width));
  pc::FarPtr at{row.seg, static_cast<uint16_t>(row.off + x / 8)};
  uint8_t mask = static_cast<uint8_t>(LEFTMOST_PIXEL >> (x % 8));
  uint8_t byte = pc::peek(at);
  pc::poke(at, dark ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask));
}

namespace {

// White pixels of every colour index at every place of the 8 x 8 cell, as
// the bit each sets in its DitherBuffer byte: [y mod 8][x mod 8][index].
uint8_t white_bits[CELL][CELL][PALETTE_ENTRIES];

void build_white_bits() {
  for (int cy = 0; cy < CELL; ++cy)
    for (int cx = 0; cx < CELL; ++cx)
      for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        bool white = BayerMatrix[cx][cy] < (grey_map[i] >> TONE_TO_THRESHOLD_SHIFT);
        white_bits[cy][cx][i] = white ? static_cast<uint8_t>(LEFTMOST_PIXEL >> cx) : 0;
      }
}

// The eight pixels' byte from the tables: any colour index.
uint8_t dither_byte(const uint8_t (*bits)[PALETTE_ENTRIES], const uint8_t* pixels) {
  return bits[0][pixels[0]] | bits[1][pixels[1]] | bits[2][pixels[2]] | bits[3][pixels[3]] |
         bits[4][pixels[4]] | bits[5][pixels[5]] | bits[6][pixels[6]] | bits[7][pixels[7]];
}

// Pictures of at most 16 colours: each index's tone >> 2, and each row of
// the cell's thresholds by x mod 8, for dither_sixteens.
constexpr int FEW_COLOURS = 16;
uint8_t few_tones[FEW_COLOURS];
uint8_t row_thresholds[CELL][CELL];

void build_few_tones() {
  for (int i = 0; i < FEW_COLOURS; ++i) few_tones[i] = grey_map[i] >> TONE_TO_THRESHOLD_SHIFT;
  for (int cy = 0; cy < CELL; ++cy)
    for (int cx = 0; cx < CELL; ++cx) row_thresholds[cy][cx] = BayerMatrix[cx][cy];
}

// One row's pixels into its DitherBuffer bytes, eight pixels a byte; with
// few colours, sixteen a step as far as the processor and the data allow
// (the data may hold indices past the palette).
void dither_row(const uint8_t* pixels, uint32_t n, uint16_t y, uint8_t* out, bool few_colours) {
  const uint8_t(*bits)[PALETTE_ENTRIES] = white_bits[y % CELL];
  uint32_t done =
      few_colours ? dither_sixteens(pixels, n, few_tones, row_thresholds[y % CELL], out) : 0;
  uint32_t whole = n / CELL;
  for (uint32_t b = done / CELL; b < whole; ++b) out[b] = dither_byte(bits, pixels + b * CELL);
  pixels += whole * CELL;
  uint8_t last = 0;
  for (uint32_t x = 0; x < n % CELL; ++x) last |= bits[x][pixels[x]];
  if (n % CELL) out[whole] = last;
}

}  // namespace

// A row the store cannot give (an EMS page that will not map) is dithered
// black, and the bits after the last column are always left 0, so no stray
// pixels show at the right edge. Each row is made in a buffer of the program's
// own and leaves in one block copy, the same bits dither_set_pixel would set.
void dither_image() {
  uint16_t width = gif_image.width, height = gif_image.height;
  uint16_t row_bytes = dither_row_bytes(width);
  build_white_bits();
  bool few_colours = image_store.colour_count <= FEW_COLOURS;
  if (few_colours) build_few_tones();
  for (uint16_t y = 0; y < height; ++y) {
    std::memset(dither_out, 0, row_bytes);
    pc::FarPtr line = store_get_line(y);
    for (uint32_t x0 = 0; !line.is_null() && x0 < width; x0 += DITHER_CHUNK) {
      uint32_t n = std::min<uint32_t>(DITHER_CHUNK, width - x0);
      pc::read_block(far_add(line, static_cast<int32_t>(x0)), dither_in, n);
      dither_row(dither_in, n, y, dither_out + x0 / CELL, few_colours);
    }
    pc::write_block(far_add(image_store.dither, int32_t(y) * row_bytes), dither_out, row_bytes);
    progress_step(y, height);
  }
}
