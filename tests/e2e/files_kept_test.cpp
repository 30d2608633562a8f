// Real runs on real files, links and folders: the source and an earlier
// destination survive every way of naming them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::string SAMPLE = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
constexpr const char* DRAG_AND_END = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";

// A folder whose full path is longer than any DOS name.
std::string deep_folder(const TempDir& dir) {
  std::string deep = dir.path();
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(60, char('a' + i));
  std::filesystem::create_directories(deep);
  return deep;
}

TEST(FilesKept, EveryNameOfTheSourceIsRefusedAsTheDestination) {
  TempDir dir;
  std::string deep = deep_folder(dir);
  ASSERT_GT(deep.size(), 200u);
  std::filesystem::copy_file(SAMPLE, deep + "/CAT.GIF");
  std::filesystem::create_symlink("CAT.GIF", deep + "/LINK.GIF");
  std::filesystem::create_hard_link(deep + "/CAT.GIF", deep + "/HARD.GIF");
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  auto before = testing_support::read_file(SAMPLE);
  const std::pair<const char*, const char*> same[] = {
      {"cat", "./cat"}, {"cat", "link"}, {"link", "cat"}, {"cat", "hard"}, {"hard", "c:..\\cat"}};
  for (auto [source, dest] : same) {
    SCOPED_TRACE(std::string(source) + " " + dest);
    auto run =
        testing_support::run_snipora({source, dest}, {{"SNIPORA_INPUT", dir.file("script")}}, deep);
    EXPECT_EQ(run.status, 2) << run.console;
    EXPECT_NE(run.console.find("Source and destination are the same file"), std::string::npos);
    EXPECT_EQ(testing_support::read_file(deep + "/CAT.GIF"), before);
  }
  // A name that is not there yet is another file, however deep.
  auto run =
      testing_support::run_snipora({"link", "new"}, {{"SNIPORA_INPUT", dir.file("script")}}, deep);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(deep + "/NEW.GIF"));
  EXPECT_EQ(testing_support::read_file(deep + "/CAT.GIF"), before);
}

TEST(FilesKept, DotDotDoesNotLeaveDriveC) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("a/c"));
  std::filesystem::copy_file(SAMPLE, dir.file("a/c/PIC.GIF"));
  std::ofstream(dir.file("script")) << DRAG_AND_END;
  auto run = testing_support::run_snipora(
      {"pic", "..\\..\\out"},
      {{"SNIPORA_INPUT", dir.file("script")}, {"SNIPORA_DRIVE_C", dir.file("a/c")}}, dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(dir.file("a/c/OUT.GIF")));
  EXPECT_FALSE(testing_support::file_exists(dir.file("OUT.GIF")));
  EXPECT_FALSE(testing_support::file_exists(dir.file("a/OUT.GIF")));
}

}  // namespace
