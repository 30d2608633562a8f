#include "host/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "pc/dos_staging.h"

namespace host {

namespace {
// libpng reports an error by longjmp back here: what the jump would skip
// (the row, the bytes) belongs to the caller, so no destructor is jumped over.
bool encode(png_structp png, png_infop info, const pc::Frame& frame, png_byte* row,
            std::vector<png_byte>* bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  auto append = [](png_structp p, png_bytep data, size_t n) {
    auto* to = static_cast<std::vector<png_byte>*>(png_get_io_ptr(p));
    to->insert(to->end(), data, data + n);
  };
  png_set_write_fn(png, bytes, append, nullptr);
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

bool write_whole(int fd, const std::vector<png_byte>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool write_png(const pc::Frame& frame, const std::string& path) {
  if (frame.width == 0 || frame.height == 0) return false;
  std::vector<png_byte> bytes, row(frame.width);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool encoded = info && encode(png, info, frame, row.data(), &bytes);
  png_destroy_write_struct(&png, &info);
  if (!encoded) return false;
  // A pipe or a device is written as it is. A file goes through the same
  // staging as the program's files: a failure or a fatal signal leaves no
  // partial picture, and an earlier one as it was.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && write_whole(fd, bytes);
    return fd >= 0 && ::close(fd) == 0 && written;
  }
  pc::Staging staging;
  int id = -1, fd = staging.begin(path, &id);
  if (fd < 0) return false;
  if (!write_whole(fd, bytes)) {
    staging.mark_short(id);
    bool at_place = false;
    staging.close(id, fd, nullptr, &at_place);
    staging.remove(path);
    return false;
  }
  bool at_place = false;
  return staging.close(id, fd, nullptr, &at_place);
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
