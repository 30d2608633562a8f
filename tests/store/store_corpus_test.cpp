// Pictures read into the store come back row for row as giflib decodes them.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/startup.h"
#include "gifread/gifread.h"
#include "store/store.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Gives giflib's own decoding of the first image as the reference to compare with. DGifSlurp puts
// interlaced rows back in display order, one byte a pixel. The pixels are copied out because
// DGifCloseFile frees RasterBits.
Decoded giflib_first_image(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  Decoded d;
  if (!gif) return d;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const SavedImage& image = gif->SavedImages[0];
  d.width = image.ImageDesc.Width;
  d.height = image.ImageDesc.Height;
  d.pixels.assign(image.RasterBits, image.RasterBits + size_t(d.width) * d.height);
  DGifCloseFile(gif, &error);
  return d;
}

// Shared at file scope because the image-done handler takes no arguments: read_into_store fills
// `expected`, and compare_rows leaves its findings in the other three.
Decoded expected;
int mismatched_rows = 0;
bool compared = false;
bool in_ems = false;

// Runs inside gif_read as the image-done handler, while the store still holds the picture.
void compare_rows() {
  compared = true;
  in_ems = image_store.ems_handle != -1;
  EXPECT_EQ(gif_image.width, expected.width);
  EXPECT_EQ(gif_image.height, expected.height);
  std::vector<uint8_t> row(gif_image.width);
  for (uint16_t y = 0; y < gif_image.height; ++y) {
    // Each row is copied out before the next store_get_line, which may map another EMS page over
    // the same address.
    pc::read_block(store_get_line(y), row.data(), row.size());
    if (std::memcmp(row.data(), &expected.pixels[size_t(y) * expected.width], row.size()) != 0)
      ++mismatched_rows;
  }
}

// The reference is decoded first, since compare_rows needs it before gif_read returns. The
// handlers are set after TestMachine is built, because its constructor resets the program's
// modules.
void read_into_store(const std::string& folder, const std::string& file, uint32_t conv_kb) {
  expected = giflib_first_image(folder + "/" + file);
  pc::Config c = testing_support::test_config();
  c.drive_c = folder;
  c.conv_kb = conv_kb;
  TestMachine tm(c);
  gif_set_line_handler(store_put_line);
  gif_set_palette_handler(store_set_palette);
  gif_set_image_start_handler(store_begin_image);
  gif_set_error_handler(fatal_read_error);
  gif_set_image_done_handler(compare_rows);
  std::strcpy(source_name, file.c_str());
  EXPECT_EQ(gif_read(file.c_str()), GIF_READ_OK);
  EXPECT_TRUE(compared);
  EXPECT_EQ(mismatched_rows, 0);
}

TEST(StoreCorpus, APictureLargerThanConventionalMemoryLivesInEmsPages) {
  read_into_store(SNIPORA_SOURCE_DIR "/samples", "sample.gif", 560);
  EXPECT_TRUE(in_ems);
}

TEST(StoreCorpus, InterlacedRowsLandInPlaceInEms) {
  read_into_store(SNIPORA_PICTURES, "gif89a-interlaced-7bpp-360x240-sample-crop.gif", 64);
  EXPECT_TRUE(in_ems);
}

// Same picture as the test before, with only conventional memory raised from 64 to 560 KB, so the
// store's choice is all that differs.
TEST(StoreCorpus, InterlacedRowsLandInPlaceInConventionalMemory) {
  read_into_store(SNIPORA_PICTURES, "gif89a-interlaced-7bpp-360x240-sample-crop.gif", 560);
  EXPECT_FALSE(in_ems);
}

}  // namespace
