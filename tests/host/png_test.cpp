// Screenshots on a disk that takes only part of the file: the earlier file
// stays as it was, and nothing partial is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "host/png.h"
#include "host/signals.h"
#include "support/temp_dir.h"

namespace {

pc::Frame noise(int w, int h) {
  std::mt19937 random(7);
  pc::Frame f;
  f.width = static_cast<uint16_t>(w);
  f.height = static_cast<uint16_t>(h);
  for (int i = 0; i < w * h; ++i) f.pixels.push_back(random() & 1);
  return f;
}

TEST(Png, AScreenshotTheDiskCannotHoldLeavesTheEarlierFileAndNoPart) {
  testing_support::TempDir dir;
  const std::string shot = dir.file("shot.png");
  const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  testing_support::write_file(shot, earlier);
  // A file size limit makes the writes fail for real, part way: they
  // answer EFBIG, or SIGXFSZ turns into a SIGTERM that ends the process.
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "ended by SIGTERM" : "EFBIG");
    pid_t pid = ::fork();
    if (pid == 0) {
      if (signalled) {
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        host::discard_saves_on_fatal_signals();
      }
      ::signal(SIGXFSZ, signalled ? [](int) { ::raise(SIGTERM); } : SIG_IGN);
      rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(host::write_png(noise(640, 480), shot) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (signalled)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was said to succeed";
    EXPECT_EQ(testing_support::read_file(shot), earlier);
    EXPECT_EQ(testing_support::entries(dir.path()), std::vector<std::string>{"shot.png"});
  }
  // Without the limit it is written whole, over the earlier one.
  ASSERT_TRUE(host::write_png(noise(640, 480), shot));
  pc::Frame back;
  ASSERT_TRUE(host::read_png(shot, &back));
  EXPECT_EQ(back.pixels, noise(640, 480).pixels);
}

// A link is followed: the picture goes where it leads, and the link stays.
TEST(Png, AScreenshotThroughALinkLandsAtItsEnd) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.file("pictures"));
  std::filesystem::create_symlink("pictures/shot.png", dir.file("link.png"));
  ASSERT_TRUE(host::write_png(noise(64, 48), dir.file("link.png")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png")));
  pc::Frame back;
  ASSERT_TRUE(host::read_png(dir.file("pictures/shot.png"), &back));
  EXPECT_EQ(back.pixels, noise(64, 48).pixels);
  EXPECT_EQ(testing_support::entries(dir.file("pictures")), std::vector<std::string>{"shot.png"});
}

}  // namespace
