// Files the program cannot crop end with their message and status, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

struct Case {
  const char* file;  // in the corpus; nullptr: no such file
  int status;
  const char* message;
};

constexpr Case CASES[] = {
    {nullptr, 4, "Error code 1 unpacking PIC.GIF"},
    {"empty-file.gif", 4, "Error code 2 unpacking PIC.GIF"},
    {"corrupt-block-introducer-00-384x246.gif", 4, "Error code 3 unpacking PIC.GIF"},
    {"truncated-in-lzw-data-8x8.gif", 1, "Fatal error - Error reading data"},
    {"truncated-interlaced-36x28-hippo.gif", 1, "Fatal error - Error reading data"},
    {"corrupt-lzw-codesize-12-27x4.gif", 1, "Fatal error - Bad LZW code size"},
    {"corrupt-lzw-first-code-undefined-2x2.gif", 1, "Fatal error - Bad LZW code"},
    {"size-65535x1-wider-than-8192.gif", 1, "Fatal error - Image wider than 8192 pixels"},
    {"corrupt-frame-65535x65535-in-400x331.gif", 1, "Fatal error - Image wider than 8192 pixels"},
    {"zero-size-screen-and-image.gif", 1, "Error allocating memory for dithering buffer"},
    {"no-images-1x1.gif", 0, ""},
    {"signature-gif90a-4x4.gif", 0, "Aborting PART.GIF"},
};

TEST(Refused, EveryFileEndsWithItsMessageAndStatus) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    testing_support::TempDir dir;
    if (c.file)
      std::filesystem::copy_file(std::string(SNIPORA_CORPUS) + "/" + c.file, dir.file("PIC.GIF"));
    std::ofstream(dir.file("script")) << "key Esc\nwait 1000\nkey Esc\nwait 1000\nkey Esc\n";
    auto run = testing_support::run_snipora({"pic", "part"},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_FALSE(testing_support::file_exists(dir.file("PART.GIF")));
  }
}

TEST(Refused, WithoutAGraphicsAdapterNothingIsShownOrSaved) {
  for (const char* adapter : {"mda", "none"}) {
    SCOPED_TRACE(adapter);
    testing_support::TempDir dir;
    std::filesystem::copy_file(std::string(SNIPORA_CORPUS) + "/gif89a-8bpp-90x112-hat.gif",
                               dir.file("PIC.GIF"));
    std::ofstream(dir.file("script")) << "key End\n";
    auto run = testing_support::run_snipora(
        {"pic", "part"}, {{"SNIPORA_ADAPTER", adapter}, {"SNIPORA_INPUT", dir.file("script")}},
        dir.path());
    EXPECT_EQ(run.status, 5) << run.console;
    EXPECT_NE(run.console.find("Error entering graphics mode"), std::string::npos) << run.console;
    EXPECT_FALSE(testing_support::file_exists(dir.file("PART.GIF")));
  }
}

}  // namespace
