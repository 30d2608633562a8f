// SDL2 is loaded only for a window: with a broken copy of it first on the
// library path, a window is refused with a clear message, and every other
// run goes on as if SDL did not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class WindowLibrary : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::string libs = dir.file("lib");

  void SetUp() override {
    std::filesystem::create_directory(libs);
    std::ofstream(libs + "/libSDL2-2.0.so.0") << "not a library";
    std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                               dir.file("PIC.GIF"));
  }
};

TEST_F(WindowLibrary, AWindowWithoutSdlIsRefusedWithItsReason) {
  auto run = testing_support::run_snipora(
      {"pic", "part"},
      {{"LD_LIBRARY_PATH", libs}, {"SNIPORA_DISPLAY", "window"}, {"DISPLAY", ":99"}}, dir.path());
  EXPECT_EQ(run.status, 8) << run.console;
  EXPECT_NE(run.console.find("snipora: the window display needs SDL2, which cannot be loaded: "),
            std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("libSDL2-2.0.so.0"), std::string::npos) << run.console;
  EXPECT_FALSE(testing_support::file_exists(dir.file("part.gif")));
}

TEST_F(WindowLibrary, AScriptedRunNeverLoadsSdl) {
  std::ofstream(dir.file("script")) << "move 0 0\npress\nmove 40 30\nrelease\nkey End\n";
  // With a desktop on offer, the run still keeps to its chosen display.
  auto run = testing_support::run_snipora(
      {"pic", "part"},
      {{"LD_LIBRARY_PATH", libs}, {"DISPLAY", ":99"}, {"SNIPORA_INPUT", dir.file("script")}},
      dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(testing_support::file_exists(dir.file("part.gif"))) << run.console;
}

// Without a desktop and without a runtime folder, the refusal is the host's
// one line: SDL's search for a Wayland compositor adds none of its own.
TEST(WindowWithoutDesktop, IsRefusedWithoutLinesFromTheLibraries) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("PIC.GIF"));
  auto run =
      testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_DISPLAY", "window"}}, dir.path());
  EXPECT_EQ(run.status, 8) << run.console;
  EXPECT_NE(run.console.find("snipora: cannot open the window"), std::string::npos)
      << run.console;
  EXPECT_EQ(run.console.find("XDG_RUNTIME_DIR"), std::string::npos) << run.console;
}

}  // namespace
