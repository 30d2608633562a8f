// Makes the sample pictures of samples/ with Snipora's own GIF writer, run
// on the virtual PC with drive C: standing for the output folder:
//   make_sample FOLDER
#include <cstdio>

#include "gifwrite/gifwrite.h"
#include "pc/machine.h"
#include "sample_pictures.h"

namespace {

// The pixel callback takes no arguments, so the picture being sent and the place in it are kept
// here; write_picture resets both for each file.
const sample::Picture* source = nullptr;
size_t next_pixel = 0;

// Hands out the stored indices in order, then -1 for the end. The signed 16-bit result keeps -1
// apart from index 255.
int16_t picture_pixel() {
  if (next_pixel == source->pixels.size()) return -1;
  return source->pixels[next_pixel++];
}

bool write_picture(const sample::Picture& p) {
  source = &p;
  next_pixel = 0;
  GifWriteRequest request{};
  request.logical_width = static_cast<uint16_t>(p.width);
  request.logical_height = static_cast<uint16_t>(p.height);
  request.image_width = static_cast<uint16_t>(p.width);
  request.image_height = static_cast<uint16_t>(p.height);
  request.bits_per_pixel = static_cast<int16_t>(p.bits_per_pixel);
  request.pixel_count = uint32_t(p.width) * uint32_t(p.height);
  request.palette = p.palette.data();
  request.file_name = p.file_name.c_str();
  // The request carries sizes, palette and name but no pixels: those come through this callback,
  // so it is set before gif_write.
  gif_set_pixel_source(picture_pixel);
  int16_t result = gif_write(&request);
  if (result != GIF_WRITE_OK) {
    std::fprintf(stderr, "make_sample: error %d writing %s\n", result, p.file_name.c_str());
    return false;
  }
  std::printf("%s: %d x %d, %d colours\n", p.file_name.c_str(), p.width, p.height,
              1 << p.bits_per_pixel);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample FOLDER\n");
    return 2;
  }
  pc::Config config;
  config.drive_c = argv[1];
  config.machine_time = true;
  pc::boot(config);
  // When the large picture fails the small one is not tried, but the program is still ended and
  // the PC shut down before the status is returned.
  bool ok = write_picture(sample::large_sample()) && write_picture(sample::small_sample());
  pc::machine().end_program();
  pc::shutdown();
  return ok ? 0 : 1;
}
