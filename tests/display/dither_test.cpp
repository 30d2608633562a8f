// Tones from the palette and the ordered dither of stored pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "control/startup.h"
#include "display/dither.h"
#include "gifread/gifread.h"
#include "pc/machine.h"
#include "store/store.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

TEST(Luminance, IsTheExactIntegerQuotient) {
  for (int v = 0; v < 256; ++v) {
    uint8_t g = static_cast<uint8_t>(v);
    ASSERT_EQ(grey_luminance(g, g, g), v) << "pure grey " << v;
  }
  // clang-format off
  struct {
    uint8_t r, g, b, luminance;
  } cases[] = {
      {4,   20,  0,   13},
      {255, 255, 255, 255},
      {0,   0,   0,   0},
      {255, 0,   0,   76},
      {0,   255, 0,   150},
      {0,   0,   255, 28},
  };
  // clang-format on
  for (auto c : cases) EXPECT_EQ(grey_luminance(c.r, c.g, c.b), c.luminance);
}

TEST(GreyMap, FillsTheColourCountAndKeepsTheRest) {
  TestMachine tm(testing_support::test_config());
  grey_map.fill(0);
  grey_map[3] = 77;
  const uint8_t palette[] = {0, 0, 0, 255, 255, 255, 4, 20, 0};
  store_set_palette(3, palette);
  build_grey_map();
  EXPECT_EQ(grey_map[0], 1);
  EXPECT_EQ(grey_map[1], 254);
  EXPECT_EQ(grey_map[2], ToneCurve[13]);
  EXPECT_EQ(grey_map[3], 77);
}

// A picture in the store, one colour index a pixel, from rows of index characters.
void store_picture(const std::vector<std::string>& rows) {
  gif_image.width = static_cast<uint16_t>(rows[0].size());
  gif_image.height = static_cast<uint16_t>(rows.size());
  std::strcpy(source_name, "PIC.GIF");
  store_begin_image(0);
  for (size_t y = 0; y < rows.size(); ++y) {
    gif_image.row = static_cast<uint16_t>(y);
    for (size_t x = 0; x < rows[y].size(); ++x) gif_image.line[x] = rows[y][x] - '0';
    store_put_line();
  }
  uint32_t bytes = uint32_t(dither_row_bytes(gif_image.width)) * gif_image.height;
  pc::fill_block(image_store.dither, 0xFF, bytes);  // what a fresh block may hold
}

bool white(int x, int y) {
  pc::FarPtr row = far_add(image_store.dither, y * dither_row_bytes(gif_image.width));
  return (pc::peek(far_add(row, x / 8)) >> (7 - x % 8)) & 1;
}

// Grey 155 has tone 128; white tone 254; black tone 1.
const uint8_t GREY_WHITE_BLACK[] = {155, 155, 155, 255, 255, 255, 0, 0, 0};

TEST(Dither, TonesBecomeTheirShareOfEveryCell) {
  TestMachine tm(testing_support::test_config());
  store_set_palette(3, GREY_WHITE_BLACK);
  // Columns 0-7 tone 128, 8-15 tone 254, 16-20 black; 21 is not a multiple of 8.
  std::vector<std::string> rows(8, "000000001111111122222");
  store_picture(rows);
  dither_image();
  int grey_white = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(white(x, y), BayerMatrix[x][y] < 32) << x << "," << y;
      grey_white += white(x, y);
      EXPECT_EQ(white(8 + x, y), !(x == 7 && y == 0)) << 8 + x << "," << y;
    }
    for (int x = 16; x < 24; ++x) EXPECT_FALSE(white(x, y)) << "black or spare " << x;
  }
  EXPECT_EQ(grey_white, 32);
}

TEST(Dither, TheLastPartlyFilledByteOfEveryRowKeepsItsPixels) {
  // White (tone 254) is lit everywhere but where the threshold is 63.
  for (int width : {1, 7, 13, 4101}) {
    SCOPED_TRACE(width);
    TestMachine tm(testing_support::test_config());
    store_set_palette(3, GREY_WHITE_BLACK);
    store_picture(std::vector<std::string>(9, std::string(width, '1')));
    dither_image();
    int row_bits = 8 * dither_row_bytes(width);
    for (int y = 0; y < 9; ++y) {
      for (int x = width - width % 8; x < width; ++x)
        ASSERT_EQ(white(x, y), BayerMatrix[x % 8][y % 8] < 63) << x << "," << y;
      for (int x = width; x < row_bits; ++x) ASSERT_FALSE(white(x, y)) << "spare " << x;
    }
  }
}

// Pictures of few colours go sixteen pixels a step where the processor
// allows, others eight; the data may still hold indices past the palette
// (here from an earlier picture's tones), anywhere in a row. Every pixel
// must come out as its own index's tone against its place's threshold.
TEST(Dither, EveryPixelIsItsIndexsToneWhateverThePaletteAndTheIndicesInTheData) {
  for (int colours : {2, 16, 256}) {
    // Steps of 32 and 16, a whole byte, a partial one, two chunks; at 53 the
    // stray index at 47 lies in the last sixteen after a step of 32.
    for (int width : {37, 45, 53, 64, 4101}) {
      SCOPED_TRACE(std::to_string(colours) + " colours, width " + std::to_string(width));
      TestMachine tm(testing_support::test_config());
      uint32_t seed = 7;
      auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % below);
      };
      std::vector<uint8_t> palette(3 * (256 + 17));
      for (uint8_t& c : palette) c = static_cast<uint8_t>(next(256));
      store_set_palette(256, palette.data());
      build_grey_map();  // tones for every index, as an earlier picture leaves them
      store_set_palette(static_cast<int16_t>(colours), palette.data() + 3 * 17);
      std::vector<std::string> rows;
      for (int y = 0; y < 24; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += static_cast<char>('0' + next(colours));
        rows.push_back(row);
      }
      const int stray_at[] = {0, 8, 15, width / 2, width - width % 8 - 1, width - 1};
      for (int i = 0; i < 6; ++i) rows[1 + i][stray_at[i]] = static_cast<char>('0' + 16 + 37 * i);
      // A row of nothing but 16 to 31: a shuffle would take them for 0 to 15.
      for (int x = 0; x < width; ++x) rows[7][x] = static_cast<char>('0' + 16 + x % 16);
      store_picture(rows);
      dither_image();
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < width; ++x) {
          int tone = grey_map[static_cast<uint8_t>(rows[y][x] - '0')];
          ASSERT_EQ(white(x, y), BayerMatrix[x % 8][y % 8] < tone / 4) << x << "," << y;
        }
    }
  }
}

// An EMS driver that will not map logical page 1, hooked in front of the real one.
pc::Handler real_ems = nullptr;
void refuse_page_1(pc::Regs& r) {
  constexpr uint8_t MAP_PAGE = 0x44;
  constexpr uint16_t LOGICAL_PAGE_OUT_OF_RANGE = 0x8A00;
  if (r.ah() == MAP_PAGE && r.bx == 1) {
    r.ax = LOGICAL_PAGE_OUT_OF_RANGE;
    return;
  }
  real_ems(r);
}

TEST(Dither, ARowTheStoreCannotGiveIsBlack) {
  pc::Config c = testing_support::test_config();
  c.conv_kb = 16;  // the picture goes to EMS, one row a page
  TestMachine tm(c);
  store_set_palette(3, GREY_WHITE_BLACK);
  store_picture({std::string(8192, '1'), std::string(8192, '1'), std::string(8192, '1')});
  ASSERT_NE(image_store.ems_handle, -1);
  real_ems = pc::get_vector(pc::INT_EMS);
  pc::set_vector(pc::INT_EMS, refuse_page_1);
  dither_image();
  pc::set_vector(pc::INT_EMS, real_ems);
  for (int x = 0; x < 8192; ++x) {
    ASSERT_EQ(white(x, 0), !(x % 8 == 7)) << x;
    ASSERT_FALSE(white(x, 1)) << x;
    ASSERT_TRUE(white(x, 2)) << x;
  }
}

TEST(Dither, SetPixelStaysInsideThePicture) {
  TestMachine tm(testing_support::test_config());
  store_set_palette(3, GREY_WHITE_BLACK);
  // Taller than 32767 rows: the row number needs more than 16 signed bits.
  std::vector<std::string> rows(40000, "0");
  store_picture(rows);
  pc::fill_block(image_store.dither, 0x00, 40000);
  for (auto [x, y] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 40000}})
    dither_set_pixel(image_store.dither, x, y, 0);
  for (int y = 0; y < 40000; ++y) ASSERT_FALSE(white(0, y)) << y;
  dither_set_pixel(image_store.dither, 0, 39999, 0);
  EXPECT_TRUE(white(0, 39999));
  dither_set_pixel(image_store.dither, 0, 39999, 1);
  EXPECT_FALSE(white(0, 39999));
}

}  // namespace
