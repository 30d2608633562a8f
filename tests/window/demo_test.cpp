// The sample pictures and the demo: the samples are what the tool makes, the
// demo's script saves the fragment it promises, and demo.sh without a
// desktop or a terminal runs that script and says where its results are.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::string SAMPLES = std::string(SNIPORA_SOURCE_DIR) + "/samples";

// pixels holds one colour index a pixel, row by row; palette holds red, green and blue in turn, so
// 256 colours take 768 bytes. The logical screen is kept apart from the image's place on it, so
// that a fragment can be checked for both.
struct Decoded {
  int screen_w = 0, screen_h = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels, palette;
};

// giflib's reading of the first image, an opinion independent of ours.
bool decode(const std::string& path, Decoded* d) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  // DGifSlurp reads the whole file into memory; a file without an image counts as a failure, since
  // SavedImages[0] is read next.
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  if (ok) {
    const SavedImage& im = gif->SavedImages[0];
    // The image's own colour map goes before the global one; with neither, palette stays empty.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    d->screen_w = gif->SWidth;
    d->screen_h = gif->SHeight;
    d->left = im.ImageDesc.Left;
    d->top = im.ImageDesc.Top;
    d->width = im.ImageDesc.Width;
    d->height = im.ImageDesc.Height;
    // The indices are copied because DGifCloseFile frees the raster below.
    d->pixels.assign(im.RasterBits, im.RasterBits + size_t(d->width) * d->height);
    for (int i = 0; map && i < map->ColorCount; ++i)
      d->palette.insert(d->palette.end(),
                        {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// A fragment saved from the sample is the sample's own pixels and palette,
// cut where the console said, alone on a screen of its own size.
void expect_fragment_of_sample(const std::string& path, const std::string& console, int width,
                               int height) {
  Decoded sample, part;
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(decode(SAMPLES + "/sample.gif", &sample));
  ASSERT_TRUE(decode(path, &part)) << path;
  testing_support::Corners at;
  ASSERT_TRUE(testing_support::saved_corners(console, &at)) << console;
  // Both corners belong to the fragment, so columns 400 to 599 are 599 - 400 + 1 = 200 wide.
  EXPECT_EQ(at.x1 - at.x0 + 1, width);
  EXPECT_EQ(at.y1 - at.y0 + 1, height);
  EXPECT_GT(at.x0, 360) << "scrolled right";
  EXPECT_GT(at.y0, 200) << "scrolled down";
  EXPECT_EQ(part.screen_w, width);
  EXPECT_EQ(part.screen_h, height);
  EXPECT_EQ(part.left, 0);
  EXPECT_EQ(part.top, 0);
  // These stop the helper where a plain EXPECT would let the loop below index past the end of a
  // vector.
  ASSERT_EQ(part.width, width);
  ASSERT_EQ(part.height, height);
  EXPECT_EQ(part.palette, sample.palette);
  ASSERT_LE(at.x0 + width, sample.width);
  ASSERT_LE(at.y0 + height, sample.height);
  // Indices can be compared as they are because the palettes were compared above. With the corner
  // at (400, 300) in the 1024-wide sample, the fragment's first pixel is set against index 300 *
  // 1024 + 400 = 307600.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(part.pixels[size_t(y) * width + x],
                sample.pixels[size_t(at.y0 + y) * sample.width + at.x0 + x])
          << x << "," << y;
}

TEST(Samples, AreWhatTheToolMakes) {
  TempDir dir;
  int status = -1;
  std::string out =
      testing_support::run_shell(std::string(MAKE_SAMPLE) + " " + dir.path() + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  struct Expected {
    const char* name;
    int width, height, colours;
  };
  for (const Expected& e :
       {Expected{"sample.gif", 1024, 768, 256}, Expected{"small.gif", 320, 200, 16}}) {
    // What is compared is the decoded palette and pixels, not the file's bytes, so a different
    // compression of the same picture passes.
    Decoded made, shipped;
    ASSERT_TRUE(decode(dir.file(e.name), &made)) << e.name;
    ASSERT_TRUE(decode(SAMPLES + "/" + e.name, &shipped)) << e.name;
    EXPECT_EQ(shipped.width, e.width) << e.name;
    EXPECT_EQ(shipped.height, e.height) << e.name;
    EXPECT_EQ(shipped.palette.size(), size_t(3 * e.colours)) << e.name;
    EXPECT_EQ(made.palette, shipped.palette) << e.name << ": run tools/make_sample samples";
    EXPECT_EQ(made.pixels, shipped.pixels) << e.name << ": run tools/make_sample samples";
  }
}

TEST(Demo, ItsScriptScrollsBothWaysAndSavesTheFragmentItPromises) {
  TempDir dir;
  // The sample is copied into the folder the run is given, where the fragment and the screenshots
  // are looked for afterwards.
  std::filesystem::copy_file(SAMPLES + "/sample.gif", dir.file("SAMPLE.GIF"));
  auto run = testing_support::run_snipora({"sample", "fragment"},
                                          {{"SNIPORA_INPUT", SAMPLES + "/demo.txt"}}, dir.path());
  ASSERT_EQ(run.status, 0) << run.console;
  // 200 x 180, from a view scrolled away from the top-left corner.
  expect_fragment_of_sample(dir.file("fragment.gif"), run.console, 200, 180);
  for (const char* shot : {"demo-1-start.png", "demo-2-scrolled.png", "demo-3-selected.png"})
    EXPECT_TRUE(testing_support::file_exists(dir.file(shot))) << shot;
}

TEST(Demo, WithNeitherDesktopNorTerminalRunsTheScriptAndSaysWhereItsResultsAre) {
  TempDir dir;
  int status = -1;
  // env -u takes away the variables that name a desktop, /dev/null as input is no terminal, and
  // 2>&1 brings stderr into out, which later serves as the console text for the corners.
  std::string out = testing_support::run_shell(
      "cd '" + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SNIPORA_DISPLAY " +
          "SNIPORA_CONSOLE=stderr bash '" + SAMPLES + "/demo.sh' '" +
          testing_support::snipora_binary() + "' </dev/null 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  std::string results = dir.path() + "/snipora-demo";
  EXPECT_NE(out.find(results + "/FRAGMENT.GIF"), std::string::npos) << out;
  EXPECT_NE(out.find(results + "/demo-3-selected.png"), std::string::npos) << out;
  expect_fragment_of_sample(results + "/FRAGMENT.GIF", out, 200, 180);
  EXPECT_FALSE(testing_support::file_exists(SAMPLES + "/FRAGMENT.GIF")) << "never into samples/";
}

}  // namespace
