// Input scripts: what they say, how a mistake is reported, and that a run
// driven by one always ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/script.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(Script, EveryEventIsRead) {
  std::string error;
  auto events = host::parse_script(
      "# a comment\nmove 10 20\npress\n\nrelease  # trailing comment\nkey End\nkey a\nwait "
      "250\nbreak\nshot a.png\n",
      &error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 8u);
  EXPECT_EQ((*events)[0].kind, host::ScriptEvent::move);
  EXPECT_EQ((*events)[0].x, 10);
  EXPECT_EQ((*events)[0].y, 20);
  EXPECT_EQ((*events)[3].code, 0x4F00);
  EXPECT_EQ((*events)[4].code, 0x1E61);
  EXPECT_EQ((*events)[5].ms, 250u);
  EXPECT_EQ((*events)[6].kind, host::ScriptEvent::brk);
  EXPECT_EQ((*events)[7].file, "a.png");
}

TEST(Script, AMistakeNamesItsLine) {
  for (const char* text :
       {"move 10\n", "press\nkey Escape\n", "wait -5\n", "jump\n", "press now\n", "shot\n"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(host::parse_script(text, &error));
    EXPECT_NE(error.find("line"), std::string::npos);
  }
}

TEST(Script, ARunWhoseScriptEndsStopsWithItsOwnStatus) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("PIC.GIF"));
  std::ofstream(dir.file("script")) << "move 10 10\npress\nmove 40 40\n";
  auto run = testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path());
  EXPECT_EQ(run.status, 9);
  EXPECT_NE(run.console.find("input script has ended"), std::string::npos) << run.console;
}

TEST(Script, ABadScriptOrSettingStopsBeforeTheProgramStarts) {
  testing_support::TempDir dir;
  std::ofstream(dir.file("script")) << "move 10 10\nfly\n";
  auto bad_script = testing_support::run_snipora(
      {"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
  EXPECT_EQ(bad_script.status, 8);
  EXPECT_NE(bad_script.console.find("line 2"), std::string::npos);
  auto bad_setting =
      testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_ADAPTER", "svga"}}, dir.path());
  EXPECT_EQ(bad_setting.status, 8);
  EXPECT_NE(bad_setting.console.find("SNIPORA_ADAPTER"), std::string::npos);
}

TEST(Script, AScriptThatCannotBeReadStopsBeforeTheProgramStarts) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  std::ofstream(dir.file("locked")) << "key Esc\n";
  std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::none);
  std::vector<std::string> names = {dir.file("folder"), dir.file("missing")};
  if (::geteuid() != 0) names.push_back(dir.file("locked"));  // root reads anything
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto run =
        testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", name}}, dir.path(), 10);
    EXPECT_EQ(run.status, 8);
    EXPECT_NE(run.console.find("SNIPORA_INPUT"), std::string::npos) << run.console;
  }
}

// A picture to look at, for runs that only wait.
testing_support::TempDir with_picture() {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("PIC.GIF"));
  return dir;
}

TEST(Script, ALongWaitWhileTheProgramOnlyLooksForInputTakesNoRealTime) {
  auto dir = with_picture();
  // A hundred minutes of machine time, twice; the test's own limit is 60 s.
  std::ofstream(dir.file("script")) << "move 100 100\nwait 6000000\nmove 300 150\npress\n"
                                       "wait 6000000\nmove 310 160\nrelease\nkey End\n";
  auto run = testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path(), 60);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("Saving fragment (300,150)-(310,160) to PART.GIF"), std::string::npos)
      << run.console;
}

TEST(Script, ALongScriptIsReadAsItIsUsed) {
  auto dir = with_picture();
  std::ofstream(dir.file("short")) << "key Esc\n";
  {
    std::ofstream script(dir.file("long"));
    std::string comment = "# " + std::string(98, '-') + "\n";
    for (int i = 0; i < 400000; ++i) script << comment;  // 40 MB
    script << "key Esc\n";
  }
  // A sanitizer's quarantine would count memory freed as still held.
  auto small = testing_support::run_snipora(
      {"pic", "part"},
      {{"SNIPORA_INPUT", dir.file("short")}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}}, dir.path());
  auto large = testing_support::run_snipora(
      {"pic", "part"},
      {{"SNIPORA_INPUT", dir.file("long")}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}}, dir.path());
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(large.status, 0) << large.console;
  EXPECT_NE(large.console.find("Aborting PART.GIF"), std::string::npos);
  EXPECT_LT(large.max_rss_kb, small.max_rss_kb + 8 * 1024);
}

TEST(Script, WithoutScreenOrScriptTheRunSaysSoInsteadOfWaiting) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("PIC.GIF"));
  auto run = testing_support::run_snipora({"pic", "part"}, {}, dir.path(), 20);
  EXPECT_EQ(run.status, 8);
  EXPECT_NE(run.console.find("no screen"), std::string::npos) << run.console;
}

}  // namespace
