// What the host answers on the command line before the PC boots: help,
// version, unknown options, and a note on a switch the program will ignore.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::run_snipora;
using testing_support::TempDir;

TEST(CommandLine, HelpIsPlainTextOnStandardOutput) {
  TempDir dir;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"cat", "--help"}}) {
    auto run = run_snipora(args, {}, dir.path());
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "");  // the PC never booted: no banner
    EXPECT_TRUE(run.output.starts_with("Usage: snipora [--] SOURCE DEST")) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* part : {"/HER", "End", "Esc", "Exit statuses", "man snipora"})
      EXPECT_NE(run.output.find(part), std::string::npos) << part;
  }
}

TEST(CommandLine, VersionIsTheProgramsOwn) {
  TempDir dir;
  auto version = run_snipora({"--version"}, {}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console, "");
  // The banner a run without names shows says which version the program is.
  auto banner = run_snipora({}, {}, dir.path());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(banner.console, m, std::regex("Snipora version ([0-9.]+)")))
      << banner.console;
  EXPECT_TRUE(version.output.starts_with("snipora " + m[1].str() + "\n")) << version.output;
  EXPECT_NE(version.output.find("window"), std::string::npos) << version.output;
  EXPECT_NE(version.output.find("web edition"), std::string::npos) << version.output;
}

TEST(CommandLine, UnknownOptionIsRefusedBeforeBooting) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string option;
  };
  for (const Case& c : {Case{{"--bogus", "x", "y"}, "--bogus"}, Case{{"cat", "--part"}, "--part"},
                        Case{{"-x", "part"}, "-x"}, Case{{"cat", "-q"}, "-q"}}) {
    auto run = run_snipora(c.args, {}, dir.path());
    EXPECT_EQ(run.status, 2) << c.option;
    EXPECT_EQ(run.console, "snipora: unknown option " + c.option + " (see snipora --help)\n");
    EXPECT_EQ(run.output, "");
  }
}

TEST(CommandLine, ASwitchNotUnderstoodStillRunsAndIsNamed) {
  TempDir dir;
  std::ofstream(dir.file("leave.txt")) << "key Esc\n";
  std::string sample = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
  struct Case {
    std::string arg;
    std::string adapter;  // SNIPORA_ADAPTER, or empty
    std::string note;     // the host's line, or empty when the switch is understood
  };
  for (const Case& c :
       {Case{"--cga", "",
             "snipora: switch --cga not understood (the switches are /CGA, /EGA, "
             "/VGA, /HER and /ALL); it is ignored, and the program detects the "
             "machine's adapter: vga\n"},
        Case{"/xyz", "ega", "the program detects the machine's adapter: ega\n"},
        Case{"/her", "", ""}, Case{"/EGAX", "", ""}, Case{"/all", "", ""}, Case{"/All", "", ""},
        Case{"part", "",
             "snipora: argument part not understood (after the two names only a "
             "switch: /CGA, /EGA, /VGA, /HER or /ALL); it is ignored\n"}}) {
    std::map<std::string, std::string> env = {{"SNIPORA_INPUT", dir.file("leave.txt")}};
    if (!c.adapter.empty()) env["SNIPORA_ADAPTER"] = c.adapter;
    auto run = run_snipora({sample, "part", c.arg}, env, dir.path());
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(run.status, 0) << run.console;  // Esc: the program ran
    if (c.note.empty()) {
      EXPECT_EQ(run.console.find("ignored"), std::string::npos) << run.console;
    } else {
      EXPECT_NE(run.console.find(c.note), std::string::npos) << run.console;
    }
  }
}

// /ALL goes third or fourth, beside an adapter switch in either order; the
// adapter switch gives the PC its card wherever it stands.
TEST(CommandLine, AllBesideAnAdapterSwitchInEitherOrder) {
  TempDir dir;
  std::ofstream(dir.file("look.txt")) << "shot " << dir.file("screen.png") << "\nkey Esc\n";
  std::string sample = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
  for (const auto& args : std::vector<std::vector<std::string>>{{sample, "part", "/ALL", "/her"},
                                                                {sample, "part", "/HER", "/all"}}) {
    SCOPED_TRACE(args[2] + " " + args[3]);
    std::remove(dir.file("screen.png").c_str());
    auto run = run_snipora(args, {{"SNIPORA_INPUT", dir.file("look.txt")}}, dir.path());
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("snipora: switch"), std::string::npos) << run.console;
    // A Hercules card's 720 x 348 screen: the PNG header's width and height.
    auto png = testing_support::read_file(dir.file("screen.png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 720);
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 348);
  }
}

// "--" ends the options: a name that starts with '-' then reaches the program.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("-x.gif"));
  std::ofstream(dir.file("crop.txt")) << "move 0 0\npress\nmove 20 20\nrelease\nkey End\n";
  auto run =
      run_snipora({"--", "-x", "out"}, {{"SNIPORA_INPUT", dir.file("crop.txt")}}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(dir.file("out.gif"))) << run.console;
}

// An answer that cannot be written is a failure, not a success.
TEST(CommandLine, HelpAndVersionToAFullDiskEndWithStatusOne) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    int status = -1;
    testing_support::run_shell(
        "'" + testing_support::snipora_binary() + "' " + option + " >/dev/full 2>/dev/null",
        &status);
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
