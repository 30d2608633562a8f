#include "host/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace host {

namespace {
// libpng reports an error by longjmp back here: what the jump would skip
// (the row, the file) belongs to the caller, so no destructor is jumped over.
bool encode(png_structp png, png_infop info, FILE* f, const pc::Frame& frame, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) row[x] = frame.at(x, y) ? 255 : 0;
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

bool write_png(const pc::Frame& frame, const std::string& path) {
  if (frame.width == 0 || frame.height == 0) return false;
  // A file is written beside itself and moved onto its name whole: a failure
  // leaves no partial picture, and an earlier one as it was. A pipe or a
  // device is written as it is.
  struct stat st {};
  bool in_place = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  std::string target = in_place ? path : path + ".partial-" + std::to_string(::getpid());
  FILE* f = std::fopen(target.c_str(), "wb");
  if (!f) return false;
  std::vector<png_byte> row(frame.width);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = info && encode(png, info, f, frame, row.data());
  png_destroy_write_struct(&png, &info);
  written = std::fclose(f) == 0 && written;
  if (in_place) return written;
  if (written && std::rename(target.c_str(), path.c_str()) == 0) return true;
  std::remove(target.c_str());
  return false;
}

bool read_png(const std::string& path, pc::Frame* frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return false;
  frame->width = static_cast<uint16_t>(image.width);
  frame->height = static_cast<uint16_t>(image.height);
  frame->pixels.resize(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) frame->pixels[i] = grey[i] >= 128;
  return true;
}

}  // namespace host
