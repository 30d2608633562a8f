// The picture at the terminal's pixels: its size and place for each
// adapter, which pixels show which, what a change sends again, and the
// images as a SIXEL or kitty terminal reads them.
#include <gtest/gtest.h>

#include <random>

#include "host/terminal/terminal_kitty.h"
#include "host/terminal/terminal_pixels.h"
#include "host/terminal/terminal_sixel.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "terminal/graphics_terminal.h"

namespace {

using host::WindowRect;

pc::Frame blank(int w, int h) {
  pc::Frame f;
  f.width = static_cast<uint16_t>(w);
  f.height = static_cast<uint16_t>(h);
  f.pixels.assign(size_t(w) * h, 0);
  return f;
}

void light(pc::Frame& f, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) f.pixels[size_t(y) * f.width + x] ^= 1;
}

TEST(PixelLayout, TheMonitorsPictureAtAWholeScaleCentredOnCells) {
  struct Case {
    int columns, rows, frame_w, frame_h;
    int width, height, left, top;
  } cases[] = {
      {200, 61, 640, 480, 1280, 960, 20, 0},  // VGA twice over
      {200, 61, 640, 350, 1280, 960, 20, 0},  // EGA stretched upright
      {200, 61, 640, 200, 1280, 960, 20, 0},  // CGA too
      {200, 61, 720, 348, 720, 540, 55, 13},  // Hercules: 720 x 540 fits once only
      {80, 24, 640, 480, 512, 384, 8, 0},     // too small for once: fitted
  };
  for (const Case& c : cases) {
    host::PixelLayout l = host::pixel_layout(c.columns, c.rows, 8, 16, c.frame_w, c.frame_h);
    EXPECT_EQ(l.width, c.width) << c.frame_w << "x" << c.frame_h;
    EXPECT_EQ(l.height, c.height) << c.frame_w << "x" << c.frame_h;
    EXPECT_EQ(l.left, c.left) << c.frame_w << "x" << c.frame_h;
    EXPECT_EQ(l.top, c.top) << c.frame_w << "x" << c.frame_h;
  }
}

TEST(PixelLayout, ACgaRowIsStretchedOverItsShareOfThePicture) {
  pc::Frame cga = blank(640, 200);
  light(cga, 0, 0, 1, 1);  // the top-left pixel
  light(cga, 639, 199, 1, 1);
  host::PixelLayout l = host::pixel_layout(200, 61, 8, 16, 640, 200);
  host::Bitmap b = host::picture_part(cga, l, {0, 0, l.width, l.height});
  auto lit = [&](int x, int y) { return b.bits[size_t(y) * b.width + x]; };
  // 960 rows for 200: 4.8 a row; 2 columns a pixel.
  for (int y = 0; y < 5; ++y) EXPECT_TRUE(lit(0, y) && lit(1, y)) << y;
  EXPECT_FALSE(lit(0, 5));
  EXPECT_FALSE(lit(2, 0));
  for (int y = 956; y < 960; ++y) EXPECT_TRUE(lit(1279, y)) << y;
  EXPECT_FALSE(lit(1279, 955));
}

// Every changed frame pixel is shown by some part, and each part starts on a cell.
void expect_covered(const pc::Frame& a, const pc::Frame& b, const host::PixelLayout& l,
                    const std::vector<WindowRect>& parts) {
  for (const WindowRect& p : parts) {
    EXPECT_EQ(p.x % l.cell_width, 0);
    EXPECT_EQ(p.y % l.cell_height, 0);
    EXPECT_LE(p.x + p.w, l.width);
    EXPECT_LE(p.y + p.h, l.height);
  }
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) {
      int fx = x * a.width / l.width, fy = y * a.height / l.height;
      if (a.at(fx, fy) == b.at(fx, fy)) continue;
      bool shown = false;
      for (const WindowRect& p : parts)
        shown |= x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
      ASSERT_TRUE(shown) << x << "," << y;
    }
}

TEST(PixelLayout, OnlyWhatChangedIsSentAgain) {
  host::PixelLayout l = host::pixel_layout(200, 61, 8, 16, 640, 480);
  pc::Frame before = blank(640, 480);
  light(before, 0, 0, 640, 240);  // half lit
  // A pointer that moved a little: one small image.
  pc::Frame moved = before;
  light(moved, 300, 200, 16, 16);
  light(moved, 304, 204, 16, 16);
  auto parts = host::changed_parts(before, moved, l);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_LE(parts[0].w * parts[0].h, 64 * 64);
  expect_covered(before, moved, l, parts);
  // A rubber band's corner moved: its far edges and the corner, not the inside.
  pc::Frame band = before;
  light(band, 100, 100, 200, 1);
  light(band, 100, 300, 200, 1);
  light(band, 100, 100, 1, 200);
  light(band, 300, 100, 1, 201);
  parts = host::changed_parts(before, band, l);
  expect_covered(before, band, l, parts);
  int area = 0;
  for (const WindowRect& p : parts) area += p.w * p.h;
  EXPECT_LT(area, 1280 * 960 / 8);
  // A scroll step changes it all: one image of the whole picture.
  pc::Frame scrolled = before;
  light(scrolled, 0, 0, 640, 480);
  parts = host::changed_parts(before, scrolled, l);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].x, 0);
  EXPECT_EQ(parts[0].y, 0);
  EXPECT_EQ(parts[0].w, 1280);
  EXPECT_EQ(parts[0].h, 960);
  EXPECT_TRUE(host::changed_parts(before, before, l).empty());
}

// Pictures that end in part of a tile across and down: a change in the
// last, partial tile is sent, and no part reaches past the picture.
TEST(PixelLayout, ThePartialLastTilesAreSentAndClipped) {
  struct Case {
    int columns, rows, cell_w, cell_h, frame_w, frame_h;
  };
  // clang-format off
  const Case cases[] = {
      {110, 45, 7, 13, 720, 348},  // Hercules: 720 x 540 in tiles of 28 x 26
      {90,  31, 9, 17, 640, 200},  // CGA: 640 x 480 in tiles of 27 x 17
      {107, 35, 6, 14, 640, 350},  // EGA: 640 x 480 in tiles of 30 x 28
  };
  // clang-format on
  for (const Case& c : cases) {
    host::PixelLayout l =
        host::pixel_layout(c.columns, c.rows, c.cell_w, c.cell_h, c.frame_w, c.frame_h);
    SCOPED_TRACE(std::to_string(l.width) + "x" + std::to_string(l.height) + " of " +
                 std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h));
    pc::Frame before = blank(c.frame_w, c.frame_h);
    EXPECT_TRUE(host::changed_parts(before, before, l).empty());
    // The bottom-right pixel alone, then with the top-left one.
    pc::Frame after = before;
    light(after, c.frame_w - 1, c.frame_h - 1, 1, 1);
    auto parts = host::changed_parts(before, after, l);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].x + parts[0].w, l.width);
    EXPECT_EQ(parts[0].y + parts[0].h, l.height);
    expect_covered(before, after, l, parts);
    light(after, 0, 0, 1, 1);
    parts = host::changed_parts(before, after, l);
    EXPECT_EQ(parts.size(), 2u);
    expect_covered(before, after, l, parts);
    // Everything: one part, the whole picture.
    light(after, 0, 0, c.frame_w, c.frame_h);
    parts = host::changed_parts(before, after, l);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].w, l.width);
    EXPECT_EQ(parts[0].h, l.height);
  }
}

TEST(PixelLayout, ReportsGoToTheExactPixelOrTheCellsMiddle) {
  host::PixelLayout l = host::pixel_layout(200, 61, 8, 16, 640, 480);  // at cell 20, 0
  int x, y;
  host::pixel_report_to_frame(l, 160 + 2 * 100 + 1, 2 * 50 + 1, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  host::pixel_report_to_frame(l, 160 + 2 * 100 + 2, 2 * 50 + 2, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  host::pixel_report_to_frame(l, 1, 1, &x, &y);  // the margin: the nearest edge
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  host::pixel_report_to_frame(l, 1600, 976, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  // Cell (71, 11) from 1: its middle is pixel (564, 168), 404 and 168 into the picture.
  host::cell_report_to_frame(l, 71, 11, &x, &y);
  EXPECT_EQ(x, 202);
  EXPECT_EQ(y, 84);
}

host::Bitmap random_bitmap(int w, int h, int lit_percent, unsigned seed) {
  std::mt19937 random(seed);
  host::Bitmap b;
  b.width = w;
  b.height = h;
  for (int i = 0; i < w * h; ++i) b.bits.push_back(int(random() % 100) < lit_percent);
  return b;
}

// The kitty commands' payloads joined, as the terminal puts them together.
std::string kitty_payload(const std::string& out) {
  std::string payload;
  for (size_t at = 0; (at = out.find("\x1b_G", at)) != std::string::npos; ++at) {
    size_t data = out.find(';', at) + 1, end = out.find("\x1b\\", at);
    payload.append(out, data, end - data);
  }
  return payload;
}

std::string base64_by_coreutils(const std::string& bytes) {
  testing_support::TempDir dir;
  testing_support::write_file(dir.file("in"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  int status = -1;
  return testing_support::run_shell("base64 -w0 '" + dir.file("in") + "'", &status);
}

TEST(PixelImages, ATerminalReadsBackTheBitmap) {
  // clang-format off
  host::Bitmap cases[] = {
      random_bitmap(37, 13, 50, 1),  // rows not a whole number of sixels
      random_bitmap(64, 12, 100, 2),
      random_bitmap(64, 6, 0, 3),
      random_bitmap(3, 1, 50, 4),
      random_bitmap(300, 200, 5, 5),
  };
  // clang-format on
  for (const host::Bitmap& b : cases) {
    for (auto protocol : {terminal_test::Protocol::sixel, terminal_test::Protocol::kitty}) {
      SCOPED_TRACE(std::to_string(b.width) + "x" + std::to_string(b.height) +
                   (protocol == terminal_test::Protocol::sixel ? " sixel" : " kitty"));
      // Drawn at cell (2, 3) from 1 over a screen lit everywhere: the image
      // covers its own rectangle and nothing beyond.
      terminal_test::Canvas canvas(50, 20, 8, 16);
      host::Bitmap full = random_bitmap(400, 320, 100, 0);
      std::string error;
      std::string out = "\x1b[1;1H" + host::sixel_image(full) + "\x1b[3;2H" +
                        (protocol == terminal_test::Protocol::sixel ? host::sixel_image(b)
                                                                    : host::kitty_image(b, 7, 7));
      ASSERT_TRUE(canvas.feed(out, &error)) << error;
      if (protocol == terminal_test::Protocol::kitty) {
        // The whole PNG, to its end chunk, and every byte of it in the payload.
        std::string png = host::png_bytes(b);
        constexpr char IEND[] = "IEND\xAE\x42\x60\x82";
        ASSERT_GE(png.size(), sizeof IEND - 1);
        EXPECT_EQ(png.substr(png.size() - (sizeof IEND - 1)), IEND);
        EXPECT_EQ(kitty_payload(host::kitty_image(b, 7, 7)), base64_by_coreutils(png));
      }
      pc::Frame shown = canvas.area(0, 0, 400, 320);
      for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 400; ++x) {
          bool inside = x >= 8 && x < 8 + b.width && y >= 32 && y < 32 + b.height;
          int want = inside ? b.bits[size_t(y - 32) * b.width + x - 8] : 1;
          ASSERT_EQ(shown.at(x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(PixelImages, RunsAreShortAndKittyChunksSmall) {
  host::Bitmap lit = random_bitmap(1280, 6, 100, 0);
  EXPECT_LT(host::sixel_image(lit).size(), 80u);
  std::string kitty = host::kitty_image(random_bitmap(1280, 960, 50, 6), 1, 1);
  size_t commands = 0;
  for (size_t at = 0; (at = kitty.find("\x1b_G", at)) != std::string::npos; ++at) {
    size_t end = kitty.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - kitty.find(';', at) - 1, 4096u);
    EXPECT_EQ(kitty.compare(kitty.find("m=", at), 3, end + 2 == kitty.size() ? "m=0" : "m=1"), 0);
    ++commands;
  }
  EXPECT_GT(commands, 1u);
}

}  // namespace
