// The GIF reader on a virtual PC, fed one file per call. Whatever the file
// holds, the reader must stay inside its buffers, end, close the file, and
// hand its handlers only what they are promised. Built as a libFuzzer target
// and, with replay_main.cpp, as a program that replays a folder of inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gifread/gifread.h"
#include "pc/machine.h"

namespace {

constexpr const char* FILE_NAME = "F.GIF";
constexpr int16_t PALETTE_MIN = 2;
constexpr int16_t PALETTE_MAX = 256;

void broken(const char* promise) {
  std::fprintf(stderr, "gifread fuzz: broken promise: %s\n", promise);
  std::abort();
}

void check_line() {
  if (gif_image.width == 0 || gif_image.width > GIF_LINE_MAX)
    broken("line of an undecodable width");
  if (gif_image.column != gif_image.width) broken("line handed over incomplete");
  if (gif_image.row >= gif_image.height) broken("row outside the image");
}

void check_palette(int16_t count, const uint8_t* palette) {
  if (count < PALETTE_MIN || count > PALETTE_MAX) broken("palette count out of range");
  if (palette != gif_image.palette) broken("palette not the reader's buffer");
}

void check_start(int16_t background) {
  if (background < 0 || background > 255) broken("background out of range");
  if (gif_image.width > GIF_LINE_MAX) broken("image start for an undecodable width");
}

// Returns: the reader must then go on safely by itself.
void check_error(const char* message) {
  if (message == nullptr || message[0] == 0) broken("error without a message");
}

std::filesystem::path drive_c;

void remove_drive() {
  std::error_code ignored;
  std::filesystem::remove_all(drive_c, ignored);
}

void set_up_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  drive_c = std::filesystem::temp_directory_path() / ("snipora-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(drive_c);
  std::atexit(remove_drive);
  pc::Config config;
  config.machine_time = true;
  config.drive_c = drive_c.string();
  pc::boot(config);
  gif_set_line_handler(check_line);
  gif_set_palette_handler(check_palette);
  gif_set_image_start_handler(check_start);
  gif_set_error_handler(check_error);
  gif_set_image_done_handler(gif_no_handler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_once();
  {
    std::ofstream out(drive_c / FILE_NAME, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int16_t result = gif_read(FILE_NAME);
  if (result < GIF_READ_OK || result > GIF_READ_BAD_BLOCK) broken("result code out of range");
  if (pc::machine().dos.open_files() != 0) broken("file left open");
  return 0;
}
