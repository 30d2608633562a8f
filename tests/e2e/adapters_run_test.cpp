// On every adapter a script scrolls, drags and saves, and the screenshots
// show each step as a person would have seen it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/giflib_files.h"
#include "host/png.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the built program against sample pictures, once for each of four adapters, in a fresh
// folder each time, and judges it by exit status, console text, the saved GIF and PNG screenshots.
// The first test names the adapter in the environment and follows one selection from the scripted
// drag to the pixels on disk. The second gives a command-line switch instead, so there the adapter
// field holds the switch. In both, width and height are the size the screenshots must have.
struct Screen {
  const char* adapter;
  int width, height;
};

TEST(AdaptersRun, ScrollDragAndSaveOnEveryAdapter) {
  const std::string sample = std::string(SNIPORA_SOURCE_DIR) + "/samples/sample.gif";
  testing_support::GifFile source;
  ASSERT_TRUE(testing_support::read_gif(sample, &source));
  const auto& picture = source.images.at(0);
  for (Screen s : {Screen{"vga", 640, 480}, Screen{"ega", 640, 350}, Screen{"cga", 640, 200},
                   Screen{"hercules", 720, 348}}) {
    SCOPED_TRACE(s.adapter);
    testing_support::TempDir dir;
    std::filesystem::copy_file(sample, dir.file("PIC.GIF"));
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the run reads it. The pointer waits on the right edge, then on the bottom edge, and
    // returns to the centre so that the view stands still before the drag.
    std::ofstream(dir.file("script"))
        << "shot start.png\n"
        << "move " << s.width - 1 << " " << s.height / 2 << "\nwait 600\n"
        << "move " << s.width / 2 << " " << s.height - 1 << "\nwait 400\n"
        << "move " << s.width / 2 << " " << s.height / 2 << "\nwait 100\n"
        << "shot scrolled.png\n"
        << "move 100 50\npress\nmove 300 150\nrelease\nwait 100\n"
        << "shot selected.png\nkey End\n";
    auto run = testing_support::run_snipora(
        {"pic", "part"}, {{"SNIPORA_ADAPTER", s.adapter}, {"SNIPORA_INPUT", dir.file("script")}},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.console;

    testing_support::Corners c;
    ASSERT_TRUE(testing_support::saved_corners(run.console, &c)) << run.console;
    auto [x0, y0, x1, y1] = c;
    // The drag starts at screen position (100,50). An unscrolled view would report just that
    // corner, so larger numbers prove that the view's offset was added.
    EXPECT_GT(x0, 100);  // scrolled right
    EXPECT_GT(y0, 50);   // and down
    EXPECT_EQ(x1 - x0, 200);
    EXPECT_EQ(y1 - y0, 100);
    testing_support::GifFile saved;
    ASSERT_TRUE(testing_support::read_gif(dir.file("part.gif"), &saved));
    const auto& fragment = saved.images.at(0);
    // Corners are inclusive: differences of 200 and 100 mean 201 x 101 pixels, hence the <= in
    // both loops.
    for (int y = 0; y <= y1 - y0; ++y)
      for (int x = 0; x <= x1 - x0; ++x)
        ASSERT_EQ(fragment.pixels[size_t(y) * fragment.width + x],
                  picture.pixels[size_t(y0 + y) * picture.width + x0 + x]);

    pc::Frame start, scrolled, selected;
    ASSERT_TRUE(host::read_png(dir.file("start.png"), &start));
    ASSERT_TRUE(host::read_png(dir.file("scrolled.png"), &scrolled));
    ASSERT_TRUE(host::read_png(dir.file("selected.png"), &selected));
    EXPECT_EQ(start.width, s.width);
    EXPECT_EQ(start.height, s.height);
    EXPECT_NE(start.pixels, scrolled.pixels);
    // The rectangle inverts its outline and leaves the inside alone.
    for (int x = 100; x <= 300; ++x) EXPECT_NE(selected.at(x, 50), scrolled.at(x, 50)) << x;
    // The scrolled shot has its pointer at the screen's centre, column 320 or 360, clear of the
    // columns compared here, which end at 300.
    for (int y = 51; y < 150; ++y) EXPECT_NE(selected.at(100, y), scrolled.at(100, y)) << y;
    for (int y = 60; y < 140; y += 7)
      for (int x = 110; x < 290; x += 11)
        EXPECT_EQ(selected.at(x, y), scrolled.at(x, y)) << x << "," << y;
  }
}

TEST(AdaptersRun, TheSwitchAloneBringsTheCardItNames) {
  for (Screen s : {Screen{"/CGA", 640, 200}, Screen{"/ega", 640, 350}, Screen{"/VGA", 640, 480},
                   Screen{"/HER", 720, 348}}) {
    SCOPED_TRACE(s.adapter);
    testing_support::TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                               dir.file("PIC.GIF"));
    std::ofstream(dir.file("script")) << "shot shown.png\nkey Esc\n";
    auto run = testing_support::run_snipora({"pic", "part", s.adapter},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    ASSERT_EQ(run.status, 0) << run.console;
    pc::Frame shown;
    ASSERT_TRUE(host::read_png(dir.file("shown.png"), &shown));
    EXPECT_EQ(shown.width, s.width);
    EXPECT_EQ(shown.height, s.height);
  }
}

}  // namespace
