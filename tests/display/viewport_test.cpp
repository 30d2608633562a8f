// The view copied to the screen and the XOR rubber band.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "platform/heap.h"
#include "store/store.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Copies bit pictures to a VGA screen and draws XOR outlines on it, then reads video memory back
// to check both what changed and what had to stay. The fixture enters graphics, builds the row
// table and fills all 480 rows of 80 bytes with this value, in that order, before each test. Its
// mix of set and clear bits lets a stray copy or a wrong inversion show.
constexpr uint8_t OLD = 0x5A;  // what the screen held before

struct Screen : ::testing::Test {
  Screen()
      : tm([] {
          pc::Config c = testing_support::test_config();
          c.adapter = pc::AdapterKind::vga;
          return c;
        }()) {
    display_enter_graphics(DISPLAY_VGA);
    display_build_row_table(DISPLAY_VGA);
    pc::fill_block({0xA000, 0}, OLD, 480 * 80);
  }
  // A picture of `rows` rows of `bytes` bytes; byte i of row y is y * 3 + i.
  pc::FarPtr picture(uint16_t bytes, uint16_t rows) {
    pc::FarPtr p = platform::far_alloc(uint32_t(bytes) * rows);
    // Values wrap at 256: row 100 starts with 300 - 256 = 44, which is why the tests cast what
    // they expect to uint8_t.
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t i = 0; i < bytes; ++i)
        pc::poke(far_add(p, int32_t(y * bytes + i)), static_cast<uint8_t>(y * 3 + i));
    return p;
  }
  uint8_t screen(int y, int byte) { return pc::peek({0xA000, uint16_t(y * 80 + byte)}); }
  std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> v(480 * 80);
    pc::read_block({0xA000, 0}, v.data(), v.size());
    return v;
  }
  // Bit 7 is the leftmost pixel: x = 10 is byte 1, bit 5.
  bool lit(int x, int y) { return (screen(y, x / 8) >> (7 - x % 8)) & 1; }
  TestMachine tm;
};

TEST_F(Screen, ANarrowPictureFillsTheLeftOfEachRow) {
  display_blit_view(picture(13, 480), 13, 480);
  for (int y = 0; y < 480; ++y) {
    for (int i = 0; i < 13; ++i) ASSERT_EQ(screen(y, i), uint8_t(y * 3 + i)) << y << "," << i;
    for (int i = 13; i < 80; ++i) ASSERT_EQ(screen(y, i), OLD) << y << "," << i;
  }
}

TEST_F(Screen, AWidePictureGivesEachRowExactlyItsBytes) {
  pc::FarPtr p = picture(100, 1);
  // Starting 5 bytes in scrolls the view 40 pixels to the right, so the screen gets bytes 5 to 84
  // of the 100.
  display_blit_view(far_add(p, 5), 100, 1);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(screen(0, i), uint8_t(5 + i));
  for (int i = 0; i < 80; ++i) EXPECT_EQ(screen(1, i), OLD) << "row 1 byte " << i;
}

TEST_F(Screen, FewerRowsLeaveTheRestOfTheScreen) {
  display_blit_view(picture(80, 600), 80, 5);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(screen(4, i), uint8_t(4 * 3 + i));
    EXPECT_EQ(screen(5, i), OLD);
    EXPECT_EQ(screen(479, i), OLD);
  }
}

TEST_F(Screen, TogglingFlipsOneBitLeftmostFirst) {
  pc::fill_block({0xA000, 0}, 0, 480 * 80);
  toggle_pixel(0, 7);
  EXPECT_EQ(screen(7, 0), 0x80);
  toggle_pixel(7, 7);
  EXPECT_EQ(screen(7, 0), 0x81);
  toggle_pixel(8, 7);
  EXPECT_EQ(screen(7, 1), 0x80);
  // A second toggle clears only its own bit, so 81h becomes 01h.
  toggle_pixel(0, 7);
  EXPECT_EQ(screen(7, 0), 0x01);
}

TEST_F(Screen, SwapWordsExchanges) {
  int16_t a = -3, b = 700;
  swap_words(&a, &b);
  EXPECT_EQ(a, 700);
  EXPECT_EQ(b, -3);
}

struct RectCase {
  const char* name;
  int16_t x0, y0, x1, y1;
  // The outline after ordering and limiting; left > right for nothing visible.
  int left, top, right, bottom;
  // For a single column only the two end pixels change, here (30,40) and (30,60).
  bool two_dots;
};

const RectCase RECTS[] = {
    {"ordered", 5, 3, 10, 20, 5, 3, 10, 20, false},
    {"reversed corners", 10, 20, 5, 3, 5, 3, 10, 20, false},
    {"mixed corners", 10, 3, 5, 20, 5, 3, 10, 20, false},
    {"clipped corner", 600, 100, 700, 500, 600, 100, 639, 479, false},
    {"one row", 30, 40, 90, 40, 1, 0, 0, 0, false},
    {"one pixel", 30, 40, 30, 40, 1, 0, 0, 0, false},
    {"one column", 30, 40, 30, 60, 30, 40, 30, 60, true},
};

TEST_F(Screen, RectangleOutlinesAndRestores) {
  for (const RectCase& c : RECTS) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> before = snapshot();
    display_xor_rect(c.x0, c.y0, c.x1, c.y1);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // With left 1 and right 0 no x passes, so the whole screen is expected unchanged.
        bool on_outline = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom &&
                          (x == c.left || x == c.right || y == c.top || y == c.bottom);
        if (c.two_dots) on_outline = x == c.left && (y == c.top || y == c.bottom);
        bool was = (before[y * 80 + x / 8] >> (7 - x % 8)) & 1;
        // On booleans != is XOR: an outline pixel must be the opposite of what it was, any other
        // the same.
        ASSERT_EQ(lit(x, y), was != on_outline) << x << "," << y;
      }
    }
    display_xor_rect(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(snapshot(), before) << "drawn twice restores";
  }
}

TEST_F(Screen, PixelsOffTheScreenAreLeftAlone) {
  std::vector<uint8_t> before = snapshot();
  // Columns and rows 0 to 3 of this rectangle are on the screen, so it takes a second drawing to
  // bring them back.
  display_xor_rect(-4, -4, 3, 3);
  display_xor_rect(-4, -4, 3, 3);
  // Drawn once only: it starts beyond column 639 and row 479, so even a single drawing must change
  // nothing.
  display_xor_rect(700, 500, 800, 600);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
