/*
 * Runs the program's own GIF reader, image store, dither and writer as single calls that a
 * benchmark can measure. The parts talk through global handlers and a global row source, so each
 * read or write installs what it needs first, and results come back in the file's static
 * variables. boot_machine goes first, as the DOS names are looked up on the drive it sets.
 * ours_dither needs a picture that ours_store kept, and ours_release then gives it up.
 */
#include "bench/ours.h"

#include <sys/stat.h>

#include <cstring>

#include "control/save.h"
#include "control/startup.h"
#include "display/dither.h"
#include "gifread/gifread.h"
#include "gifwrite/gifwrite.h"
#include "pc/machine.h"
#include "store/store.h"

namespace bench {

namespace {

constexpr uint32_t EMS_KB = pc::EMS_KB_MAX;

long line_sum;
bool read_failed;

// Adds only the last pixel of the line: three rows ending in 5, 0 and 7 give 12.
void touch_line() {
  line_sum += gif_image.line[gif_image.width - 1];
}
// Only sets a flag and returns to the reader; the callers check it beside the result code, so
// either one marks the read as failed.
void note_error(const char*) {
  read_failed = true;
}
void no_image_done() {}

// The rows that gif_write pulls, as the program hands them over.
const uint8_t* source_next;
size_t source_rows_left;
uint16_t source_width;
// Lends a pointer into the picture's own pixels, without a copy, so the picture must outlive the
// gif_write call. A return of 0 says that no rows are left.
uint16_t array_rows(const uint8_t** pixels) {
  if (source_rows_left == 0) return 0;
  --source_rows_left;
  *pixels = source_next;
  source_next += source_width;
  return source_width;
}

bool keep_store;
StoreKind stored_in;
// Notes where the picture went, then gives it back as cropping would.
void store_done() {
  stored_in = image_store.ems_handle != -1 ? StoreKind::ems : StoreKind::conventional;
  if (!keep_store) crop_release();
}

void set_store_handlers(bool keep) {
  keep_store = keep;
  // Stands until store_done runs, so a file that completes no image is reported as failed.
  stored_in = StoreKind::failed;
  gif_set_palette_handler(store_set_palette);
  gif_set_image_start_handler(store_begin_image);
  gif_set_line_handler(store_put_line);
  gif_set_error_handler(note_error);
  gif_set_image_done_handler(store_done);
}

}  // namespace

void boot_machine(const std::string& drive_c, uint32_t conv_kb) {
  pc::Config c;
  c.adapter = pc::AdapterKind::vga;
  c.ems_kb = EMS_KB;
  c.conv_kb = conv_kb;
  c.drive_c = drive_c;
  c.console = [](std::string_view) {};
  c.standard_output = [](std::string_view) {};
  pc::boot(c);
}

long ours_decode(const char* dos_name) {
  gif_set_palette_handler(gif_no_handler);
  gif_set_image_start_handler(gif_no_handler);
  gif_set_line_handler(touch_line);
  gif_set_error_handler(note_error);
  gif_set_image_done_handler(no_image_done);
  line_sum = 0;
  read_failed = false;
  int16_t result = gif_read(dos_name);
  return result != GIF_READ_OK || read_failed ? -1 : line_sum;
}

StoreKind ours_store(const char* dos_name, bool keep) {
  std::strncpy(source_name, dos_name, sizeof source_name - 1);
  set_store_handlers(keep);
  read_failed = false;
  int16_t result;
  try {
    result = gif_read(dos_name);
  } catch (const pc::ProgramExit&) {
    return StoreKind::failed;  // out of memory for this picture
  }
  if (result != GIF_READ_OK || read_failed) return StoreKind::failed;
  return stored_in;
}

void ours_dither() {
  dither_image();
}

void ours_release() {
  crop_release();
}

long ours_encode(const char* dos_name, const std::string& host_path, const Picture& picture) {
  GifWriteRequest q{};
  q.logical_width = q.image_width = static_cast<uint16_t>(picture.width);
  q.logical_height = q.image_height = static_cast<uint16_t>(picture.height);
  q.bits_per_pixel = static_cast<int16_t>(picture.bits_per_pixel);
  q.pixel_count = static_cast<uint32_t>(picture.pixel_count());
  q.palette = picture.palette.data();
  q.file_name = dos_name;
  source_next = picture.pixels.data();
  source_rows_left = static_cast<size_t>(picture.height);
  source_width = static_cast<uint16_t>(picture.width);
  gif_set_row_source(array_rows);
  if (gif_write(&q) != GIF_WRITE_OK) return -1;
  struct stat st {};
  // The same file under its host name: dos_name is what the writer opens, host_path is where the
  // size is read.
  if (::stat(host_path.c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

}  // namespace bench
