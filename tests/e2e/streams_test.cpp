// What the program writes to standard output reaches a pipe or a file as
// UTF-8 text, its progress bars as the block characters the screen shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<uint8_t>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(StandardOutput, APipeAndAFileGetUtf8) {
  TempDir dir;
  std::string sample = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
  std::ofstream(dir.file("script")) << "move 10 10\npress\nmove 100 100\nrelease\nkey End\n";

  auto piped = testing_support::run_snipora({sample, "part"},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
  ASSERT_EQ(piped.status, 0) << piped.console;
  int status = -1;
  testing_support::run_shell(
      "cd '" + dir.path() +
          "' && SNIPORA_DISPLAY=none SNIPORA_CONSOLE=stderr SNIPORA_INPUT=script '" +
          testing_support::snipora_binary() + "' '" + sample +
          "' part2 >out.txt 2>/dev/null </dev/null",
      &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(dir.file("out.txt"));
  std::string filed(std::istreambuf_iterator<char>(in), {});

  for (const std::string& out : {piped.output, filed}) {
    EXPECT_TRUE(valid_utf8(out)) << out;
    EXPECT_NE(out.find("\u2593\u2593\u2593"), std::string::npos) << out;  // an empty bar
    EXPECT_NE(out.find("\u2588"), std::string::npos) << out;              // its filled cells
  }
  EXPECT_EQ(piped.output, filed);
}

// A text screen that goes to a file or a pipe is plain text, in the order
// it was written beside standard output; the host's last line names the
// file saved as the host spells it.
TEST(Console, AFileOrAPipeGetsPlainTextAndTheSavedFilesRealName) {
  TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("small.gif"));
  std::ofstream(dir.file("script")) << "move 10 10\npress\nmove 100 100\nrelease\nkey End\n";
  auto run = testing_support::run_snipora({"small", "my part \u00fc"},
                                          {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
  ASSERT_EQ(run.status, 0) << run.console;
  for (char control : {'\x1b', '\r', '\b'})
    EXPECT_EQ(run.console.find(control), std::string::npos) << int(control) << run.console;
  for (const char* line : {"\nReading SMALL.GIF\n", "\nDithering SMALL.GIF\n"})
    EXPECT_NE(run.console.find(line), std::string::npos) << line << run.console;
  EXPECT_TRUE(
      run.console.ends_with("\nSaving fragment (10,10)-(100,100) to MY PART \u251c\u255d.GIF\n"
                            "snipora: saved " +
                            dir.path() + "/my part \u00fc.gif\n"))
      << run.console;

  // One pipe for both: the bar follows its status line, not the banner.
  int status = -1;
  std::string both = testing_support::run_shell(
      "cd '" + dir.path() +
          "' && SNIPORA_DISPLAY=none SNIPORA_CONSOLE=stderr SNIPORA_INPUT=script '" +
          testing_support::snipora_binary() + "' small part 2>&1 </dev/null | cat",
      &status);
  size_t reading = both.find("Reading SMALL.GIF"), bar = both.find("\u2593");
  ASSERT_NE(reading, std::string::npos) << both;
  EXPECT_GT(bar, reading) << both;
}

}  // namespace
