// --crop: the rectangle by numbers, with nobody at the PC, gives the file the
// same drag by hand gives; what cannot be cut is refused and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/giflib_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::run_snipora;

uint8_t ramp(int x, int y) {
  return static_cast<uint8_t>(x * 7 + y * 13);
}

struct Picture {
  testing_support::TempDir dir;
  Picture(int width, int height) {
    testing_support::write_gif(dir.file("pic.gif"), width, height, 256, false, ramp);
  }
  testing_support::RunResult crop(const std::vector<std::string>& args,
                                  std::map<std::string, std::string> env = {}) {
    return run_snipora(args, env, dir.path());
  }
};

TEST(CropOption, BothFormsSaveTheFileTheDragSaves) {
  // The drag is held on the right and bottom edges until the picture's end:
  // a 1200 x 700 fragment and the whole 1920 x 1080 picture.
  struct Case {
    int width, height;
    const char* drag;
    const char* sized;
    const char* corners;
  };
  // clang-format off
  const Case cases[] = {
      // Held on the far corner until the view stops at (1280, 600), then back.
      {1920, 1080, "move 100 50\npress\nmove 640 480\nwait 8000\nmove 19 149\nrelease\nkey End\n",
       "100,50+1200x700", "100,50-1299,749"},
      {1920, 1080, "move 0 0\npress\nmove 640 480\nwait 8000\nrelease\nkey End\n",
       "0,0+1920x1080", "0,0-1919,1079"},
      {800, 600, "move 639 479\nwait 2000\nmove 20 30\npress\nmove 60 90\nrelease\nkey End\n",
       "180,150+41x61", "180,150-220,210"},
  };
  // clang-format on
  for (const Case& t : cases) {
    SCOPED_TRACE(t.sized);
    Picture p(t.width, t.height);
    std::ofstream(p.dir.file("drag.txt")) << t.drag;
    auto by_hand = p.crop({"pic", "hand"}, {{"SNIPORA_INPUT", "drag.txt"}});
    ASSERT_EQ(by_hand.status, 0) << by_hand.console;
    std::vector<uint8_t> expected = testing_support::read_file(p.dir.file("hand.gif"));
    for (const char* value : {t.sized, t.corners}) {
      SCOPED_TRACE(value);
      // Whatever the display setting says, and with a script that would do
      // something else.
      auto r = p.crop({"--crop", value, "pic", "cut"},
                      {{"SNIPORA_DISPLAY", "window"}, {"SNIPORA_INPUT", "drag.txt"}});
      ASSERT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(testing_support::read_file(p.dir.file("cut.gif")), expected);
      std::filesystem::remove(p.dir.file("cut.gif"));
    }
  }
}

TEST(CropOption, ASwitchAfterTheNamesStillReachesTheProgram) {
  Picture p(300, 200);
  auto r = p.crop({"--crop=10,20+100x50", "pic", "cut", "/CGA"});
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Saving fragment (10,20)-(109,69) to CUT.GIF"), std::string::npos);
  testing_support::GifFile cut;
  ASSERT_TRUE(testing_support::read_gif(p.dir.file("cut.gif"), &cut));
  EXPECT_EQ(cut.screen_width, 100);
  EXPECT_EQ(cut.screen_height, 50);
}

TEST(CropOption, WhatCannotBeCutIsRefusedAndNothingWritten) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
      {{"--crop", "300,0+8x8", "pic", "cut"}, 5, "(300,0)-(307,7) is not wholly inside the picture, which is 300 x 200 pixels"},
      {{"--crop", "0,100-299,200", "pic", "cut"}, 5, "not wholly inside the picture"},
      {{"--crop", "10,10+7x100", "pic", "cut"}, 5, "is 7 x 100 pixels; a fragment is at least 8 x 8"},
      {{"--crop", "10,10-17,16", "pic", "cut"}, 5, "is 8 x 7 pixels"},
      {{"--crop", "10,10+0x0", "pic", "cut"}, 5, "is 0 x 0 pixels"},
      {{"--crop", "10,10", "pic", "cut"}, 2, "--crop wants X,Y+WxH or X0,Y0-X1,Y1"},
      {{"--crop", "-1,0+8x8", "pic", "cut"}, 2, "not '-1,0+8x8'"},
      {{"--crop", "1,2+8x8 ", "pic", "cut"}, 2, "--crop wants"},
      {{"--crop", "1,2+8y8", "pic", "cut"}, 2, "--crop wants"},
      {{"--crop", "1234567,0+8x8", "pic", "cut"}, 2, "--crop wants"},
      {{"--crop", "20,20-10,30", "pic", "cut"}, 2, "the second corner must lie right of and below the first"},
      {{"--crop"}, 2, "--crop wants"},
  };
  // clang-format on
  for (const Case& t : cases) {
    SCOPED_TRACE(t.args.size() > 1 ? t.args[1] : t.args[0]);
    Picture p(300, 200);
    auto r = p.crop(t.args);
    EXPECT_EQ(r.status, t.status) << r.console;
    EXPECT_NE(r.console.find(std::string("snipora: ")), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(t.line), std::string::npos) << r.console;
    EXPECT_FALSE(testing_support::file_exists(p.dir.file("cut.gif")));
  }
}

}  // namespace
