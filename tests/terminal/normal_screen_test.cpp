// A run in a real terminal (a tmux pane, read back) keeps to the alternate
// screen: what the terminal showed before is there after, with the run's
// last status line under it, however the run ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::Tmux;
using testing_support::wait_until;

constexpr char BEFORE[] = "typed before the run";

std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

struct Case {
  const char* way;
  const char* source;
  const char* script;  // the input script, or null for a person who is sent `signal`
  int signal;
  int status;
  const char* last_lines;  // the lines under the earlier text, or null for none
};

TEST(NormalScreen, TheTextBeforeTheRunStaysAndTheLastStatusLineFollowsIt) {
  if (!testing_support::on_path("tmux")) GTEST_SKIP() << "tmux is not here";
  const Case cases[] = {
      {"saved", "small", "wait 100\nmove 100 100\npress\nmove 200 200\nrelease\nkey End\n", 0, 0,
       "Saving fragment (100,100)-(200,199) to PART.GIF"},
      {"left by Esc", "small", "wait 100\nkey Esc\n", 0, 0, "Aborting PART.GIF"},
      // A host line from the run waits for the normal screen too.
      {"a shot that cannot be written", "small", "wait 100\nshot none/shot.png\nkey Esc\n", 0, 0,
       "Aborting PART.GIF\nsnipora: input script line 2: cannot write none/shot.png"},
      {"the source refused", "none", "", 0, 4, "Error code 1 unpacking NONE.GIF"},
      {"SIGTERM while the picture shows", "small", nullptr, SIGTERM, 128 + SIGTERM, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempDir dir;
    testing_support::write_file(dir.file("small.gif"),
                                read_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif"));
    if (c.script) std::ofstream(dir.file("script")) << c.script;
    std::ofstream(dir.file("run.sh"))
        << "cd '" << dir.path() << "'\necho '" << BEFORE << "'\n"
        << "SNIPORA_DISPLAY=terminal SNIPORA_GRAPHICS=braille "
        << (c.script ? "SNIPORA_INPUT=script " : "") << "'" << testing_support::snipora_binary()
        << "' " << c.source << " part\n"
        << "echo $? >status.tmp\nmv status.tmp status\nexec sleep 60\n";
    Tmux tmux(dir.path());
    tmux.run("new-session -d -x 100 -y 30 \"sh '" + dir.file("run.sh") + "'\"");
    if (c.signal) {
      // The picture shows once the mouse reports are on.
      ASSERT_TRUE(wait_until([&] { return tmux.run("display -p '#{mouse_any_flag}'") == "1"; }, 30))
          << tmux.run("capture-pane -p");
      int status = -1;
      std::string shell = tmux.run("display -p '#{pane_pid}'");
      int pid = std::atoi(testing_support::run_shell("pgrep -P " + shell, &status).c_str());
      ASSERT_GT(pid, 0);
      ::kill(pid, c.signal);
    }
    ASSERT_TRUE(wait_until([&] { return testing_support::file_exists(dir.file("status")); }, 30))
        << tmux.run("capture-pane -p");
    EXPECT_EQ(std::atoi(read_text(dir.file("status")).c_str()), c.status);

    EXPECT_EQ(tmux.run("display -p '#{alternate_on}'"), "0");
    std::string screen = tmux.run("capture-pane -p");
    EXPECT_TRUE(screen.starts_with(std::string(BEFORE) + "\n")) << screen;
    EXPECT_EQ(screen.find("Snipora version"), std::string::npos) << screen;
    if (c.last_lines) {
      size_t line = screen.find(c.last_lines);
      EXPECT_EQ(line, sizeof BEFORE) << screen;
    }
  }
}

}  // namespace
