// What the writer makes, the program's own reader reads back: palette,
// size and every line.
#include <gtest/gtest.h>

#include <cstring>

#include "gifread/gifread.h"
#include "gifwrite/gif_test_support.h"
#include "gifwrite/gifwrite.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using gifwrite_test::Content;
using gifwrite_test::Picture;

// Collects what one gif_read call reports through its handlers, so that round_trip can compare the
// whole result once the read has returned.
struct ReadBack {
  int16_t palette_count = 0;
  std::vector<uint8_t> palette;
  int images = 0;
  std::vector<std::string> errors;
  std::vector<uint8_t> pixels;
  int lines = 0;
  GifGraphicControl control{};
};
// Global because the handlers are plain functions with no context argument. round_trip resets it
// before each read.
ReadBack got;

void on_palette(int16_t count, const uint8_t* palette) {
  got.palette_count = count;
  // Three bytes an entry, copied here so the comparison after the read does not depend on the
  // reader's buffer.
  got.palette.assign(palette, palette + 3 * count);
}
void on_image_start(int16_t) {
  // Needs gif_image's size to be set before this handler runs. The buffer must exist before the
  // first line arrives, as on_line copies straight into it.
  got.pixels.assign(size_t{gif_image.width} * gif_image.height, 0);
}
void on_line() {
  // Each line is placed by its row number, not by order of arrival: row 2 of a 97-pixel-wide image
  // starts at byte 194.
  std::memcpy(&got.pixels[size_t{gif_image.row} * gif_image.width], gif_image.line,
              gif_image.width);
  ++got.lines;
}
void on_error(const char* message) {
  got.errors.push_back(message);
}
void on_image_done() {
  ++got.images;
}
void on_graphic_control(const GifGraphicControl* control) {
  got.control = *control;
}

class GifWriteThenRead : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  // Declared after dir because members are built in order and the lambda needs the directory's
  // path for drive C.
  testing_support::TestMachine tm{[this] {
    pc::Config c = testing_support::test_config();
    c.drive_c = dir.path();
    return c;
  }()};

  void SetUp() override {
    gif_set_palette_handler(on_palette);
    gif_set_image_start_handler(on_image_start);
    gif_set_line_handler(on_line);
    gif_set_error_handler(on_error);
    gif_set_image_done_handler(on_image_done);
    gif_set_graphic_control_handler(on_graphic_control);
  }

  void round_trip(const Picture& p) {
    ASSERT_EQ(gifwrite_test::write_picture(p, "RT.GIF"), GIF_WRITE_OK);
    // Cleared after the write and just before the read, so counts and errors from an earlier
    // picture in the same test cannot carry over.
    got = {};
    EXPECT_EQ(gif_read("RT.GIF"), GIF_READ_OK);
    EXPECT_TRUE(got.errors.empty()) << got.errors.front();
    EXPECT_EQ(got.images, 1);
    EXPECT_EQ(got.palette_count, 1 << p.depth);
    const uint8_t* palette = gifwrite_test::test_palette();
    // 3 << depth is three bytes for each of 2^depth entries: 48 bytes at depth 4, 768 at depth 8.
    EXPECT_EQ(got.palette, std::vector<uint8_t>(palette, palette + (3 << p.depth)));
    EXPECT_EQ(gif_image.width, p.width);
    EXPECT_EQ(gif_image.height, p.height);
    EXPECT_EQ(got.lines, p.height);
    EXPECT_TRUE(got.pixels == gifwrite_test::expected_pixels(p)) << "our reader reads other pixels";
    bool transparent = p.transparent_index >= 0;
    EXPECT_EQ(got.control.present, transparent);
    EXPECT_EQ(got.control.transparent, transparent);
    // Without a transparent colour the expected index is 0, the value the reset gave it.
    EXPECT_EQ(got.control.transparent_index, transparent ? p.transparent_index : 0);
    EXPECT_EQ(got.control.disposal + got.control.user_input + got.control.delay, 0);
  }
};

TEST_F(GifWriteThenRead, EveryDepthAndContent) {
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {97, 61}, {400, 300}};
  for (int16_t depth = 1; depth <= 8; ++depth) {
    for (Content content : {Content::smooth, Content::noisy}) {
      for (auto [w, h] : sizes) {
        SCOPED_TRACE("depth " + std::to_string(depth) +
                     (content == Content::noisy ? " noisy " : " smooth ") + std::to_string(w) +
                     " x " + std::to_string(h));
        round_trip(gifwrite_test::make_picture(w, h, depth, content));
      }
    }
  }
}

TEST_F(GifWriteThenRead, TheTransparentColourComesBackAtEveryDepth) {
  for (int16_t depth = 1; depth <= 8; ++depth) {
    // The table's last entry, and one outside every table but the largest.
    for (int32_t index : {(1 << depth) - 1, 255}) {
      // At depth 1 the indexes are 1 and 255; at depth 8 both are 255.
      SCOPED_TRACE("depth " + std::to_string(depth) + " index " + std::to_string(index));
      Picture p = gifwrite_test::make_picture(97, 61, depth, Content::noisy);
      p.transparent_index = index;
      round_trip(p);
    }
  }
}

TEST_F(GifWriteThenRead, FewMegapixels) {
  // 3,145,728 pixels, so offsets into the pixel buffer go far beyond 16 bits.
  round_trip(gifwrite_test::make_picture(2048, 1536, 8, Content::noisy, 3));
}

}  // namespace
