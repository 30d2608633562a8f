// The selection loop driven by input scripts: what the user selects is what
// the program fixes, scrolling brings the whole picture into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "control/crop.h"
#include "e2e/giflib_files.h"
#include "e2e/scripted_run.h"
#include "host/png.h"
#include "pc/mouse.h"
#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::TempDir;

// Drives whole runs inside the test process: a Crop writes a generated picture as PIC.GIF into its
// own folder and hands a script of pointer and key events to run_scripted. The tests then read the
// exit status, the console text, PART.GIF, screenshots and the global crop_rect. That global is
// shared by all runs, so a result must be read or copied before the next run starts. Scripts move
// the pointer in screen coordinates while crop_rect is in picture coordinates, so after scrolling
// an expected corner is the pointer's position plus the view's offset. Typist supplies the keys
// where a selection is made without the mouse.
uint8_t checker(int x, int y) {
  return static_cast<uint8_t>(((x / 4) ^ (y / 4)) & 1);
}
// With index 0 everywhere an inverted pixel reads 1 in a screenshot, so a test can predict the
// whole frame as outline or not.
uint8_t black(int, int) {
  return 0;
}

// Two colours are enough for checker and black, which yield only 0 and 1; a test that passes ramp
// must set colours to 256 first. The folder lives as long as the Crop, so files can be examined
// after run returns.
struct Crop {
  TempDir dir;
  pc::AdapterKind adapter = pc::AdapterKind::vga;
  int colours = 2;

  testing_support::ScriptedRun run(int width, int height, const std::string& script,
                                   uint8_t (*f)(int, int) = checker,
                                   const std::function<void()>& before = {}) {
    testing_support::write_gif(dir.file("PIC.GIF"), width, height, colours, false, f);
    pc::Config c = testing_support::test_config();
    c.drive_c = dir.path();
    c.adapter = adapter;
    return testing_support::run_scripted(c, script, {"PIC", "PART"}, before);
  }
};

bool has(const testing_support::ScriptedRun& r, const std::string& text) {
  return r.console.find(text) != std::string::npos;
}

// The drag runs up and to the left, so the fixed rectangle has its corners swapped into order: x0
// 60, y0 20, x1 100, y1 50 while the view is unscrolled.
constexpr const char* DRAG_100_50_TO_60_20 =
    "move 100 50\n"
    "press\n"
    "move 60 20\n"
    "release\n";

// Types keys as a person at any front end does, one every `every` polls once
// the picture is shown and, given `from`, the pointer stands there.
class Typist : public pc::Frontend {
 public:
  // Without `from`, typing begins as soon as the adapter is in graphics mode. With it, the first
  // key also waits until the script has brought the pointer to that place, so the two sources of
  // input cannot overtake each other.
  explicit Typist(std::vector<std::pair<pc::KeyCode, bool>> keys, uint32_t every = 20,
                  std::optional<std::pair<int, int>> from = std::nullopt)
      : keys_(std::move(keys)), every_(every), from_(from) {}
  void poll() override {
    pc::Machine& m = pc::machine();
    if (!m.adapter->graphics() || next_ >= keys_.size()) return;
    // The starting place is checked only until it is first met. The keys themselves move the
    // pointer away from it, so checking on every poll would stop the typing after the first arrow
    // key.
    if (!started_) {
      auto p = m.input.pointer();
      if (from_ && !(p && p->x == from_->first && p->y == from_->second)) return;
      started_ = true;
    }
    if (++polls_ % every_ != 0) return;
    m.input.typed(keys_[next_].first, keys_[next_].second);
    ++next_;
  }

 private:
  std::vector<std::pair<pc::KeyCode, bool>> keys_;
  uint32_t every_;
  std::optional<std::pair<int, int>> from_;
  size_t next_ = 0;
  uint32_t polls_ = 0;
  bool started_ = false;
};

// Space, Shift+Right, Shift+Down, Space and End from wherever the pointer
// starts select a fragment on any picture large enough for one.
TEST(Crop, KeysAloneSelectFromThePointersFirstPlace) {
  // The script never moves the pointer, so the keys work from its initial place. 8 x 8 is the
  // tightest case: a fragment of at least 8 x 8 must then be the whole picture.
  const std::pair<int, int> sizes[] = {{320, 200}, {8, 8}, {17, 9}, {640, 480}, {700, 500}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    Crop c;
    Typist typist({{pc::keys::SPACE, false},
                   {pc::keys::RIGHT, true},
                   {pc::keys::DOWN, true},
                   {pc::keys::SPACE, false},
                   {pc::keys::END, false}});
    auto r = c.run(width, height, "wait 3000\n", checker,
                   [&typist] { pc::machine().add_frontend(&typist); });
    EXPECT_EQ(r.status, platform::EXIT_OK) << r.console;
    EXPECT_TRUE(testing_support::file_exists(c.dir.file("PART.GIF"))) << r.console;
    EXPECT_GE(crop_rect.width, 8);
    EXPECT_GE(crop_rect.height, 8);
  }
}

TEST(Crop, AClickWithoutMovingSelectsNothing) {
  Crop c;
  auto r = c.run(300, 200, "move 50 50\npress\nrelease\nkey End\n");
  EXPECT_EQ(r.status, platform::EXIT_NOT_SAVED);
  EXPECT_TRUE(has(r, "Aborting PART.GIF"));
  // An x0 of -1 means that no rectangle was fixed during the run.
  EXPECT_EQ(crop_rect.x0, -1);
  EXPECT_FALSE(testing_support::file_exists(c.dir.file("PART.GIF")));
}

TEST(Crop, EscWithARectangleAndEndWithoutOneAskForNoSave) {
  // Only End asked for a fragment, which is not saved.
  for (auto [last, status] : {std::pair{"key Esc\n", platform::EXIT_OK},
                              std::pair{"press\nrelease\nkey End\n", platform::EXIT_NOT_SAVED}}) {
    SCOPED_TRACE(last);
    Crop c;
    auto r = c.run(300, 200, std::string(DRAG_100_50_TO_60_20) + last);
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(has(r, "Aborting PART.GIF"));
    EXPECT_EQ(crop_rect.x0, 60);  // the drag was fixed all the same
    EXPECT_FALSE(testing_support::file_exists(c.dir.file("PART.GIF")));
  }
}

TEST(Crop, ADragAfterScrollingIsFixedInPictureCoordinates) {
  // 688 columns: the right edge scrolls to view_x 24, then 48, and stops.
  Crop c;
  auto r =
      c.run(688, 300, std::string("move 639 100\nwait 500\n") + DRAG_100_50_TO_60_20 + "key End\n");
  EXPECT_EQ(r.status, platform::EXIT_OK);
  // The view stops at 688 - 640 = 48, so the drag's columns 60 and 100 become 108 and 148. Both
  // corners belong to the rectangle, which makes it 148 - 108 + 1 = 41 wide.
  EXPECT_EQ(crop_rect.x0, 108);
  EXPECT_EQ(crop_rect.y0, 20);
  EXPECT_EQ(crop_rect.x1, 148);
  EXPECT_EQ(crop_rect.y1, 50);
  EXPECT_EQ(crop_rect.width, 41);
  EXPECT_EQ(crop_rect.height, 31);
  EXPECT_TRUE(has(r, "Saving fragment (108,20)-(148,50) to PART.GIF"));
}

TEST(Crop, AScrollStepWipesTheRectangle) {
  Crop c;
  auto r =
      c.run(300, 600,
            std::string(DRAG_100_50_TO_60_20) + "move 100 479\nwait 200\nmove 100 200\nkey End\n");
  EXPECT_TRUE(has(r, "Aborting PART.GIF"));
  EXPECT_EQ(r.status, platform::EXIT_NOT_SAVED);
}

TEST(Crop, TheLastRowsOfATallerPictureComeIntoView) {
  struct Case {
    int height, last_view_y;
  };
  // The view's last row offset is the height less the screen's 480 rows: 20 and 25. The script
  // drags to y 480, one below the screen, and the pointer is held at 479, so 479 + 20 = 499 is the
  // last row of the 500.
  for (Case t : {Case{500, 20}, Case{505, 25}}) {
    SCOPED_TRACE(t.height);
    Crop c;
    auto r = c.run(300, t.height,
                   "move 100 479\nwait 500\nmove 10 400\npress\nmove 50 480\nrelease\nkey End\n");
    EXPECT_EQ(r.status, platform::EXIT_OK);
    EXPECT_EQ(crop_rect.y0, 400 + t.last_view_y);
    EXPECT_EQ(crop_rect.y1, t.height - 1);
  }
}

TEST(Crop, EveryEdgeScrollsUntilThePicturesEndMeetsTheScreens) {
  // 701 x 545: the view ends at column 64 (the rows are 88 bytes) and row 65,
  // neither a whole number of steps away.
  struct Case {
    const char* name;
    const char* scroll;
    int view_x, view_y;
  };
  // clang-format off
  const Case cases[] = {
      {"down",  "move 100 479\nwait 1000\n",                          0, 65},
      {"right", "move 639 100\nwait 1000\n",                          64, 0},
      {"up",    "move 100 479\nwait 1000\nmove 100 0\nwait 1000\n",  0, 0},
      {"left",  "move 639 100\nwait 1000\nmove 0 100\nwait 1000\n",  0, 0},
  };
  // clang-format on
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Crop c;
    auto r = c.run(701, 545, std::string(t.scroll) + DRAG_100_50_TO_60_20 + "key Esc\n");
    EXPECT_EQ(r.status, platform::EXIT_OK);
    // The drag serves as a probe for the view's offset: with the view at column 64 its left edge,
    // 60, is fixed as 124. Esc ends the run without a save, but the drag has been fixed by then.
    EXPECT_EQ(crop_rect.x0, 60 + t.view_x);
    EXPECT_EQ(crop_rect.y0, 20 + t.view_y);
  }
}

TEST(Crop, APointerInACornerScrollsBothWays) {
  Crop c;
  auto r = c.run(1000, 800,
                 "move 639 479\nmove 100 100\nwait 100\npress\nmove 200 200\nrelease\nkey Esc\n");
  // The pointer leaves the corner on the script's next line, so the view takes a single step of 24
  // on each axis and the press at 100 lands on 124.
  EXPECT_EQ(crop_rect.x0, 124);
  EXPECT_EQ(crop_rect.y0, 124);
}

// Neighbouring pixels differ by 7 across and 13 down, modulo 256, so a cut that is off by one
// column or row cannot match the source. The checker's 4-pixel squares would let many such pixels
// agree.
uint8_t ramp(int x, int y) {
  return static_cast<uint8_t>(x * 7 + y * 13);
}

// The fragment's indices are the source's inside the corners, by giflib.
void expect_cut_of_source(const Crop& c, int x0, int y0, int x1, int y1) {
  // A failed ASSERT here leaves only this helper; the calling test carries on with its next
  // statement.
  testing_support::GifFile source, part;
  ASSERT_TRUE(testing_support::read_gif(c.dir.file("PIC.GIF"), &source));
  ASSERT_TRUE(testing_support::read_gif(c.dir.file("PART.GIF"), &part));
  ASSERT_EQ(part.images.size(), 1u);
  const testing_support::GifImage& from = source.images[0];
  const testing_support::GifImage& cut = part.images[0];
  ASSERT_EQ(cut.width, x1 - x0 + 1);
  ASSERT_EQ(cut.height, y1 - y0 + 1);
  for (int y = 0; y < cut.height; ++y)
    for (int x = 0; x < cut.width; ++x)
      ASSERT_EQ(cut.pixels[size_t(y) * cut.width + x],
                from.pixels[size_t(y0 + y) * from.width + x0 + x])
          << x << "," << y;
}

TEST(Crop, ADragHeldOnTheRightAndBottomEdgesScrollsAndSavesMoreThanTheScreen) {
  // Released on the edges, and on the screen's far corner, the rectangle is
  // kept; it reaches the picture's last column and row.
  struct Case {
    const char* name;
    int width, height;
    const char* script;
    int x0, y0, x1, y1;
  };
  // clang-format off
  const Case cases[] = {
      {"released on the edges", 1200, 900,
       "move 100 50\npress\nmove 639 479\nwait 3000\nrelease\nkey End\n", 100, 50, 1199, 899},
      {"the whole picture", 1000, 700,
       "move 0 0\npress\nmove 640 480\nwait 3000\nrelease\nkey End\n", 0, 0, 999, 699},
      {"back inside", 1000, 700,
       "move 10 20\npress\nmove 639 300\nwait 3000\nmove 500 200\nrelease\nkey End\n",
       10, 20, 860, 200},
  };
  // clang-format on
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Crop c;
    c.colours = 256;
    auto r = c.run(t.width, t.height, t.script, ramp);
    ASSERT_EQ(r.status, platform::EXIT_OK) << r.console;
    // The far corner is the pointer's last place plus the final view. On 1000 columns the view
    // stops at 360, so a release at 639 gives 999 and one at 500 gives 860. In the last case the
    // pointer never touches the bottom edge, so its row stays 200.
    EXPECT_EQ(crop_rect.x0, t.x0);
    EXPECT_EQ(crop_rect.y0, t.y0);
    EXPECT_EQ(crop_rect.x1, t.x1);
    EXPECT_EQ(crop_rect.y1, t.y1);
    expect_cut_of_source(c, t.x0, t.y0, t.x1, t.y1);
  }
}

TEST(Crop, ASelectEventSavesTheSameFileAsTheDrag) {
  // The drag by hand (held on the edges in the first two), then a select
  // event of the corners it fixed; `before` leaves the view elsewhere first.
  struct Case {
    int width, height;
    const char* drag;
    const char* before;
  };
  // clang-format off
  const Case cases[] = {
      {1200, 900, "move 100 50\npress\nmove 639 479\nwait 3000\nrelease\n", ""},
      {1000, 700, "move 0 0\npress\nmove 640 480\nwait 3000\nrelease\n", ""},
      {1000, 800, "move 300 200\npress\nmove 307 207\nrelease\n", "move 639 479\nwait 3000\n"},
      {300, 200, "move 10 20\npress\nmove 299 199\nrelease\n", ""},
  };
  // clang-format on
  for (const Case& t : cases) {
    SCOPED_TRACE(t.drag);
    Crop by_hand;
    by_hand.colours = 256;
    ASSERT_EQ(by_hand.run(t.width, t.height, std::string(t.drag) + "key End\n", ramp).status,
              platform::EXIT_OK);
    // This is a reference to the global, not a copy, so the select line has to be built from it
    // before the second run overwrites the corners.
    const CropRect& d = crop_rect;
    std::string select = "select " + std::to_string(d.x0) + " " + std::to_string(d.y0) + " " +
                         std::to_string(d.x1) + " " + std::to_string(d.y1) + "\n";
    Crop selected;
    selected.colours = 256;
    auto r = selected.run(t.width, t.height, t.before + select + "key End\n", ramp);
    ASSERT_EQ(r.status, platform::EXIT_OK) << r.console;
    // Whole files are compared, so the header and palette must agree as well as the pixels. In the
    // third case the view has moved to (360,320), and the selected 8 x 8 square at (300,200) lies
    // entirely off the screen.
    EXPECT_EQ(testing_support::read_file(selected.dir.file("PART.GIF")),
              testing_support::read_file(by_hand.dir.file("PART.GIF")));
  }
}

TEST(Crop, ASelectEventOutsideThePictureEndsTheRunUnsaved) {
  Crop c;
  // The columns run from 0 to 299, so a corner at 300 is just one too far.
  auto r = c.run(300, 200, "select 10 10 300 100\nkey End\n");
  EXPECT_EQ(r.status, platform::EXIT_NOT_SAVED);
  EXPECT_TRUE(has(r, "not wholly inside the picture, 300 x 200 pixels")) << r.console;
  EXPECT_FALSE(testing_support::file_exists(c.dir.file("PART.GIF")));
}

// A select of one pixel is a click: End then has no rectangle to save, and
// the run goes on to it rather than waiting for a selection.
TEST(Crop, ASelectEventOfOnePixelIsAClick) {
  Crop c;
  auto r = c.run(300, 200, "select 50 60 50 60\nkey End\n");
  EXPECT_EQ(r.status, platform::EXIT_NOT_SAVED) << r.console;
  EXPECT_FALSE(has(r, "stopped answering")) << r.console;
  EXPECT_FALSE(testing_support::file_exists(c.dir.file("PART.GIF")));
}

TEST(Crop, ASpaceDragByArrowKeysScrollsAtTheEdgeToo) {
  // Space, Shift+Right past the right edge, three Shift+Down, then the
  // view is given time to reach the picture's end before Space and End.
  std::vector<std::pair<pc::KeyCode, bool>> keys = {{pc::keys::SPACE, false}};
  // A shifted arrow moves the pointer by 8, as the three Downs show: 100 + 3 * 8 = 124. Eighty
  // Rights would cover 640 columns, more than enough to reach the edge from 100.
  for (int i = 0; i < 80; ++i) keys.push_back({pc::keys::RIGHT, true});
  for (int i = 0; i < 3; ++i) keys.push_back({pc::keys::DOWN, true});
  for (int i = 0; i < 400; ++i) keys.push_back({pc::keys::RIGHT, false});  // held on the edge
  keys.push_back({pc::keys::SPACE, false});
  keys.push_back({pc::keys::END, false});
  Typist typist(keys, 8, std::pair{100, 100});
  Crop c;
  auto r =
      c.run(1000, 480, "move 100 100\n", checker, [&] { pc::machine().add_frontend(&typist); });
  EXPECT_EQ(r.status, platform::EXIT_OK) << r.console;
  EXPECT_EQ(crop_rect.x0, 100);
  EXPECT_EQ(crop_rect.y0, 100);
  EXPECT_EQ(crop_rect.x1, 999);
  EXPECT_EQ(crop_rect.y1, 124);
}

TEST(Crop, ADragBackAcrossTheTopLeftCornerKeepsItsAnchorInThePicture) {
  Crop c;
  c.colours = 256;
  auto r = c.run(1000, 800,
                 "move 639 479\nwait 3000\nmove 300 200\npress\nmove 0 0\nwait 3000\n"
                 "release\nkey End\n",
                 ramp);
  ASSERT_EQ(r.status, platform::EXIT_OK) << r.console;
  EXPECT_EQ(crop_rect.x0, 0);
  EXPECT_EQ(crop_rect.y0, 0);
  // The first move leaves the view at (360,320), so the press at (300,200) anchors the drag at
  // (660,520). The drag then scrolls the view back to the origin, and the anchor must end up as
  // the far corner.
  EXPECT_EQ(crop_rect.x1, 300 + 360);
  EXPECT_EQ(crop_rect.y1, 200 + 320);
  expect_cut_of_source(c, 0, 0, 660, 520);
}

TEST(Crop, TheBandIsDrawnAgainAfterAScrollStepClippedToTheScreen) {
  // Held on the right edge until the view stops: at 64 on 701 columns (the
  // left edge at 100 - 64), at 360 on 1000 (the left edge off the screen).
  struct Case {
    int width;
    int left, right;  // screen columns; left -1: not on the screen
  };
  // On 701 columns the right side is at 700 - 64 = 636: the band stops at the picture's last
  // column although the pointer stands at 639. On 1000 columns the left side would be at 100 -
  // 360, so only the horizontal lines reach column 0.
  for (Case t : {Case{701, 36, 636}, Case{1000, -1, 639}}) {
    SCOPED_TRACE(t.width);
    Crop c;
    std::string shot = c.dir.file("band.png");
    auto r =
        c.run(t.width, 480,
              "move 100 100\npress\nmove 639 300\nwait 3000\nshot " + shot + "\nrelease\nkey Esc\n",
              black);
    ASSERT_EQ(r.status, platform::EXIT_OK);
    pc::Frame f;
    ASSERT_TRUE(host::read_png(shot, &f));
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        int from = std::max(t.left, 0);
        bool outline = ((y == 100 || y == 300) && x >= from && x <= t.right) ||
                       ((x == t.left || x == t.right) && y >= 100 && y <= 300);
        if (x >= 639 && y >= 300 && y < 316) continue;  // the pointer
        ASSERT_EQ(f.at(x, y), outline ? 1 : 0) << x << "," << y;
      }
    }
  }
}

TEST(Crop, ARectangleReleasedOnAnEdgeIsWipedOnlyAfterThePointerLeavesIt) {
  Crop c;
  // Both runs release on the bottom row of a picture with room left to scroll. Resting there after
  // the release must not scroll, so End still saves; going to row 300 and coming back arms the
  // edge again, and the next step wipes the rectangle.
  auto kept = c.run(1000, 800, "move 100 100\npress\nmove 300 479\nrelease\nwait 500\nkey End\n");
  EXPECT_EQ(kept.status, platform::EXIT_OK);
  Crop again;
  auto wiped =
      again.run(1000, 800,
                "move 100 100\npress\nmove 300 479\nrelease\nmove 300 300\nmove 300 479\nwait 500\n"
                "key End\n");
  EXPECT_EQ(wiped.status, platform::EXIT_NOT_SAVED);
}

TEST(Crop, EscDuringADragEndsTheLoopWhenTheDragIsOver) {
  Crop c;
  auto r = c.run(300, 200, "move 10 10\npress\nmove 50 50\nkey Esc\nmove 80 90\nrelease\n");
  EXPECT_EQ(r.status, platform::EXIT_OK);
  // The far corner comes from the move after Esc, which shows that the key did not cut the drag
  // short.
  EXPECT_EQ(crop_rect.x1, 80);
  EXPECT_EQ(crop_rect.y1, 90);
  EXPECT_TRUE(has(r, "Aborting PART.GIF"));
}

std::vector<uint8_t> modes_seen;
pc::Handler real_mouse = nullptr;
// Notes the BIOS mode byte at each mouse status call, then passes the call on to the real handler,
// without which the program would get no answer from its mouse.
void watch_mode(pc::Regs& r) {
  if (r.ax == pc::mousefn::STATUS) modes_seen.push_back(pc::peek(pc::BIOS_VIDEO_MODE));
  real_mouse(r);
}

TEST(Crop, OnAHerculesCardTheModeByteReadsSixWhileTheMouseIsInUse) {
  Crop c;
  c.adapter = pc::AdapterKind::hercules;
  auto r = c.run(300, 200, "move 10 10\nkey Esc\n", checker, [] {
    // The real vector must be saved before it is replaced, since watch_mode calls it on every
    // interrupt.
    real_mouse = pc::get_vector(pc::INT_MOUSE);
    pc::set_vector(pc::INT_MOUSE, watch_mode);
  });
  EXPECT_EQ(r.status, platform::EXIT_OK);
  // Without this check the loop below would pass even if the watcher had never been called.
  ASSERT_FALSE(modes_seen.empty());
  for (uint8_t m : modes_seen) EXPECT_EQ(m, 0x06);
}

TEST(Crop, AShotDuringADragShowsTheOutlineAndNoPointerMarks) {
  Crop c;
  std::string during = c.dir.file("during.png"), after = c.dir.file("after.png");
  auto r = c.run(640, 480,
                 "move 100 100\npress\nmove 200 150\nshot " + during +
                     "\nmove 300 200\nrelease\nmove 400 400\nshot " + after + "\nkey Esc\n",
                 black);
  EXPECT_EQ(r.status, platform::EXIT_OK);
  struct Check {
    std::string file;
    int x1, y1, pointer_x, pointer_y;
  };
  // The second shot is taken after the drag has grown and ended, so any remains of the smaller
  // outline at column 200 or row 150 would fail there, as would remains of the pointer along its
  // way.
  for (const Check& k : {Check{during, 200, 150, 200, 150}, Check{after, 300, 200, 400, 400}}) {
    SCOPED_TRACE(k.file);
    pc::Frame f;
    ASSERT_TRUE(host::read_png(k.file, &f));
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        bool outline = ((y == 100 || y == k.y1) && x >= 100 && x <= k.x1) ||
                       ((x == 100 || x == k.x1) && y >= 100 && y <= k.y1);
        // The pointer may cover 12 x 16 pixels right of and below its position. During the drag
        // that block starts on the rectangle's far corner, so that corner pixel is left unchecked
        // in the first shot.
        bool under_pointer =
            x >= k.pointer_x && x < k.pointer_x + 12 && y >= k.pointer_y && y < k.pointer_y + 16;
        if (under_pointer) continue;
        ASSERT_EQ(f.at(x, y), outline ? 1 : 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
