/*
 * Writes grey-scale GIFs through giflib and reads GIF files back into plain structs. Both public
 * writers go through one routine, which puts out the screen descriptor first and then, for each
 * entry of the transparency list, an optional control extension, the image descriptor and its
 * rows. That is the order a GIF stream needs, since an extension applies to the image after it.
 * The reader loads the whole file at once and copies what it needs before it closes giflib's
 * handle, so the result outlives that handle.
 */
#include "e2e/giflib_files.h"

#include <gif_lib.h>

namespace testing_support {

namespace {

void write_images(const std::string& path, int width, int height, int colours, bool interlaced,
                  const std::vector<int>& transparent, uint8_t (*f)(int x, int y)) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return;
  // The signature goes out with the screen descriptor, so GIF89a has to be chosen before that
  // call.
  for (int index : transparent)
    if (index >= 0) EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colors(colours);
  for (int i = 0; i < colours; ++i) {
    // Spreads the greys evenly: 4 colours give 0, 85, 170 and 255. A single colour would divide by
    // zero, so it is black.
    int v = colours > 1 ? i * 255 / (colours - 1) : 0;
    colors[i] = {static_cast<GifByteType>(v), static_cast<GifByteType>(v),
                 static_cast<GifByteType>(v)};
  }
  ColorMapObject* map = GifMakeMapObject(colours, colors.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  for (int index : transparent) {
    if (index >= 0) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, index};
      GifByteType extension[4];
      EGifGCBToExtension(&gcb, extension);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    std::vector<GifPixelType> row(width);
    auto put_row = [&](int y) {
      for (int x = 0; x < width; ++x) row[x] = f(x, y);
      EGifPutLine(gif, row.data(), width);
    };
    if (interlaced) {
      // giflib writes rows in the order given, so the four passes are made here: for height 10,
      // rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) put_row(y);
    } else {
      for (int y = 0; y < height; ++y) put_row(y);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
}

}  // namespace

void write_gif(const std::string& path, int width, int height, int colours, bool interlaced,
               uint8_t (*f)(int x, int y)) {
  // One entry of -1 gives one image without a control extension.
  write_images(path, width, height, colours, interlaced, {-1}, f);
}

void write_gif_images(const std::string& path, int width, int height, int colours,
                      const std::vector<int>& transparent, uint8_t (*f)(int x, int y)) {
  write_images(path, width, height, colours, false, transparent, f);
}

bool read_gif(const std::string& path, GifFile* out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out->screen_width = gif->SWidth;
  out->screen_height = gif->SHeight;
  out->background = gif->SBackGroundColor;
  auto palette_of = [](const ColorMapObject* map) {
    std::vector<uint8_t> p;
    if (map)
      for (int i = 0; i < map->ColorCount; ++i)
        p.insert(p.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return p;
  };
  out->global_palette = palette_of(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    GifImage image;
    image.left = s.ImageDesc.Left;
    image.top = s.ImageDesc.Top;
    image.width = s.ImageDesc.Width;
    image.height = s.ImageDesc.Height;
    image.interlaced = s.ImageDesc.Interlace;
    GraphicsControlBlock gcb;
    // Without a control extension the call fails and the field keeps its -1.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) image.transparent = gcb.TransparentColor;
    image.pixels.assign(s.RasterBits, s.RasterBits + size_t(image.width) * image.height);
    // An image's own colour table takes the place of the global one.
    image.palette = s.ImageDesc.ColorMap ? palette_of(s.ImageDesc.ColorMap) : out->global_palette;
    out->images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &error);
  return true;
}

}  // namespace testing_support
