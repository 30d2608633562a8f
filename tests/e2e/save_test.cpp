// Whole runs that save a fragment, checked against giflib's decoding of the
// source; and every way a save can fail, with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "control/crop.h"
#include "e2e/giflib_files.h"
#include "e2e/scripted_run.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "platform/runtime.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace {

using testing_support::GifFile;
using testing_support::TempDir;

// Crops pictures in whole runs and compares the saved GIF with the source, index by index, then
// checks the ways a run can end without a good file. script_for writes the input and reports the
// rectangle it selects, and expect_fragment checks the result against that rectangle. Some tests
// call run_snipora with environment variables; others call run_scripted with a pc::Config and may
// replace interrupt handlers in its last argument. Those handlers share counters at namespace
// scope, which a test must set before each run. replay rebuilds the text screen from the console
// output for the last test.
struct Screen {
  const char* adapter;
  int width, height;
};
// The first entry also stands for the screen of runs that name no adapter, so it has to stay the
// VGA one.
constexpr Screen SCREENS[] = {
    {"vga", 640, 480}, {"ega", 640, 350}, {"cga", 640, 200}, {"hercules", 720, 348}};

// Both corners belong to the rectangle, so its width is x1 - x0 + 1 and its height y1 - y0 + 1.
struct Rect {
  int x0, y0, x1, y1;
};

// A drag and End for the image to save, Esc for the others.
std::string script_for(const GifFile& source, size_t save, const Screen& s, Rect* chosen) {
  std::string script;
  for (size_t i = 0; i < source.images.size(); ++i) {
    // Waits between images, so that the keys for the next one do not follow at once on those for
    // the last.
    if (i > 0) script += "wait 1000\n";
    if (i != save) {
      script += "key Esc\n";
      continue;
    }
    const auto& img = source.images[i];
    // The last column and row that are both in the picture and on the screen, as the view is not
    // scrolled here.
    int x1 = std::min(img.width, s.width) - 1, y1 = std::min(img.height, s.height) - 1;
    // The far corner is at most (100,63), and the near one moves back for small pictures so that 9
    // x 9 pixels stay selected, above the 8 x 8 minimum. The 90 x 112 picture on VGA gives
    // (3,2)-(89,63). An image under 9 pixels on a side would give a negative corner.
    Rect r{std::min(3, x1 - 8), std::min(2, y1 - 8), std::min(x1, 3 + 97), std::min(y1, 2 + 61)};
    *chosen = r;
    // Drags from the bottom right to the top left, so the program has to put the corners in order
    // itself.
    script += "move " + std::to_string(r.x1) + " " + std::to_string(r.y1) + "\npress\n";
    script += "move " + std::to_string(r.x0) + " " + std::to_string(r.y0) + "\nrelease\nkey End\n";
  }
  return script;
}

void expect_fragment(const std::string& saved, const GifFile& source, size_t image, const Rect& r) {
  GifFile out;
  // A failing ASSERT in this function returns from here and not from the calling test, which goes
  // on to its next case.
  ASSERT_TRUE(testing_support::read_gif(saved, &out));
  const auto& src = source.images[image];
  int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
  EXPECT_EQ(out.screen_width, w);
  EXPECT_EQ(out.screen_height, h);
  ASSERT_EQ(out.images.size(), 1u);
  const auto& frag = out.images[0];
  // Where it was cut is the console's to say; the image fills its screen.
  EXPECT_EQ(frag.left, 0);
  EXPECT_EQ(frag.top, 0);
  ASSERT_EQ(frag.width, w);
  ASSERT_EQ(frag.height, h);
  // Holds for interlaced sources as well: their fragments are written row after row.
  EXPECT_FALSE(frag.interlaced);
  // The index is carried over unchanged, as the pixels keep their numbers.
  EXPECT_EQ(frag.transparent, src.transparent);
  // A source without a colour table has nothing to compare with.
  if (!src.palette.empty()) {
    EXPECT_EQ(frag.palette, src.palette);
  }
  // Compares colour indices, not colours. Fragment pixel (0,0) of a cut at (3,2) in a 90-wide
  // source is source index 2 * 90 + 3 = 183.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(frag.pixels[size_t(y) * w + x], src.pixels[size_t(r.y0 + y) * src.width + r.x0 + x])
          << "at " << x << "," << y;
}

constexpr const char* PICTURES = SNIPORA_PICTURES;
constexpr const char* SAMPLES = SNIPORA_SOURCE_DIR "/samples";
constexpr const char* CORPUS = SNIPORA_CORPUS;  // tried when it is there

struct PictureCase {
  const char* folder;
  const char* file;
  size_t save;  // which image
};
const PictureCase PICTURE_CASES[] = {
    {PICTURES, "gif89a-1bpp-32x32-pjw.gif", 0},
    {SAMPLES, "sample.gif", 0},
    {PICTURES, "gif89a-8bpp-90x112-hat.gif", 0},
    {PICTURES, "gif89a-interlaced-7bpp-360x240-sample-crop.gif", 0},
    {PICTURES, "gif89a-anim-4frames-local-then-global-64x48.gif", 0},
    {PICTURES, "gif89a-anim-4frames-local-then-global-64x48.gif", 3},
    {CORPUS, "gif89a-2bpp-205x249-face-comment.gif", 0},
    {CORPUS, "gif87a-4bpp-807x606-test-colors.gif", 0},
    {CORPUS, "gif89a-interlaced-8bpp-540x330.gif", 0},
    {CORPUS, "gif87a-frame-beyond-screen-100x100.gif", 1},
};

TEST(Save, PicturesOnEveryAdapterGiveTheSourcesIndices) {
  int not_tried = 0;
  for (const PictureCase& c : PICTURE_CASES) {
    // This compares pointers, not text. It works because the rows are built from the CORPUS
    // constant itself; a row with its folder spelled out would not match.
    if (c.folder == CORPUS && !std::filesystem::is_directory(CORPUS)) {
      ++not_tried;
      continue;
    }
    GifFile source;
    std::string path = std::string(c.folder) + "/" + c.file;
    ASSERT_TRUE(testing_support::read_gif(path, &source)) << c.file;
    for (const Screen& s : SCREENS) {
      SCOPED_TRACE(std::string(c.file) + " on " + s.adapter);
      TempDir dir;
      std::filesystem::copy_file(path, dir.file("PIC.GIF"));
      Rect r{};
      std::string script = script_for(source, c.save, s, &r);
      std::ofstream(dir.file("script")) << script;
      auto run = testing_support::run_snipora(
          {"pic", "part"}, {{"SNIPORA_ADAPTER", s.adapter}, {"SNIPORA_INPUT", dir.file("script")}},
          dir.path());
      EXPECT_EQ(run.status, 0) << run.console;
      expect_fragment(dir.file("part.gif"), source, c.save, r);
    }
  }
  // Reported at the end, so that the pictures at hand are still tested when the corpus is absent.
  if (not_tried)
    GTEST_SKIP() << "no shared corpus at " << CORPUS << ": " << not_tried << " pictures not tried";
}

TEST(Save, APictureBehindA128BytePrefixIsSavedLikeTheBarePicture) {
  TempDir dir;
  std::string path = std::string(PICTURES) + "/gif89a-8bpp-90x112-hat.gif";
  // The file starts with 128 zero bytes and the GIF signature comes after them. What is expected
  // is read from the bare picture.
  std::vector<uint8_t> bytes(128, 0);
  auto gif = testing_support::read_file(path);
  bytes.insert(bytes.end(), gif.begin(), gif.end());
  testing_support::write_file(dir.file("PIC.GIF"), bytes);
  GifFile source;
  ASSERT_TRUE(testing_support::read_gif(path, &source));
  Rect r{};
  std::ofstream(dir.file("script")) << script_for(source, 0, SCREENS[0], &r);
  auto run = testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path());
  EXPECT_EQ(run.status, 0) << run.console;
  expect_fragment(dir.file("part.gif"), source, 0, r);
}

TEST(Save, APictureInEmsPagesIsSavedRightAndItsPagesGiven) {
  struct Case {
    const char* folder;
    const char* file;
    // In picture coordinates: the pointer's position plus the offset of the scrolled view. For the
    // sample the view stops at 1024 - 640 = 384 and 768 - 480 = 288, so the cut begins at
    // (984,688). For the larger one 1165 - 640 is 525, but the view stops at 528, and the cut must
    // end at column 1164.
    Rect fragment;
  };
  // Where the view stops, at the far corner: 384, 288 for the sample; 528,
  // 379 for the larger one, whose spare columns shown past its last one
  // cannot be selected.
  const Case cases[] = {
      {SAMPLES, "sample.gif", Rect{600 + 384, 400 + 288, 1023, 767}},
      {CORPUS, "gif89a-8bpp-1165x859-harvesters-large.gif", Rect{600 + 528, 400 + 379, 1164, 858}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Skipping leaves the test at once, so the corpus row has to come after the sample.
    if (c.folder == CORPUS && !std::filesystem::is_directory(CORPUS))
      GTEST_SKIP() << "no shared corpus at " << CORPUS << ": " << c.file << " not tried";
    TempDir dir;
    std::string path = std::string(c.folder) + "/" + c.file;
    std::filesystem::copy_file(path, dir.file("PIC.GIF"));
    GifFile source;
    ASSERT_TRUE(testing_support::read_gif(path, &source));
    // Scroll to the far corner first, then take a fragment there.
    std::ofstream(dir.file("script"))
        << "move 639 479\nwait 5000\nmove 600 400\npress\nmove 639 479\n"
           "release\nkey End\n";
    // The script rests the pointer in the screen's far corner long enough for the view to scroll
    // as far as it goes; a shorter wait could start the drag at another offset.
    auto run = testing_support::run_snipora({"pic", "part"},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    EXPECT_EQ(run.status, 0) << run.console;
    expect_fragment(dir.file("part.gif"), source, 0, c.fragment);
    EXPECT_EQ(run.console.find("EMS handle"), std::string::npos);
  }
}

// With little conventional memory every image of a file lives in EMS pages,
// under the handle number the image before gave back: its pages must be
// mapped afresh, not taken for the earlier image's still in place.
TEST(Save, LaterImagesInEmsPagesAreSavedRight) {
  const std::string path =
      std::string(PICTURES) + "/gif89a-anim-4frames-local-then-global-64x48.gif";
  GifFile source;
  ASSERT_TRUE(testing_support::read_gif(path, &source));
  // Neither is the first image, so at least one earlier image has been shown and left with Esc
  // before the one that is saved.
  for (size_t save : {1, 3}) {
    SCOPED_TRACE(save);
    TempDir dir;
    std::filesystem::copy_file(path, dir.file("PIC.GIF"));
    Rect r{};
    std::ofstream(dir.file("script")) << script_for(source, save, SCREENS[0], &r);
    auto run = testing_support::run_snipora(
        {"pic", "part"}, {{"SNIPORA_CONV_KB", "4"}, {"SNIPORA_INPUT", dir.file("script")}},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.console;
    expect_fragment(dir.file("part.gif"), source, save, r);
  }
}

// Columns 10 to 16 are 7 pixels, so the first drag is refused although it is 21 rows high; 10 to
// 17 are 8 both ways and just enough.
TEST(Save, TooSmallSelectionsAreRefusedAndEightByEightSaved) {
  struct Case {
    const char* drag;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"move 10 10\npress\nmove 16 30\nrelease\n", platform::EXIT_NOT_SAVED,
       "Invalid destination fragment - aborting"},
      {"move 10 10\npress\nmove 17 17\nrelease\n", platform::EXIT_OK,
       "Saving fragment (10,10)-(17,17) to PART.GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    TempDir dir;
    testing_support::write_gif(dir.file("PIC.GIF"), 64, 64, 16, false,
                               [](int x, int y) { return static_cast<uint8_t>((x + y) & 15); });
    pc::Config cfg = testing_support::test_config();
    cfg.drive_c = dir.path();
    auto run =
        testing_support::run_scripted(cfg, std::string(c.drag) + "key End\n", {"PIC", "PART"});
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos);
    EXPECT_EQ(testing_support::file_exists(dir.file("PART.GIF")), c.status == platform::EXIT_OK);
  }
}

TEST(Save, APictureWithoutColourTableIsSavedWithEightBits) {
  TempDir dir;
  // 16 x 16, no colour table at all: LZW code size 4, pixels 0..15.
  std::vector<uint8_t> gif = {'G', 'I',  'F', '8', '7', 'a', 16, 0, 16, 0, 0x03, 0,
                              0,   0x2C, 0,   0,   0,   0,   16, 0, 16, 0, 0x00, 4};
  // One index throughout, so that a wrong code width or a lost clear would show up as another
  // value.
  std::vector<uint8_t> pixels(256, 5);
  // Raw LZW: a clear, then every pixel as its own 5-bit code with a clear
  // before the table would widen the codes.
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs codes from the low bit up. Fewer than 8 bits are left over between calls, so the
  // accumulator holds 12 at most.
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 5;
    while (bits >= 8) {
      data.push_back(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < 256; ++i) {
    // With code size 4, clear is 16, end is 17 and new table entries start at 18. Eight pixels
    // after a clear add seven entries, up to 24, well short of the 32 at which codes would grow to
    // six bits.
    if (i % 8 == 0) put(16);
    put(pixels[i]);
  }
  put(17);
  // The 256 pixels, 32 clears and the end code make 289 * 5 = 1445 bits, so 5 bits are left for a
  // last byte.
  if (bits) data.push_back(acc & 0xFF);
  // GIF data goes in blocks of at most 255 bytes, each after its length. The 181 bytes here fill
  // one.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), data.begin() + at, data.begin() + at + n);
  }
  // An empty block ends the image data, and 0x3B ends the file.
  gif.insert(gif.end(), {0, 0x3B});
  testing_support::write_file(dir.file("PIC.GIF"), gif);
  pc::Config cfg = testing_support::test_config();
  cfg.drive_c = dir.path();
  auto run = testing_support::run_scripted(cfg, "move 0 0\npress\nmove 15 15\nrelease\nkey End\n",
                                           {"PIC", "PART"});
  EXPECT_EQ(run.status, platform::EXIT_OK) << run.console;
  GifFile out;
  ASSERT_TRUE(testing_support::read_gif(dir.file("PART.GIF"), &out));
  // Three bytes for each of 256 entries: the fragment gets a full table although the source had
  // none and used 4-bit pixels.
  EXPECT_EQ(out.global_palette.size(), 256u * 3);
  EXPECT_EQ(out.images.at(0).pixels, pixels);
}

TEST(Save, AFragmentIsTransparentWhereItsOwnImageWas) {
  struct Case {
    std::vector<int> transparent;  // each image's transparent index, or -1
    size_t save;
  };
  const Case cases[] = {
      {{-1, 7}, 0}, {{-1, 7}, 1}, {{7, -1}, 0},
      {{7, -1}, 1}, {{200}, 0},  // outside the 16-entry table: kept as the source has it
  };
  for (const Case& c : cases) {
    // The fragment must follow the image it was cut from. With {7, -1}, saving image 1 must not
    // pick up the 7 of the image before it.
    int want = c.transparent[c.save];
    SCOPED_TRACE("image " + std::to_string(c.save) + " of " + std::to_string(c.transparent.size()) +
                 ", transparent " + std::to_string(want));
    TempDir dir;
    testing_support::write_gif_images(
        dir.file("PIC.GIF"), 64, 48, 16, c.transparent,
        [](int x, int y) { return static_cast<uint8_t>((x ^ y) & 15); });
    GifFile source;
    ASSERT_TRUE(testing_support::read_gif(dir.file("PIC.GIF"), &source));
    // Makes sure that the generated picture really has the transparency the case is about before
    // the program is judged by it.
    ASSERT_EQ(source.images.at(c.save).transparent, want);
    Rect r{};
    std::string script = script_for(source, c.save, SCREENS[0], &r);
    pc::Config cfg = testing_support::test_config();
    cfg.drive_c = dir.path();
    auto run = testing_support::run_scripted(cfg, script, {"PIC", "PART"});
    EXPECT_EQ(run.status, platform::EXIT_OK) << run.console;
    expect_fragment(dir.file("PART.GIF"), source, c.save, r);
    auto bytes = testing_support::read_file(dir.file("PART.GIF"));
    // Transparency needs an extension that came with GIF89a; without it the older signature is
    // expected.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), want < 0 ? "GIF87a" : "GIF89a");
  }
}

TEST(Save, EscAndEndWithoutRectangleLeaveAnExistingFileAlone) {
  // End with no rectangle counts as not saved, while Esc is a normal end even after a rectangle
  // was drawn.
  const std::pair<const char*, int> cases[] = {
      {"key Esc\n", platform::EXIT_OK},
      {"key End\n", platform::EXIT_NOT_SAVED},
      {"move 5 5\npress\nmove 30 30\nrelease\nkey Esc\n", platform::EXIT_OK}};
  for (auto [script, status] : cases) {
    SCOPED_TRACE(script);
    TempDir dir;
    testing_support::write_gif(dir.file("PIC.GIF"), 64, 64, 2, false,
                               [](int x, int) { return uint8_t(x & 1); });
    // These three bytes must survive, so the program may not create or empty the output before it
    // has something to save.
    testing_support::write_file(dir.file("PART.GIF"), {1, 2, 3});
    pc::Config cfg = testing_support::test_config();
    cfg.drive_c = dir.path();
    auto run = testing_support::run_scripted(cfg, script, {"PIC", "PART"});
    EXPECT_EQ(run.status, status);
    EXPECT_NE(run.console.find("Aborting PART.GIF"), std::string::npos);
    EXPECT_EQ(testing_support::read_file(dir.file("PART.GIF")), (std::vector<uint8_t>{1, 2, 3}));
  }
}

constexpr const char* DRAG_AND_END = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";

// A machine whose drive C: holds a 90 x 112 picture of 256 colours as PIC.GIF.
pc::Config with_hat(const TempDir& dir) {
  std::filesystem::copy_file(std::string(PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("PIC.GIF"));
  pc::Config cfg = testing_support::test_config();
  // The machine knows the folder by its path, so the TempDir must outlive the run.
  cfg.drive_c = dir.path();
  return cfg;
}

struct Fault {
  const char* name;
  const char* dest;
  uint64_t disk_free;
  const char* message;
};

// The header of a 256-colour GIF takes 13 + 768 = 781 bytes. With 800 free it fits and the disk
// fills up in the image, which is error 3; with 100 it fills up in the header, which is error 2.
TEST(Save, FailedWritesAreReportedAndLeaveNoFile) {
  const Fault faults[] = {
      {"a full disk", "PART", 800, "Error 3 creating PART.GIF"},
      {"a full disk in the header", "PART", 100, "Error 2 creating PART.GIF"},
      {"a folder that is not there", "NODIR\\PART", UINT64_MAX, "Error 1 creating NODIR\\PART.GIF"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    pc::Config cfg = with_hat(dir);
    cfg.disk_free = f.disk_free;
    auto run = testing_support::run_scripted(cfg, DRAG_AND_END, {"PIC", f.dest});
    EXPECT_EQ(run.status, platform::EXIT_NOT_SAVED);
    EXPECT_NE(run.console.find(f.message), std::string::npos) << run.console;
    EXPECT_FALSE(testing_support::file_exists(dir.file("PART.GIF")));
  }
}

// Ctrl-Break at a chosen DOS call, the way a key press would come.
pc::Handler real_dos = nullptr;
uint8_t break_on = 0;
// Counts down on matching calls, and the break comes when it reaches 0. Starting from 0 the first
// step gives -1, so such a case raises no break here.
int break_after = 0;
void breaking_dos(pc::Regs& r) {
  bool file = r.bx >= 5;  // not the bar on standard output
  // The countdown stands last, so that calls of other functions or on the standard handles do not
  // use it up. The break is raised before the call is passed on, and that call is still carried
  // out.
  if (r.ah() == break_on && file && --break_after == 0) pc::machine().input.ctrl_break();
  real_dos(r);
}

TEST(Save, CtrlBreak) {
  struct Case {
    const char* when;
    uint8_t function;  // the DOS call after which the break comes; 0: from the script
    int calls;
    int status;
    bool saved;
  };
  const Case cases[] = {
      {"while reading", pc::dosfn::READ, 1, platform::EXIT_ABORTED, false},
      {"while the picture is shown", 0, 0, platform::EXIT_OK, true},
      {"while saving", pc::dosfn::WRITE, 25, platform::EXIT_ABORTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    pc::Config cfg = with_hat(dir);
    // Set anew for each case, since a run uses up the count.
    break_on = c.function;
    break_after = c.calls;
    std::string script = std::string(c.function ? "" : "break\n") + DRAG_AND_END;
    auto run = testing_support::run_scripted(cfg, script, {"PIC", "PART"}, [] {
      // The old handler must be fetched before the new one is installed, or breaking_dos would
      // call itself.
      real_dos = pc::get_vector(pc::INT_DOS);
      pc::set_vector(pc::INT_DOS, breaking_dos);
    });
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output.find("[ Program Aborted ]") != std::string::npos,
              c.status == platform::EXIT_ABORTED);
    EXPECT_EQ(testing_support::file_exists(dir.file("PART.GIF")), c.saved);
  }
}

// A Ctrl-Break that comes this many DOS calls after the fragment's close.
int break_after_close = 0;
// Set by the first close of a file handle in the run, which is taken to be the fragment's; a
// source closed earlier would start the count too soon.
bool fragment_closed = false;
void breaking_after_close(pc::Regs& r) {
  // Tested before the flag is set below, so the close itself is not counted. Every later DOS call
  // is, whatever its function or handle.
  if (fragment_closed && --break_after_close == 0) pc::machine().input.ctrl_break();
  if (r.ah() == pc::dosfn::CLOSE && r.bx >= 5) fragment_closed = true;
  real_dos(r);
}

// Once a fragment is saved and its buffers released, Ctrl-Break aborts the
// reading of the next image again; the saved fragment stays.
TEST(Save, CtrlBreakAbortsTheImageAfterASavedFragment) {
  TempDir dir;
  testing_support::write_gif_images(dir.file("PIC.GIF"), 300, 200, 16, {-1, -1},
                                    [](int x, int y) { return uint8_t((x ^ y) & 15); });
  pc::Config cfg = testing_support::test_config();
  cfg.drive_c = dir.path();
  break_after_close = 10;
  fragment_closed = false;
  // The final Esc would let the run end normally, so the aborted status shows that the break was
  // acted on.
  auto run = testing_support::run_scripted(cfg, std::string(DRAG_AND_END) + "key Esc\n",
                                           {"PIC", "PART"}, [] {
                                             real_dos = pc::get_vector(pc::INT_DOS);
                                             pc::set_vector(pc::INT_DOS, breaking_after_close);
                                           });
  EXPECT_EQ(run.status, platform::EXIT_ABORTED);
  EXPECT_NE(run.output.find("[ Program Aborted ]"), std::string::npos);
  EXPECT_TRUE(testing_support::file_exists(dir.file("PART.GIF")));
}

pc::Handler real_ems = nullptr;
int ems_allocations = 0;
void counting_ems(pc::Regs& r) {
  // Read before the call, because the EMS handler returns its status in AH, over the function
  // number.
  bool allocate = r.ah() == pc::emsfn::ALLOCATE_PAGES;
  real_ems(r);
  if (allocate && r.ah() == pc::emsstatus::OK) ++ems_allocations;
}

// The picture is large enough to be kept in EMS, and the cases leave the program normally, by a
// failed save, and by a break during reading and during saving.
TEST(Save, NoEmsHandleIsLeftOnAnyWayOut) {
  constexpr const char* SAVE = "move 0 0\npress\nmove 99 99\nrelease\nkey End\n";
  struct Case {
    const char* way;
    const char* script;
    uint8_t break_function;  // a Ctrl-Break after this many calls of it, or 0
    int calls;
    uint64_t disk_free;
    int status;
  };
  const Case cases[] = {
      {"Esc", "key Esc\n", 0, 0, UINT64_MAX, platform::EXIT_OK},
      {"a save", SAVE, 0, 0, UINT64_MAX, platform::EXIT_OK},
      {"a full disk", SAVE, 0, 0, 500, platform::EXIT_NOT_SAVED},
      {"Ctrl-Break while reading", "", pc::dosfn::READ, 100, UINT64_MAX, platform::EXIT_ABORTED},
      {"Ctrl-Break while saving", SAVE, pc::dosfn::WRITE, 25, UINT64_MAX, platform::EXIT_ABORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempDir dir;
    std::filesystem::copy_file(std::string(SAMPLES) + "/sample.gif", dir.file("PIC.GIF"));
    pc::Config cfg = testing_support::test_config();
    cfg.drive_c = dir.path();
    cfg.disk_free = c.disk_free;
    break_on = c.break_function;
    break_after = c.calls;
    ems_allocations = 0;
    auto run = testing_support::run_scripted(cfg, c.script, {"PIC", "PART"}, [] {
      real_dos = pc::get_vector(pc::INT_DOS);
      pc::set_vector(pc::INT_DOS, breaking_dos);
      real_ems = pc::get_vector(pc::INT_EMS);
      pc::set_vector(pc::INT_EMS, counting_ems);
    });
    EXPECT_EQ(run.status, c.status) << run.console;
    // Without this a run that used no EMS would pass the next check for nothing.
    EXPECT_EQ(ems_allocations, 1);
    EXPECT_EQ(run.console.find("EMS handle"), std::string::npos) << run.console;
  }
}

// The screen as a person sees it, from what the console was sent.
struct Screenshots {
  std::vector<std::vector<std::string>> at_clear;  // the screen just before each clear
  std::vector<std::string> last;
};

// The byte where column `col` of a UTF-8 line starts (its end when shorter).
size_t column_byte(const std::string& line, size_t col) {
  // Steps over one whole character per column: continuation bytes have the form 10xxxxxx. In a
  // line of blocks, three bytes each, column 2 starts at byte 6.
  size_t byte = 0;
  for (size_t c = 0; c < col && byte < line.size(); ++c) {
    byte += 1;
    while (byte < line.size() && (static_cast<uint8_t>(line[byte]) & 0xC0) == 0x80) ++byte;
  }
  return byte;
}

// Counts the bytes that are not continuation bytes, one for each character.
size_t columns(const std::string& line) {
  size_t n = 0;
  for (char ch : line) n += (static_cast<uint8_t>(ch) & 0xC0) != 0x80;
  return n;
}

// Knows the clear, erase-to-end and cursor sequences, carriage return, line feed and backspace;
// everything else is put on the screen as a character. Lines do not wrap and the screen does not
// scroll.
Screenshots replay(const std::string& s) {
  Screenshots out;
  std::vector<std::string> screen(25, std::string());
  size_t row = 0, col = 0;
  auto put = [&](const std::string& glyph) {
    std::string& line = screen[row];
    // The cursor may stand past the end of the line, so the gap is filled with spaces before the
    // character is placed.
    if (columns(line) < col) line.append(col - columns(line), ' ');
    size_t byte = column_byte(line, col);
    line.replace(byte, column_byte(line, col + 1) - byte, glyph);
    ++col;
  };
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 7, "\x1b[H\x1b[2J") == 0) {
      // Keeps the screen as it was, since text wiped by the clear could not be checked afterwards.
      out.at_clear.push_back(screen);
      screen.assign(25, std::string());
      row = col = 0;
      i += 7;
    } else if (s.compare(i, 3, "\x1b[K") == 0) {
      std::string& line = screen[row];
      size_t byte = column_byte(line, col);
      line.erase(byte);
      i += 3;
    } else if (int r = 0, c = 0, n = 0;
               std::sscanf(s.c_str() + i, "\x1b[%d;%dH%n", &r, &c, &n) == 2 && n > 0) {
      // The sequence counts rows and columns from 1. The sscanf result is 2 as soon as both
      // numbers are read, so n above 0 is what proves that the H was there too; n is also the
      // sequence's length.
      row = static_cast<size_t>(r - 1);
      col = static_cast<size_t>(c - 1);
      i += static_cast<size_t>(n);
    } else if (s[i] == '\r') {
      col = 0;
      ++i;
    } else if (s[i] == '\n') {
      row = std::min<size_t>(row + 1, 24);
      ++i;
    } else if (s[i] == '\b') {
      if (col) --col;
      ++i;
    } else {
      // Takes the continuation bytes along, so that a box character is placed as one column.
      size_t n = 1;
      while (i + n < s.size() && (static_cast<uint8_t>(s[i + n]) & 0xC0) == 0x80) ++n;
      put(s.substr(i, n));
      i += n;
    }
  }
  out.last = screen;
  return out;
}

TEST(Save, TheConsoleShowsEachStepWithItsBar) {
  TempDir dir;
  pc::Config cfg = with_hat(dir);
  cfg.standard_output_is_console = true;  // the bars on the screen, as without redirection
  auto run = testing_support::run_scripted(cfg, DRAG_AND_END, {"PIC", "PART"});
  ASSERT_EQ(run.status, platform::EXIT_OK);
  Screenshots shots = replay(run.console);
  std::string blocks;
  for (int i = 0; i < 20; ++i) blocks += "█";
  // Before graphics: the banner, then the dithering bar where reading's was.
  bool seen_dithering = false;
  // The whole line must match, with nothing left of the reading step that used the same place.
  for (const auto& screen : shots.at_clear)
    for (const std::string& line : screen) seen_dithering |= line == "Dithering PIC.GIF " + blocks;
  EXPECT_TRUE(seen_dithering) << run.console;
  // The corner character takes three bytes in UTF-8.
  EXPECT_EQ(shots.last[1].substr(0, 3), "┌");
  EXPECT_EQ(shots.last[20], "Saving fragment (0,0)-(80,100) to PART.GIF " + blocks);
}

}  // namespace
