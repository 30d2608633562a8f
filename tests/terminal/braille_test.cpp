// The braille picture: fitted at 4:3, dots from boxes of pixels, only the
// changed cells redrawn, and positions mapped both ways.
#include <gtest/gtest.h>

#include "host/terminal/terminal_braille.h"
#include "terminal/screen.h"

namespace {

using host::BrailleLayout;

pc::Frame frame_of(int width, int height, uint8_t (*lit)(int x, int y)) {
  pc::Frame f;
  f.width = static_cast<uint16_t>(width);
  f.height = static_cast<uint16_t>(height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.pixels.push_back(lit(x, y));
  return f;
}

// The picture shown one pixel a dot in cells 1..2 of a 4 x 2 terminal.
BrailleLayout one_to_one(int frame_width, int frame_height) {
  BrailleLayout l;
  l.columns = 4;
  l.rows = 2;
  l.frame_width = frame_width;
  l.frame_height = frame_height;
  l.left = 1;
  l.dots_wide = frame_width;
  l.dots_high = frame_height;
  return l;
}

std::string drawn(const std::vector<host::BrailleCell>& cells, const BrailleLayout& l, int row) {
  terminal_test::Screen s(l.columns, l.rows);
  s.feed(host::braille_update({}, cells, l));
  return s.row(row);
}

TEST(BrailleLayout, FillsTheTerminalAtTheMonitorsProportions) {
  // clang-format off
  struct Case {
    int columns, rows, frame_width, frame_height, cell_width, cell_height;
    int dots_wide, dots_high, left, top;
  } cases[] = {
      {160, 60, 640, 480, 0, 0, 320, 240, 0, 0},     // half size, no margin
      {80, 24, 640, 480, 0, 0, 128, 96, 8, 0},       // wide terminal: margins left and right
      {40, 50, 640, 480, 0, 0, 80, 60, 0, 17},       // tall terminal: margins above and below
      {80, 24, 640, 200, 0, 0, 128, 96, 8, 0},       // CGA's 640 x 200 stretched as a monitor does
      {80, 24, 720, 348, 8, 16, 128, 96, 8, 0},      // cells of 1:2 pixels: square dots
      {120, 30, 640, 480, 10, 25, 200, 120, 10, 0},  // tall cells: more dots across
  };
  for (const Case& c : cases) {
    BrailleLayout l = host::braille_layout(c.columns, c.rows, c.frame_width, c.frame_height,
                                           c.cell_width, c.cell_height);
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    EXPECT_EQ(l.dots_wide, c.dots_wide);
    EXPECT_EQ(l.dots_high, c.dots_high);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
  }
}

TEST(BrailleCells, EachDotIsItsPixelAtFullSize) {
  // Column 0 lit: dots 1 2 3 7 of the left cells (U+2847); pixel (3, 6) is
  // dot 6 of the lower right cell (U+2820).
  pc::Frame f =
      frame_of(4, 8, [](int x, int y) -> uint8_t { return x == 0 || (x == 3 && y == 6); });
  BrailleLayout l = one_to_one(4, 8);
  auto cells = host::braille_cells(f, l);
  EXPECT_EQ(drawn(cells, l, 0), " ⡇  ");
  EXPECT_EQ(drawn(cells, l, 1), " ⡇⠠ ");
}

bool dot_lit(const std::vector<host::BrailleCell>& cells, const BrailleLayout& l, int dx, int dy) {
  static constexpr uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  host::BrailleCell cell = cells[size_t(l.top + dy / 4) * l.columns + l.left + dx / 2];
  return cell & bits[dy % 4][dx % 2];
}

TEST(BrailleCells, GreysKeepTheirDensity) {
  // 640 x 480 into 80 x 24 cells: 128 x 96 dots of 5 x 5 pixels. Greys as
  // noise and as an ordered dither's texture light as many dots as pixels.
  BrailleLayout l = host::braille_layout(80, 24, 640, 480, 0, 0);
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int level : {2, 4, 8, 12, 14}) {
    for (bool noise : {true, false}) {
      pc::Frame f;
      f.width = 640;
      f.height = 480;
      uint32_t seed = 12345;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          seed = seed * 1103515245 + 12345;
          int t = noise ? int((seed >> 16) % 16) : bayer[y % 4][x % 4];
          f.pixels.push_back(t < level);
        }
      auto cells = host::braille_cells(f, l);
      int lit = 0;
      for (int dy = 0; dy < l.dots_high; ++dy)
        for (int dx = 0; dx < l.dots_wide; ++dx) lit += dot_lit(cells, l, dx, dy);
      double share = double(lit) / (l.dots_wide * l.dots_high);
      EXPECT_NEAR(share, level / 16.0, 0.04) << level << (noise ? " noise" : " texture");
    }
  }
}

TEST(BrailleCells, OnePixelLinesStayVisible) {
  // A rubber band on black lights every dot it passes through and no
  // other; a dark outline on white darkens them; whatever the size of the
  // dots' boxes.
  for (int columns : {80, 120, 160}) {
    for (uint8_t ground : {0, 1}) {
      SCOPED_TRACE(std::to_string(columns) + (ground ? " on white" : " on black"));
      BrailleLayout l = host::braille_layout(columns, columns * 3 / 8, 640, 480, 0, 0);
      pc::Frame f;
      f.width = 640;
      f.height = 480;
      f.pixels.assign(640 * 480, ground);
      auto on_band = [](int x, int y) {
        return ((y == 101 || y == 253) && x >= 97 && x <= 303) ||
               ((x == 97 || x == 303) && y >= 101 && y <= 253);
      };
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          if (on_band(x, y)) f.pixels[y * 640 + x] = !ground;
      auto cells = host::braille_cells(f, l);
      // Dot (dx, dy) stands for pixels dx * 640 / dots_wide up to the next one's.
      for (int dy = 0; dy < l.dots_high; ++dy)
        for (int dx = 0; dx < l.dots_wide; ++dx) {
          bool touched = false;
          for (int y = dy * 480 / l.dots_high; y < (dy + 1) * 480 / l.dots_high; ++y)
            for (int x = dx * 640 / l.dots_wide; x < (dx + 1) * 640 / l.dots_wide; ++x)
              touched |= on_band(x, y);
          ASSERT_EQ(dot_lit(cells, l, dx, dy), touched != bool(ground)) << dx << "," << dy;
        }
    }
  }
}

TEST(BrailleCells, ASmallFrameIsEnlarged) {
  BrailleLayout l = one_to_one(2, 4);
  l.dots_wide = 4;
  l.dots_high = 8;
  auto cells = host::braille_cells(frame_of(2, 4, [](int x, int) -> uint8_t { return x == 0; }), l);
  EXPECT_EQ(drawn(cells, l, 0), " ⣿  ");
  EXPECT_EQ(drawn(cells, l, 1), " ⣿  ");
}

TEST(BrailleUpdate, RedrawsOnlyTheCellsThatChanged) {
  BrailleLayout l = host::braille_layout(40, 10, 640, 480, 0, 0);
  pc::Frame a = frame_of(640, 480, [](int x, int y) -> uint8_t { return (x / 16 + y / 16) % 2; });
  pc::Frame b = a;
  for (int y = 96; y < 112; ++y)  // one dark square of the checkerboard lit
    for (int x = 192; x < 208; ++x) b.pixels[y * 640 + x] = 1;
  auto before = host::braille_cells(a, l);
  auto after = host::braille_cells(b, l);
  terminal_test::Screen s(40, 10), whole(40, 10);
  s.feed(host::braille_update({}, before, l));
  std::string update = host::braille_update(before, after, l);
  s.feed(update);
  whole.feed(host::braille_update({}, after, l));
  for (int r = 0; r < 10; ++r) EXPECT_EQ(s.row(r), whole.row(r)) << "row " << r;
  EXPECT_GT(update.size(), 0u);
  EXPECT_LT(update.size(), 120u);  // a few cells, not the screen
  EXPECT_EQ(host::braille_update(after, after, l), "");
}

TEST(BrailleUpdate, ThePointersCellIsShownReversed) {
  BrailleLayout l = one_to_one(4, 8);
  std::vector<host::BrailleCell> cells(8, 0);
  cells[2] = host::CELL_POINTER;
  std::string out = host::braille_update({}, cells, l);
  EXPECT_NE(out.find("\x1b[1;3H\x1b[0;30;107m "), std::string::npos) << out;
}

TEST(BraillePositions, CellsMapToTheirCentresAndBack) {
  BrailleLayout l = host::braille_layout(160, 60, 640, 480, 0, 0);
  int x, y;
  // Cells of 4 x 8 pixels: cell (c, r) from 1 is pixel (4c - 2, 8r - 4).
  host::braille_cell_to_frame(l, 1, 1, &x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 4);
  host::braille_cell_to_frame(l, 11, 6, &x, &y);
  EXPECT_EQ(x, 42);
  EXPECT_EQ(y, 44);
  host::braille_cell_to_frame(l, 500, 500, &x, &y);  // off the picture: clamped
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);

  // Every cell of an odd-sized, off-centre picture comes back to itself.
  BrailleLayout odd = host::braille_layout(97, 31, 720, 348, 0, 0);
  for (int r = odd.top; r < odd.top + odd.dots_high / 4; ++r)
    for (int c = odd.left; c < odd.left + odd.dots_wide / 2; ++c) {
      int column, row;
      host::braille_cell_to_frame(odd, c + 1, r + 1, &x, &y);
      host::braille_frame_to_cell(odd, x, y, &column, &row);
      ASSERT_EQ(column, c);
      ASSERT_EQ(row, r);
    }
}

TEST(BraillePositions, PixelReportsGiveFullPrecision) {
  // Cells of 8 x 16 pixels, 80 x 24: the picture is 512 x 384 terminal
  // pixels from pixel 64, so 0.8 terminal pixels a frame pixel.
  BrailleLayout l = host::braille_layout(80, 24, 640, 480, 8, 16);
  ASSERT_EQ(l.left, 8);
  struct Case {
    int px, py, x, y;
  } cases[] = {
      {65,           1,   0,   0},
      {66,           2,   1,   1},
      {64 + 256 + 1, 193, 320, 240},
      {576,          384, 638, 478},
      {577,          385, 639, 479},
      {1,            1,   0,   0},
      {700,          400, 639, 479},
  };
  // clang-format on
  for (const Case& c : cases) {
    int x, y;
    host::braille_pixel_to_frame(l, c.px, c.py, &x, &y);
    EXPECT_EQ(x, c.x) << c.px;
    EXPECT_EQ(y, c.y) << c.py;
  }
}

}  // namespace
