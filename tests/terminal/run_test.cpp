// Whole runs of the program on a pseudo-terminal, as a person at a terminal
// would have them: the fragment dragged out is the one saved, and the
// terminal is given back after every kind of end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/giflib_files.h"
#include "support/temp_dir.h"
#include "terminal/pty_session.h"

namespace {

using terminal_test::PtySession;
using testing_support::TempDir;

uint8_t pattern(int x, int y) {
  return static_cast<uint8_t>((x * 3 + y * 5) % 16);
}

bool graphics_shown(const PtySession& pty) {
  return pty.screen.alternate() && pty.screen.mode(1006);
}

void expect_terminal_given_back(const PtySession& pty) {
  EXPECT_FALSE(pty.screen.alternate());
  for (int mode : {1000, 1002, 1003, 1006, 1016}) EXPECT_FALSE(pty.screen.mode(mode)) << mode;
}

int pid_of(const PtySession& pty) {
  for (const std::string& line : pty.reports)
    if (line.rfind("pid ", 0) == 0) return std::stoi(line.substr(4));
  return -1;
}

TEST(TerminalRun, ADragAndEndSaveTheFragmentDragged) {
  TempDir dir;
  testing_support::write_gif(dir.file("PIC.GIF"), 640, 480, 16, false, pattern);
  // 160 x 60 cells show the VGA's 640 x 480 at 2 x 2 pixels a dot: cell
  // (c, r) from 1 is pixel (4c - 2, 8r - 4).
  PtySession pty(160, 60, terminal_test::snipora_on_pty({"PIC", "PART"}, {}, dir.path()));
  ASSERT_TRUE(pty.wait_for([&] { return graphics_shown(pty); })) << pty.output;
  pty.send("\x1b[<35;11;6M\x1b[<0;11;6M\x1b[<32;30;10M\x1b[<32;41;16M\x1b[<0;41;16m\x1b[F");
  ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept")) << pty.output;
  EXPECT_EQ(pty.finish(), 0);
  expect_terminal_given_back(pty);

  testing_support::GifFile part;
  ASSERT_TRUE(testing_support::read_gif(dir.file("PART.GIF"), &part))
      << pty.output.substr(pty.output.rfind("\x1b[?1049l"));
  ASSERT_EQ(part.images.size(), 1u);
  const testing_support::GifImage& image = part.images[0];
  EXPECT_EQ(image.left, 0);
  EXPECT_EQ(image.top, 0);
  ASSERT_EQ(image.width, 121);
  ASSERT_EQ(image.height, 81);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      ASSERT_EQ(image.pixels[y * image.width + x], pattern(42 + x, 44 + y)) << x << "," << y;
}

TEST(TerminalRun, TheLastRowTellsThePointerAndTheSelectionAsTheyChange) {
  TempDir dir;
  testing_support::write_gif(dir.file("PIC.GIF"), 640, 480, 16, false, pattern);
  // Two rows more than the picture takes: it stands a row lower (so cell (c,
  // r) is pixel (4c - 2, 8r - 12)), and the last row is free for the numbers.
  PtySession pty(160, 62, terminal_test::snipora_on_pty({"PIC", "PART"}, {}, dir.path()));
  ASSERT_TRUE(pty.wait_for([&] { return graphics_shown(pty); })) << pty.output;
  auto last_row_starts = [&](const std::string& text) {
    return pty.wait_for([&] { return pty.screen.row(61).starts_with(text); });
  };
  pty.send("\x1b[<35;11;6M");
  EXPECT_TRUE(last_row_starts("(42,36) ")) << pty.screen.row(61);
  pty.send("\x1b[<0;11;6M\x1b[<32;30;10M");
  EXPECT_TRUE(last_row_starts("(42,36)-(118,68)  77 x 33 ")) << pty.screen.row(61);
  pty.send("\x1b[<32;41;16M\x1b[<0;41;16m");
  EXPECT_TRUE(last_row_starts("(42,36)-(162,116)  121 x 81 ")) << pty.screen.row(61);
  pty.send("\x1b[F");
  ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept")) << pty.output;
  EXPECT_EQ(pty.finish(), 0);
}

TEST(TerminalRun, EscLeavesAndTheTerminalIsAsBefore) {
  TempDir dir;
  testing_support::write_gif(dir.file("PIC.GIF"), 320, 200, 16, false, pattern);
  PtySession pty(100, 40, terminal_test::snipora_on_pty({"PIC", "PART"}, {}, dir.path()));
  ASSERT_TRUE(pty.wait_for([&] { return graphics_shown(pty); })) << pty.output;
  pty.send("\x1b");
  ASSERT_TRUE(pty.wait_for_report("exit 0 modes kept")) << pty.output;
  expect_terminal_given_back(pty);
  EXPECT_FALSE(testing_support::file_exists(dir.file("PART.GIF")));
}

TEST(TerminalRun, CtrlBreakWhileReadingAbortsAndGivesTheTerminalBack) {
  TempDir dir;
  // A pipe whose writer holds back the picture's end keeps the reading
  // going, however slow or fast the machine; Ctrl+C as the banner shows.
  std::string pipe = dir.file("BIG.GIF");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  testing_support::write_gif(dir.file("whole.gif"), 64, 64, 256, false, pattern);
  std::vector<uint8_t> start = testing_support::read_file(dir.file("whole.gif"));
  start.resize(start.size() / 2);
  int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, start.data(), start.size()), ssize_t(start.size()));
  PtySession pty(100, 40, terminal_test::snipora_on_pty({"BIG", "PART"}, {}, dir.path()));
  ASSERT_TRUE(pty.wait_for([&] { return pty.output.find("Snipora version") != std::string::npos; }))
      << pty.output;
  pty.send("\x03");
  ASSERT_TRUE(pty.wait_for_report("exit 6 modes kept")) << pty.output;
  EXPECT_NE(pty.output.find("Program Aborted"), std::string::npos);
  expect_terminal_given_back(pty);
  ::close(writer);
}

TEST(TerminalRun, ASignalWhileThePictureShowsGivesTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    TempDir dir;
    testing_support::write_gif(dir.file("PIC.GIF"), 320, 200, 16, false, pattern);
    PtySession pty(100, 40, terminal_test::snipora_on_pty({"PIC", "PART"}, {}, dir.path()));
    ASSERT_TRUE(pty.wait_for([&] { return graphics_shown(pty); })) << pty.output;
    ASSERT_GT(pid_of(pty), 0);
    ::kill(pid_of(pty), sig);
    ASSERT_TRUE(pty.wait_for_report("exit " + std::to_string(128 + sig) + " modes kept"))
        << sig << pty.output;
    expect_terminal_given_back(pty);
  }
}

}  // namespace
