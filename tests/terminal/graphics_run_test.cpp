// Whole runs on a pseudo-terminal that answers as a SIXEL or a kitty
// terminal: what the images sent show is the adapter's frame, at a whole
// multiple of its size, as a script's shot takes it at the same moment. On
// one that answers neither, braille shows its greys and the rubber band.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/giflib_files.h"
#include "host/png.h"
#include "support/temp_dir.h"
#include "terminal/graphics_terminal.h"
#include "terminal/pty_session.h"
#include "terminal/screen.h"

namespace {

using terminal_test::Protocol;
using terminal_test::PtySession;
using testing_support::TempDir;

constexpr int COLUMNS = 200, ROWS = 62;
constexpr int CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr char ASK_ATTRIBUTES[] = "\x1b[c";
// The mouse reports end as the picture goes.
constexpr char LEAVE_GRAPHICS[] = "\x1b[?1000l";
constexpr char KITTY_DELETE[] = "\x1b_Ga=d,d=A";

uint8_t bands(int x, int y) {
  return static_cast<uint8_t>(((x / 40) * 3 + (y / 30)) % 16);
}

// Scrolls right (where asked), drags out a rectangle and shoots the screen
// with the rubber band and the pointer on it.
constexpr char SCROLL[] = "wait 100\nmove 639 240\nwait 60\nmove 320 240\n";
constexpr char DRAG[] =
    "wait 100\nmove 100 50\npress\nmove 300 150\nmove 310 170\nrelease\nwait 100\n"
    "shot SHOT.PNG\nkey Esc\n";

struct Case {
  Protocol protocol;
  const char* name;
  int top;      // the picture's first row: SIXEL keeps off the last one
  bool scroll;  // ImageMagick takes a while over each of a scroll's many images
};

TEST(GraphicsRun, TheImagesShowTheFrameAtTwiceItsSize) {
  for (Case c :
       {Case{Protocol::sixel, "sixel", 0, false}, Case{Protocol::kitty, "kitty", 1, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::write_gif(dir.file("PIC.GIF"), 1000, 700, 16, false, bands);
    std::ofstream(dir.file("SCRIPT")) << (c.scroll ? SCROLL : "") << DRAG;
    PtySession pty(COLUMNS, ROWS,
                   terminal_test::snipora_on_pty(
                       {"PIC", "PART"}, {{"SNIPORA_INPUT", dir.file("SCRIPT")}}, dir.path()));
    ASSERT_TRUE(pty.wait_for([&] { return pty.output.find(ASK_ATTRIBUTES) != std::string::npos; }))
        << pty.output;
    pty.send(terminal_test::graphics_answers(c.protocol, COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT));
    ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept")) << pty.output.substr(0, 2000);
    EXPECT_FALSE(pty.screen.alternate());

    pc::Frame shot;
    ASSERT_TRUE(host::read_png(dir.file("SHOT.PNG"), &shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // What showed last: before the images are removed and the picture left.
    size_t leave = pty.output.rfind(c.protocol == Protocol::kitty ? KITTY_DELETE : LEAVE_GRAPHICS);
    ASSERT_NE(leave, std::string::npos);
    terminal_test::Canvas canvas(COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT);
    std::string error;
    ASSERT_TRUE(canvas.feed(pty.output.substr(0, leave), &error)) << error;
    EXPECT_GT(canvas.images, 2) << "the whole picture, then the changes";
    // 1600 x 992 pixels hold the 640 x 480 frame twice over, centred.
    pc::Frame shown = canvas.area(20 * CELL_WIDTH, c.top * CELL_HEIGHT, 1280, 960);
    int wrong = 0;
    for (int y = 0; y < 960; ++y)
      for (int x = 0; x < 1280; ++x) wrong += shown.at(x, y) != shot.at(x / 2, y / 2);
    EXPECT_EQ(wrong, 0);
    if (c.protocol == Protocol::kitty) {
      EXPECT_GT(leave, pty.output.rfind("\x1b_Ga=T")) << "the images are not removed";
    }
  }
}

// The dots of the braille picture on the screen as it was before leaving:
// [dot row][dot column], for 80 x 24 cells showing 640 x 480 in 128 x 96
// dots from column 8, a dot for 5 x 5 pixels.
std::vector<std::vector<bool>> braille_dots(const std::string& output) {
  terminal_test::Screen screen(80, 24);
  screen.feed(output.substr(0, output.rfind(LEAVE_GRAPHICS)));
  static constexpr uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  std::vector<std::vector<bool>> dots(96, std::vector<bool>(128));
  for (int r = 0; r < 24; ++r) {
    std::string row = screen.row(r);
    int column = 0;
    for (size_t i = 0; i < row.size(); ++column) {
      int code = 0;
      if (uint8_t(row[i]) == 0xE2) {
        code = ((row[i] & 0x0F) << 12 | (row[i + 1] & 0x3F) << 6 | (row[i + 2] & 0x3F)) - 0x2800;
        i += 3;
      } else {
        ++i;
      }
      if (column < 8 || column >= 72) continue;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) dots[r * 4 + y][(column - 8) * 2 + x] = code & bits[y][x];
    }
  }
  return dots;
}

uint8_t gradient(int x, int) {
  return static_cast<uint8_t>(x * 16 / 640);
}
uint8_t black(int, int) {
  return 0;
}

TEST(BrailleRun, GreysLightAsManyDotsAsTheFramePixels) {
  TempDir dir;
  testing_support::write_gif(dir.file("PIC.GIF"), 640, 480, 16, false, gradient);
  std::ofstream(dir.file("SCRIPT")) << "wait 100\nmove 639 479\nwait 100\nshot SHOT.PNG\nkey Esc\n";
  PtySession pty(
      80, 24,
      terminal_test::snipora_on_pty(
          {"PIC", "PART"}, {{"SNIPORA_INPUT", dir.file("SCRIPT")}, {"SNIPORA_GRAPHICS", "braille"}},
          dir.path()));
  ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept")) << pty.output.substr(0, 2000);
  pc::Frame shot;
  ASSERT_TRUE(host::read_png(dir.file("SHOT.PNG"), &shot));
  auto dots = braille_dots(pty.output);
  // Band by band across the gradient, and in all.
  int all_lit = 0, all_dots = 0;
  for (int band = 0; band < 8; ++band) {
    int lit = 0, shown = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = band * 80; x < band * 80 + 80; ++x) lit += shot.at(x, y);
    for (int dy = 0; dy < 96; ++dy)
      for (int dx = band * 16; dx < band * 16 + 16; ++dx) shown += dots[dy][dx];
    EXPECT_NEAR(double(shown) / (16 * 96), double(lit) / (80 * 480), 0.06) << "band " << band;
    all_lit += lit;
    all_dots += shown;
  }
  EXPECT_NEAR(double(all_dots) / (128 * 96), double(all_lit) / (640 * 480), 0.02);
}

TEST(BrailleRun, ARectangleDraggedOnBlackShowsItsWholeOutline) {
  TempDir dir;
  testing_support::write_gif(dir.file("PIC.GIF"), 640, 480, 2, false, black);
  std::ofstream(dir.file("SCRIPT"))
      << "wait 100\nmove 101 77\npress\nmove 300 200\nmove 422 311\nrelease\nwait 100\n"
         "shot SHOT.PNG\nkey Esc\n";
  PtySession pty(
      80, 24,
      terminal_test::snipora_on_pty(
          {"PIC", "PART"}, {{"SNIPORA_INPUT", dir.file("SCRIPT")}, {"SNIPORA_GRAPHICS", "braille"}},
          dir.path()));
  ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept"))
      << (pty.reports.empty() ? "" : pty.reports.back());
  pc::Frame shot;
  ASSERT_TRUE(host::read_png(dir.file("SHOT.PNG"), &shot));
  auto dots = braille_dots(pty.output);
  // Every lit pixel of the band lights its dot; the pointer's own cell is
  // shown reversed, so it is left out.
  int band_pixels = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (!shot.at(x, y) || (x >= 420 && x < 440 && y >= 300 && y < 340)) continue;
      ++band_pixels;
      EXPECT_TRUE(dots[y / 5][x / 5]) << x << "," << y;
    }
  EXPECT_GT(band_pixels, 1000);  // the outline, 2 x (322 + 235) pixels, but for the pointer
}

}  // namespace
