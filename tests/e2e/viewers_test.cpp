// A saved fragment as other readers see it: a browser, Pillow and giflib
// each show exactly the fragment, at its own size, from its first pixel,
// transparent where the source was and only there.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "e2e/giflib_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

uint8_t pattern(int x, int y) {
  return static_cast<uint8_t>((x * 7 + y * 3) % 16);
}

// The 16 greys giflib_files writes: index i is 17 i.
int grey(int x, int y) {
  return pattern(x, y) * 17;
}

// 231 x 181 cut at (150, 150) out of a 640 x 480 picture.
constexpr int X0 = 150, Y0 = 150, WIDTH = 231, HEIGHT = 181;

// The source's transparent index, or -1 for an opaque source. None of the
// fragment's corners has index 5.
constexpr int OPAQUE = -1;
constexpr int CORNERS_NOT = 5;

// The first pixel of the fragment's top row with that index.
int first_of(int index) {
  int x = 0;
  while (pattern(X0 + x, Y0) != index) ++x;
  return x;
}

class Viewers : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == OPAQUE)
      testing_support::write_gif(dir_.file("PIC.GIF"), 640, 480, 16, false, pattern);
    else
      testing_support::write_gif_images(dir_.file("PIC.GIF"), 640, 480, 16, {GetParam()}, pattern);
    std::ofstream(dir_.file("script"))
        << "move " << X0 << " " << Y0 << "\npress\nmove " << X0 + WIDTH - 1 << " "
        << Y0 + HEIGHT - 1 << "\nrelease\nkey End\n";
    auto run = testing_support::run_snipora({"pic", "part"},
                                            {{"SNIPORA_INPUT", dir_.file("script")}}, dir_.path());
    ASSERT_EQ(run.status, 0) << run.console;
    part_ = dir_.file("part.gif");
  }

  // A shell command's output; fails the test when it fails.
  std::string shell(const std::string& command) {
    int status = -1;
    std::string out = testing_support::run_shell(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
  }

  TempDir dir_;
  std::string part_;
};

TEST_P(Viewers, GiflibReadsTheFragmentAloneOnItsScreen) {
  auto bytes = testing_support::read_file(part_);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6),
            GetParam() == OPAQUE ? "GIF87a" : "GIF89a");
  testing_support::GifFile gif;
  ASSERT_TRUE(testing_support::read_gif(part_, &gif));
  EXPECT_EQ(gif.screen_width, WIDTH);
  EXPECT_EQ(gif.screen_height, HEIGHT);
  ASSERT_EQ(gif.images.size(), 1u);
  const auto& image = gif.images[0];
  EXPECT_EQ(image.left, 0);
  EXPECT_EQ(image.top, 0);
  EXPECT_EQ(image.transparent, GetParam());
  ASSERT_EQ(image.width, WIDTH);
  ASSERT_EQ(image.height, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      ASSERT_EQ(image.pixels[size_t(y) * WIDTH + x], pattern(X0 + x, Y0 + y)) << x << "," << y;
}

TEST_P(Viewers, PillowOpensTheFragmentAtItsSizeWithItsIndices) {
  int status = -1;
  testing_support::run_shell("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &status);
  if (status != 0)
    GTEST_SKIP() << "Pillow (Debian's python3-pil) is not installed; ./test.sh installs it";
  std::string out = shell(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "im = Image.open(sys.argv[1]); "
      "print(im.size[0], im.size[1], im.mode, im.info.get('transparency', -1), "
      "im.tobytes().hex())\" '" +
      part_ + "' 2>&1");
  std::istringstream in(out);
  int width = 0, height = 0, transparency = 0;
  std::string mode, hex;
  in >> width >> height >> mode >> transparency >> hex;
  ASSERT_EQ(width, WIDTH) << out.substr(0, 200);
  EXPECT_EQ(transparency, GetParam());
  ASSERT_EQ(height, HEIGHT);
  ASSERT_EQ(mode, "P");
  ASSERT_EQ(hex.size(), size_t(2 * WIDTH * HEIGHT));
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      ASSERT_EQ(std::stoi(hex.substr(2 * (size_t(y) * WIDTH + x), 2), nullptr, 16),
                pattern(X0 + x, Y0 + y))
          << x << "," << y;
}

// The page draws the picture onto a transparent canvas of the size the
// browser gives it and writes that size, the colour of each corner and of
// the pixel at `probe` into itself.
constexpr const char* PAGE = R"(
const img = new Image();
img.onload = () => {
  const w = img.naturalWidth, h = img.naturalHeight;
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data).join(',');
  document.body.textContent =
      'shown ' + w + 'x' + h + ' ' + [at(0, 0), at(w - 1, 0), at(0, h - 1), at(w - 1, h - 1),
                                      at(probe[0], probe[1])].join(' ') + ' end';
};
img.onerror = () => { document.body.textContent = 'shown not at all end'; };
img.src = 'data:image/gif;base64,)";

TEST_P(Viewers, ChromiumShowsTheFragmentAtItsSizeFromItsFirstPixel) {
  if (!testing_support::on_path("chromium"))
    GTEST_SKIP() << "Chromium (Debian's chromium) is not installed; ./test.sh installs it";
  // A data: picture keeps the canvas readable on a file:// page.
  std::string base64 = shell("base64 -w0 '" + part_ + "'");
  // The first pixel of index 5: transparent in a transparent fragment.
  const int probe = first_of(CORNERS_NOT);
  std::ofstream(dir_.file("page.html")) << "<!doctype html><body><script>\nconst probe = [" << probe
                                        << ", 0];" << PAGE << base64 << "';\n</script></body>\n";
  std::string out = shell(
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      dir_.file("profile") + "' --virtual-time-budget=5000 --dump-dom 'file://" +
      dir_.file("page.html") + "' 2>/dev/null");
  size_t at = out.find("shown ");
  ASSERT_NE(at, std::string::npos) << out;
  std::string shown = out.substr(at, out.find(" end", at) - at);
  auto rgba = [](int x, int y) {
    std::string g = std::to_string(grey(X0 + x, Y0 + y));
    return g + "," + g + "," + g + ",255";
  };
  // A canvas's transparent pixel reads as 0, 0, 0, 0.
  const std::string at_probe = GetParam() == OPAQUE ? rgba(probe, 0) : "0,0,0,0";
  EXPECT_EQ(shown, "shown " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + " " +
                       rgba(0, 0) + " " + rgba(WIDTH - 1, 0) + " " + rgba(0, HEIGHT - 1) + " " +
                       rgba(WIDTH - 1, HEIGHT - 1) + " " + at_probe);
}

INSTANTIATE_TEST_SUITE_P(Sources, Viewers, testing::Values(OPAQUE, CORNERS_NOT),
                         [](const auto& info) {
                           return info.param == OPAQUE ? std::string("Opaque")
                                                       : "Transparent" + std::to_string(info.param);
                         });

}  // namespace
