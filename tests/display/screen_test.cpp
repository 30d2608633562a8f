// On each adapter: the sample picture read, dithered, shown and outlined, as the
// monitor shows it. The frame must match both the dithered picture with the
// outline inverted, pixel for pixel, and the expected image kept beside this
// test (checked by eye when it was made). SNIPORA_WRITE_EXPECTED=1 rewrites
// the expected images from the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/startup.h"
#include "display/display.h"
#include "gifread/gifread.h"
#include "host/png.h"
#include "store/store.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

constexpr const char* PICTURE = "sample.gif";
constexpr int16_t RECT_X0 = 800, RECT_Y0 = 600, RECT_X1 = 100, RECT_Y1 = 60;

struct Shown {
  int16_t type = DISPLAY_NONE;
  uint16_t width = 0, height = 0, rows = 0;
  std::vector<uint8_t> dither;  // the DitherBuffer, read back
  pc::Frame frame;
};
Shown shown;

// The image-done handler: what interactive cropping does before the user moves.
void show_picture() {
  dither_image();
  shown.type = display_detect();
  ASSERT_EQ(display_enter_graphics(shown.type), 1);
  display_park_cursor();
  display_build_row_table(shown.type);
  uint16_t row_bytes = dither_row_bytes(gif_image.width);
  shown.width = gif_image.width;
  shown.height = gif_image.height;
  shown.rows = static_cast<uint16_t>(std::min<int>(gif_image.height, screen_height));
  display_blit_view(image_store.dither, row_bytes, shown.rows);
  display_xor_rect(RECT_X0, RECT_Y0, RECT_X1, RECT_Y1);
  shown.dither.resize(size_t(row_bytes) * gif_image.height);
  pc::read_block(image_store.dither, shown.dither.data(), shown.dither.size());
  shown.frame = pc::machine().adapter->render();
  display_leave_graphics(shown.type);
}

// What the monitor must show: the dithered picture from the top-left corner,
// dark beyond it, the rectangle's outline inverted, its far corner brought
// onto the last column and row of the screen.
uint8_t expected_pixel(int x, int y, const pc::Frame& f) {
  int right = std::min<int>(RECT_X0, f.width - 1), bottom = std::min<int>(RECT_Y0, f.height - 1);
  uint16_t row_bytes = dither_row_bytes(shown.width);
  uint8_t bit = 0;
  if (x < shown.width && y < shown.rows)
    bit = (shown.dither[size_t(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
  bool outline = x >= RECT_X1 && x <= right && y >= RECT_Y1 && y <= bottom &&
                 (x == RECT_X1 || x == right || y == RECT_Y1 || y == bottom);
  return bit ^ (outline ? 1 : 0);
}

struct ScreenCase {
  const char* name;
  pc::AdapterKind adapter;
  int16_t type;
  uint16_t width, height;
};

const ScreenCase SCREENS[] = {
    {"vga", pc::AdapterKind::vga, DISPLAY_VGA, 640, 480},
    {"ega", pc::AdapterKind::ega, DISPLAY_EGA, 640, 350},
    {"cga", pc::AdapterKind::cga, DISPLAY_CGA, 640, 200},
    {"hercules", pc::AdapterKind::hercules, DISPLAY_HERCULES, 720, 348},
};

class MonitorShows : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MonitorShows, TheDitheredPictureWithItsRectangle) {
  const ScreenCase& c = GetParam();
  pc::Config config = testing_support::test_config();
  config.adapter = c.adapter;
  config.drive_c = SNIPORA_SOURCE_DIR "/samples";
  TestMachine tm(config);
  forced_display_type = DISPLAY_NONE;
  gif_set_line_handler(store_put_line);
  gif_set_palette_handler(store_set_palette);
  gif_set_image_start_handler(store_begin_image);
  gif_set_error_handler(fatal_read_error);
  gif_set_image_done_handler(show_picture);
  std::strcpy(source_name, PICTURE);
  ASSERT_EQ(gif_read(PICTURE), GIF_READ_OK);

  EXPECT_EQ(shown.type, c.type);
  const pc::Frame& f = shown.frame;
  ASSERT_EQ(f.width, c.width);
  ASSERT_EQ(f.height, c.height);
  int wrong = 0, lit = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      lit += f.at(x, y);
      if (f.at(x, y) != expected_pixel(x, y, f) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lit, 1000) << "a picture, not an empty screen";

  std::string expected_png = std::string(SNIPORA_DISPLAY_EXPECTED) + "/" + c.name + ".png";
  const char* rewrite = std::getenv("SNIPORA_WRITE_EXPECTED");
  if (rewrite && std::strcmp(rewrite, "1") == 0) {
    ASSERT_TRUE(host::write_png(f, expected_png));
  }
  // Through a PNG file and back, as a screenshot is taken.
  testing_support::TempDir dir;
  ASSERT_TRUE(host::write_png(f, dir.file("shot.png")));
  pc::Frame shot, kept;
  ASSERT_TRUE(host::read_png(dir.file("shot.png"), &shot));
  ASSERT_TRUE(host::read_png(expected_png, &kept)) << expected_png;
  EXPECT_EQ(shot.width, kept.width);
  EXPECT_EQ(shot.height, kept.height);
  EXPECT_TRUE(shot.pixels == kept.pixels) << "the screenshot differs from " << expected_png;
}

INSTANTIATE_TEST_SUITE_P(Adapters, MonitorShows, ::testing::ValuesIn(SCREENS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
