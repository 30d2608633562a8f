// Whole runs on a pseudo-terminal that answers as a SIXEL or a kitty
// terminal: what the images sent show is the adapter's frame, at a whole
// multiple of its size, as a script's shot takes it at the same moment.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/giflib_files.h"
#include "host/png.h"
#include "support/temp_dir.h"
#include "terminal/graphics_terminal.h"
#include "terminal/pty_session.h"

namespace {

using terminal_test::Protocol;
using terminal_test::PtySession;
using testing_support::TempDir;

constexpr int COLUMNS = 200, ROWS = 62;
constexpr int CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr char ASK_ATTRIBUTES[] = "\x1b[c";
constexpr char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";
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
    // What showed last: before the images are removed and the screen left.
    size_t leave =
        pty.output.rfind(c.protocol == Protocol::kitty ? KITTY_DELETE : LEAVE_ALTERNATE_SCREEN);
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

}  // namespace
