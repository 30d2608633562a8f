/*
 * Writes and reads GIF files through giflib, as the peer in the benchmarks and as the maker of
 * their input files. Encoding feeds rows to the library in file order and returns the finished
 * file's size; decoding loads the file whole and returns a checksum of the first image, so the two
 * results are not comparable.
 */
#include "bench/giflib_peer.h"

#include <gif_lib.h>

#include <vector>

namespace bench {

namespace {

// The four passes of an interlaced GIF: first row and step.
constexpr int PASSES = 4;
constexpr int PASS_START[PASSES] = {0, 4, 2, 1};
constexpr int PASS_STEP[PASSES] = {8, 8, 4, 2};

// Picture rows in the order the file stores them. Interlaced with height 10 gives 0 8, 4, 2 6, 1 3
// 5 7 9; a pass that starts beyond the height adds nothing.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  for (int pass = 0; pass < PASSES; ++pass)
    for (int y = PASS_START[pass]; y < height; y += PASS_STEP[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

long giflib_encode(const std::string& path, const Picture& picture, bool interlaced) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return -1;
  // 4 bits a pixel give 16 entries, so the palette must hold at least 48 bytes.
  int entries = 1 << picture.bits_per_pixel;
  std::vector<GifColorType> colours(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    colours[size_t(i)] = {picture.palette[size_t(i) * 3], picture.palette[size_t(i) * 3 + 1],
                          picture.palette[size_t(i) * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(entries, colours.data());
  bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, picture.bits_per_pixel, 0,
                                     map) == GIF_OK;
  ok = ok &&
       EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, interlaced, nullptr) == GIF_OK;
  // EGifPutLine masks the line in place; the values are in range already,
  // but it takes no const pointer.
  auto* pixels = const_cast<uint8_t*>(picture.pixels.data());
  // giflib writes lines as they come and does not reorder them for an interlaced image.
  for (int y : row_order(picture.height, interlaced)) {
    if (!ok) break;
    ok = EGifPutLine(gif, pixels + size_t(y) * size_t(picture.width), picture.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Closing comes first in the condition so that the handle is released even after an earlier
  // failure. It also writes the file's end, so the size is measured only afterwards.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return -1;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

long giflib_decode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  long sum = -1;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    int width = image.ImageDesc.Width;
    sum = 0;
    for (int y = 0; y < image.ImageDesc.Height; ++y)
      sum += image.RasterBits[size_t(y) * size_t(width) + size_t(width) - 1];
  }
  DGifCloseFile(gif, &error);
  return sum;
}

}  // namespace bench
